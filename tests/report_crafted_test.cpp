// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report on journals that someone has crafted: anyone who may
// write a shared journal may give it views and triggers.  The report reads
// runs and answers only as the plain tables they must be, runs no trigger,
// and erases exactly what it says.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <set>

#include "tests/support/report_test.h"
#include "tests/support/sample_journal.h"

using namespace reporttest;

namespace {

// Every run here finishes in October 2026, so a stored finished_utc for At(2, 9) begins with
// 2026-10-02. One test below picks its run by that prefix.
QDateTime At(int day, int hour) { return QDateTime(QDate(2026, 10, day), QTime(hour, 0), Qt::UTC); }

// Statements run on a journal file, each one checked.
void Craft(const QString& path, const QStringList& statements) {
    const QString name = QStringLiteral("crafter");
    {
        // The inner block ends the life of db and of each query before removeDatabase is called.
        // Qt warns that a connection is still in use if a handle outlives that call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
    }
    // Taking the connection out closes the file and frees the name for the next Craft. The report
    // is another process, so it meets the committed file with no handle of the test left on it.
    QSqlDatabase::removeDatabase(name);
}

// "surname first class answers" of every run left, and the count of answers.
std::multiset<QString> Left(const QString& path, int* answers) {
    // A multiset keeps two runs of one pupil as two entries and ignores the order in which SQLite
    // returns the rows. A lost run and a surplus run both show up in a comparison.
    std::multiset<QString> runs;
    const QString name = QStringLiteral("reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // EXPECT stands here where Craft has ASSERT, since a function that returns a value cannot
        // use the fatal form. After a failure the function goes on and returns what it could read.
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT surname || ' ' || first_name || ' ' || class_name FROM runs")));
        while (query.next()) runs.insert(query.value(0).toString());
        QSqlQuery count(db);
        // The call to next() inside the expectation is needed for the value below: it moves the
        // query onto its single row.
        EXPECT_TRUE(count.exec(QStringLiteral("SELECT count(*) FROM answers")) && count.next());
        *answers = count.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return runs;
}

struct DamagedCase {
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in its
    // messages, where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* statement;  // on the damaged run, whose identifier is %1
};

class DamagedRun : public testing::TestWithParam<DamagedCase> {};

// A value the program never writes makes its run a damaged record: shown
// apart with its journal on the page and in both files, its grade and
// answers in no column, counted nowhere.
TEST_P(DamagedRun, IsShownApartWithItsJournalAndNeverCounted) {
    Workspace space;
    // The intact run is the control. It has to be listed, counted and graded as usual beside the
    // damaged one, which shows that one bad record does not cost the teacher the rest of the
    // journal.
    const sample::RunRow intact = sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                          QStringLiteral(u"3Б"), At(1, 9), {3}, 1);
    const sample::RunRow damaged = sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"),
                                                           QStringLiteral(u"3Б"), At(1, 10), {}, 2);
    const QString path = space.Journal(QStringLiteral("journal.sqlite"), {intact, damaged});
    // The damage is done after the journal is written, through plain SQL, and arg() puts the run's
    // identifier in place of %1. The other run is untouched because each statement names its run.
    Craft(path, {QString::fromUtf8(GetParam().statement).arg(damaged.runId)});
    const QStringList journal{QStringLiteral("--journal"), path};

