// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where journal text is made safe for the page and for the
// spreadsheet file.  Everything a pupil typed goes through these.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace report {

// Text for an HTML text node or a quoted attribute value, appended to `out`
// in UTF-8 (no text is made for it on the way): & < > " ' become character
// references, so no journal text can open or close markup.
void AppendHtmlEscaped(std::string& out, QStringView text);
// The same of text already in UTF-8.
void AppendHtmlEscaped(std::string& out, std::string_view utf8);

// One field of the spreadsheet file: a field that begins with a formula sign
// (= + - @) or with a tab or a line break, blanks before them or not, gets a
// leading apostrophe so that no spreadsheet evaluates it, and a field
// holding a separator any importer splits on (; , tab), a quote or a line
// break is quoted with its quotes doubled (RFC 4180).
// Appends the field, in UTF-8, to the line being built.
void AppendCsvField(QByteArray& line, QStringView text);

inline constexpr QChar kCsvSeparator = u';';

}  // namespace report
