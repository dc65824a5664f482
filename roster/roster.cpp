// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/roster.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <optional>

namespace report {

namespace {

// A register's export of a whole school is far below this.
constexpr qint64 kMaxRosterSize = 16 * 1024 * 1024;

enum Column { kClass, kSurname, kFirstName, kColumns };

// The names a header may give the three columns, compared lower case with
// «ё» as «е» and blanks, underscores and hyphens as one blank.
struct HeaderName {
    const char16_t* name;
    Column column;
};
constexpr HeaderName kHeaderNames[] = {
    {u"класс", kClass},         {u"class", kClass},          {u"form", kClass},
    {u"фамилия", kSurname},     {u"surname", kSurname},      {u"last name", kSurname},
    {u"family name", kSurname}, {u"имя", kFirstName},        {u"first name", kFirstName},
    {u"firstname", kFirstName}, {u"given name", kFirstName},
};

// How an error names a missing column, and a missing field of a line.
constexpr const char16_t* kColumnNames[kColumns] = {u"«Класс»", u"«Фамилия»", u"«Имя»"};
constexpr const char16_t* kMissingField[kColumns] = {u"нет класса", u"нет фамилии", u"нет имени"};

std::optional<Column> HeaderColumn(const QString& field) {
    QString name = field.simplified().toLower();
    name.replace(u'ё', u'е');
    name.replace(u'_', u' ');
    name.replace(u'-', u' ');
    for (const HeaderName& known : kHeaderNames)
        if (name == QStringView(known.name)) return known.column;
    return std::nullopt;
}

struct Row {
    std::vector<QString> fields;
    int line = 0;  // the line it starts on
};

// The separator the first line holds most of, outside quotes: a tab, then
// ';', then ',' on a tie.
QChar DetectSeparator(QStringView text) {
    int tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') quoted = !quoted;
        if (quoted) continue;
        if (c == u'\n' || c == u'\r') break;
        if (c == u'\t') ++tabs;
        if (c == u';') ++semicolons;
        if (c == u',') ++commas;
    }
    if (tabs >= semicolons && tabs >= commas && tabs > 0) return u'\t';
    if (semicolons >= commas && semicolons > 0) return u';';
    if (commas > 0) return u',';
    return u';';
}

// The rows of the text, a line break inside quotes kept in its field.
std::vector<Row> SplitRows(QStringView text, QChar separator) {
    std::vector<Row> rows;
    Row row;
    QString field;
    int line = 1;
    row.line = 1;
    bool quoted = false;
    bool any = false;  // the row has begun
    const auto endField = [&] {
        row.fields.push_back(field);
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        row = Row();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n'))) ++line;
                field += c;
            }
            continue;
        }
        if (!any) {
            row.line = line;
            any = true;
        }
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();  // blanks before the opening quote do not count
            quoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
            ++line;
        } else {
            field += c;
        }
    }
    if (any || quoted) endRow();
    return rows;
}

bool Blank(const Row& row) {
    for (const QString& field : row.fields)
        if (!field.trimmed().isEmpty()) return false;
    return true;
}

QString At(const QString& file, int line) { return QStringLiteral("%1, строка %2: ").arg(file).arg(line); }

}  // namespace

QString DecodeRosterText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Not UTF-8: a Russian text in Windows-1251 practically never is.
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(bytes);
}

bool ParseRoster(const QByteArray& bytes, const QString& file, std::vector<RosterPupil>& pupils, QString& error) {
    const QString text = DecodeRosterText(bytes);
    // A spreadsheet may name its separator on a first line of its own
    // ("sep=;"), which is no row of the list.
    QChar separator = DetectSeparator(text);
    int skipLines = 0;
    static const QRegularExpression separatorLine(QStringLiteral("^sep=(.)\\r?(\\n|$)"));
    if (const QRegularExpressionMatch m = separatorLine.match(text); m.hasMatch()) {
        separator = m.captured(1).front();
        skipLines = 1;
    }
    std::vector<Row> rows = SplitRows(text, separator);
    if (skipLines && !rows.empty()) rows.erase(rows.begin());

    std::array<qsizetype, kColumns> columns{0, 1, 2};  // without a header
    std::vector<RosterPupil> read;
    bool first = true;
    for (const Row& row : rows) {
        if (Blank(row)) continue;
        if (first) {
            first = false;
            std::array<qsizetype, kColumns> named{-1, -1, -1};
            bool header = false;
            for (qsizetype i = 0; i < qsizetype(row.fields.size()); ++i) {
                const std::optional<Column> column = HeaderColumn(row.fields[std::size_t(i)]);
                if (!column) continue;
                header = true;
                if (named[*column] < 0) named[*column] = i;
            }
            if (header) {
                for (int column = 0; column < kColumns; ++column)
                    if (named[std::size_t(column)] < 0) {
                        error = At(file, row.line) + QStringLiteral("в заголовке нет столбца ") + QString::fromUtf16(kColumnNames[column]);
                        return false;
                    }
                columns = named;
                continue;
            }
        }
        RosterPupil pupil;
        pupil.line = row.line;
        QString* fields[kColumns] = {&pupil.className, &pupil.surname, &pupil.firstName};
        for (int column = 0; column < kColumns; ++column) {
            const qsizetype at = columns[std::size_t(column)];
            const QString value = at < qsizetype(row.fields.size()) ? row.fields[std::size_t(at)] : QString();
            if (value.trimmed().isEmpty()) {
                error = At(file, row.line) + QString::fromUtf16(kMissingField[column]);
                return false;
            }
            *fields[column] = value;
        }
        read.push_back(std::move(pupil));
    }
    if (read.empty()) {
        error = file + QStringLiteral(": в списке класса нет ни одного ученика");
        return false;
    }
    pupils.insert(pupils.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

bool ReadRoster(const QString& file, std::vector<RosterPupil>& pupils, QString& error) {
    const QFileInfo info(file);
    if (!info.exists()) {
        error = file + QStringLiteral(": нет такого файла");
        return false;
    }
    if (!info.isFile()) {
        error = file + QStringLiteral(": это не файл");
        return false;
    }
    if (info.size() > kMaxRosterSize) {
        error = file + QStringLiteral(": слишком большой файл для списка класса");
        return false;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = file + QStringLiteral(": файл не читается (нет доступа)");
        return false;
    }
    const QByteArray bytes = in.read(kMaxRosterSize + 1);
    if (in.error() != QFileDevice::NoError) {
        error = file + QStringLiteral(": файл не читается");
        return false;
    }
    return ParseRoster(bytes, file, pupils, error);
}

}  // namespace report
