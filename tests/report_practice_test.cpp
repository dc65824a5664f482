// SPDX-License-Identifier: GPL-3.0-or-later
// The pupils' practice as the teacher's report counts it: the standings of
// the facts over the days, the pupils the practice is of, the flags, the
// comparison with later tests, and the practice file, from an SQLite file
// and from a server alike.

#include <gtest/gtest.h>

#include <QSqlDatabase>

#include <map>

#include "journal/connection.h"
#include "journal/postgres.h"
#include "practice/facts.h"
#include "report/counting/read_summary.h"
#include "tests/support/pg_server.h"
#include "tests/support/practice_journal.h"
#include "tests/support/report_test.h"

namespace {

using report::ClassSummary;
using report::PracticeFlagKind;
using report::PupilSummary;
using report::Source;
using report::Summary;
using sample::PracticeAnswerRow;
using sample::PracticeSessionRow;
using sample::RunRow;

constexpr int kMoscow = 180;

QDateTime At(int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
}

PracticeAnswerRow Said(int a, int b, bool right, std::int64_t ms, const QDateTime& when, bool shown = false) {
    return {a, b, right, ms, when, shown};
}

// A session of ten minutes from `start`, answers a minute apart from five
// minutes in; `ended` false: the program was cut off after its last answer.
PracticeSessionRow Session(const QString& first, const QString& surname, const QString& klass, const QDateTime& start,
                           std::vector<std::tuple<int, int, bool, std::int64_t>> answers, bool ended = true) {
    PracticeSessionRow row{{}, first, surname, klass, start, std::nullopt, kMoscow, {}};
    if (ended) row.endedUtc = start.addSecs(600);
    QDateTime when = start.addSecs(300);
    for (const auto& [a, b, right, ms] : answers) {
        row.answers.push_back(Said(a, b, right, ms, when));
        when = when.addSecs(60);
    }
    return row;
}

RunRow TestRun(const QString& first, const QString& surname, const QString& klass, const QDateTime& when,
               const std::vector<std::pair<int, int>>& pairs, const std::vector<QString>& typed) {
    RunRow run = sample::MakeRun(first, surname, klass, when, pairs, typed);
    run.utcOffsetMinutes = kMoscow;
    return run;
}

// Маша (3Б) practises 7 × 8, 6 × 7 and 9 × 9 quickly on 2 and 3 September,
// 7 × 8 and 9 × 9 again on the 10th, and gets 9 × 9 wrong on the 11th in
// a session cut off after that answer; 3 × 4 once wrong, 2 × 5 only copied
// from the screen.  Пётр (3Б) practises without a test, never right
// enough.  Олег (4А) practises two facts to fluency between two tests.
std::vector<PracticeSessionRow> Practice() {
    std::vector<PracticeSessionRow> sessions;
    sessions.push_back(Session(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 2, 5, 10, 30),
                               {{7, 8, true, 1500}, {6, 7, true, 1800}, {9, 9, true, 1200}, {3, 4, false, 4000}}));
    sessions.back().answers.push_back(Said(2, 5, true, 900, At(9, 2, 5, 19), true));
    sessions.push_back(Session(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 3, 5, 10),
                               {{7, 8, true, 1400}, {6, 7, true, 2000}, {9, 9, true, 1000}}));
    sessions.push_back(Session(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 10, 5, 10),
                               {{7, 8, true, 1300}, {9, 9, true, 1100}}));
    sessions.push_back(Session(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 11, 5, 10), {{9, 9, false, 5000}}, false));
    for (const int day : {24, 25, 26})
        sessions.push_back(Session(u"Пётр"_qs, u"Сидоров"_qs, u"3Б"_qs, At(8, day, 6, 0),
                                   {{8, 7, false, 3000}, {8, 6, true, 4500}}));
    sessions.push_back(Session(u"Пётр"_qs, u"Сидоров"_qs, u"3Б"_qs, At(9, 1, 6, 0),
                               {{8, 7, true, 2000}, {8, 6, false, 3000}, {8, 8, false, 3000}}));
    sessions.push_back(Session(u"Олег"_qs, u"Орлов"_qs, u"4А"_qs, At(9, 2, 7, 0),
                               {{7, 8, true, 1500}, {6, 7, true, 1500}, {3, 4, false, 3000}}));
    sessions.push_back(Session(u"Олег"_qs, u"Орлов"_qs, u"4А"_qs, At(9, 3, 7, 0), {{7, 8, true, 1500}, {6, 7, true, 1500}}));
    // The same identifiers in every journal they are written to.
    for (std::size_t i = 0; i < sessions.size(); ++i)
        sessions[i].sessionId = u"00000000-0000-4000-8000-%1"_qs.arg(i, 12, 10, QChar(u'0'));
    return sessions;
}

