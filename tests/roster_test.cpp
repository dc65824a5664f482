// SPDX-License-Identifier: GPL-3.0-or-later
// The class list as a school's register exports it: read from real files in
// every encoding and with every separator a register writes, and refused
// with one line naming the file and the line when it cannot be used.

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/layer_test.h"
#include "roster/roster.h"

using namespace report;

namespace {

// The plain, comparable form of a pupil that was read. Its own equality and printing let a failed
// check show names instead of raw memory. The line is where the pupil's record begins in the file,
// counted from 1, so a record that spans two lines carries the first.
struct Pupil {
    QString className, surname, firstName;
    int line;
};

// Copies just the four fields the tests compare, in the order of the aggregate, so the expected
// lists can be written as plain braces.
std::vector<Pupil> Plain(const std::vector<RosterPupil>& pupils) {
    std::vector<Pupil> plain;
    for (const RosterPupil& p : pupils) plain.push_back({p.className, p.surname, p.firstName, p.line});
    return plain;
}

// Stands in the namespace of Pupil, so that comparing two vectors finds it by the argument's type.
bool operator==(const Pupil& a, const Pupil& b) {
    return a.className == b.className && a.surname == b.surname && a.firstName == b.firstName && a.line == b.line;
}

// GoogleTest finds this by its name and argument type when a comparison fails. The text goes out
// as UTF-8, so Cyrillic names stay legible in the log.
void PrintTo(const Pupil& p, std::ostream* out) {
    *out << p.line << ": " << p.className.toStdString() << " | " << p.surname.toStdString() << " | "
         << p.firstName.toStdString();
}

enum class Encoding { Utf8, Utf8Bom, Windows1251, Utf16Bom };

// Turns the text into the exact bytes a register would save. The checks inside are EXPECT and not
// ASSERT, because ASSERT returns without a value and cannot stand in a function that returns one.
QByteArray Encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8: return text.toUtf8();
    // The three bytes are the byte order mark U+FEFF in UTF-8. The reader has to drop them, or
    // they would stick to the first header name or class.
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Windows1251: {
        // This encoding is asked for by name, and an encoder Qt has no converter for is invalid.
        // Checking that here, and that bytes came out, keeps such a failure from looking like a
        // fault of the list reader.
        QStringEncoder cp1251("windows-1251");
        EXPECT_TRUE(cp1251.isValid());
        const QByteArray bytes = cp1251.encode(text);
        EXPECT_FALSE(bytes.isEmpty());
        return bytes;
    }
    case Encoding::Utf16Bom: {
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        // The encoder writes no byte order mark unless told to, so FF FE is put in front by hand.
        // The encoded part is joined as a QByteArray, which keeps the zero bytes that ASCII
        // characters have in UTF-16.
        return QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text));
    }
    }
    return {};
}

const char* Name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf8Bom: return "UTF-8 with BOM";
    case Encoding::Windows1251: return "Windows-1251";
    case Encoding::Utf16Bom: return "UTF-16 with BOM";
    }
    return "";
}

class RosterFileTest : public layertest::LayerTest {
protected:
    // Writes `bytes` as a file of the test's folder and reads it as a list.
    bool Read(const QByteArray& bytes, std::vector<RosterPupil>& pupils, QString& error, const char* name = "list.csv") {
        // The bytes pass as a std::string with its length, so the zero bytes of UTF-16 reach the
        // file. The list is then opened by its bare name, which works because the test's folder is
        // the current one, and so the errors begin with "list.csv" and no path.
        WriteFile(name, bytes.toStdString());
        return ReadRoster(QString::fromUtf8(name), pupils, error);
    }
};

