// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/escaping.h"

using namespace Qt::StringLiterals;

namespace report {

void AppendHtmlEscaped(QString& out, QStringView text) {
    // Most of a page's texts hold nothing to escape: they go in whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        switch (text[i].unicode()) {
        case u'&': entity = QLatin1StringView("&amp;"); break;
        case u'<': entity = QLatin1StringView("&lt;"); break;
        case u'>': entity = QLatin1StringView("&gt;"); break;
        case u'"': entity = QLatin1StringView("&quot;"); break;
        case u'\'': entity = QLatin1StringView("&#39;"); break;
        default: continue;
        }
        out += text.mid(from, i - from);
        out += entity;
        from = i + 1;
    }
    out += text.mid(from);
}

QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    AppendHtmlEscaped(out, text);
    return out;
}

namespace {

// What a spreadsheet may take for the start of a formula (OWASP's list for
// CSV injection): the signs, and the blanks a spreadsheet skips before them.
bool BeginsWithFormulaSign(QStringView text) {
    if (text.isEmpty()) return false;
    switch (text.front().unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': case u'\n': return true;
    default: return false;
    }
}

// The importers split on any of ; , and tab (LibreOffice by default), so a
// field holding any of them is quoted, whichever separator the file uses.
bool NeedsQuotes(QStringView text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case kCsvSeparator.unicode(): case u',': case u'\t': case u'"': case u'\r': case u'\n': return true;
        default: break;
        }
    }
    return false;
}

}  // namespace

void AppendCsvField(QByteArray& line, QStringView text) {
    const bool quoted = NeedsQuotes(text);
    if (quoted) line += '"';
    if (BeginsWithFormulaSign(text)) line += '\'';
    if (quoted)
        line += text.toString().replace(u'"', u"\"\""_s).toUtf8();
    else
        line += text.toUtf8();
    if (quoted) line += '"';
}

}  // namespace report
