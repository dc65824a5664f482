// SPDX-License-Identifier: GPL-3.0-or-later
// The page and the spreadsheet file that the journals' own counting gives
// are, byte for byte, those of reading every run and answer row by row:
// hostile names, spellings of one pupil, merged journals, choices of class,
// pupil and days around midnight.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

#include "tests/support/report_reference.h"
#include "tests/support/report_test.h"

namespace {

using reporttest::Result;
using reporttest::Same;
using reporttest::Undated;
using reporttest::Workspace;
using sample::RunRow;

QDateTime At(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 10, day), QTime(hour, minute), Qt::UTC); }

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs that try every corner of the counting: names that are markup, SQL
// and formulas; one pupil and class typed with stray blanks; two runs of
// one pupil in the same millisecond; a run without answers; factors
// outside the table; typed texts that are no numbers; offsets either side.
std::vector<RunRow> Hostile() {
    const char* const names[] = {
        "<script>alert(1)</script>", "&amp; \"quotes\"", "'); DROP TABLE runs; --", "=1+2", "-3", "@x", "Zoë 😀", "a;b"};
    std::vector<RunRow> rows;
    unsigned seed = 1;
    for (const char* name : names) {
        const QString text = QString::fromUtf8(name);
        rows.push_back(sample::RunWithMistakes(text, text + u"ов"_qs, text, At(3, 9).addSecs(600 * seed), {1, 7}, seed));
        ++seed;
        rows.push_back(sample::RunWithMistakes(u"Анна"_qs, text, u"3А"_qs, At(3, 10).addSecs(600 * seed), {2}, seed));
        ++seed;
    }
    rows.push_back(sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(4, 9), {3}, 40));
    rows.push_back(sample::RunWithMistakes(u" Анна "_qs, u"Иванова  "_qs, u" 3А"_qs, At(4, 10), {}, 41));
    rows.push_back(sample::RunWithMistakes(u"Анна"_qs, u"\tИванова"_qs, u"3А"_qs, At(4, 10), {4, 5, 6}, 42));
    rows.push_back(sample::MakeRun(u"Пётр"_qs, u"Без ответов"_qs, u"3А"_qs, At(4, 11), {}, {}));
    rows.push_back(sample::MakeRun(u"Пётр"_qs, u"Вне таблицы"_qs, u"3А"_qs, At(4, 12), {{10, 3}, {0, 7}, {7, 8}, {12, 12}},
                                   {u"31"_qs, u"0"_qs, u"пятьдесят"_qs, u"144"_qs}));
    rows.push_back(sample::MakeRun(u"Ева"_qs, u"Ответы"_qs, u"3Б"_qs, At(5, 20, 59), {{6, 7}, {7, 6}, {8, 9}},
                                   {u"42;"_qs, u" 42 "_qs, u"=72"_qs}));
    rows.back().utcOffsetMinutes = -330;
    rows.push_back(sample::RunWithMistakes(u"Ева"_qs, u"Ответы"_qs, u"3Б"_qs, At(5, 21), {1, 2, 3, 4}, 43));
    rows.back().utcOffsetMinutes = 840;
    return rows;
}

std::vector<RunRow> Generated(int count, int classes, unsigned seed) {
    std::vector<RunRow> rows;
    sample::GenerateRuns(count, classes, seed, [&](const RunRow& run) { rows.push_back(run); });
    return rows;
}

// Generated runs and one that asks 6 × 7 twice, answered 42 and then `second`.
std::vector<RunRow> WithAPairAskedTwice(const QString& second) {
    std::vector<RunRow> runs = Generated(60, 2, 13);
    runs.push_back(sample::MakeRun(u"Пётр"_qs, u"Дважды"_qs, u"2А"_qs, At(4, 12), {{3, 4}, {6, 7}, {6, 7}, {8, 9}},
                                   {u"12"_qs, u"42"_qs, second, u"72"_qs}));
    return runs;
}

// Local dates are those of the pupil's computer: +03:00 unless set.
std::vector<RunRow> AroundMidnight() {
    std::vector<RunRow> rows = {
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(5, 20, 59), {1}, 1),  // 5 Oct 23:59 local
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(5, 21, 0), {2}, 2),   // 6 Oct 00:00 local
        sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(6, 9), {3}, 3),
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(7, 9), {4}, 4),
        sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(8, 1), {5}, 5),        // 7 Oct 20:00 at -05:00
        sample::RunWithMistakes(u"Анна "_qs, u"Иванова"_qs, u"3А "_qs, At(8, 23, 59), {}, 6),  // 9 Oct 02:59 local
    };
    rows[4].utcOffsetMinutes = -300;
    return rows;
}