// The same three pupils, however the register wrote them.
TEST_F(RosterFileTest, ReadsEveryEncodingSeparatorLineEndAndHeader) {
    struct Header {
        const char* label;
        QString line;            // with '|' for the separator; null: no header
        std::vector<int> order;  // the columns of each data line: 0 class, 1 surname, 2 first name, -1 other
    };
    // Without a header the columns must be class, surname, first name. With one, the names decide:
    // the third entry mixes upper and lower case and adds columns that must be ignored.
    const std::vector<Header> headers = {
        {"no header", QString(), {0, 1, 2}},
        {"Russian header", QStringLiteral(u"Класс|Фамилия|Имя"), {0, 1, 2}},
        {"Russian header in another order, more columns", QStringLiteral(u"№|Имя|Отчество|класс|ФАМИЛИЯ"), {-1, 2, -1, 0, 1}},
        {"English header", QStringLiteral("First name|Class|Surname"), {2, 0, 1}},
    };
    // The names hold Ё and ё, which in Windows-1251 lie apart from the unbroken run of the other
    // Russian letters, so a decoder that knows just that run would fail here. One class has two
    // digits.
    const std::vector<std::vector<QString>> pupils = {
        {QStringLiteral(u"3А"), QStringLiteral(u"Иванова"), QStringLiteral(u"Мария")},
        {QStringLiteral(u"3А"), QStringLiteral(u"Ёлкин"), QStringLiteral(u"Пётр")},
        {QStringLiteral(u"10Б"), QStringLiteral(u"Щукина"), QStringLiteral(u"Юлия")},
    };
    // Four encodings, three separators, four headers and two line ends make 96 files, each read on
    // its own.
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Windows1251, Encoding::Utf16Bom})
        for (const QChar separator : {QChar(u';'), QChar(u','), QChar(u'\t')})
            for (const Header& header : headers)
                for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
                    // Names the combination in any failure below it. The tab is spelled out
                    // because it would not be seen in the message.
                    SCOPED_TRACE(std::string(Name(encoding)) + ", separator " +
                                 (separator == u'\t' ? std::string("tab") : QString(separator).toStdString()) + ", " +
                                 header.label + (lineEnd.size() == 2 ? ", CR LF" : ", LF"));
                    QString text;
                    int line = 1;
                    std::vector<Pupil> expected;
                    if (!header.line.isNull()) {
                        // Works on a copy, since replace() changes the string in place and the
                        // table serves every separator and line end.
                        text += QString(header.line).replace(u'|', separator) + lineEnd;
                        ++line;
                    }
                    for (const auto& pupil : pupils) {
                        QStringList fields;
                        // Writes the fields in the order of the file's columns. With {2, 0, 1} the
                        // first pupil becomes "Мария;3А;Иванова"; a -1 writes a filler that must
                        // not turn up in any name.
                        for (int column : header.order)
                            fields << (column < 0 ? QStringLiteral(u"х") : pupil[std::size_t(column)]);
                        text += fields.join(separator) + lineEnd;
                        // Expected as class, surname, first name whatever the file's order. The
                        // line number is taken first and then moved on to the next pupil.
                        expected.push_back({pupil[0], pupil[1], pupil[2], line++});
                    }
                    // A new list for each file: reading appends, so a shared one would carry the
                    // pupils of the combinations before.
                    std::vector<RosterPupil> read;
                    QString error;
                    ASSERT_TRUE(Read(Encode(text, encoding), read, error)) << error.toStdString();
                    EXPECT_EQ(Plain(read), expected);
                }
}

TEST_F(RosterFileTest, QuotedFieldsBlankLinesAndTheTextAsWritten) {
    const QString text = QStringLiteral(u"Класс,Фамилия,Имя\r\n"
                                        u"\"3 «Б»\",\"Петрова-Водкина, мл.\",\"Анна \"\"Аня\"\"\"\r\n"
                                        u"\r\n"
                                        u",,\r\n"
                                        u"3Б, Сидоров ,\"Иван\r\nИванович\"\r\n"
                                        u"3Б,Кузнецов,Олег");  // no line break at the end
    std::vector<RosterPupil> read;
    QString error;
    ASSERT_TRUE(Read(text.toUtf8(), read, error)) << error.toStdString();
    const std::vector<Pupil> expected = {
        {QStringLiteral(u"3 «Б»"), QStringLiteral(u"Петрова-Водкина, мл."), QStringLiteral(u"Анна \"Аня\""), 2},
        {QStringLiteral(u"3Б"), QStringLiteral(u" Сидоров "), QStringLiteral(u"Иван\r\nИванович"), 5},
        {QStringLiteral(u"3Б"), QStringLiteral(u"Кузнецов"), QStringLiteral(u"Олег"), 7},
    };
    EXPECT_EQ(Plain(read), expected);
}

TEST_F(RosterFileTest, TheSeparatorALineNames) {
    std::vector<RosterPupil> read;
    QString error;
    // Without the line, the commas would be taken for the separator.
    ASSERT_TRUE(Read(QStringLiteral(u"sep=;\r\nКласс;Фамилия;Имя\r\n3А;Петрова, мл.;Анна, Мария\r\n").toUtf8(), read, error))
        << error.toStdString();
    EXPECT_EQ(Plain(read), (std::vector<Pupil>{{QStringLiteral(u"3А"), QStringLiteral(u"Петрова, мл."),
                                                QStringLiteral(u"Анна, Мария"), 3}}));
}

