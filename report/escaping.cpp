#include "escaping.h"

using namespace Qt::StringLiterals;

namespace report {

QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

bool BeginsWithFormulaSign(QStringView text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@';
}

bool NeedsQuotes(QStringView text) {
    for (const QChar c : text)
        if (c == kCsvSeparator || c == u'"' || c == u'\r' || c == u'\n') return true;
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
