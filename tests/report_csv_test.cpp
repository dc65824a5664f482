// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet file as a spreadsheet program reads it: Python's csv
// module with the separator and code of a Russian Excel or LibreOffice, and
// LibreOffice Calc's own import.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

#include "report/escaping.h"
#include "report/page/html.h"
#include "tests/support/practice_journal.h"
#include "tests/support/report_reference.h"
#include "tests/support/report_test.h"

namespace {

using sample::RunRow;

// What a spreadsheet may take for the start of a formula, behind blanks or
// not (an import told to trim blanks drops them).
bool BeginsAFormula(const QString& text) {
    // The search stops at a tab or line break although these are blanks, because each of them
    // counts as a formula start itself. Other blanks are passed over: for " =1" it stops at index
    // 1, on the equals sign, and for "\t=1" at index 0, on the tab.
    const qsizetype first = std::find_if(text.cbegin(), text.cend(),
                                         [](QChar c) { return QStringLiteral("\t\r\n").contains(c) || !c.isSpace(); }) -
                            text.cbegin();
    // The length is tested first: for an empty text or one of blanks alone the search ends at the
    // text's end, where there is no character to read. Such a text begins no formula, so Shown
    // leaves "  " as it is.
    return first < text.size() && QStringLiteral("=+-@\t\r\n").contains(text[first]);
}

// What a spreadsheet shows for a field the report wrote: a field that could
// start a formula is kept from being run by an apostrophe.
QString Shown(const QString& text) { return BeginsAFormula(text) ? u'\'' + text : text; }

// The run's UTC time is moved by the offset stored with that run, in minutes, and written without
// any offset mark. With -330, 08:18:50 UTC becomes 02:48:50. The machine's own time zone plays no
// part, so the expected text is the same wherever the tests run.
QString Local(const RunRow& run) {
    return run.finishedUtc.toOffsetFromUtc(run.utcOffsetMinutes * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The answers file's titles, and its last column for an answer.
const QStringList kAnswersTitles = {u"Попытка"_qs,     u"Дата и время"_qs, u"Фамилия"_qs, u"Имя"_qs,
                                    u"Класс"_qs,       u"Оценка"_qs,       u"Вопрос"_qs,  u"Множитель 1"_qs,
                                    u"Множитель 2"_qs, u"Произведение"_qs, u"Ответ"_qs,   u"Верно"_qs,
                                    u"Замечание"_qs};
// The word expected in the column "Верно", taken from the answer row's own verdict, so the tests
// don't work out for themselves whether a typed text is right.
QString Right(const sample::AnswerRow& a) { return a.Wrong() ? u"нет"_qs : u"да"_qs; }

// A round trip: runs go into a journal, the report writes them as CSV to its standard output, and
// a CSV reader must give back the same fields. What differs from the typed text is only the
// apostrophe that Shown puts before a possible formula.
TEST(ReportCsv, ACsvReaderGetsBackEveryFieldAsWritten) {
    const QDateTime time(QDate(2026, 11, 3), QTime(8, 15, 30), Qt::UTC);
    // The runs are listed in order of time, 0, 90, 200 and 300 seconds after the first, and the
    // loop below expects the file's lines in this same order. A run added here must be later than
    // those before it.
    std::vector<RunRow> rows;
    // Cyrillic, letters Windows-1251 lacks, separators, quotes, line breaks
    // and formula signs, in names, classes and typed answers.
    rows.push_back(sample::MakeRun(u"Фёдор"_qs, u"Щукин-Ёлкин"_qs, u"3А"_qs, time, {{7, 8}, {6, 9}, {3, 3}},
                                   {u"56"_qs, u"5;4"_qs, u"девять \"9\""_qs}));
    rows.push_back(sample::MakeRun(u"=1+2"_qs, u"-3"_qs, u"@x"_qs, time.addSecs(90), {{2, 2}, {4, 5}, {9, 9}},
                                   {u"+4"_qs, u"=HYPERLINK(\"http://x\")"_qs, u"строка\r\nвторая"_qs}));
    rows.push_back(sample::MakeRun(u"Zoë 😀"_qs, u"Ğül"_qs, u"'); DROP TABLE runs; --"_qs, time.addSecs(200), {{1, 1}},
                                   {u"  1 "_qs}));
    // An offset west of Greenwich with a half hour in it, where the runs above keep the one
    // MakeRun gives them. It has to be set before the journal is written below, as both the
    // journal and the expected local time are taken from this row.
    rows.back().utcOffsetMinutes = -330;
    rows.push_back(sample::MakeRun(u"<script>alert(1)</script>"_qs, u"&amp; \"quotes\""_qs, u"3А"_qs, time.addSecs(300),
                                   {{6, 7}}, {u"<b>42</b>"_qs}));
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    const std::vector<QStringList> read = reporttest::ReadCsv(result.out);
    // The header, then one line per answer: 3, 3, 1 and 1 for the four runs, 9 in all. This is an
    // ASSERT because the loop below indexes the lines without checking that they are there.
    ASSERT_EQ(read.size(), 1u + 3 + 3 + 1 + 1);
    EXPECT_EQ(read[0], kAnswersTitles);
    // Starts after the header and runs on across the runs, since the file has a line for each
    // answer and no break between one run and the next.
    std::size_t line = 1;
    for (const RunRow& run : rows) {
        for (const auto& a : run.answers) {
            SCOPED_TRACE(line);
            // Only the texts a pupil types, the names, the class and the answer, go through Shown.
            // Identifier, time and numbers are expected bare, and the last field, the note, is
            // empty for these runs.
            EXPECT_EQ(read[line], (QStringList{run.runId, Local(run), Shown(run.surname), Shown(run.firstName),
                                               Shown(run.className), QString::number(run.grade), QString::number(a.questionNo),
                                               QString::number(a.factor1), QString::number(a.factor2),
                                               QString::number(a.product), Shown(a.typedText), Right(a), QString()}));
            ++line;
        }
    }
    // Checked apart from the comparison above and over the header too: once the CSV quoting is
    // undone, no field may begin a formula. An apostrophe is neither a blank nor a formula sign,
    // so a field with one in front passes.
    for (const QStringList& fields : read)
        for (const QString& field : fields) EXPECT_FALSE(BeginsAFormula(field)) << field.toStdString();
}

// One field and the exact bytes it must become. The texts are UTF-8 literals, so the expected
// bytes can be compared with the output directly, without a CSV reader in between that would hide
// the quoting.
struct FieldCase {
    // GoogleTest finds this function through the argument's type and prints the case's name with
    // it. Without it a failure would show the struct as raw bytes.
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* text;
    const char* written;
};

// The fixture holds nothing of its own; it only ties the table of cases below to the test body.
class CsvField : public testing::TestWithParam<FieldCase> {};

// AppendCsvField adds to the end of the line it is given. The line starts empty here, so it must
// hold this one field afterwards and nothing else, no separator either.
TEST_P(CsvField, IsWrittenAsASpreadsheetReadsIt) {
    QByteArray line;
    report::AppendCsvField(line, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(line, QByteArray(GetParam().written));
}

// Two steps meet in these cases. The apostrophe goes before the text, and the quotes go round
// both: "=A1;B1" becomes "'=A1;B1" inside the quotes. Separators, commas, tabs, line breaks and
// quotes call for quoting; an apostrophe alone does not, so "+7" is written '+7. A text that
// already starts with an apostrophe gets no second one, and a sign further inside, as in 1-2=3,
// changes nothing. The names become parts of test names, so they must be distinct and hold letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvField,
    testing::Values(FieldCase{"Plain", "Иванова", "Иванова"}, FieldCase{"Empty", "", ""},
                    FieldCase{"Separator", "5;4", "\"5;4\""}, FieldCase{"Quotes", "a \"b\"", "\"a \"\"b\"\"\""},
                    FieldCase{"LineBreak", "a\r\nb", "\"a\r\nb\""}, FieldCase{"Equals", "=1+2", "'=1+2"},
                    FieldCase{"Plus", "+7", "'+7"}, FieldCase{"Minus", "-3", "'-3"}, FieldCase{"At", "@x", "'@x"},
                    FieldCase{"FormulaAndSeparator", "=A1;B1", "\"'=A1;B1\""}, FieldCase{"SignInside", "1-2=3", "1-2=3"},
                    FieldCase{"Apostrophe", "'x", "'x"},
                    // LibreOffice splits on comma and tab as well.
                    FieldCase{"Comma", "6А,5", "\"6А,5\""}, FieldCase{"DecimalComma", "1,5", "\"1,5\""},
                    FieldCase{"Tab", "a\tb", "\"a\tb\""}, FieldCase{"LeadingTab", "\t=2+2", "\"'\t=2+2\""},
                    FieldCase{"LeadingCarriageReturn", "\r=1", "\"'\r=1\""},
                    FieldCase{"LeadingLineFeed", "\n@x", "\"'\n@x\""}, FieldCase{"LeadingBlank", " =1", "' =1"},
                    FieldCase{"LeadingBlanks", "  +7", "'  +7"}, FieldCase{"LeadingNoBreakBlank", "\u00a0@x", "'\u00a0@x"},
                    FieldCase{"BlanksThenText", "  7", "  7"}, FieldCase{"BlanksOnly", "  ", "  "}),
    [](const auto& test) { return std::string(test.param.name); });

// A cell as Calc shows a field: the text itself with its line breaks as a
// cell keeps them (LF), or, where Calc took the field for a number in the
// language it imported with, that number.
bool ShowsField(const QString& cell, const QString& field, const QLocale& language) {
    // The pair CR LF is replaced before a lone CR. The other way round, "a\r\nb" would turn into
    // two line feeds and no longer match a cell with one.
    QString text = field;
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    if (cell == text) return true;
    bool fieldIsNumber = false;
    bool cellIsNumber = false;
    // The field is read in the language of the import and the cell in the C locale. So the field
    // "1,5" under Russian settings matches a cell "1.5": both give 1.5.
    const double value = language.toDouble(field.trimmed(), &fieldIsNumber);
    const double shown = QLocale::c().toDouble(cell, &cellIsNumber);
    // Both sides must be numbers. A field with an apostrophe is not one, so '=1+2 is accepted only
    // as that very text; a cell with 3 in it, the sum worked out, fails.
    return fieldIsNumber && cellIsNumber && value == shown;
}

// The same file is imported once for each language and compared cell by cell. Commas and tabs
// matter here because Calc splits on them as well as on semicolons: a field left unquoted would
// spill into the next columns and shift the rest of its row.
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
    // MakeRun is given no grade, so the one it arrives at is pinned here. If the sample answers or
    // the grading change, the test stops at this line instead of quietly losing its row with a 2.
    ASSERT_EQ(rows[0].grade, 2);
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const QString file = space.Path(QStringLiteral("runs.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("-o"),
                                      file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    // Built from the sample rows and not from the report's output: the header, then 6, 5 and 2
    // answer lines. The runs are listed by time, so this order is the one expected of the file.
    std::vector<QStringList> want = {kAnswersTitles};
    for (const RunRow& run : rows)
        for (const auto& a : run.answers)
            want.push_back({run.runId, Local(run), Shown(run.surname), Shown(run.firstName), Shown(run.className),
                            QString::number(run.grade), QString::number(a.questionNo), QString::number(a.factor1),
                            QString::number(a.factor2), QString::number(a.product), Shown(a.typedText), Right(a), QString()});

    // The position in this list links a language to its import: imports[i] is the sheet read under
    // languages[i]. The loop below picks the matching QLocale by the same number, so a third
    // language would need its own branch there.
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
            // A row of the wrong length is reported but doesn't end the test. The columns it
            // shares with the expected row are still compared, bounded by the shorter of the two,
            // which shows where a field was split or lost.
            EXPECT_EQ(sheet[row].size(), want[row].size()) << sheet[row].join(u'|').toStdString();
            for (qsizetype column = 0; column < std::min(want[row].size(), sheet[row].size()); ++column)
                EXPECT_TRUE(ShowsField(sheet[row][column], want[row][column], language))
                    << "column " << column << ": Calc shows \"" << sheet[row][column].toStdString() << "\" for \""
                    << want[row][column].toStdString() << "\"";
        }
    }
}

// Checks the raw bytes, which the tests using a CSV reader don't show: a reader may swallow the
// mark and take either kind of line end.
TEST(ReportCsv, TheFileBeginsWithTheByteOrderMarkAndEndsLinesWithCrLf) {
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"),
                                          {sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs,
                                                                   QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC), {2},
                                                                   3)});
    const QString file = space.Path(QStringLiteral("runs.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("-o"),
                                      file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Opened without QIODevice::Text. In text mode Qt turns CR LF into LF on reading, and the
    // counts below would no longer describe the file on disk.
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xD0\x9F"));  // the mark, then "П"
    // The header and the 20 answers of one run. The next check counts line feeds alone and must
    // come to 21 as well, so together they show that no line ends in a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 21);
    EXPECT_EQ(bytes.count('\n'), 21);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

// The file of one line per run.

const QStringList kRunsTitles = {u"Фамилия"_qs,
                                 u"Имя"_qs,
                                 u"Класс"_qs,
                                 u"Дата"_qs,
                                 u"Время"_qs,
                                 u"Верных из 20"_qs,
                                 u"Оценка"_qs,
                                 u"Попытка"_qs,
                                 u"Введённая фамилия"_qs,
                                 u"Введённое имя"_qs,
                                 u"Введённый класс"_qs,
                                 u"Замечание"_qs};
// The note on a run whose pupil the class list doesn't have in that class. Without a class list
// the note stays empty.
const QString kNotListed = u"нет в списке"_qs;

// The report's runs file for these arguments, read as a spreadsheet reads it.
std::vector<QStringList> RunsFile(const reporttest::Workspace& space, const QStringList& arguments) {
    // The choice of file is added after the caller's arguments, so these should not name a --csv
    // of their own. The checks are EXPECT and not ASSERT because an ASSERT returns without a
    // value, which a function returning the lines can't do. Anything on standard error fails the
    // calling test too, even when the report exits with 0.
    const auto result = space.Report(arguments + QStringList{QStringLiteral("--csv"), QStringLiteral("runs")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    return reporttest::ReadCsv(result.out);
}

// The identifiers of a runs file's lines, in order (its header left out).
std::vector<QString> RunIdsOf(const std::vector<QStringList>& file) {
    // Column 7 is "Попытка" in kRunsTitles, counted from 0. A line too short to have it gives an
    // empty identifier through value(), which then shows up as a mismatch in the caller's
    // comparison. A file without lines gives an empty list.
    std::vector<QString> ids;
    for (std::size_t i = 1; i < file.size(); ++i) ids.push_back(file[i].value(7));
    return ids;
}

// A class list file of these lines.
QString ClassList(const reporttest::Workspace& space, const QByteArray& text) {
    // The name is fixed, so a second list in the same workspace replaces the first. The QFile
    // closes when the function returns, which flushes the bytes before a caller starts the report
    // on the path.
    const QString path = space.Path(QStringLiteral("class.csv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

// Compares the whole file at once, header, number of lines and every column. The lines are
// expected by time, rows[1], rows[0], rows[2], with each run's mistakes taken from 20: two leave
// 18 and grade 3, four leave 16 and grade 2.
TEST(ReportCsvRuns, OneLinePerRunByTimeWithThePupilsLocalDateAndTime) {
    // Given out of their order; the local day is not the UTC day for two.
    std::vector<RunRow> rows = {
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, QDateTime(QDate(2026, 9, 1), QTime(22, 30), Qt::UTC),
                                {2, 7}, 1),
        sample::RunWithMistakes(u"=1+2"_qs, u"Щукин; \"Ёлкин\"\r\nвторая"_qs, u"@3Б"_qs,
                                QDateTime(QDate(2026, 9, 1), QTime(2, 0), Qt::UTC), {}, 2),
        sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"-3А,1"_qs,
                                QDateTime(QDate(2026, 9, 3), QTime(12, 0, 5), Qt::UTC), {1, 2, 3, 4}, 3),
    };
    // 02:00 UTC on 1 September less five and a half hours is 20:30 on 31 August. The first run
    // goes the other way: 22:30 UTC at the samples' +03:00 is 01:30 on 2 September. A file written
    // with UTC dates would fail on both.
    rows[1].utcOffsetMinutes = -330;
    rows[2].utcOffsetMinutes = 0;
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const std::vector<QStringList> file = RunsFile(space, {QStringLiteral("--journal"), journal});
    // The names as the page shows them, a line break a blank: no other
    // spelling to a teacher's eye, so no typed one beside them.
    const std::vector<QStringList> want = {
        kRunsTitles,
        {u"Щукин; \"Ёлкин\" вторая"_qs, u"'=1+2"_qs, u"'@3Б"_qs, u"2026-08-31"_qs, u"20:30:00"_qs, u"20"_qs, u"5"_qs,
         rows[1].runId, u""_qs, u""_qs, u""_qs, u""_qs},
        {u"Иванова"_qs, u"Анна"_qs, u"3А"_qs, u"2026-09-02"_qs, u"01:30:00"_qs, u"18"_qs, u"3"_qs, rows[0].runId, u""_qs,
         u""_qs, u""_qs, u""_qs},
        {u"Петров"_qs, u"Иван"_qs, u"'-3А,1"_qs, u"2026-09-03"_qs, u"12:00:05"_qs, u"16"_qs, u"2"_qs, rows[2].runId, u""_qs,
         u""_qs, u""_qs, u""_qs},
    };
    EXPECT_EQ(file, want);

    // The option joined to its value by an equals sign has to work like the two separate arguments
    // that RunsFile passes. The bytes are looked at here because the parsed lines above say
    // nothing of the mark or of the last line end.
    const auto bytes = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv=runs")}).out;
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\xD0\xA4"));  // the mark, then "Ф"
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

// Both forms read the same journal, so the outputs must agree in every byte, not just field by
// field. The line count at the end, a header and 2 runs of 20 answers, keeps two empty or equally
// cut outputs from passing.
TEST(ReportCsvRuns, AnswersIsTheFileOfABareCsvByteForByte) {
    reporttest::Workspace space;
    const QString journal =
        space.Journal(QStringLiteral("journal.sqlite"),
                      {sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs,
                                               QDateTime(QDate(2026, 10, 5), QTime(9, 0), Qt::UTC), {2}, 3),
                       sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"3А"_qs,
                                               QDateTime(QDate(2026, 10, 5), QTime(9, 5), Qt::UTC), {}, 4)});
    const auto bare = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv")});
    const auto answers = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"),
                                       QStringLiteral("answers")});
    ASSERT_EQ(bare.exitCode, 0) << bare.err.toStdString();
    ASSERT_EQ(answers.exitCode, 0) << answers.err.toStdString();
    EXPECT_EQ(answers.out, bare.out);
    EXPECT_EQ(bare.out.count("\r\n"), 1 + 2 * 20);
}

// One typed pupil and the line expected for it. The typed names come first name first, while the
// columns of the file, and so the shown and typed groups below, begin with the surname.
struct ListedCase {
    friend void PrintTo(const ListedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* firstName;  // as typed
    const char* surname;
    const char* className;
    // The line's names, as shown and in the columns of what was typed, and its note.
    const char* shownSurname;
    // The three shown fields are compared as they stand, so a case must write the apostrophe
    // itself, as in '=Фёдор. The three in typed are given plain and the test passes them through
    // Shown.
    const char* shownFirstName;
    const char* shownClass;
    // Empty where the typed text differs from the shown one by nothing but blanks around it. A
    // difference in case, a Latin letter or a name typed in the other field fills its column, and
    // only that column.
    std::array<const char*, 3> typed;  // surname, first name, class
    // Empty or the words for a pupil who is not listed. The two go separately from typed: a
    // misspelt pupil has the note and no typed columns, as the shown name is then already the one
    // typed.
    const char* note;
};

// A class list with names a spreadsheet must not take for formulas or split.
const QByteArray kListOfTwoClasses = "Класс;Фамилия;Имя\r\n"
                                     "3А;Иванова;Анна\r\n"
                                     "3А;Петров;Иван\r\n"
                                     "3 б;\"Щукин; \"\"Ёлкин\"\"\";=Фёдор\r\n"
                                     "3Б;Смирнова;Ольга\r\n";

// The order matters: the test gives case i a start i minutes after the first, so case i must come
// out as line i + 1. A pupil is sought within the typed class, hence Иван Петров, listed in 3А, is
// off the list when he types 3Б. The class itself is still recognised there and shown as "3 б",
// the spelling the list uses first for it.
const std::vector<ListedCase> kListedCases = {
    {"AsListed", "Анна", "Иванова", "3А", "Иванова", "Анна", "3А", {"", "", ""}, ""},
    {"BlanksDoNotCount", " Анна ", "Иванова  ", " 3А", "Иванова", "Анна", "3А", {"", "", ""}, ""},
    {"OtherCaseAndClassSpelling", "анна", "ИВАНОВА", "3 а", "Иванова", "Анна", "3А", {"ИВАНОВА", "анна", "3 а"}, ""},
    {"NamesInTheOtherFields", "Иванова", "Анна", "3А", "Иванова", "Анна", "3А", {"Анна", "Иванова", ""}, ""},
    {"LatinLetterInTheClass", "Анна", "Иванова", "3a", "Иванова", "Анна", "3А", {"", "", "3a"}, ""},
    // The class as the page names it: as the list first spells it.
    {"TheClassAsThePageNamesIt", "Ольга", "Смирнова", "3б", "Смирнова", "Ольга", "3 б", {"", "", "3б"}, ""},
    {"ListedNamesKeptHarmless", "=Фёдор", "Щукин; \"Ёлкин\"", "3 Б", "Щукин; \"Ёлкин\"", "'=Фёдор", "3 б", {"", "", "3 Б"}, ""},
    {"AnotherClass", "Иван", "Петров", "3Б", "Петров", "Иван", "3 б", {"", "", "3Б"}, "нет в списке"},
    {"ALetterOff", "Ивн", "Петров", "3А", "Петров", "Ивн", "3А", {"", "", ""}, "нет в списке"},
    {"NotListedAndHostile",
     "=HYPERLINK(\"http://x\";\"y\")",
     "-1;2",
     "3\r\nА",
     "'-1;2",
     "'=HYPERLINK(\"http://x\";\"y\")",
     "3А",
     {"", "", "3\r\nА"},
     "нет в списке"},
};

// All cases go into one journal and one report, so they share the class list and the order of
// lines. Each has no mistakes, which fixes the count at 20 and the grade at 5 and leaves the names
// as what differs.
TEST(ReportCsvRuns, WithAClassListNamesThePupilsAsThePageDoesAndKeepsWhatWasTyped) {
    std::vector<RunRow> rows;
    const QDateTime start(QDate(2026, 9, 7), QTime(6, 0), Qt::UTC);
    // The number of rows so far serves twice, as the minutes after the start and as the seed.
    // Distinct minutes keep the order of the lines fixed.
    for (const ListedCase& c : kListedCases)
        rows.push_back(sample::RunWithMistakes(QString::fromUtf8(c.firstName), QString::fromUtf8(c.surname),
                                               QString::fromUtf8(c.className), start.addSecs(60 * qint64(rows.size())), {},
                                               unsigned(rows.size())));
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const QString list = ClassList(space, kListOfTwoClasses);
    const std::vector<QStringList> file = RunsFile(space,
                                                   {QStringLiteral("--journal"), journal, QStringLiteral("--roster"), list});
    ASSERT_EQ(file.size(), 1 + kListedCases.size());
    EXPECT_EQ(file[0], kRunsTitles);
    for (std::size_t i = 0; i < kListedCases.size(); ++i) {
        const ListedCase& c = kListedCases[i];
        SCOPED_TRACE(c.name);
        // The sample runs carry an offset of 180 minutes, so the case at index 3, at 06:03 UTC,
        // must show 09:03:00. The note is compared without Shown, as none of its values could
        // start a formula.
        EXPECT_EQ(file[i + 1], (QStringList{QString::fromUtf8(c.shownSurname), QString::fromUtf8(c.shownFirstName),
                                            QString::fromUtf8(c.shownClass), u"2026-09-07"_qs,
                                            start.addSecs(60 * qint64(i)).toOffsetFromUtc(180 * 60).toString(u"HH:mm:ss"_qs),
                                            u"20"_qs, u"5"_qs, rows[i].runId, Shown(QString::fromUtf8(c.typed[0])),
                                            Shown(QString::fromUtf8(c.typed[1])), Shown(QString::fromUtf8(c.typed[2])),
                                            QString::fromUtf8(c.note)}));
    }
}

// Without a class list the file names a pupil and a class as the page
// does, by the spelling given most often, and keeps the others.
TEST(ReportCsvRuns, WithoutAListNamesThePupilsAsThePageMergesThem) {
    const QDateTime start(QDate(2026, 9, 7), QTime(6, 0), Qt::UTC);
    struct Typed {
        const char* firstName;
        const char* surname;
        const char* className;
    };
    // Five runs of one boy and one of a girl. "3Б" is typed twice, in the first and the fifth run,
    // and the spellings "3 Б", "3B" with a Latin letter and "3б" once each, so "3Б" wins. The
    // second run has the names in each other's fields and the fifth has blanks round them; neither
    // makes another pupil.
    const std::vector<Typed> typed = {
        {"Дима", "Кузнецов", "3Б"}, {"Кузнецов", "Дима", "3 Б"},  {"Дима", "Кузнецов", "3B"},
        {"Дима", "Кузнецов", "3б"}, {" Дима", "Кузнецов ", "3Б"}, {"Аня", "Лис", "0"},
    };
    std::vector<RunRow> rows;
    for (const Typed& t : typed)
        rows.push_back(sample::RunWithMistakes(QString::fromUtf8(t.firstName), QString::fromUtf8(t.surname),
                                               QString::fromUtf8(t.className), start.addSecs(60 * qint64(rows.size())), {},
                                               unsigned(rows.size())));
    reporttest::Workspace space;
    // Two journals, one run in both: it weighs once.
    const QString a = space.Journal(QStringLiteral("a.sqlite"), {rows[0], rows[1], rows[2], rows[5]});
    // The shared run is the one with the Latin "3B". Counted once for each journal, that spelling
    // would have two votes, level with "3Б", and the class shown would no longer be decided by the
    // count.
    const QString b = space.Journal(QStringLiteral("b.sqlite"), {rows[2], rows[3], rows[4]});
    const std::vector<QStringList> file = RunsFile(space, {QStringLiteral("--journal"), a, QStringLiteral("--journal"), b});
    const std::vector<QStringList> want = {
        {u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, u""_qs, u""_qs, u""_qs},
        {u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, u"Дима"_qs, u"Кузнецов"_qs, u"3 Б"_qs},
        {u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, u""_qs, u""_qs, u"3B"_qs},
        {u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, u""_qs, u""_qs, u"3б"_qs},
        {u"Кузнецов"_qs, u"Дима"_qs, u"3Б"_qs, u""_qs, u""_qs, u""_qs},
        // «0» is no class: the page's «Без класса», written blank.
        {u"Лис"_qs, u"Аня"_qs, u""_qs, u""_qs, u""_qs, u"0"_qs},
    };
    ASSERT_EQ(file.size(), 1 + want.size());
    EXPECT_EQ(file[0], kRunsTitles);
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        // The runs come from two journals but are a minute apart in the order of the table, so
        // line i + 1 must belong to rows[i]. Checking the identifier first tells a wrong order
        // from a wrong name.
        EXPECT_EQ(file[i + 1].value(7), rows[i].runId);
        // Joins the three names shown, columns 0 to 2, to the three as typed, columns 8 to 10,
        // which is how each row of want is laid out. The date, time, count and grade between them
        // are left to the other tests.
        EXPECT_EQ((QStringList{file[i + 1].mid(0, 3) + file[i + 1].mid(8, 3)}), want[i]);
        // No list was given, so there is none to be missing from and the note must be blank even
        // for the girl without a class.
        EXPECT_EQ(file[i + 1].value(11), QString());
    }
}

TEST(ReportCsvRuns, ARunInSeveralJournalsIsOneLineAndTheJournalsAreMergedByTime) {
    const QDateTime time(QDate(2026, 10, 1), QTime(9, 0), Qt::UTC);
    // The minutes alone decide where a run belongs in the merged file; the journals below are
    // filled out of that order on purpose, so the order of insertion can't pass for it.
    auto run = [&](const char* first, int minutes, unsigned seed) {
        return sample::RunWithMistakes(QString::fromUtf8(first), u"Иванова"_qs, u"3А"_qs, time.addSecs(60 * minutes), {}, seed);
    };
    const RunRow shared = run("Анна", 2, 1), a1 = run("Вера", 1, 2), a2 = run("Галя", 5, 3), b1 = run("Дина", 3, 4),
                 b2 = run("Ева", 4, 5);
    // Two runs at the same moment: by identifier.
    RunRow sameTimeA = run("Жанна", 6, 6), sameTimeB = run("Зоя", 6, 7);
    // The identifiers are not written out here, so the two are swapped if need be to make
    // sameTimeA the smaller. It then goes into the second journal and sameTimeB into the first: a
    // merge that kept the order of the journals for equal times would put them the wrong way
    // round.
    if (sameTimeB.runId < sameTimeA.runId) std::swap(sameTimeA, sameTimeB);
    reporttest::Workspace space;
    const QString a = space.Journal(QStringLiteral("pc1.sqlite"), {shared, a1, a2, sameTimeB});
    const QString b = space.Journal(QStringLiteral("pc2.sqlite"), {b2, shared, b1, sameTimeA});
    const QString c = space.Journal(QStringLiteral("pc3.sqlite"), {shared});
    // By minutes: 1, 2, 3, 4, 5, then the two at 6. The run found in all three journals takes one
    // place, at minute 2.
    const std::vector<QString> want = {a1.runId, shared.runId,    b1.runId,       b2.runId,
                                       a2.runId, sameTimeA.runId, sameTimeB.runId};
    EXPECT_EQ(RunIdsOf(RunsFile(space, {QStringLiteral("--journal"), a, QStringLiteral("--journal"), b,
                                        QStringLiteral("--journal"), c})),
              want);
    // The same journal named twice holds each of its runs twice.
    EXPECT_EQ(RunIdsOf(RunsFile(space, {QStringLiteral("--journal"), b, QStringLiteral("--journal"), b})),
              (std::vector<QString>{shared.runId, b1.runId, b2.runId, sameTimeA.runId}));
}

// One choice of runs on the command line and the runs it must leave. The arguments are added after
// the two journals, which are the same for all cases.
struct RunsFilterCase {
    friend void PrintTo(const RunsFilterCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    std::vector<int> runs;  // indices into the journal below, in the order of the file
};

// As with CsvField, the fixture keeps no state; each case builds its own workspace and journals in
// the test body.
class ReportCsvRunsFilter : public testing::TestWithParam<RunsFilterCase> {};

TEST_P(ReportCsvRunsFilter, TakesTheRunsChosenByTime) {
    auto at = [](int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 10, day), QTime(hour, minute), Qt::UTC); };
    // Local dates are those of the pupil's computer: +03:00 unless set.
    std::vector<RunRow> rows = {
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, at(5, 20, 59), {}, 1),  // 5 Oct 23:59 local
        sample::RunWithMistakes(u"анна"_qs, u"ИВАНОВА"_qs, u"3 а"_qs, at(5, 21), {1}, 2),    // 6 Oct 00:00 local
        sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, at(6, 9), {}, 3),
        sample::RunWithMistakes(u"Иванова"_qs, u"Анна"_qs, u"3Б"_qs, at(7, 9), {}, 4),  // the names swapped
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, at(8, 1), {}, 5),  // 7 Oct 20:00 at -05:00
    };
    // This run is at 01:00 UTC on 8 October, which is 20:00 on the 7th at this offset. By its UTC
    // date, or at the +03:00 of the others, it would fall on the 8th and be lost to a choice that
    // ends with the 7th.
    rows[4].utcOffsetMinutes = -300;
    reporttest::Workspace space;
    // Given out of their order, and one run in both journals.
    const QString first = space.Journal(QStringLiteral("first.sqlite"), {rows[4], rows[0], rows[2]});
    const QString second = space.Journal(QStringLiteral("second.sqlite"), {rows[3], rows[1], rows[2]});
    QStringList arguments{QStringLiteral("--journal"), first, QStringLiteral("--journal"), second};
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    std::vector<QString> want;
    // The rows are numbered in order of time, so the indices in a case rise, and the comparison
    // checks the order of the lines along with the choice.
    for (int i : GetParam().runs) want.push_back(rows[std::size_t(i)].runId);
    EXPECT_EQ(RunIdsOf(RunsFile(space, arguments)), want);
}