TEST_F(RosterFileTest, SeveralListsAddUp) {
    std::vector<RosterPupil> read;
    QString error;
    // Both calls get the same list. The second must append to it, so the first file's pupil stays
    // in front and «Петров» is found at index 1.
    ASSERT_TRUE(Read(QStringLiteral(u"3А;Иванова;Мария\n").toUtf8(), read, error, "a.csv"));
    ASSERT_TRUE(Read(QStringLiteral(u"4Б;Петров;Пётр\n").toUtf8(), read, error, "b.csv"));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].surname, QStringLiteral(u"Петров"));
}

// A list that cannot be used: one line naming the file and the line, and
// nothing taken from it.
TEST_F(RosterFileTest, ABadListIsOneLineNamingTheFileAndTheLine) {
    // The input is held as bytes, since one case is not in UTF-8, and the error is the whole
    // expected message, not a part of it.
    struct Bad {
        const char* label;
        QByteArray bytes;
        QString error;
    };
    const std::vector<Bad> cases = {
        {"a line without the first name", QStringLiteral(u"Класс;Фамилия;Имя\n3А;Иванова;Мария\n\n3А;Петров\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 4: нет имени")},
        {"an empty surname", QStringLiteral(u"3А;Иванова;Мария\r\n3А; ;Пётр\r\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 2: нет фамилии")},
        {"a line with the class missing", QStringLiteral(u"Фамилия\tИмя\tКласс\nИванова\tМария\t\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 2: нет класса")},
        {"a header without the first name", QStringLiteral(u"Класс;Фамилия;Отчество\n3А;Иванова;Ивановна\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 1: в заголовке нет столбца «Имя»")},
        {"a quoted line break counts as a line", QStringLiteral(u"3А;\"Иванова\nМария\";Мария\n3А;Петров;\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 3: нет имени")},
        {"Windows-1251 with a missing field", Encode(QStringLiteral(u"3А;Иванова;Мария\n3Б;Ёлкин\n"), Encoding::Windows1251),
         QStringLiteral(u"list.csv, строка 2: нет имени")},
        {"a header only", QStringLiteral(u"Класс;Фамилия;Имя\n").toUtf8(),
         QStringLiteral(u"list.csv: в списке класса нет ни одного ученика")},
        {"an empty file", QByteArray(), QStringLiteral(u"list.csv: в списке класса нет ни одного ученика")},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.label);
        // The list starts with one pupil from elsewhere. Several cases have a good pupil before
        // the bad line, so a reader that appended as it went would leave two here and not one.
        std::vector<RosterPupil> read = {RosterPupil{QStringLiteral("1A"), QStringLiteral("X"), QStringLiteral("Y"), 1}};
        QString error;
        EXPECT_FALSE(Read(bad.bytes, read, error));
        EXPECT_EQ(error, bad.error);
        EXPECT_FALSE(error.contains(u'\n'));
        EXPECT_EQ(read.size(), 1u) << "nothing of a bad list is taken";
    }
}

TEST_F(RosterFileTest, AMissingOrUnreadableFileIsNamed) {
    // One list serves all the refusals below and is checked once at the end: none of them may add
    // a pupil.
    std::vector<RosterPupil> read;
    QString error;
    EXPECT_FALSE(ReadRoster(QStringLiteral("absent.csv"), read, error));
    EXPECT_EQ(error, QStringLiteral(u"absent.csv: нет такого файла"));
    // A folder exists under the name asked for, so it must get a message other than that of a
    // missing file.
    std::filesystem::create_directory(directory / "folder.csv");
    EXPECT_FALSE(ReadRoster(QStringLiteral("folder.csv"), read, error));
    EXPECT_EQ(error, QStringLiteral(u"folder.csv: это не файл"));
    // A pipe is no list, and reading it would wait for a writer.
    ASSERT_EQ(::mkfifo("pipe.csv", 0600), 0);
    EXPECT_FALSE(ReadRoster(QStringLiteral("pipe.csv"), read, error));
    EXPECT_EQ(error, QStringLiteral(u"pipe.csv: это не файл"));
    // The content is a usable list, so nothing but the permissions can be the cause of the
    // refusal.
    WriteFile("locked.csv", "3;A;B\n");
    std::filesystem::permissions(directory / "locked.csv", std::filesystem::perms::none);
    // Root passes this check whatever the permissions say. The list would then be read and its
    // pupil added, so the attempt is left out and the list stays empty for the last check.
    if (::access("locked.csv", R_OK) != 0) {  // root reads it anyway
        EXPECT_FALSE(ReadRoster(QStringLiteral("locked.csv"), read, error));
        EXPECT_EQ(error, QStringLiteral(u"locked.csv: файл не читается (нет доступа)"));
    }
    EXPECT_TRUE(read.empty());
}

}  // namespace

namespace {

// Gives bare bytes without any mark, so the result can be joined to UTF-8 bytes to build a file of
// two encodings.
QByteArray Cp1251(const QString& text) {
    QStringEncoder cp1251("windows-1251");
    return cp1251.encode(text);
}

}  // namespace

