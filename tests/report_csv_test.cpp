// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet file as a spreadsheet program reads it: Python's csv
// module with the separator and code of a Russian Excel or LibreOffice, and
// LibreOffice Calc's own import.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>

#include <algorithm>

#include "report/escaping.h"
#include "tests/support/report_test.h"

namespace {

using sample::RunRow;

// What a spreadsheet may take for the start of a formula.
bool BeginsAFormula(const QString& text) { return !text.isEmpty() && QStringLiteral("=+-@\t\r\n").contains(text.front()); }

// What a spreadsheet shows for a field the report wrote: a field that could
// start a formula is kept from being run by an apostrophe.
QString Shown(const QString& text) { return BeginsAFormula(text) ? u'\'' + text : text; }

QString Local(const RunRow& run) {
    return run.finishedUtc.toOffsetFromUtc(run.utcOffsetMinutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST(ReportCsv, ACsvReaderGetsBackEveryFieldAsWritten) {
    const QDateTime time(QDate(2026, 11, 3), QTime(8, 15, 30), Qt::UTC);
    std::vector<RunRow> rows;
    // Cyrillic, letters Windows-1251 lacks, separators, quotes, line breaks
    // and formula signs, in names, classes and typed answers.
    rows.push_back(sample::MakeRun(u"Фёдор"_qs, u"Щукин-Ёлкин"_qs, u"3А"_qs, time, {{7, 8}, {6, 9}, {3, 3}},
                                   {u"56"_qs, u"5;4"_qs, u"девять \"9\""_qs}));
    rows.push_back(sample::MakeRun(u"=1+2"_qs, u"-3"_qs, u"@x"_qs, time.addSecs(90), {{2, 2}, {4, 5}, {9, 9}},
                                   {u"+4"_qs, u"=HYPERLINK(\"http://x\")"_qs, u"строка\r\nвторая"_qs}));
    rows.push_back(sample::MakeRun(u"Zoë 😀"_qs, u"Ğül"_qs, u"'); DROP TABLE runs; --"_qs, time.addSecs(200),
                                   {{1, 1}}, {u"  1 "_qs}));
    rows.back().utcOffsetMinutes = -330;
    rows.push_back(sample::MakeRun(u"<script>alert(1)</script>"_qs, u"&amp; \"quotes\""_qs, u"3А"_qs, time.addSecs(300),
                                   {{6, 7}}, {u"<b>42</b>"_qs}));
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    const std::vector<QStringList> read = reporttest::ReadCsv(result.out);
    ASSERT_EQ(read.size(), 1u + 3 + 3 + 1 + 1);
    EXPECT_EQ(read[0], (QStringList{u"Запуск"_qs, u"Дата и время"_qs, u"Фамилия"_qs, u"Имя"_qs, u"Класс"_qs, u"Оценка"_qs,
                                    u"Вопрос"_qs, u"Множитель 1"_qs, u"Множитель 2"_qs, u"Произведение"_qs, u"Ответ"_qs}));
    std::size_t line = 1;
    for (const RunRow& run : rows) {
        for (const auto& a : run.answers) {
            SCOPED_TRACE(line);
            EXPECT_EQ(read[line], (QStringList{run.runId, Local(run), Shown(run.surname), Shown(run.firstName),
                                               Shown(run.className), QString::number(run.grade),
                                               QString::number(a.questionNo), QString::number(a.factor1),
                                               QString::number(a.factor2), QString::number(a.product),
                                               Shown(a.typedText)}));
            ++line;
        }
    }
    for (const QStringList& fields : read)
        for (const QString& field : fields)
            EXPECT_FALSE(BeginsAFormula(field)) << field.toStdString();
}

struct FieldCase {
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* text;
    const char* written;
};

class CsvField : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, IsWrittenAsASpreadsheetReadsIt) {
    QByteArray line;
    report::AppendCsvField(line, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(line, QByteArray(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CsvField,
    testing::Values(FieldCase{"Plain", "Иванова", "Иванова"}, FieldCase{"Empty", "", ""},
                    FieldCase{"Separator", "5;4", "\"5;4\""}, FieldCase{"Quotes", "a \"b\"", "\"a \"\"b\"\"\""},
                    FieldCase{"LineBreak", "a\r\nb", "\"a\r\nb\""}, FieldCase{"Equals", "=1+2", "'=1+2"},
                    FieldCase{"Plus", "+7", "'+7"}, FieldCase{"Minus", "-3", "'-3"}, FieldCase{"At", "@x", "'@x"},
                    FieldCase{"FormulaAndSeparator", "=A1;B1", "\"'=A1;B1\""},
                    FieldCase{"SignInside", "1-2=3", "1-2=3"}, FieldCase{"Apostrophe", "'x", "'x"},
                    // LibreOffice splits on comma and tab as well.
                    FieldCase{"Comma", "6А,5", "\"6А,5\""}, FieldCase{"DecimalComma", "1,5", "\"1,5\""},
                    FieldCase{"Tab", "a\tb", "\"a\tb\""}, FieldCase{"LeadingTab", "\t=2+2", "\"'\t=2+2\""},
                    FieldCase{"LeadingCarriageReturn", "\r=1", "\"'\r=1\""},
                    FieldCase{"LeadingLineFeed", "\n@x", "\"'\n@x\""}, FieldCase{"LeadingBlank", " =1", " =1"}),
    [](const auto& test) { return std::string(test.param.name); });

// A cell as Calc shows a field: the text itself with its line breaks as a
// cell keeps them (LF), or, where Calc took the field for a number in the
// language it imported with, that number.
bool ShowsField(const QString& cell, const QString& field, const QLocale& language) {
    QString text = field;
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    if (cell == text) return true;
    bool fieldIsNumber = false;
    bool cellIsNumber = false;
    const double value = language.toDouble(field.trimmed(), &fieldIsNumber);
    const double shown = QLocale::c().toDouble(cell, &cellIsNumber);
    return fieldIsNumber && cellIsNumber && value == shown;
}

TEST(ReportCsvInCalc, EveryCellReadsBackAsWrittenUnderEnglishAndRussianSettings) {
    const QDateTime time(QDate(2026, 11, 3), QTime(8, 15, 30), Qt::UTC);
    // Commas, tabs and line breaks where a pupil may type them, formulas
    // behind a tab or a line break; the first pupil is graded 2.
    const std::vector<RunRow> rows = {
        sample::MakeRun(u"Соня"_qs, u"Громова"_qs, u"6А,5"_qs, time, {{3, 5}, {7, 8}, {6, 9}, {2, 2}, {4, 4}, {9, 9}},
                        {u"1,5"_qs, u"\t=2+2"_qs, u"\r=1+2"_qs, u"\n@x"_qs, u"16"_qs, u"  1 "_qs}),
        sample::MakeRun(u"\t=1+1"_qs, u"Щукин, Ёлкин"_qs, u"3\tБ"_qs, time.addSecs(90),
                        {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}},
                        {u"=HYPERLINK(\"http://x\";\"y\")"_qs, u"-3"_qs, u"+7"_qs, u"@SUM(1;2)"_qs, u"a;b,c\td \"e\""_qs}),
        sample::MakeRun(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, time.addSecs(200), {{6, 7}, {8, 8}},
                        {u"строка\r\nвторая"_qs, u"42"_qs}),
    };
    ASSERT_EQ(rows[0].grade, 2);
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const QString file = space.Path(QStringLiteral("runs.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("-o"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    std::vector<QStringList> want = {{u"Запуск"_qs, u"Дата и время"_qs, u"Фамилия"_qs, u"Имя"_qs, u"Класс"_qs, u"Оценка"_qs,
                                      u"Вопрос"_qs, u"Множитель 1"_qs, u"Множитель 2"_qs, u"Произведение"_qs, u"Ответ"_qs}};
    for (const RunRow& run : rows)
        for (const auto& a : run.answers)
            want.push_back({run.runId, Local(run), Shown(run.surname), Shown(run.firstName), Shown(run.className),
                            QString::number(run.grade), QString::number(a.questionNo), QString::number(a.factor1),
                            QString::number(a.factor2), QString::number(a.product), Shown(a.typedText)});

    const std::vector<int> languages = {1033, 1049};  // English (USA), Russian
    const auto imports = reporttest::ImportWithCalc(file, languages);
    ASSERT_EQ(imports.size(), languages.size());
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const QLocale language(languages[i] == 1049 ? QLocale::Russian : QLocale::English,
                               languages[i] == 1049 ? QLocale::Russia : QLocale::UnitedStates);
        const std::vector<QStringList>& sheet = imports[i];
        ASSERT_EQ(sheet.size(), want.size()) << "language " << languages[i];
        for (std::size_t row = 0; row < want.size(); ++row) {
            SCOPED_TRACE(testing::Message() << "language " << languages[i] << ", row " << row);
            EXPECT_EQ(sheet[row].size(), want[row].size()) << sheet[row].join(u'|').toStdString();
            for (qsizetype column = 0; column < std::min(want[row].size(), sheet[row].size()); ++column)
                EXPECT_TRUE(ShowsField(sheet[row][column], want[row][column], language))
                    << "column " << column << ": Calc shows \"" << sheet[row][column].toStdString() << "\" for \""
                    << want[row][column].toStdString() << "\"";
        }
    }
}

TEST(ReportCsv, TheFileBeginsWithTheByteOrderMarkAndEndsLinesWithCrLf) {
    reporttest::Workspace space;
    const QString journal = space.Journal(
        QStringLiteral("journal.sqlite"),
        {sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC), {2}, 3)});
    const QString file = space.Path(QStringLiteral("runs.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("-o"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xD0\x97"));  // the mark, then "З"
    EXPECT_EQ(bytes.count("\r\n"), 21);
    EXPECT_EQ(bytes.count('\n'), 21);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

TEST(ReportPageText, HtmlEscapingLeavesNoMarkup) {
    EXPECT_EQ(report::HtmlEscaped(u"<b a='1'>&amp;\"</b>"_qs), u"&lt;b a=&#39;1&#39;&gt;&amp;amp;&quot;&lt;/b&gt;"_qs);
}

}  // namespace