// Олег's test before the practice, and after it: 7 × 8 right and 6 × 7
// wrong (practised to fluency), 3 × 4 (practised, not fluent: left out),
// 2 × 5 right and 4 × 4 wrong (never practised).
const std::vector<RunRow>& Runs() {
    static const std::vector<RunRow> runs = {
        TestRun(u"Маша"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 1, 9, 0), {{1, 1}}, {u"1"_qs}),
        TestRun(u"Олег"_qs, u"Орлов"_qs, u"4А"_qs, At(9, 1, 9, 0), {{7, 8}, {2, 5}}, {u"54"_qs, u"10"_qs}),
        TestRun(u"Олег"_qs, u"Орлов"_qs, u"4А"_qs, At(9, 5, 9, 0), {{7, 8}, {6, 7}, {3, 4}, {2, 5}, {4, 4}},
                {u"56"_qs, u"41"_qs, u"12"_qs, u"10"_qs, u"15"_qs})};
    return runs;
}

QString SqliteJournal(const reporttest::Workspace& space) {
    const QString path = space.Journal(QStringLiteral("journal.sqlite"), Runs());
    QString problem;
    EXPECT_TRUE(sample::AddPracticeToSqlite(path, Practice(), &problem)) << problem.toStdString();
    return path;
}

Summary Read(const QString& journal, const QDate& until, const QString& className = {}) {
    report::Filter filter;
    filter.until = until;
    filter.className = className;
    Summary summary;
    const auto failed = report::ReadSummary({{Source::Kind::SqliteFile, journal}}, filter, summary);
    EXPECT_FALSE(failed) << (failed ? failed->line.toStdString() : std::string());
    return summary;
}

const ClassSummary* ClassNamed(const Summary& summary, const QString& name) {
    for (const ClassSummary& klass : summary.classes)
        if (klass.className == name) return &klass;
    return nullptr;
}

