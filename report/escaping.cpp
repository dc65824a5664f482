// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/escaping.h"

using namespace Qt::StringLiterals;

namespace report {

namespace {

const char* Entity(char16_t c) {
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'"': return "&quot;";
    case u'\'': return "&#39;";
    default: return nullptr;
    }
}

}  // namespace

// Encoded as QString::toUtf8() encodes: a surrogate without its pair
// becomes "?".
void AppendHtmlEscaped(std::string& out, QStringView text) {
    const qsizetype size = text.size();
    const char16_t* const chars = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char32_t c = chars[i];
        if (c < 0x80) {
            if (const char* entity = Entity(char16_t(c)))
                out += entity;
            else
                out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(chars[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(char16_t(c), chars[++i]);
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(c)) {
            out += '?';
        } else {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
}

// A byte of a character of several bytes is never one of the signs escaped.
void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char* entity = Entity(char16_t(static_cast<unsigned char>(utf8[i])));
        if (!entity) continue;
        out.append(utf8.substr(from, i - from));
        out += entity;
        from = i + 1;
    }
    out.append(utf8.substr(from));
}

namespace {

// What a spreadsheet may take for the start of a formula (OWASP's list for
// CSV injection): the signs, and the blanks a spreadsheet skips before them;
// also behind blanks, which an import told to trim them drops (" =5*5").
bool BeginsWithFormulaSign(QStringView text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
        case u'\n': return true;
        default:
            if (!c.isSpace()) return false;
        }
    }
    return false;
}

// The importers split on any of ; , and tab (LibreOffice by default), so a
// field holding any of them is quoted, whichever separator the file uses.
bool NeedsQuotes(QStringView text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case kCsvSeparator.unicode():
        case u',':
        case u'\t':
        case u'"':
        case u'\r':
        case u'\n': return true;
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