    const QString page = space.Path(QStringLiteral("page.html"));
    const Result made = space.Report(journal + QStringList{QStringLiteral("-o"), page});
    // A damaged record does not fail the report: the code is 0. This differs from a journal whose
    // schema is foreign, which the tests further down expect to end with code 1.
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QJsonObject dom = DumpDom(page);
    const std::vector<Element> listed = ByClass(dom, QStringLiteral("li"), QStringLiteral("damaged"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Attr(listed[0], "data-run"), damaged.runId);
    const QString said = Spaced(Text(listed[0]));
    EXPECT_TRUE(said.contains(QStringLiteral(u"повреждённая запись")) && said.contains(path)) << said.toStdString();
    const QStringList madeLine = Texts(dom, QStringLiteral("p"), QStringLiteral("made"));
    ASSERT_FALSE(madeLine.isEmpty());
    // The journal holds two runs and the total must say one, so the damaged run is left out of the
    // sum as well as out of the pupils' sections.
    EXPECT_TRUE(madeLine[0].contains(QStringLiteral(u"Всего 1 попытка."))) << madeLine[0].toStdString();
    const std::vector<Element> pupils = ByClass(dom, QStringLiteral("section"), QStringLiteral("pupil"));
    // The pupil of the damaged run has no other run. A second section could therefore come from
    // nothing but that run, and its absence proves the run was not counted under a pupil.
    ASSERT_EQ(pupils.size(), 1u) << "the damaged run counted as a pupil's";
    EXPECT_TRUE(Spaced(Text(pupils[0])).contains(QStringLiteral(u"Иванова Маша")));

    const QString note = QStringLiteral(u"повреждённая запись, журнал %1: не учтена").arg(path);
    const Result runs = space.Report(journal + QStringList{QStringLiteral("--csv"), QStringLiteral("runs")});
    ASSERT_EQ(runs.exitCode, 0) << runs.err.toStdString();
    const std::vector<QStringList> runLines = ReadCsv(runs.out);
    // Three lines are the heading, the intact run and the damaged run, in that order. The
    // identifier stands in column 7 and the note in column 11.
    ASSERT_EQ(runLines.size(), 3u);
    EXPECT_EQ(runLines[1].value(7), intact.runId);
    // mid(5, 3) takes columns 5, 6 and 7: two cells that must be empty, then the identifier. A
    // spreadsheet that sums or averages those columns meets no value from the damaged run.
    EXPECT_EQ(runLines[2].mid(5, 3), (QStringList{QString(), QString(), damaged.runId}));
    EXPECT_EQ(runLines[2].value(11), note);

    const Result answers = space.Report(journal + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(answers.exitCode, 0) << answers.err.toStdString();
    const std::vector<QStringList> answerLines = ReadCsv(answers.out);
    // The heading, the 20 answers of the intact run and one line for the damaged run make 22. The
    // damaged run has stored answers too, but it gets a single line in place of them.
    ASSERT_EQ(answerLines.size(), 1u + 20 + 1);
    for (std::size_t i = 1; i <= 20; ++i) EXPECT_EQ(answerLines[i].value(0), intact.runId) << i;
    EXPECT_EQ(answerLines[21].value(0), damaged.runId);
    // mid(5, 7) covers columns 5 to 11, seven empty cells, and the note follows in column 12. The
    // answer's details stay blank even where only one of the run's answers was altered.
    EXPECT_EQ(answerLines[21].mid(5, 7), QStringList(7, QString()));
    EXPECT_EQ(answerLines[21].value(12), note);
}

// Each case breaks one rule and keeps the others where it can. The factor cases also store a
// matching product, so the product cannot give them away: 2.5 × 4 is written as 10, and a factor
// of 0 has the product 0. The last case does the opposite, leaving both factors alone and adding 1
// to the product. Changes to a single question are enough to make the whole run damaged.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedRun,
    testing::Values(
        DamagedCase{"RightAnswersBeyondTwenty", "UPDATE runs SET right_count = 1000 WHERE run_id = '%1'"},
        DamagedCase{"RightAnswersBelowNone", "UPDATE runs SET right_count = -5 WHERE run_id = '%1'"},
        DamagedCase{"GradeSeven", "UPDATE runs SET grade = 7 WHERE run_id = '%1'"},
        DamagedCase{"GradeMinusOne", "UPDATE runs SET grade = -1 WHERE run_id = '%1'"},
        DamagedCase{"GradeNought", "UPDATE runs SET grade = 0 WHERE run_id = '%1'"},
        DamagedCase{"FactorTen",
                    "UPDATE answers SET factor1 = 10, product = 10 * factor2 WHERE run_id = '%1' AND question_no = 3"},
        DamagedCase{"FactorNought", "UPDATE answers SET factor2 = 0, product = 0 WHERE run_id = '%1' AND question_no = 20"},
        DamagedCase{"FactorNotWhole",
                    "UPDATE answers SET factor1 = 2.5, factor2 = 4, product = 10 WHERE run_id = '%1' AND question_no = 1"},
        DamagedCase{"ProductNotTheFactors", "UPDATE answers SET product = product + 1 WHERE run_id = '%1' AND question_no = 7"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace

// runs, or answers, is something else than a plain table: the report refuses
// the journal at once, whatever the file would make it do.
struct CraftedCase {
    friend void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QStringList statements;  // run on a sound journal
    // Looked for anywhere in the line after conversion from UTF-8, so a case may give just the
    // part of the message that tells it from the others.
    const char* cause;       // in the report's line
};

// CraftedJournal and ForeignJournal take the same parameter type but differ in what they ask: this
// suite looks for the object of the wrong kind, the later one also for the wording about foreign
// objects and for erasing being refused.
class CraftedJournal : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedJournal, IsRefusedWithCodeOneAndALineNamingTheFileAndTheCause) {
    Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                                QStringLiteral(u"3Б"), At(1, 9), {3}, 1)});
    Craft(path, GetParam().statements);
    // The page and the spreadsheet are asked for in turn on the same file, so a refusal built into
    // just one of the two outputs would fail here.
    for (const bool csv : {false, true}) {
        QStringList arguments{QStringLiteral("--journal"), path};
        if (csv) arguments << QStringLiteral("--csv");
        // Bounded: a view that recurses would run until memory is gone.
        const Result result = space.Report(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        // Nothing may reach standard output before the refusal, or a teacher who redirects it
        // would be left with the start of a page or table.
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = result.ErrLines();
        // The size is asserted, not merely expected, because lines[0] below would be out of range
        // on an empty list.
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral(u"school-quiz-report: журнал ") + path + QStringLiteral(u" не читается: ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().cause))) << lines[0].toStdString();
    }
}

// Both cases first rename the real table, since a view cannot take a name in use. The recursive
// view joins the kept runs with a counter that has no end, so reading it to the last row would
// never finish. The second view returns just the rows of its table and is refused all the same:
// what counts is the kind of object, not what it yields.
INSTANTIATE_TEST_SUITE_P(
    Journals, CraftedJournal,
    testing::Values(CraftedCase{"RunsARecursiveView",
                                {QStringLiteral("ALTER TABLE runs RENAME TO runs_kept"),
                                 QStringLiteral("CREATE VIEW runs AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                                                " SELECT r.* FROM runs_kept r, n")},
                                "runs: view"},
                    CraftedCase{"AnswersAView",
                                {QStringLiteral("ALTER TABLE answers RENAME TO answers_kept"),
                                 QStringLiteral("CREATE VIEW answers AS SELECT * FROM answers_kept")},
                                "answers: view"}),
    [](const auto& test) { return std::string(test.param.name); });

// A trigger that would erase every run with the one the teacher erases: the
// journal holds what the program does not make, and nothing is erased.
TEST(CraftedJournalForget, ATriggerInTheJournalErasesNothing) {
    Workspace space;
    const QString path = space.Journal(
        QStringLiteral("journal.sqlite"),
        {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
         sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"), At(1, 10), {}, 2),
         sample::RunWithMistakes(QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral(u"3А"), At(2, 9), {1, 2}, 3)});
    // One trigger fires on erasing a run and the other on erasing an answer, so whichever table
    // the report cleared first, a sweep of the journal would follow. Creating them erases nothing
    // by itself.
    Craft(path, {QStringLiteral("CREATE TRIGGER sweep AFTER DELETE ON runs BEGIN DELETE FROM answers; DELETE FROM runs; END"),
                 QStringLiteral("CREATE TRIGGER sweep_answers AFTER DELETE ON answers BEGIN DELETE FROM runs; END")});
    const Result result = space.Report({QStringLiteral("--journal"), path, QStringLiteral("--forget"),
                                        QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"), QStringLiteral(u"3Б"),
                                        QStringLiteral("--yes")});
    ASSERT_EQ(result.exitCode, 1) << result.err.toStdString();
    // This text is also the beginning of the message for sweep_answers, so the check holds
    // whichever of the two triggers the report names.
    EXPECT_TRUE(result.err.contains("триггер sweep")) << result.err.toStdString();
    int answers = 0;
    EXPECT_EQ(Left(path, &answers),
              (std::multiset<QString>{QStringLiteral(u"Иванова Маша 3Б"), QStringLiteral(u"Сидоров Петя 3Б"),
                                      QStringLiteral(u"Ким Оля 3А")}));
    // Three runs of 20 answers make 60. The list of runs alone would not show answers lost from a
    // run that is still there.
    EXPECT_EQ(answers, 60);
}

// Another program erases one of the pupil's runs while the report asks the
// teacher: the report says what the journal deleted, not what it had read.
TEST(CraftedJournalForget, TheCountSaidIsWhatTheJournalDeleted) {
    Workspace space;
    const QString path = space.Journal(
        QStringLiteral("journal.sqlite"),
        {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
         sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(2, 9), {}, 2),
         sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"), At(1, 10), {}, 3)});
    // The test drives the process itself because it has to act between the question and the reply.
    // The arguments leave out --yes, so the report stops and asks.
    QProcess report;
    report.setProcessEnvironment(space.Environment());
    report.start(QStringLiteral(SCHOOL_QUIZ_REPORT),
                 {QStringLiteral("--journal"), path, QStringLiteral("--forget"), QStringLiteral(u"Маша Иванова"),
                  QStringLiteral("--class"), QStringLiteral(u"3Б")});
    ASSERT_TRUE(report.waitForStarted(10000));
    QByteArray said;
    // Output may come in pieces, so it is gathered and the whole is decoded each time; a letter
    // split between two reads is then no trouble. The text is checked before waiting, so the loop
    // does not wait once the question is there, and it ends if nothing comes for 20 seconds.
    while (!QString::fromUtf8(said).contains(QStringLiteral(u"Удалить?")) && report.waitForReadyRead(20000))
        said += report.readAllStandardOutput();
    ASSERT_TRUE(QString::fromUtf8(said).contains(path + QStringLiteral(u" — 2 попытки\nУдалить?"))) << said.toStdString();
    // The answers go first, because their run is found through the runs table; with the run
    // already erased the subquery would find nothing. These writes also need the report to hold no
    // write lock while it waits for the teacher, as SQLite admits one writer at a time.
    Craft(path, {QStringLiteral("DELETE FROM answers WHERE run_id = (SELECT run_id FROM runs WHERE finished_utc LIKE "
                                "'2026-10-02%')"),
                 QStringLiteral("DELETE FROM runs WHERE finished_utc LIKE '2026-10-02%'")});
    report.write("да\n");
    // Closing the channel gives the report an end of input after the reply, so it cannot hang
    // waiting for another line.
    report.closeWriteChannel();
    ASSERT_TRUE(report.waitForFinished(20000));
    said += report.readAllStandardOutput();
    EXPECT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    // The question said two runs, Craft has erased one since, and so the closing message must say
    // one. A count remembered from before the question would give 2 and fail.
    EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral(u"Удалены попытки ученика «Маша Иванова», класс 3Б:\n  ") +
                                                 path + QStringLiteral(u" — 1 попытка\n")))
        << said.toStdString();
    int answers = 0;
    EXPECT_EQ(Left(path, &answers), (std::multiset<QString>{QStringLiteral(u"Сидоров Петя 3Б")}));
    // Of three runs one was erased by Craft and one by the report. The run left has its 20
    // answers, so neither erasing touched the other pupil.
    EXPECT_EQ(answers, 20);
}

namespace {

// The statements that give a sound journal's runs the definition
// `columns` instead of its own, the runs kept (the first name copied into
// the column `firstName`).
QStringList RedefinedRuns(const QString& columns, const QString& firstName = QStringLiteral("first_name")) {
    // These are the nine columns copied unchanged. The first name is kept apart because a case may
    // make first_name a computed column, which cannot be inserted into; its text then goes to
    // another column, such as fn.
    const QString others = QStringLiteral("run_id, finished_utc, utc_offset_minutes, surname, class_name, right_count, grade,"
                                          " program_version, host_name");
    // OR IGNORE skips a row that breaks the new definition's key or check, where a plain INSERT
    // would stop with an error. With a key of surname, first name and class, three runs of one
    // pupil shrink to one. The old table must be dropped before the new one can take its name, and
    // its indexes go with it.
    return {QStringLiteral("CREATE TABLE runs_new (") + columns + QLatin1Char(')'),
            QStringLiteral("INSERT OR IGNORE INTO runs_new (%1, %2) SELECT %1, first_name FROM runs").arg(others, firstName),
            QStringLiteral("DROP TABLE runs"), QStringLiteral("ALTER TABLE runs_new RENAME TO runs")};
}

// first_name is missing on purpose: each case adds its own form of it. The case with a key of the
// names replaces the words "run_id TEXT PRIMARY KEY", so they must stay spelt exactly so;
// otherwise the table would be given two primary keys and SQLite would reject it.
const QString kRunsColumns =
    QStringLiteral("run_id TEXT PRIMARY KEY, finished_utc TEXT NOT NULL, utc_offset_minutes INTEGER NOT NULL,"
                   " surname TEXT NOT NULL, class_name TEXT NOT NULL, right_count INTEGER NOT NULL, grade INTEGER NOT NULL,"
                   " program_version TEXT NOT NULL, host_name TEXT NOT NULL");

int CountOf(const QString& path, const QString& table) {
    // The value -1 remains if the query fails, which tells a table that cannot be read from one
    // that is empty and gives 0.
    int count = -1;
    const QString name = QStringLiteral("counter");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        // The table's name is joined to the text because SQL can bind values but not names.
        if (query.exec(QStringLiteral("SELECT count(*) FROM ") + table) && query.next()) count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

}  // namespace

// Whoever may write a shared journal may give it objects of their own: a
// name computed anew at every read, a key or check that drops runs, a link
// that erases more than the teacher asked, statistics that make the page
// slow.  The report refuses such a journal, its page, its spreadsheet and
// its erasing alike, with one line naming the file and what is foreign.
class ForeignJournal : public testing::TestWithParam<CraftedCase> {};

TEST_P(ForeignJournal, IsRefusedForThePageTheSpreadsheetAndErasingWithALineNamingIt) {
    Workspace space;
    std::vector<sample::RunRow> runs;
    // Three runs with the same names and class on three days give the key of the names something
    // to drop, and give --forget more than one run to erase.
    for (int day = 1; day <= 3; ++day)
        runs.push_back(sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"),
                                               At(day, 9), {3}, day));
    runs.push_back(sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"),
                                           At(1, 10), {}, 7));
    const QString path = space.Journal(QStringLiteral("journal.sqlite"), runs);
    Craft(path, GetParam().statements);
    // Counted after Craft, since the crafting itself may lose runs. With the key of the names the
    // four runs become two: one for the pupil with three runs and one for the other.
    const int runsBefore = CountOf(path, QStringLiteral("runs"));
    const QStringList forget{QStringLiteral("--forget"), QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"),
                             QStringLiteral(u"3Б"), QStringLiteral("--yes")};
    // The empty list asks for the page. One file serves all three requests, and the one that
    // erases comes last with --yes, so no question can stand between it and the deletion.
    for (const QStringList& more : {QStringList{}, QStringList{QStringLiteral("--csv")}, forget}) {
        const Result result = space.Report(QStringList{QStringLiteral("--journal"), path} + more);
        EXPECT_EQ(result.exitCode, 1) << more.join(u' ').toStdString() << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral(u"school-quiz-report: журнал ") + path + QStringLiteral(u" не читается: ")))
            << lines[0].toStdString();
        // This phrase is common to all the cases, and the cause below tells them apart. Together
        // they show that the journal was refused for the foreign object itself and not for some
        // other failure to read.
        EXPECT_TRUE(lines[0].contains(QStringLiteral(u"чего программа не создаёт"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().cause))) << lines[0].toStdString();
    }
    EXPECT_EQ(CountOf(path, QStringLiteral("runs")), runsBefore) << "erasing went ahead";
}