// Class and pupil are matched as loosely as in the merged names: "3А" also takes the run typed "3
// а", and "Анна Иванова" takes either order of the names, in both classes. Both ends of a period
// are whole local days and belong to it: 23:59 on the 5th is out and 00:00 on the 6th in for
// --since 2026-10-06. A first name alone matches nobody, which is no error: RunsFile still wants
// exit code 0 and nothing on standard error, and the file has just its header.
INSTANTIATE_TEST_SUITE_P(
    Choices, ReportCsvRunsFilter,
    testing::Values(RunsFilterCase{"Everything", {}, {0, 1, 2, 3, 4}}, RunsFilterCase{"Class", {"--class", "3А"}, {0, 1, 2}},
                    RunsFilterCase{"Pupil", {"--pupil", "Анна Иванова"}, {0, 1, 3, 4}},
                    RunsFilterCase{"PupilOfAClass", {"--pupil", "Иванова Анна", "--class", "3б"}, {3, 4}},
                    RunsFilterCase{"SinceLocalMidnight", {"--since", "2026-10-06"}, {1, 2, 3, 4}},
                    RunsFilterCase{"UntilTheDayIncluded", {"--until", "2026-10-05"}, {0}},
                    RunsFilterCase{"TheOffsetOfThePupilsComputer", {"--since=2026-10-07", "--until=07.10.2026"}, {3, 4}},
                    RunsFilterCase{"NoOne", {"--pupil", "Анна"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// What Calc made of one field: the text it shows and what it took it for.
void ExpectText(const reporttest::CalcCell& cell, const QString& field) {
    // The caller passes the plain text; the apostrophe is added here, then the line breaks are
    // brought to the LF that Calc keeps. The type is checked as well as the text, since a number
    // or a formula's result can look like the text it came from.
    QString text = Shown(field);
    text.replace(u"\r\n"_qs, u"\n"_qs);
    EXPECT_EQ(cell.type, u"string"_qs) << field.toStdString();
    EXPECT_EQ(cell.text, text);
}

// Goes beyond ShowsField, which accepts a number or a text alike: here each cell's type must be
// right too. Both files are made from one journal, the runs file with the class list and the
// answers file without it.
TEST(ReportCsvRunsInCalc, EveryColumnInItsOwnCellTheDateADateAndTheNumbersNumbersUnderRussianSettings) {
    const QDateTime time(QDate(2026, 9, 1), QTime(22, 15, 30), Qt::UTC);
    std::vector<RunRow> rows = {
        sample::RunWithMistakes(u"=Фёдор"_qs, u"Щукин; \"Ёлкин\""_qs, u"3 б"_qs, time, {3}, 1),     // listed
        sample::RunWithMistakes(u"анна"_qs, u"ИВАНОВА"_qs, u"3а"_qs, time.addSecs(60), {1, 2}, 2),  // listed, typed otherwise
        sample::RunWithMistakes(u"\t=1+1"_qs, u"Строка\r\nвторая, \"3\""_qs, u"+7,5"_qs, time.addSecs(120), {},
                                3),                                                                    // not listed
        sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"3Б"_qs, time.addSecs(180), {1, 2, 3}, 4),  // of another class
    };
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const QString list = ClassList(space, kListOfTwoClasses);
    const QString file = space.Path(QStringLiteral("runs.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--roster"), list,
                                      QStringLiteral("--csv"), QStringLiteral("runs"), QStringLiteral("-o"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString answers = space.Path(QStringLiteral("answers.csv"));
    ASSERT_EQ(space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("-o"), answers}).exitCode,
              0);

    // The names and what the line says as text, then the date, the time and
    // the two numbers.
    struct Line {
        QStringList names;
        const char* date;
        const char* time;
        int right;
        int grade;
        QString id;
        // Its length decides how long the row must be, 8 columns plus these. Fields at the end
        // that would be empty are left out, not given as "": 8 cells for the first pupil, 11 for
        // the second and 12 for the two with a note. Empty ones before the note have to stay, as
        // they hold its place.
        QStringList typed;  // the typed surname, first name and class, then the note
    };
    // The times are 22:15:30 UTC and each minute after it, moved by three hours into 2 September.
    // The names are those on the page, with the tab dropped and the line break a blank, and
    // without the apostrophe, which ExpectText adds: "=1+1" is looked for as '=1+1.
    const std::vector<Line> lines = {
        {{u"Щукин; \"Ёлкин\""_qs, u"=Фёдор"_qs, u"3 б"_qs}, "2026-09-02", "PT01H15M30S", 19, 4, rows[0].runId, {}},
        {{u"Иванова"_qs, u"Анна"_qs, u"3А"_qs}, "2026-09-02", "PT01H16M30S", 18, 3, rows[1].runId, {u"ИВАНОВА"_qs, u"анна"_qs, u"3а"_qs}},
        {{u"Строка вторая, \"3\""_qs, u"=1+1"_qs, u"+7,5"_qs},
         "2026-09-02",
         "PT01H17M30S",
         20,
         5,
         rows[2].runId,
         {u""_qs, u""_qs, u""_qs, kNotListed}},
        {{u"Петров"_qs, u"Иван"_qs, u"3 б"_qs},
         "2026-09-02",
         "PT01H18M30S",
         17,
         2,
         rows[3].runId,
         {u""_qs, u""_qs, u"3Б"_qs, kNotListed}},
    };
    // Russian settings with the dialog as it comes (no special numbers) and
    // with special numbers detected.
    const std::vector<reporttest::CalcImport> imports = {{1049, false}, {1049, true}};
    const auto sheets = reporttest::ImportCellsWithCalc(file, imports);
    ASSERT_EQ(sheets.size(), imports.size());
    for (std::size_t s = 0; s < imports.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "special numbers detected: " << imports[s].detectSpecialNumbers);
        const auto& sheet = sheets[s];
        ASSERT_EQ(sheet.size(), 1 + lines.size());
        const QStringList& titles = kRunsTitles;
        ASSERT_EQ(sheet[0].size(), std::size_t(titles.size()));
        for (qsizetype column = 0; column < titles.size(); ++column)
            ExpectText(sheet[0][std::size_t(column)], titles[column]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "line " << i + 1);
            const auto& cells = sheet[i + 1];
            const Line& line = lines[i];
            // The columns after the identifier are empty where there is
            // nothing to say, and Calc keeps no empty cells at a row's end.
            ASSERT_EQ(cells.size(), std::size_t(8 + line.typed.size()));
            for (int column = 0; column < 3; ++column) ExpectText(cells[std::size_t(column)], line.names[column]);
            EXPECT_EQ(cells[3].type, u"date"_qs);
            EXPECT_EQ(cells[3].value, QString::fromUtf8(line.date));
            if (imports[s].detectSpecialNumbers) {
                EXPECT_EQ(cells[4].type, u"time"_qs);
                EXPECT_EQ(cells[4].value, QString::fromUtf8(line.time));
            } else {
                // Calc takes a time alone for one only with special numbers;
                // it shows it as written.
                const QString iso = QString::fromUtf8(line.time);
                // Cuts the digits out of the ISO duration: positions 2, 5 and 8 of PT01H15M30S are
                // 01, 15 and 30, giving 01:15:30. This needs two digits in every part, as all the
                // lines above have.
                ExpectText(cells[4], iso.mid(2, 2) + u':' + iso.mid(5, 2) + u':' + iso.mid(8, 2));
            }
            EXPECT_EQ(cells[5].type, u"float"_qs);
            EXPECT_EQ(cells[5].value, QString::number(line.right));
            EXPECT_EQ(cells[6].type, u"float"_qs);
            EXPECT_EQ(cells[6].value, QString::number(line.grade));
            ExpectText(cells[7], line.id);
            for (qsizetype k = 0; k < line.typed.size(); ++k) {
                // An empty field with something after it is present in the row as a cell without a
                // type. It can't go through ExpectText, which asks for the type "string".
                if (line.typed[k].isEmpty())
                    EXPECT_EQ(cells[std::size_t(8 + k)].type, QString()) << k;
                else
                    ExpectText(cells[std::size_t(8 + k)], line.typed[k]);
            }
            // The last word on formulas: whatever a cell shows, none may have been stored as one.
            for (const auto& cell : cells) EXPECT_TRUE(cell.formula.isEmpty()) << cell.formula.toStdString();
        }
    }

    // The answers file under Russian settings, with the dialog as it comes
    // and with special numbers detected: its numbers numbers, its date and
    // time one date-time, whether the answer was right a word.
    const auto answerSheets = reporttest::ImportCellsWithCalc(answers, imports);
    ASSERT_EQ(answerSheets.size(), imports.size());
    for (std::size_t s = 0; s < imports.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "special numbers detected: " << imports[s].detectSpecialNumbers);
        const auto& sheet = answerSheets[s];
        ASSERT_EQ(sheet.size(), 1 + 20 * rows.size());
        ASSERT_EQ(sheet[0].size(), std::size_t(kAnswersTitles.size()));
        for (qsizetype column = 0; column < kAnswersTitles.size(); ++column)
            ExpectText(sheet[0][std::size_t(column)], kAnswersTitles[column]);
        for (std::size_t row = 1; row < sheet.size(); ++row) {
            SCOPED_TRACE(testing::Message() << "answers, row " << row);
            const auto& cells = sheet[row];
            // Leads from a sheet row back to its run: rows 1 to 20 are the first run's answers,
            // row 21 begins the second's. The remainder by 20 below finds the answer within the
            // run. Both rely on runs listed by time with 20 answers each.
            const RunRow& run = rows[(row - 1) / 20];
            // One less than the 13 titles: the empty note ends the row and Calc doesn't keep it.
            // ImportWithCalc, used in the other tests, is expected to give a row its full length.
            ASSERT_EQ(cells.size(), 12u) << "no note";
            EXPECT_EQ(cells[1].type, u"date"_qs);
            EXPECT_EQ(cells[1].value, Local(run));
            // Grade, question number, the two factors and the product. As text they would look the
            // same in the sheet, but sums and averages would pass over them.
            for (const std::size_t column : {5, 6, 7, 8, 9}) EXPECT_EQ(cells[column].type, u"float"_qs) << column;
            ExpectText(cells[11], Right(run.answers[(row - 1) % 20]));
            for (const auto& cell : cells) EXPECT_TRUE(cell.formula.isEmpty()) << cell.formula.toStdString();
        }
    }
}