// The practice file's lines by pupil and fact: "Иванова Маша 3Б 7 × 8".
std::map<QString, QStringList> PracticeLines(const reporttest::Workspace& space, const QStringList& arguments) {
    const reporttest::Result result = space.Report(QStringList{u"--csv"_qs, u"practice"_qs} + arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const std::vector<QStringList> rows = reporttest::ReadCsv(result.out);
    std::map<QString, QStringList> lines;
    if (rows.empty()) return lines;
    EXPECT_EQ(rows[0], (QStringList{u"Фамилия"_qs, u"Имя"_qs, u"Класс"_qs, u"Пример"_qs, u"Состояние"_qs, u"Ответов"_qs,
                                    u"Верных"_qs, u"Медиана, мс"_qs, u"Последняя тренировка"_qs}));
    for (std::size_t i = 1; i < rows.size(); ++i) lines[QStringList(rows[i].mid(0, 4)).join(u' ')] = rows[i].mid(4);
    return lines;
}

struct StandingCase {
    const char* until;
    const char* fact;
    const char* state;
};

// Fluent after quick right answers on two days; retained after one more
// seven days later; slipping once a retained fact is got wrong.
TEST(ReportPractice, TheStandingsFollowTheDays) {
    reporttest::Workspace space;
    const QString journal = SqliteJournal(space);
    const std::vector<StandingCase> cases = {
        {"2026-09-02", "7 × 8", "учится"},    {"2026-09-05", "7 × 8", "твёрдо"}, {"2026-09-05", "3 × 4", "учится"},
        {"2026-09-05", "2 × 5", "не изучен"}, {"2026-09-05", "1 × 1", "учится"}, {"2026-09-10", "7 × 8", "закреплён"},
        {"2026-09-10", "9 × 9", "закреплён"}, {"2026-09-10", "6 × 7", "твёрдо"}, {"2026-09-11", "9 × 9", "забывается"},
        {"2026-09-11", "7 × 8", "закреплён"},
    };
    std::map<QString, std::map<QString, QStringList>> byDay;
    for (const StandingCase& c : cases) {
        const QString until = QString::fromUtf8(c.until);
        if (!byDay.count(until)) byDay[until] = PracticeLines(space, {u"--journal"_qs, journal, u"--until"_qs, until});
        const auto& lines = byDay[until];
        const auto line = lines.find(u"Иванова Маша 3Б "_qs + QString::fromUtf8(c.fact));
        ASSERT_NE(line, lines.end()) << c.until << " " << c.fact;
        EXPECT_EQ(line->second.value(0), QString::fromUtf8(c.state)) << c.until << " " << c.fact;
    }
    // The practice's answers typed from memory, their median time and the
    // last by the pupil's clock; a fact only copied from the screen none.
    const auto& lines = byDay[u"2026-09-05"_qs];
    EXPECT_EQ(lines.at(u"Иванова Маша 3Б 7 × 8"_qs),
              (QStringList{u"твёрдо"_qs, u"2"_qs, u"2"_qs, u"1450"_qs, u"2026-09-03T08:15:00"_qs}));
    EXPECT_EQ(lines.at(u"Иванова Маша 3Б 3 × 4"_qs),
              (QStringList{u"учится"_qs, u"1"_qs, u"0"_qs, u"4000"_qs, u"2026-09-02T08:18:30"_qs}));
    EXPECT_EQ(lines.at(u"Иванова Маша 3Б 2 × 5"_qs), (QStringList{u"не изучен"_qs, u"0"_qs, u"0"_qs, u""_qs, u""_qs}));
    EXPECT_EQ(lines.size(), std::size_t(3 * practice::kFacts));
    // Before the first session nobody practised.
    EXPECT_TRUE(PracticeLines(space, {u"--journal"_qs, journal, u"--until"_qs, u"2026-08-23"_qs}).empty());
}

// The flags, the time practised and the weeks of the pupils, and their
// class's counts: what the page words.
TEST(ReportPractice, FlagsTimeAndTrendOfEachPupil) {
    reporttest::Workspace space;
    const Summary summary = Read(SqliteJournal(space), QDate(2026, 9, 11));
    const ClassSummary* klass = ClassNamed(summary, u"3Б"_qs);
    ASSERT_TRUE(klass);
    ASSERT_EQ(klass->pupils.size(), 1u);
    const PupilSummary& masha = klass->pupils[0];
    ASSERT_TRUE(masha.practice);
    EXPECT_EQ(masha.practice->sessions, 4);
    EXPECT_EQ(masha.practice->fluent, 1);    // 6 × 7
    EXPECT_EQ(masha.practice->retained, 1);  // 7 × 8
    // The cut-off session lasted to its last answer, five minutes in.
    EXPECT_EQ(masha.practice->minutesThisWeek, 15);
    EXPECT_EQ(masha.practice->daysThisWeek, 2);
    EXPECT_EQ(masha.practice->minutesLastWeek, 20);
    EXPECT_EQ(masha.practice->daysLastWeek, 2);
    ASSERT_EQ(masha.practice->trend.size(), 2u);
    EXPECT_EQ(masha.practice->trend[0].monday, QDate(2026, 8, 31));
    EXPECT_EQ(masha.practice->trend[0].fluent, 3);
    EXPECT_EQ(masha.practice->trend[0].retained, 0);
    EXPECT_EQ(masha.practice->trend[1].fluent, 1);
    EXPECT_EQ(masha.practice->trend[1].retained, 1);
    ASSERT_EQ(masha.practice->flags.size(), 1u);
    EXPECT_EQ(masha.practice->flags[0].kind, PracticeFlagKind::Slipping);
    EXPECT_EQ(masha.practice->flags[0].facts, (std::vector<practice::Fact>{{9, 9}}));

    // Пётр practised without a test in the dates.
    ASSERT_EQ(klass->practisingOnly.size(), 1u);
    const PupilSummary& petr = klass->practisingOnly[0];
    EXPECT_EQ(petr.surname, u"Сидоров"_qs);
    EXPECT_TRUE(petr.runs.empty());
    ASSERT_TRUE(petr.practice);
    ASSERT_EQ(petr.practice->flags.size(), 3u);
    EXPECT_EQ(petr.practice->flags[0].kind, PracticeFlagKind::NoNewFluent);
    EXPECT_EQ(petr.practice->flags[0].count, 4);
    EXPECT_EQ(petr.practice->flags[1].kind, PracticeFlagKind::FewRight);
    EXPECT_EQ(petr.practice->flags[1].count, 33);  // 1 right of 3 last week
    EXPECT_EQ(petr.practice->flags[2].kind, PracticeFlagKind::NoPracticeThisWeek);
    EXPECT_EQ(petr.practice->trend.size(), 3u);

    ASSERT_TRUE(klass->practice);
    EXPECT_EQ(klass->practice->practising, 2);
    EXPECT_EQ(klass->practice->flagged, 2);
    EXPECT_EQ(klass->practice->notFluent[std::size_t(practice::IndexOf({7, 8}))], 1);  // Пётр
    EXPECT_EQ(klass->practice->notFluent[std::size_t(practice::IndexOf({1, 1}))], 2);
}

// Олег's test after practice: the facts practised to fluency against those
// never practised; a fact practised but not fluent, and the test before
// the practice, left out.
TEST(ReportPractice, TheComparisonSetsPractisedFactsAgainstTheOthers) {
    reporttest::Workspace space;
    const Summary summary = Read(SqliteJournal(space), QDate(2026, 9, 11));
    const ClassSummary* klass = ClassNamed(summary, u"4А"_qs);
    ASSERT_TRUE(klass);
    ASSERT_TRUE(klass->practice);
    EXPECT_EQ(klass->practice->comparison.practisedAsked, 2);
    EXPECT_EQ(klass->practice->comparison.practisedRight, 1);
    EXPECT_EQ(klass->practice->comparison.otherAsked, 2);
    EXPECT_EQ(klass->practice->comparison.otherRight, 1);
    // The class without practice has none.
    const ClassSummary* three = ClassNamed(summary, u"3Б"_qs);
    ASSERT_TRUE(three && three->practice);
    EXPECT_EQ(three->practice->comparison.practisedAsked + three->practice->comparison.otherAsked, 0);
}

// Practice typed with the everyday form of the name and another spelling
// of the class is the pupil of the test's runs.
TEST(ReportPractice, PracticeTypedAnotherWayIsTheSamePupils) {
    reporttest::Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {TestRun(u"Мария"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 1, 9, 0), {{1, 1}}, {u"1"_qs}),
                                        TestRun(u"Мария"_qs, u"Иванова"_qs, u"3Б"_qs, At(9, 2, 9, 0), {{1, 1}}, {u"1"_qs})});
    QString problem;
    ASSERT_TRUE(sample::AddPracticeToSqlite(
        path, {Session(u"Маша"_qs, u"иванова "_qs, u"3 б"_qs, At(9, 2, 5, 10), {{7, 8, true, 1500}})}, &problem))
        << problem.toStdString();
    const Summary summary = Read(path, QDate(2026, 9, 5));
    ASSERT_EQ(summary.classes.size(), 1u);
    const ClassSummary& klass = summary.classes[0];
    ASSERT_EQ(klass.pupils.size(), 1u);
    EXPECT_TRUE(klass.practisingOnly.empty());
    ASSERT_TRUE(klass.pupils[0].practice);
    EXPECT_EQ(klass.pupils[0].practice->facts[std::size_t(practice::IndexOf({7, 8}))].answers, 1);
    EXPECT_EQ(klass.pupils[0].firstName, u"Мария"_qs);
}

