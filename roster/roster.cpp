// SPDX-License-Identifier: GPL-3.0-or-later
#include "roster/roster.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace report {

namespace {

// A register's export of a whole school is far below this.
constexpr qint64 kMaxRosterSize = 16 * 1024 * 1024;

enum Column { kClass, kSurname, kFirstName, kColumns, kFullName = kColumns };

// The names a header may give the three columns, compared lower case with
// «ё» as «е» and blanks, underscores and hyphens as one blank.
struct HeaderName {
    const char16_t* name;
    int column;
};
constexpr HeaderName kHeaderNames[] = {
    {u"класс", kClass},          {u"class", kClass},         {u"form", kClass},           {u"фамилия", kSurname},
    {u"surname", kSurname},      {u"last name", kSurname},   {u"family name", kSurname},  {u"имя", kFirstName},
    {u"first name", kFirstName}, {u"firstname", kFirstName}, {u"given name", kFirstName}, {u"фио", kFullName},
    {u"full name", kFullName},
};

// How an error names a missing column, and a missing field of a line.
constexpr const char16_t* kColumnNames[kColumns] = {u"«Класс»", u"«Фамилия»", u"«Имя»"};
constexpr const char16_t* kMissingField[kColumns] = {u"нет класса", u"нет фамилии", u"нет имени"};

// A register's single column of surname, first name and patronymic
// («ФИО», «Ф.И.О.») stands for the two name columns.
std::optional<int> HeaderColumn(const QString& field) {
    QString name = field.simplified().toLower();
    name.replace(u'ё', u'е');
    name.replace(u'_', u' ');
    name.replace(u'-', u' ');
    if (QString(name).remove(u'.').remove(u' ') == u"фио") return kFullName;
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

// Where a list's columns are: class, surname, first name, and the one of
// the whole name; -1 for none.
using Columns = std::array<qsizetype, kColumns + 1>;

// The columns a first row names, when it is a header (`header` then set).
bool ReadHeader(const Row& row, const QString& file, Columns& columns, bool& header, QString& error) {
    Columns named{-1, -1, -1, -1};
    header = false;
    for (qsizetype i = 0; i < qsizetype(row.fields.size()); ++i) {
        const std::optional<int> column = HeaderColumn(row.fields[std::size_t(i)]);
        if (!column) continue;
        header = true;
        if (named[std::size_t(*column)] < 0) named[std::size_t(*column)] = i;
    }
    if (!header) return true;
    const bool byNames = named[kSurname] >= 0 && named[kFirstName] >= 0;
    for (int column = 0; column < kColumns; ++column) {
        if (column != kClass && (byNames || named[kFullName] >= 0)) continue;
        if (named[std::size_t(column)] < 0) {
            error = At(file, row.line) + QStringLiteral("в заголовке нет столбца ") + QString::fromUtf16(kColumnNames[column]);
            return false;
        }
    }
    if (byNames) named[kFullName] = -1;
    columns = named;
    return true;
}

// One pupil of a row: the class and the two names, from their own columns
// or from the whole name («Иванова Мария Петровна»: surname, first name,
// the patronymic left aside).
bool ReadPupil(const Row& row, const QString& file, const Columns& columns, RosterPupil& pupil, QString& error) {
    const auto field = [&](qsizetype at) {
        return at >= 0 && at < qsizetype(row.fields.size()) ? row.fields[std::size_t(at)] : QString();
    };
    pupil.line = row.line;
    QString values[kColumns] = {field(columns[kClass]), field(columns[kSurname]), field(columns[kFirstName])};
    if (columns[kFullName] >= 0) {
        const QStringList words = field(columns[kFullName]).simplified().split(u' ', Qt::SkipEmptyParts);
        values[kSurname] = words.value(0);
        values[kFirstName] = words.value(1);
    }
    for (int column = 0; column < kColumns; ++column)
        if (values[column].trimmed().isEmpty()) {
            error = At(file, row.line) + QString::fromUtf16(kMissingField[column]);
            return false;
        }
    pupil.className = values[kClass];
    pupil.surname = values[kSurname];
    pupil.firstName = values[kFirstName];
    return true;
}

// Why a list's bytes are no text of one encoding, with the line, or empty.
// A register writes a whole file in one: a line in another (pasted from
// elsewhere), or a byte that Windows-1251 does not define, is no pupil's
// name, and a guess would garble the others'.
QString MixedEncoding(const QByteArray& bytes, const QString& file) {
    int line = 0, firstLine = 0;
    bool firstUtf8 = false;
    for (const QByteArray& text : bytes.split('\n')) {
        ++line;
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; })) continue;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(text);
        const bool isUtf8 = !utf8.hasError() && !decoded.isNull();
        if (!isUtf8 && text.contains('\x98'))
            return At(file, line) + QStringLiteral("байт 0x98 не буква ни в UTF-8, ни в Windows-1251: "
                                                   "сохраните список заново в одной кодировке");
        if (firstLine == 0) {
            firstLine = line;
            firstUtf8 = isUtf8;
        } else if (isUtf8 != firstUtf8) {
            return At(file, line) + QStringLiteral("кодировка не та, что в строке %1 (%2 и %3 в одном файле): "
                                                   "сохраните список заново в одной кодировке")
                                        .arg(firstLine)
                                        .arg(firstUtf8 ? u"UTF-8" : u"Windows-1251", isUtf8 ? u"UTF-8" : u"Windows-1251");
        }
    }
    return {};
}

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
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (const QString mixed = utf16 ? QString() : MixedEncoding(bytes, file); !mixed.isEmpty()) {
        error = mixed;
        return false;
    }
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

    Columns columns{0, 1, 2, -1};  // without a header
    std::vector<RosterPupil> read;
    bool first = true;
    for (const Row& row : rows) {
        if (Blank(row)) continue;
        if (first) {
            first = false;
            bool header = false;
            if (!ReadHeader(row, file, columns, header, error)) return false;
            if (header) continue;
        }
        RosterPupil pupil;
        if (!ReadPupil(row, file, columns, pupil, error)) return false;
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