// A formula behind blanks: Calc's import told to trim the blanks (the
// dialog's "Trim spaces") would evaluate it, but for its apostrophe.
TEST(ReportCsvInCalc, AFormulaBehindBlanksStaysTextWhenCalcTrimsTheBlanks) {
    const QDateTime time(QDate(2026, 9, 1), QTime(8, 0), Qt::UTC);
    // Each name has another kind of blank before its sign: one space, two spaces and a no-break
    // space. Trimmed without an apostrophe, each would begin with =, + or @.
    const std::vector<RunRow> rows = {
        sample::RunWithMistakes(u" =5*5"_qs, u"  +1+1"_qs, u"\u00a0@3А"_qs, time, {}, 1),
    };
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    std::vector<QString> files;
    // The word serves as the value of --csv and as the file's name. Its place in this list matters
    // as well: the loop over files below takes index 0 for the runs file.
    for (const char* form : {"runs", "answers"}) {
        files.push_back(space.Path(QString::fromUtf8(form) + u".csv"_qs));
        const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"),
                                          QString::fromUtf8(form), QStringLiteral("-o"), files.back()});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    }
    reporttest::CalcImport trimmed;
    trimmed.trimSpaces = true;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].toStdString());
        const auto sheets = reporttest::ImportCellsWithCalc(files[f], {trimmed});
        ASSERT_EQ(sheets.size(), 1u);
        ASSERT_GE(sheets[0].size(), 2u);
        const auto& cells = sheets[0][1];
        // The names: surname, first name and class.
        const std::size_t first = f == 0 ? 0 : 2;
        ASSERT_GE(cells.size(), first + 3);
        const QStringList texts{u"'  +1+1"_qs, u"' =5*5"_qs, u"'\u00a0@3А"_qs};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(cells[first + i].type, u"string"_qs) << i;
            // The runs file shows the names as the page does, without
            // their blanks.
            const auto bare = [](QString text) { return text.remove(u' ').remove(QChar(0xa0)); };
            EXPECT_EQ(bare(cells[first + i].text), bare(texts[qsizetype(i)])) << i;
        }
        for (const auto& row : sheets[0])
            for (const auto& cell : row) EXPECT_TRUE(cell.formula.isEmpty()) << cell.formula.toStdString();
    }
}

