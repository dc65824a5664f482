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