// The generated column is virtual, so its 100,000,000 characters are not in the file and arise
// only on reading. The cascading link points every run at the smallest identifier, so with foreign
// keys enforced, erasing that run would take the others along. ANALYZE must come first, as it
// creates sqlite_stat1. The index runs_by_class keeps a name the program uses but lies on another
// column, so comparing names alone would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Journals, ForeignJournal,
    testing::Values(
        // Computed at every read: 100 MB a row.
        CraftedCase{"AGeneratedName",
                    RedefinedRuns(kRunsColumns + QStringLiteral(", fn TEXT, first_name TEXT GENERATED ALWAYS AS "
                                                                "(fn || printf('%.*c', 100000000, 'x')) VIRTUAL"),
                                  QStringLiteral("fn")),
                    "таблица runs не такая, как её создаёт программа"},
        CraftedCase{
            "AKeyOfTheNames",
            RedefinedRuns(
                QString(kRunsColumns).replace(QStringLiteral("run_id TEXT PRIMARY KEY"), QStringLiteral("run_id TEXT NOT NULL")) +
                QStringLiteral(", first_name TEXT NOT NULL, PRIMARY KEY (surname, first_name, class_name)")),
            "таблица runs не такая"},
        CraftedCase{"ACheckOnASurname",
                    RedefinedRuns(kRunsColumns + QStringLiteral(", first_name TEXT NOT NULL CHECK (length(first_name) <= "
                                                                "200), CHECK (surname NOT LIKE 'Петров%')")),
                    "таблица runs не такая"},
        CraftedCase{"ALinkThatCascades",
                    {QStringLiteral("ALTER TABLE runs ADD COLUMN link TEXT REFERENCES runs (run_id) ON DELETE CASCADE"),
                     QStringLiteral("UPDATE runs SET link = (SELECT min(run_id) FROM runs)")},
                    "таблица runs не такая"},
        CraftedCase{"PlantedStatistics",
                    {QStringLiteral("ANALYZE"), QStringLiteral("UPDATE sqlite_stat1 SET stat = '2000000 2000000 2000000' WHERE idx = "
                                                               "'sqlite_autoindex_answers_1'")},
                    "таблица sqlite_stat1"},
        CraftedCase{"AnIndexOfItsOwn", {QStringLiteral("CREATE INDEX planted ON answers (typed_text)")}, "индекс planted"},
        CraftedCase{"AnIndexRedefined",
                    {QStringLiteral("DROP INDEX runs_by_class"), QStringLiteral("CREATE INDEX runs_by_class ON runs (grade)")},
                    "индекс runs_by_class не такой, как его создаёт программа"},
        CraftedCase{"ATableOfItsOwn", {QStringLiteral("CREATE TABLE notes (x)")}, "таблица notes"},
        CraftedCase{
            "ATrigger",
            {QStringLiteral("CREATE TRIGGER sweep AFTER DELETE ON runs BEGIN DELETE FROM answers; DELETE FROM runs; END")},
            "триггер sweep"}),
    [](const auto& test) { return std::string(test.param.name); });