TEST(ReportPageText, HtmlEscapingLeavesNoMarkup) {
    // The "&amp;" in the input comes out as "&amp;amp;": text is never taken as already escaped,
    // so what a pupil typed is shown letter for letter. Both kinds of quotes are escaped too,
    // which makes the result fit for an attribute value.
    EXPECT_EQ(reporttest::HtmlEscaped(u"<b a='1'>&amp;\"</b>"_qs), u"&lt;b a=&#39;1&#39;&gt;&amp;amp;&quot;&lt;/b&gt;"_qs);
}

// The page is written in UTF-8 as it is escaped: every text comes out as
// Qt's own encoder writes it, a surrogate without its pair as "?".
TEST(ReportPageText, EscapedTextIsTheSameUtf8AsQtWrites) {
    // The two halves of 😀 in UTF-16. Below they stand alone, in the wrong order, and with a "<"
    // between them, where the escape must not hide that neither half has its partner.
    const QChar high(char16_t(0xd83d)), low(char16_t(0xde00));
    // Besides the surrogates, these cover the edges where the length of a UTF-8 sequence changes:
    // U+007F is the last of one byte, U+07FF the last of two, U+0800 the first of three and U+FFFF
    // the last.
    const QString texts[] = {
        u"Маша Иванова"_qs,  u"3Б — ё, «», ×, №"_qs,         u"😀 & 😀"_qs,
        QString(high),       QString(low) + u"a"_qs,         QString(high) + u"<"_qs + low,
        QString(low) + high, u"\u00a0\u07ff\u0800\uffff"_qs, u"\u0001\u007f"_qs,
    };
    for (const QString& text : texts) {
        std::string escaped;
        report::AppendHtmlEscaped(escaped, text);
        // The ampersand is replaced first, or the one in "&lt;" would be escaped again. The
        // reference knows only "&" and "<", the markup characters that occur in the texts above; a
        // text with others would need them added here.
        QString reference = text;
        reference.replace(u'&', u"&amp;"_qs).replace(u'<', u"&lt;"_qs);
        EXPECT_EQ(QByteArray::fromStdString(escaped), reference.toUtf8()) << text.toStdString();
    }
}