// An electronic register's export: Windows-1251, ';', CR LF, its own
// columns, and the whole name in one «ФИО» column of another register.
TEST_F(RosterFileTest, ReadsARegistersExportWithFullNamesOrOneFioColumn) {
    const std::vector<Pupil> expected = {
        {QStringLiteral(u"3Б"), QStringLiteral(u"Иванова"), QStringLiteral(u"Мария"), 2},
        {QStringLiteral(u"3Б"), QStringLiteral(u"Петров"), QStringLiteral(u"Пётр"), 3},
    };
    // In a column of full names the first word is the surname, the second the first name, and the
    // rest is dropped. Two spaces count as one gap, a missing patronymic does no harm, and the
    // heading is known with or without dots and spaces.
    const std::vector<std::pair<const char*, QString>> lists = {
        {"separate columns", QStringLiteral(u"№ п/п;Фамилия;Имя;Отчество;Пол;Дата рождения;Класс\r\n"
                                            u"1;Иванова;Мария;Сергеевна;Ж;12.03.2018;3Б\r\n"
                                            u"2;Петров;Пётр;Ильич;М;01.09.2017;3Б\r\n")},
        {"ФИО", QStringLiteral(u"№;ФИО;Дата рождения;Класс\r\n"
                               u"1;Иванова  Мария Сергеевна;12.03.2018;3Б\r\n"
                               u"2;Петров Пётр;01.09.2017;3Б\r\n")},
        {"Ф.И.О.", QStringLiteral(u"Класс;Ф. И. О.\r\n3Б;Иванова Мария Сергеевна\r\n3Б;Петров Пётр Ильич\r\n")},
    };
    for (const auto& [label, text] : lists) {
        SCOPED_TRACE(label);
        std::vector<RosterPupil> read;
        QString error;
        ASSERT_TRUE(Read(Cp1251(text), read, error)) << error.toStdString();
        EXPECT_EQ(Plain(read), expected);
    }
    std::vector<RosterPupil> read;
    QString error;
    EXPECT_FALSE(Read(Cp1251(QStringLiteral(u"Класс;ФИО\r\n3Б;Иванова Мария\r\n3Б;Петров\r\n")), read, error));
    EXPECT_EQ(error, QStringLiteral(u"list.csv, строка 3: нет имени"));
}

// A file whose bytes are not one encoding throughout is refused, naming
// the first line that differs: a guess would garble every name.
TEST_F(RosterFileTest, AListOfMixedEncodingsIsRefusedAtTheFirstLineThatDiffers) {
    const QByteArray utf8 = QStringLiteral(u"Класс;Фамилия;Имя\r\n3Б;Иванова;Мария\r\n").toUtf8();
    const std::vector<std::tuple<const char*, QByteArray, QString>> cases = {
        {"a Windows-1251 line in UTF-8", utf8 + Cp1251(QStringLiteral(u"3Б;Петров;Пётр\r\n")) + u"3Б;Зуев;Олег\r\n"_qs.toUtf8(),
         QStringLiteral(u"list.csv, строка 3: кодировка не та, что в строке 1 (UTF-8 и Windows-1251 в одном файле): "
                        u"сохраните список заново в одной кодировке")},
        {"a UTF-8 line in Windows-1251",
         Cp1251(QStringLiteral(u"3Б;Иванова;Мария\n3Б;Зуев;Олег\n")) + QStringLiteral(u"3Б;Ёлкин;Пётр\n").toUtf8(),
         QStringLiteral(u"list.csv, строка 3: кодировка не та, что в строке 1 (Windows-1251 и UTF-8 в одном файле): "
                        u"сохраните список заново в одной кодировке")},
        {"a byte Windows-1251 does not define",
         Cp1251(QStringLiteral(u"3Б;Иванова;Мария\n")) + QByteArray("3\xC1;\xCF\x98\xF2\xF0\xEE\xE2;\xCF\xB8\xF2\xF0\n"),
         QStringLiteral(u"list.csv, строка 2: байт 0x98 не буква ни в UTF-8, ни в Windows-1251: "
                        u"сохраните список заново в одной кодировке")},
    };
    for (const auto& [label, bytes, expected] : cases) {
        SCOPED_TRACE(label);
        std::vector<RosterPupil> read;
        QString error;
        EXPECT_FALSE(Read(bytes, read, error));
        // Compared as UTF-8 strings, so a failure prints both messages as readable text.
        EXPECT_EQ(error.toStdString(), expected.toStdString());
        // Good pupils stand before the bad line in these files, and they must not be kept either.
        EXPECT_TRUE(read.empty());
    }
}
