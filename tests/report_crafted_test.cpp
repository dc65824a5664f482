// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report on journals that someone has crafted: anyone who may
// write a shared journal may give it views and triggers.  The report reads
// runs and answers only as the plain tables they must be, runs no trigger,
// and erases exactly what it says.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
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

QDateTime At(int day, int hour) { return QDateTime(QDate(2026, 10, day), QTime(hour, 0), Qt::UTC); }

// Statements run on a journal file, each one checked.
void Craft(const QString& path, const QStringList& statements) {
    const QString name = QStringLiteral("crafter");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// "surname first class answers" of every run left, and the count of answers.
std::multiset<QString> Left(const QString& path, int* answers) {
    std::multiset<QString> runs;
    const QString name = QStringLiteral("reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT surname || ' ' || first_name || ' ' || class_name FROM runs")));
        while (query.next()) runs.insert(query.value(0).toString());
        QSqlQuery count(db);
        EXPECT_TRUE(count.exec(QStringLiteral("SELECT count(*) FROM answers")) && count.next());
        *answers = count.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return runs;
}

struct DamagedCase {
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
    const sample::RunRow intact =
        sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(1, 9), {3}, 1);
    const sample::RunRow damaged =
        sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"), At(1, 10), {}, 2);
    const QString path = space.Journal(QStringLiteral("journal.sqlite"), {intact, damaged});
    Craft(path, {QString::fromUtf8(GetParam().statement).arg(damaged.runId)});
    const QStringList journal{QStringLiteral("--journal"), path};

    const QString page = space.Path(QStringLiteral("page.html"));
    const Result made = space.Report(journal + QStringList{QStringLiteral("-o"), page});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QJsonObject dom = DumpDom(page);
    const std::vector<Element> listed = ByClass(dom, QStringLiteral("li"), QStringLiteral("damaged"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Attr(listed[0], "data-run"), damaged.runId);
    const QString said = Spaced(Text(listed[0]));
    EXPECT_TRUE(said.contains(QStringLiteral(u"повреждённая запись")) && said.contains(path)) << said.toStdString();
    const QStringList madeLine = Texts(dom, QStringLiteral("p"), QStringLiteral("made"));
    ASSERT_FALSE(madeLine.isEmpty());
    EXPECT_TRUE(madeLine[0].contains(QStringLiteral(u"Всего 1 попытка."))) << madeLine[0].toStdString();
    const std::vector<Element> pupils = ByClass(dom, QStringLiteral("section"), QStringLiteral("pupil"));
    ASSERT_EQ(pupils.size(), 1u) << "the damaged run counted as a pupil's";
    EXPECT_TRUE(Spaced(Text(pupils[0])).contains(QStringLiteral(u"Иванова Маша")));

    const QString note = QStringLiteral(u"повреждённая запись, журнал %1: не учтена").arg(path);
    const Result runs = space.Report(journal + QStringList{QStringLiteral("--csv"), QStringLiteral("runs")});
    ASSERT_EQ(runs.exitCode, 0) << runs.err.toStdString();
    const std::vector<QStringList> runLines = ReadCsv(runs.out);
    ASSERT_EQ(runLines.size(), 3u);
    EXPECT_EQ(runLines[1].value(7), intact.runId);
    EXPECT_EQ(runLines[2].mid(5, 3), (QStringList{QString(), QString(), damaged.runId}));
    EXPECT_EQ(runLines[2].value(11), note);

    const Result answers = space.Report(journal + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(answers.exitCode, 0) << answers.err.toStdString();
    const std::vector<QStringList> answerLines = ReadCsv(answers.out);
    ASSERT_EQ(answerLines.size(), 1u + 20 + 1);
    for (std::size_t i = 1; i <= 20; ++i) EXPECT_EQ(answerLines[i].value(0), intact.runId) << i;
    EXPECT_EQ(answerLines[21].value(0), damaged.runId);
    EXPECT_EQ(answerLines[21].mid(5, 7), QStringList(7, QString()));
    EXPECT_EQ(answerLines[21].value(12), note);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DamagedRun,
    testing::Values(
        DamagedCase{"RightAnswersBeyondTwenty", "UPDATE runs SET right_count = 1000 WHERE run_id = '%1'"},
        DamagedCase{"RightAnswersBelowNone", "UPDATE runs SET right_count = -5 WHERE run_id = '%1'"},
        DamagedCase{"GradeSeven", "UPDATE runs SET grade = 7 WHERE run_id = '%1'"},
        DamagedCase{"GradeMinusOne", "UPDATE runs SET grade = -1 WHERE run_id = '%1'"},
        DamagedCase{"GradeNought", "UPDATE runs SET grade = 0 WHERE run_id = '%1'"},
        DamagedCase{"FactorTen", "UPDATE answers SET factor1 = 10, product = 10 * factor2 WHERE run_id = '%1' AND question_no = 3"},
        DamagedCase{"FactorNought", "UPDATE answers SET factor2 = 0, product = 0 WHERE run_id = '%1' AND question_no = 20"},
        DamagedCase{"FactorNotWhole", "UPDATE answers SET factor1 = 2.5, factor2 = 4, product = 10 WHERE run_id = '%1' AND question_no = 1"},
        DamagedCase{"ProductNotTheFactors", "UPDATE answers SET product = product + 1 WHERE run_id = '%1' AND question_no = 7"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace

// runs, or answers, is something else than a plain table: the report refuses
// the journal at once, whatever the file would make it do.
struct CraftedCase {
    friend void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QStringList statements;  // run on a sound journal
    const char* cause;       // in the report's line
};

class CraftedJournal : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedJournal, IsRefusedWithCodeOneAndALineNamingTheFileAndTheCause) {
    Workspace space;
    const QString path = space.Journal(QStringLiteral("journal.sqlite"),
                                       {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"),
                                                                QStringLiteral(u"3Б"), At(1, 9), {3}, 1)});
    Craft(path, GetParam().statements);
    for (const bool csv : {false, true}) {
        QStringList arguments{QStringLiteral("--journal"), path};
        if (csv) arguments << QStringLiteral("--csv");
        // Bounded: a view that recurses would run until memory is gone.
        const Result result = space.Report(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        const QStringList lines = result.ErrLines();
        ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral(u"school-quiz-report: журнал ") + path + QStringLiteral(u" не читается: ")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(GetParam().cause))) << lines[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journals, CraftedJournal,
    testing::Values(
        CraftedCase{"RunsARecursiveView",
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
// report erases exactly the runs it names, and says how many.
TEST(CraftedJournalForget, ATriggerInTheJournalErasesNothingBeyondThePupilsRuns) {
    Workspace space;
    const QString path = space.Journal(
        QStringLiteral("journal.sqlite"),
        {sample::RunWithMistakes(QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"), At(1, 9), {3}, 1),
         sample::RunWithMistakes(QStringLiteral(u"Петя"), QStringLiteral(u"Сидоров"), QStringLiteral(u"3Б"), At(1, 10), {}, 2),
         sample::RunWithMistakes(QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral(u"3А"), At(2, 9), {1, 2}, 3)});
    Craft(path, {QStringLiteral("CREATE TRIGGER sweep AFTER DELETE ON runs BEGIN DELETE FROM answers; DELETE FROM runs; END"),
                 QStringLiteral("CREATE TRIGGER sweep_answers AFTER DELETE ON answers BEGIN DELETE FROM runs; END")});
    const Result result = space.Report({QStringLiteral("--journal"), path, QStringLiteral("--forget"), QStringLiteral(u"Маша Иванова"),
                                        QStringLiteral("--class"), QStringLiteral(u"3Б"), QStringLiteral("--yes")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.out).contains(path + QStringLiteral(u" — 1 попытка\n"))) << result.out.toStdString();
    int answers = 0;
    EXPECT_EQ(Left(path, &answers), (std::multiset<QString>{QStringLiteral(u"Сидоров Петя 3Б"), QStringLiteral(u"Ким Оля 3А")}));
    EXPECT_EQ(answers, 40);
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
    QProcess report;
    report.setProcessEnvironment(space.Environment());
    report.start(QStringLiteral(SCHOOL_QUIZ_REPORT), {QStringLiteral("--journal"), path, QStringLiteral("--forget"),
                                                      QStringLiteral(u"Маша Иванова"), QStringLiteral("--class"),
                                                      QStringLiteral(u"3Б")});
    ASSERT_TRUE(report.waitForStarted(10000));
    QByteArray said;
    while (!QString::fromUtf8(said).contains(QStringLiteral(u"Удалить?")) && report.waitForReadyRead(20000))
        said += report.readAllStandardOutput();
    ASSERT_TRUE(QString::fromUtf8(said).contains(path + QStringLiteral(u" — 2 попытки\nУдалить?")))
        << said.toStdString();
    Craft(path, {QStringLiteral("DELETE FROM answers WHERE run_id = (SELECT run_id FROM runs WHERE finished_utc LIKE "
                                "'2026-10-02%')"),
                 QStringLiteral("DELETE FROM runs WHERE finished_utc LIKE '2026-10-02%'")});
    report.write("да\n");
    report.closeWriteChannel();
    ASSERT_TRUE(report.waitForFinished(20000));
    said += report.readAllStandardOutput();
    EXPECT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral(u"Удалены попытки ученика «Маша Иванова», класс 3Б:\n  ") + path +
                                                 QStringLiteral(u" — 1 попытка\n")))
        << said.toStdString();
    int answers = 0;
    EXPECT_EQ(Left(path, &answers), (std::multiset<QString>{QStringLiteral(u"Сидоров Петя 3Б")}));
    EXPECT_EQ(answers, 20);
}