// The pictures' numbers are written without Qt's formatter: rounded to
// tenths as Qt rounds them, with no trailing zero.
TEST(ReportPageText, PictureNumbersAreRoundedToTenthsWithoutATrailingZero) {
    for (const double number :
         {0.0, -0.0, 12.0, 12.04, 12.05, 12.46, 2.25, -0.5, -0.04, -0.06, 0.05, 3.5, 99.95, -12.34, 1e6 + 0.3, 123456789.0}) {
        // Halves go away from zero: 2.25 gives 22.5, then 23, so 2.3. For 99.95 the rounding
        // carries over to 100, which is whole and must be written without ".0".
        const double rounded = std::round(number * 10) / 10;
        // A whole number goes through an integer, which also drops the sign of a negative zero:
        // -0.04 rounds to -0.0 and must be written 0. Others get exactly one decimal.
        const QString qt = rounded == std::floor(rounded) ? QString::number(qint64(rounded))
                                                          : QString::number(rounded, 'f', 1);
        // A new one for each number, so its text holds that number alone.
        report::html::Composed composed;
        composed << number;
        EXPECT_EQ(QByteArray(composed.Text().data(), qsizetype(composed.Text().size())), qt.toLatin1()) << number;
    }
}

// Every Latin letter that looks like a Cyrillic one, typed for it in a
// surname, still names the list's pupil: upper-case ones in a surname typed
// in capitals.  Each surname is a pupil of its own, so a letter not taken
// for its Cyrillic twin leaves its run off the list.
struct LookAlike {
    char16_t latin;
    char16_t cyrillic;
    const char16_t* surname;  // as the list has it
};