// --class chooses the practice of that class alone.
TEST(ReportPractice, TheClassChosenChoosesItsPractice) {
    reporttest::Workspace space;
    const QString journal = SqliteJournal(space);
    const auto lines = PracticeLines(space,
                                     {u"--journal"_qs, journal, u"--until"_qs, u"2026-09-11"_qs, u"--class"_qs, u"4а"_qs});
    ASSERT_EQ(lines.size(), std::size_t(practice::kFacts));
    EXPECT_EQ(lines.begin()->first.section(u' ', 0, 2), u"Орлов Олег 4А"_qs);
    const Summary summary = Read(journal, QDate(2026, 9, 11), u"3 Б"_qs);
    ASSERT_EQ(summary.classes.size(), 1u);
    EXPECT_EQ(summary.classes[0].practisingOnly.size(), 1u);
}

// A server holding the same runs and practice gives the same file.
TEST(ReportPracticeServer, GivesTheSameFileAsAnSqliteJournal) {
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    ASSERT_TRUE(server.CreateDatabase("report_practice")) << server.Error();
    const QString connection = QString::fromStdString(server.SuperConnection("report_practice"));
    QString problem;
    ASSERT_TRUE(journal::OpenPostgres(u"fill-practice"_qs, connection, &problem)) << problem.toStdString();
    const bool filled = sample::InsertRuns(QSqlDatabase::database(u"fill-practice"_qs), Runs(), &problem) &&
                        sample::InsertPractice(QSqlDatabase::database(u"fill-practice"_qs), Practice(), &problem);
    journal::CloseDatabase(u"fill-practice"_qs);
    ASSERT_TRUE(filled) << problem.toStdString();

    reporttest::Workspace space;
    const QString file = SqliteJournal(space);
    for (const QStringList& more : {QStringList{}, QStringList{u"--class"_qs, u"3Б"_qs}}) {
        const QStringList arguments = QStringList{u"--csv"_qs, u"practice"_qs, u"--until"_qs, u"2026-09-11"_qs} + more;
        const reporttest::Result fromServer = space.Report(QStringList{u"--connection"_qs, connection} + arguments);
        const reporttest::Result fromFile = space.Report(QStringList{u"--journal"_qs, file} + arguments);
        ASSERT_EQ(fromServer.exitCode, 0) << fromServer.err.toStdString();
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        EXPECT_GT(fromFile.out.count('\n'), practice::kFacts);
        EXPECT_EQ(fromServer.out, fromFile.out);
    }
    // Both journals at once: each session counted once.
    const auto both = PracticeLines(space,
                                    {u"--connection"_qs, connection, u"--journal"_qs, file, u"--until"_qs, u"2026-09-11"_qs});
    EXPECT_EQ(both.at(u"Иванова Маша 3Б 9 × 9"_qs).value(1), u"4"_qs);
}

}  // namespace