// A journal of the first programs, whose tables had no length checks and
// no indexes by pupil and by time, is read as before, and its runs erased.
TEST(OlderJournal, IsReadAndErasedAsBefore) {
    // The journal is made by today's rules and then taken back to the older form. With
    // writable_schema on, the stored CREATE TABLE texts are edited directly, so the length checks
    // vanish while the rows stay as they are. The index runs_by_class is not dropped.
    Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                                QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
                                        sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"),
                                                                QStringLiteral(u"3Б"), At(1, 10), {}, 2)});
    // Nor had they the practice's tables.
    Craft(path, {QStringLiteral("DROP INDEX runs_by_pupil"), QStringLiteral("DROP INDEX runs_by_time"),
                 QStringLiteral("DROP TABLE IF EXISTS practice_delivered"), QStringLiteral("DROP TABLE practice_answers"),
                 QStringLiteral("DROP TABLE practice_sessions"), QStringLiteral("PRAGMA writable_schema = ON"),
                 QStringLiteral("UPDATE sqlite_schema SET sql = replace(replace(replace(replace(sql,"
                                " ' CHECK (length(first_name) <= 200)', ''), ' CHECK (length(surname) <= 200)', ''),"
                                " ' CHECK (length(class_name) <= 200)', ''), ' CHECK (length(typed_text) <= 200)', '')"
                                " WHERE type = 'table'"),
                 QStringLiteral("PRAGMA writable_schema = OFF")});
    const Result page = space.Report({QStringLiteral("--journal"), path});
    EXPECT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(page.out).contains(QStringLiteral(u"Иванова"))) << page.err.toStdString();
    // Erasing is tried as well as reading because it must also manage without the practice tables,
    // which this journal no longer has.
    const Result erased = space.Report({QStringLiteral("--journal"), path, QStringLiteral("--forget"),
                                        QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"), QStringLiteral(u"3Б"),
                                        QStringLiteral("--yes")});
    EXPECT_EQ(erased.exitCode, 0) << erased.err.toStdString();
    EXPECT_EQ(CountOf(path, QStringLiteral("runs")), 1);
}