// An upper-case letter must occur in its surname once that is in capitals, a lower-case one in the
// surname as it stands. The surnames must all differ, as each becomes a pupil of the same class
// with the same first name.
const LookAlike kLookAlikes[] = {
    {u'A', u'А', u"Жукова"},   {u'B', u'В', u"Воронина"}, {u'C', u'С', u"Гусева"},     {u'E', u'Е', u"Егорова"},
    {u'H', u'Н', u"Никитина"}, {u'K', u'К', u"Козлова"},  {u'M', u'М', u"Морозова"},   {u'O', u'О', u"Орлова"},
    {u'P', u'Р', u"Романова"}, {u'T', u'Т', u"Титова"},   {u'X', u'Х', u"Харитонова"}, {u'Y', u'У', u"Устинова"},
    {u'a', u'а', u"Панова"},   {u'c', u'с', u"Лисицына"}, {u'e', u'е', u"Сергеева"},   {u'o', u'о', u"Тихонова"},
    {u'p', u'р', u"Громова"},  {u'x', u'х', u"Мухина"},   {u'y', u'у', u"Зуева"},
};

TEST(ReportCsvRuns, EveryLatinLookAlikeTypedInANameMeetsTheListedPupil) {
    QByteArray list = "Класс;Фамилия;Имя\r\n";
    std::vector<RunRow> rows;
    QStringList typed;
    const QDateTime start(QDate(2026, 9, 8), QTime(6, 0), Qt::UTC);
    for (const LookAlike& letter : kLookAlikes) {
        const QString surname = QString::fromUtf16(letter.surname);
        list += "3А;" + surname.toUtf8() + ";Анна\r\n";
        // Put in capitals only for the upper-case letters, so these runs differ from the list in
        // case as well as in one letter; for the lower-case ones the letter is the only
        // difference.
        QString spelt = QChar(letter.latin).isUpper() ? surname.toUpper() : surname;
        // Only the first occurrence is replaced: "Панова" gets its Latin letter at index 1 and
        // keeps the Cyrillic one at the end. The check that follows catches a table entry whose
        // surname lacks the letter, before -1 is used as an index.
        const qsizetype at = spelt.indexOf(QChar(letter.cyrillic));
        ASSERT_GE(at, 0) << surname.toStdString();
        spelt[at] = QChar(letter.latin);
        typed << spelt;
        rows.push_back(sample::RunWithMistakes(u"Анна"_qs, spelt, u"3А"_qs, start.addSecs(60 * qint64(rows.size())), {},
                                               unsigned(rows.size())));
    }
    reporttest::Workspace space;
    const QString journal = space.Journal(QStringLiteral("journal.sqlite"), rows);
    const std::vector<QStringList> file = RunsFile(space, {QStringLiteral("--journal"), journal, QStringLiteral("--roster"),
                                                           ClassList(space, list)});
    ASSERT_EQ(file.size(), 1 + std::size(kLookAlikes));
    for (std::size_t i = 0; i < std::size(kLookAlikes); ++i) {
        SCOPED_TRACE("Latin " + std::string(1, char(kLookAlikes[i].latin)) + " in " + typed[qsizetype(i)].toStdString());
        // The list's spelling has to come back, with the Cyrillic letter and without the capitals.
        // A run that met no pupil would show the surname as typed instead.
        EXPECT_EQ(file[i + 1].mid(0, 3), (QStringList{QString::fromUtf16(kLookAlikes[i].surname), u"Анна"_qs, u"3А"_qs}));
        // Only the surname was typed otherwise than the list has it.
        EXPECT_EQ(file[i + 1].mid(8, 3), (QStringList{typed[qsizetype(i)], QString(), QString()}))
            << "not kept apart as off the list";
    }
}