struct CountingCase {
    friend void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<std::vector<std::vector<RunRow>>()> journals;  // one list of runs per journal file
    std::vector<const char*> arguments;
    bool withList = false;  // the class list of sample::MisspeltRuns, --roster
};

class CountedReport : public testing::TestWithParam<CountingCase> {};

TEST_P(CountedReport, IsByteForByteTheReportOfEveryRow) {
    Workspace space;
    QStringList arguments;
    int n = 0;
    for (const std::vector<RunRow>& runs : GetParam().journals())
        arguments << QStringLiteral("--journal") << space.Journal(QStringLiteral("journal-%1.sqlite").arg(++n), runs);
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    if (GetParam().withList) {
        QFile list(space.Path(QStringLiteral("list.csv")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly) && list.write(sample::MisspeltRunsList()) > 0);
        arguments << QStringLiteral("--roster") << list.fileName();
    }
    const reporttest::Reference reference = reporttest::OldReport(arguments, QDateTime::currentDateTime());
    ASSERT_TRUE(reference.problem.isEmpty()) << reference.problem.toStdString();
    ASSERT_GT(reference.csv.count("\r\n"), 1) << "the case chooses no answer";

    const QString page = space.Path(QStringLiteral("page.html")), csv = space.Path(QStringLiteral("runs.csv"));
    const Result toFile = space.Report(arguments + QStringList{QStringLiteral("-o"), page});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_TRUE(Same(Undated(Contents(page)), Undated(reference.page)));
    const Result toOutput = space.Report(arguments);
    ASSERT_EQ(toOutput.exitCode, 0) << toOutput.err.toStdString();
    EXPECT_TRUE(Same(Undated(toOutput.out), Undated(reference.page)));

    const Result csvToOutput = space.Report(arguments + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(csvToOutput.exitCode, 0) << csvToOutput.err.toStdString();
    EXPECT_TRUE(Same(csvToOutput.out, reference.csv));
    const Result csvToFile = space.Report(arguments + QStringList{QStringLiteral("--csv"), QStringLiteral("-o"), csv});
    ASSERT_EQ(csvToFile.exitCode, 0) << csvToFile.err.toStdString();
    EXPECT_TRUE(Same(Contents(csv), reference.csv));
}

std::vector<std::vector<RunRow>> One(std::vector<RunRow> runs) { return {std::move(runs)}; }

// Three pupils' computers: each run on the computer it was made on, some
// also collected onto a stick and onto a second computer.
std::vector<std::vector<RunRow>> Merged() {
    const std::vector<RunRow> all = Generated(240, 3, 7);
    std::vector<std::vector<RunRow>> journals(3);
    for (std::size_t i = 0; i < all.size(); ++i) {
        journals[i % 2].push_back(all[i]);
        if (i % 3 == 0) journals[2].push_back(all[i]);
        if (i % 7 == 0) journals[(i + 1) % 2].push_back(all[i]);
    }
    return journals;
}

INSTANTIATE_TEST_SUITE_P(
    Journals, CountedReport,
    testing::Values(CountingCase{"HostileNames", [] { return One(Hostile()); }, {}},
                    CountingCase{"HostileNamesOfOneClass", [] { return One(Hostile()); }, {"--class", "3А"}},
                    CountingCase{"HostileNamesOfOnePupil", [] { return One(Hostile()); }, {"--pupil", "Анна Иванова"}},
                    CountingCase{"AClassAsNamedWithFormulaSigns", [] { return One(Hostile()); }, {"--class", "=1+2"}},
                    CountingCase{"Generated", [] { return One(Generated(600, 4, 11)); }, {}},
                    // Answers inside the table only, but one pair asked twice
                    // in a run: both times right, or once right and once wrong.
                    CountingCase{"APairAskedTwiceInOneRun", [] { return One(WithAPairAskedTwice(u"42"_qs)); }, {}},
                    CountingCase{"APairAskedTwiceInOneRunOnceWrong", [] { return One(WithAPairAskedTwice(u"43"_qs)); }, {}},
                    CountingCase{"MergedJournals", Merged, {}},
                    CountingCase{"MergedJournalsOfOneClass", Merged, {"--class", "2Б"}},
                    CountingCase{"MergedJournalsSince", Merged, {"--since", "2026-09-03"}},
                    CountingCase{"TheSameJournalTwice",
                                 [] {
    const std::vector<RunRow> runs = Hostile();
    return std::vector{runs, runs};
                                 },
                                 {}},
                    CountingCase{"TwoJournalsOfTheSameNames",
                                 [] {
    return std::vector{Hostile(), Hostile()};
                                 },
                                 {}},
    CountingCase{"SinceLocalMidnight", [] { return One(AroundMidnight()); }, {"--since", "2026-10-06"}},
    CountingCase{"UntilTheDayIncluded", [] { return One(AroundMidnight()); }, {"--until", "2026-10-05"}},
    CountingCase{
        "TheOffsetOfThePupilsComputer", [] { return One(AroundMidnight()); }, {"--since=2026-10-07", "--until=2026-10-07"}},
    CountingCase{"PupilClassAndDays",
                 [] { return One(AroundMidnight()); },
                 {"--pupil", "Анна Иванова", "--class", "3А", "--since", "2026-10-05", "--until", "2026-10-09"}},
    CountingCase{"MisspeltNames", [] { return One(sample::MisspeltRuns(At(3, 9), 2)); }, {}},
    CountingCase{"MisspeltNamesWithAList", [] { return One(sample::MisspeltRuns(At(3, 9), 2)); }, {}, true},
    CountingCase{
        "MisspeltNamesOfOneClassWithAList", [] { return One(sample::MisspeltRuns(At(3, 9), 2)); }, {"--class", "3б"}, true},
    CountingCase{"MergedJournalsWithAList",
                 [] {
    std::vector<std::vector<RunRow>> journals = Merged();
    for (const RunRow& run : sample::MisspeltRuns(At(3, 9), 1)) journals[1].push_back(run);
    return journals;
                 },
                 {},
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// A journal file written by other means may hold numbers that are no whole
// numbers where the program writes factors: 2.5 × 4 = 10 is no pair of the
// table, and its answers (one in each of three runs without 2 × 8) are
// counted under no other pair of the picture.
// (Which whole pair they are shown under, 2 × 4 or 3 × 4, has always
// differed between the page and the row-by-row reading: such a file
// is read as it is.)
TEST(CountedReportOfAFileWrittenByOtherMeans, CountsNoAnswerUnderAnotherPair) {
    Workspace space;
    const QString file = space.Journal(QStringLiteral("journal.sqlite"), Generated(60, 2, 19));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-means"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery edit(db);
        ASSERT_TRUE(edit.exec(QStringLiteral("UPDATE answers SET factor1 = 2.5, factor2 = 4, product = 10, typed_value = 10 "
                                             "WHERE rowid IN (SELECT min(rowid) FROM answers WHERE run_id NOT IN (SELECT run_id FROM "
                                             "answers WHERE factor1 = 2 AND factor2 = 8) GROUP BY run_id LIMIT 3)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-means"));
    const QStringList arguments{QStringLiteral("--journal"), file};
    const reporttest::Reference reference = reporttest::OldReport(arguments, QDateTime::currentDateTime());
    ASSERT_TRUE(reference.problem.isEmpty()) << reference.problem.toStdString();
    const Result page = space.Report(arguments);
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    // Every cell of the pictures but those two, as written.
    const auto cells = [](const QByteArray& html) {
        QStringList kept;
        const QRegularExpression cell(QStringLiteral(R"re(<g class="cell" data-factor1="(\d)" data-factor2="(\d)">.*?</g>)re"));
        for (auto match = cell.globalMatch(QString::fromUtf8(html)); match.hasNext();) {
            const auto found = match.next();
            if (found.captured(2) == u"4"_qs && (found.captured(1) == u"2"_qs || found.captured(1) == u"3"_qs)) continue;
            kept << found.captured(0);
        }
        return kept;
    };
    const QStringList written = cells(page.out), expected = cells(reference.page);
    ASSERT_EQ(written.size(), 2 * 79);  // two classes
    EXPECT_EQ(written, expected);
}

}  // namespace