// A text longer than any the program writes, stored in a journal of sound
// tables: no statement reads it whole, so memory stays bounded, and the
// report says so in one line instead of failing for want of memory.
TEST(OverlongText, IsNeverReadWholeAndTheReportEndsWithALine) {
    Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                                QStringLiteral(u"3Б"), At(1, 9), {3}, 1)});
    Craft(path, {QStringLiteral("PRAGMA ignore_check_constraints = ON"),
                 QStringLiteral("UPDATE runs SET first_name = first_name || printf('%.*c', 2000000, 'x')")});
    for (const bool csv : {false, true}) {
        QStringList arguments{QStringLiteral("--journal"), path};
        if (csv) arguments << QStringLiteral("--csv");
        const Result result = space.Report(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].contains(path + QStringLiteral(u" не читается: в файле есть текст длиннее 64 КиБ")))
            << lines[0].toStdString();
        // Standard output need not be empty here, unlike in the refusals above, but no stretch of
        // the long text may be in it. A short row of the letter is enough to catch a part that was
        // cut off.
        EXPECT_FALSE(QString::fromUtf8(result.out).contains(QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")));
    }
}

// Erasing while another connection reads the journal (a second report, a
// tool): the log cannot be emptied then, so the teacher is told that the
// old rows stay until that program closes, with code 1; once it has closed,
// no byte of the erased name is left in the file or its log.
TEST(ErasingWhileHeld, SaysTheOldRowsStayUntilTheReaderClosesAndThenNoneIsLeft) {
    Workspace space;
    const QString path = space.Journal(
        QStringLiteral("journal.sqlite"),
        {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
         sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(2, 9), {}, 2),
         sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"), At(1, 10), {}, 3)});
    // The raw bytes are searched because a deleted row is gone for SQL at once, yet its text may
    // stay in the file's pages or in the log. A log that does not exist is skipped: SQLite removes
    // it when the last connection closes cleanly.
    const auto scan = [&path] {
        int copies = 0;
        for (const QString& file : {path, path + QStringLiteral("-wal")}) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) continue;
            copies += int(in.readAll().count(QStringLiteral(u"Иванова").toUtf8()));
        }
        return copies;
    };
    // Without this the count of 0 at the end would prove nothing, as it would also hold if the
    // name were stored in some form the scan cannot find.
    ASSERT_GT(scan(), 0);
    const QString holder = QStringLiteral("holder");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery read(db);
        // A plain BEGIN takes no lock yet; the SELECT after it fixes the snapshot. Until that is
        // released, SQLite cannot empty the log, though another connection may still write to it.
        // So the report can erase the runs but not clear their traces.
        ASSERT_TRUE(read.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT count(*) FROM runs")) && read.next());
        const Result result = space.Report({QStringLiteral("--journal"), path, QStringLiteral("--forget"),
                                            QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"),
                                            QStringLiteral(u"3Б"), QStringLiteral("--yes")});
        // Code 1 does not mean that nothing was erased: standard output still names the two runs
        // deleted. The code and the line on the error output concern the old bytes that remain.
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(result.out).contains(path + QStringLiteral(u" — 2 попытки\n")))
            << result.out.toStdString();
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral(u"остаются в файле ") + path)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral(u"пока другая программа держит журнал открытым")))
            << lines[0].toStdString();
        // The SELECT is reset and the transaction ended, which lets go of the snapshot that kept
        // the log from being emptied.
        read.finish();
        ASSERT_TRUE(read.exec(QStringLiteral("COMMIT")));
    }
    // The connection closes here, once db and the query are out of scope. As the last one on the
    // file it moves the log's contents into the journal, so the scan must come after this line.
    QSqlDatabase::removeDatabase(holder);
    EXPECT_EQ(scan(), 0) << "the erased name is still in the journal's files";
    int answers = 0;
    EXPECT_EQ(Left(path, &answers), (std::multiset<QString>{QStringLiteral(u"Сидоров Петя 3Б")}));
    EXPECT_EQ(answers, 20);
}

// Without another connection the log is emptied at once, and the file holds
// no byte of the name.
TEST(ErasingWhileHeld, WithNoOtherConnectionNoByteOfTheNameIsLeft) {
    Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                                QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
                                        sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"),
                                                                QStringLiteral(u"3Б"), At(1, 10), {}, 3)});
    const Result result = space.Report({QStringLiteral("--journal"), path, QStringLiteral("--forget"),
                                        QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"), QStringLiteral(u"3Б"),
                                        QStringLiteral("--yes")});
    // The same command as in the test above gives code 0 here, because no reader stands in the way
    // of emptying the log.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QByteArray bytes;
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) bytes += in.readAll();
    }
    EXPECT_FALSE(bytes.contains(QStringLiteral(u"Иванова").toUtf8()));
    // The other pupil's name must still be found. This shows that the files were really read and
    // that names lie in them as UTF-8, without which the check above would pass on no bytes at
    // all.
    EXPECT_TRUE(bytes.contains(QStringLiteral(u"Сидоров").toUtf8()));
}