// The practice file as Calc imports it: names that could start a formula,
// the fact with its times sign, the teacher's word, numbers, an empty
// median and the last practice's local date and time.
TEST(ReportCsvInCalc, ThePracticeFileReadsBackAsWritten) {
    const QDateTime start(QDate(2026, 9, 2), QTime(5, 10), Qt::UTC);
    reporttest::Workspace space;
    // The journal is made with one ordinary run, an hour before the practice and by the same
    // pupil, and the practice session is then added to that file.
    const QString journal =
        space.Journal(QStringLiteral("journal.sqlite"),
                      {sample::MakeRun(u"Анна"_qs, u"=Ф+1"_qs, u"3А"_qs, start.addSecs(-3600), {{1, 1}}, {u"1"_qs})});
    sample::PracticeSessionRow session{{}, u"Анна"_qs, u"=Ф+1"_qs, u"3А"_qs, start, start.addSecs(600), 180, {}};
    // One right answer with a time of 1500 and one wrong without any, so the median expected below
    // is 1500. The later of the two, 360 seconds after 05:10 UTC, gives the last practice: 05:16
    // UTC, 08:16 at the session's 180 minutes.
    session.answers = {{7, 8, true, 1500, start.addSecs(330)}, {7, 8, false, std::nullopt, start.addSecs(360)}};
    QString problem;
    ASSERT_TRUE(sample::AddPracticeToSqlite(journal, {session}, &problem)) << problem.toStdString();
    const QString file = space.Path(QStringLiteral("practice.csv"));
    const auto result = space.Report({QStringLiteral("--journal"), journal, QStringLiteral("--csv"), QStringLiteral("practice"),
                                      QStringLiteral("--until"), QStringLiteral("2026-09-05"), QStringLiteral("-o"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::vector<QStringList> want = reporttest::ReadCsv(written.readAll());
    // A header and a line for each of the 9 by 9 facts. The assertion also covers the fixed index
    // used next.
    ASSERT_EQ(want.size(), 82u);
    // The header, six blocks of nine for the first factors 1 to 6, then the eighth line of the
    // block for 7: index 62, which is 7 × 8.
    const QStringList seven = want[1 + 6 * 9 + 7];
    EXPECT_EQ(seven, (QStringList{Shown(u"=Ф+1"_qs), u"Анна"_qs, u"3А"_qs, u"7 × 8"_qs, u"учится"_qs, u"2"_qs, u"1"_qs,
                                  u"1500"_qs, u"2026-09-02T08:16:00"_qs}));

    const std::vector<int> languages = {1033, 1049};  // English (USA), Russian
    const auto imports = reporttest::ImportWithCalc(file, languages);
    ASSERT_EQ(imports.size(), languages.size());
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const QLocale language(languages[i] == 1049 ? QLocale::Russian : QLocale::English,
                               languages[i] == 1049 ? QLocale::Russia : QLocale::UnitedStates);
        const std::vector<QStringList>& sheet = imports[i];
        ASSERT_EQ(sheet.size(), want.size()) << "language " << languages[i];
        // What is wanted here is the file itself as the CSV reader gave it, not values worked out
        // in the test. So the loop checks that Calc and the reader agree on all lines, while the
        // contents are pinned for 7 × 8 alone. The empty medians of facts without practice match
        // as equal empty texts.
        for (std::size_t row = 0; row < want.size(); ++row) {
            SCOPED_TRACE(testing::Message() << "language " << languages[i] << ", row " << row);
            ASSERT_EQ(sheet[row].size(), want[row].size()) << sheet[row].join(u'|').toStdString();
            for (qsizetype column = 0; column < want[row].size(); ++column)
                EXPECT_TRUE(ShowsField(sheet[row][column], want[row][column], language))
                    << "column " << column << ": Calc shows \"" << sheet[row][column].toStdString() << "\" for \""
                    << want[row][column].toStdString() << "\"";
        }
    }
}

}  // namespace
