// The report on a school's PostgreSQL server: a throwaway server that the
// tests start themselves, the same tables as the pupils' computers write.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <signal.h>

#include "database.h"
#include "pg_server.h"
#include "report_test.h"

namespace {

using reporttest::Result;
using reporttest::Workspace;
using sample::RunRow;

QDateTime At(int day, int hour) { return QDateTime(QDate(2026, 10, day), QTime(hour, 0), Qt::UTC); }

std::vector<RunRow> Runs() {
    return {sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(1, 9), {2, 7}, 1),
            sample::RunWithMistakes(u"Иван"_qs, u"Петров"_qs, u"3А"_qs, At(1, 10), {}, 2),
            sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3А"_qs, At(2, 9), {5}, 3),
            sample::RunWithMistakes(u"Анна"_qs, u"Иванова"_qs, u"3Б"_qs, At(2, 10), {1}, 4),
            sample::RunWithMistakes(u"'); DROP TABLE runs; --"_qs, u"<b>"_qs, u"3А"_qs, At(3, 9), {3}, 5)};
}

// A fresh database of this name on the shared server, holding the runs.
QString ServerJournal(const std::string& database, const std::vector<RunRow>& runs) {
    pgtest::PgServer& server = pgtest::SharedServer();
    EXPECT_TRUE(server.Ok()) << server.Error();
    EXPECT_TRUE(server.CreateDatabase(database)) << server.Error();
    const QString connection = QString::fromStdString(server.SuperConnection(database));
    const QString name = QStringLiteral("fill-") + QString::fromStdString(database);
    QString problem;
    EXPECT_TRUE(journal::OpenPostgres(name, connection, &problem)) << problem.toStdString();
    EXPECT_TRUE(sample::InsertRuns(QSqlDatabase::database(name), runs, &problem)) << problem.toStdString();
    journal::CloseDatabase(name);
    return connection;
}

TEST(ReportServer, ReadsTheSameRunsAsFromAFile) {
    const std::vector<RunRow> runs = Runs();
    const QString connection = ServerJournal("report_same", runs);
    Workspace space;
    const QString file = space.Journal(QStringLiteral("journal.sqlite"), runs);
    for (const QStringList& output : {QStringList{QStringLiteral("--csv")}, QStringList{}}) {
        const Result fromServer = space.Report(QStringList{QStringLiteral("--connection"), connection} + output);
        const Result fromFile = space.Report(QStringList{QStringLiteral("--journal"), file} + output);
        ASSERT_EQ(fromServer.exitCode, 0) << fromServer.err.toStdString();
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        // The page says when it was made, to the minute.
        auto undated = [](QByteArray page) {
            const qsizetype at = page.indexOf("Составлен");
            return at < 0 ? page : page.remove(at, page.indexOf('.', at + 30) - at);
        };
        EXPECT_EQ(undated(fromServer.out), undated(fromFile.out));
    }
    EXPECT_EQ(reporttest::ReadCsv(space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--csv")}).out).size(),
              1u + 20 * runs.size());
}

TEST(ReportServer, ForgetRemovesThatPupilsRunsAndNothingElse) {
    const std::vector<RunRow> runs = Runs();
    const QString connection = ServerJournal("report_forget", runs);
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--forget"),
                                        QStringLiteral("Анна Иванова"), QStringLiteral("--class"), QStringLiteral("3А")},
                                       "да\n");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.out).contains(u"Будут удалены все запуски (Анна Иванова, класс 3А): 2."_qs))
        << result.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.out).contains(u"Удалено запусков: 2"_qs)) << result.out.toStdString();

    const auto left = pgtest::SharedServer().Rows(
        "SELECT r.run_id, count(a.run_id) FROM runs r LEFT JOIN answers a ON a.run_id = r.run_id GROUP BY r.run_id "
        "ORDER BY r.run_id",
        {}, "report_forget");
    std::vector<std::vector<std::string>> want;
    for (const int i : {1, 3, 4}) want.push_back({runs[i].runId.toStdString(), "20"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    EXPECT_EQ(pgtest::SharedServer().Rows("SELECT count(*) FROM answers", {}, "report_forget"),
              (std::vector<std::vector<std::string>>{{"60"}}));
}

TEST(ReportServer, AJournalSlowerToReadThanThePupilsBoundIsReadAllTheSame) {
    const std::vector<RunRow> runs = Runs();
    const QString connection = ServerJournal("report_slow", runs);
    // Reading the runs takes a second longer than a pupil's computer waits.
    const int seconds = journal::kStatementTimeoutMs / 1000 + 1;
    ASSERT_TRUE(pgtest::SharedServer().Exec("ALTER TABLE runs RENAME TO kept_runs; CREATE VIEW runs AS SELECT k.* FROM "
                                            "kept_runs k CROSS JOIN pg_sleep(" + std::to_string(seconds) + ")",
                                            {}, "report_slow"))
        << pgtest::SharedServer().Error();
    {
        QString problem;
        ASSERT_TRUE(journal::OpenPostgres(QStringLiteral("pupils-bound"), connection, &problem)) << problem.toStdString();
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("pupils-bound")));
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT count(*) FROM runs"))) << "the view is not slow enough";
        EXPECT_TRUE(query.lastError().text().contains(u"statement timeout"_qs)) << query.lastError().text().toStdString();
    }
    journal::CloseDatabase(QStringLiteral("pupils-bound"));
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(reporttest::ReadCsv(result.out).size(), 1u + 20 * runs.size());
}

struct RefusalCase {
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* database;
    const char* password;  // null: the right one
};

class ServerRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ServerRefusal, EndsWithCodeOneAndOneLineWithoutThePassword) {
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    ASSERT_TRUE(server.CreateDatabase("report_refusal")) << server.Error();
    const std::string password = GetParam().password ? GetParam().password : server.SuperPassword();
    const QString connection =
        QString::fromStdString(server.Connection(GetParam().database, pgtest::PgServer::SuperUser(), password));
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), connection});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: журнал на сервере host="_qs)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("dbname=") + QString::fromUtf8(GetParam().database))) << lines[0].toStdString();
    EXPECT_FALSE(result.err.contains(QByteArray::fromStdString(password)));
    EXPECT_FALSE(result.err.contains("password="));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRefusal,
                         testing::Values(RefusalCase{"WrongPassword", "report_refusal", "Wrong-Sekret-42"},
                                         RefusalCase{"NoSuchDatabase", "report_nowhere", nullptr},
                                         RefusalCase{"NoJournalTables", "report_refusal", nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

// A server that stalls, which never sends the error its statement timeout
// would: the report gives up within its bound on this side, and ends with
// code 1 and its one line.
TEST(ReportServer, AServerThatAnswersTheStartUpAndThenNothingEndsTheReportWithItsLine) {
    pgtest::StalledServer stalled(pgtest::StalledServer::Mode::AfterStartUp);
    ASSERT_NE(stalled.Port(), 0);
    Workspace space;
    const QString connection =
        QStringLiteral("host=127.0.0.1 port=%1 dbname=school user=teacher password=Sekret-42 sslmode=disable"
                       " connect_timeout=2")
            .arg(stalled.Port());
    for (const QStringList& output : {QStringList{}, QStringList{QStringLiteral("--csv")}}) {
        QElapsedTimer timer;
        timer.start();
        const Result result = space.Report(QStringList{QStringLiteral("--connection"), connection} + output);
        EXPECT_LT(timer.elapsed(), 15000);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_GE(stalled.Accepted(), 1);
        EXPECT_EQ(result.ErrLines(),
                  QStringList{QStringLiteral("school-quiz-report: журнал на сервере host=127.0.0.1 port=%1 dbname=school"
                                             " не читается: сервер принял подключение и не ответил")
                                  .arg(stalled.Port())})
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST(ReportServer, ABackendStoppedWhileItReadsEndsTheReportWithinTheStatementBound) {
    const std::vector<RunRow> runs = Runs();
    const QString connection = ServerJournal("report_stopped", runs);
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Exec("ALTER TABLE runs RENAME TO kept_runs; CREATE VIEW runs AS SELECT k.* FROM "
                            "kept_runs k CROSS JOIN pg_sleep(60)",
                            {}, "report_stopped"))
        << server.Error();
    Workspace space;
    QProcess report;
    report.setProcessEnvironment(space.Environment());
    // The administrator's statement timeout, three seconds: the report's
    // own bound follows it.
    report.start(QStringLiteral(SCHOOL_QUIZ_REPORT),
                 {QStringLiteral("--connection"), connection + QStringLiteral(" options='-c statement_timeout=3s'"),
                  QStringLiteral("--csv")});
    ASSERT_TRUE(report.waitForStarted(10000));
    std::vector<int> stopped;
    for (int i = 0; i < 2000 && stopped.empty() && report.state() == QProcess::Running; ++i) {
        stopped = server.BackendsWaiting(pgtest::PgServer::SuperUser(), "report_stopped", "PgSleep");
        for (int pid : stopped) ::kill(pid, SIGSTOP);
    }
    ASSERT_FALSE(stopped.empty()) << "the report's statement never waited in the server";
    QElapsedTimer timer;
    timer.start();
    const bool ended = report.waitForFinished(60000);
    const qint64 waited = timer.elapsed();
    for (int pid : stopped) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(ended);
    EXPECT_LT(waited, 10000);
    EXPECT_EQ(report.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(report.readAllStandardError()).trimmed();
    EXPECT_EQ(err, QStringLiteral("school-quiz-report: журнал на сервере host=%1 port=5432 dbname=report_stopped"
                                  " не читается: сервер не ответил за 6 с")
                       .arg(QString::fromStdString(server.SocketDir())));
    EXPECT_TRUE(report.readAllStandardOutput().isEmpty());
}

// A password holding "@" or "/" that a URI does not percent-encode: libpq
// takes pieces of it for the host, the port or the database.  The line
// names none of them and quotes no error that repeats them.
struct UriCase {
    friend void PrintTo(const UriCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* connection;
    const char* named;  // how the line names the server
};

class UnencodedPassword : public testing::TestWithParam<UriCase> {};

TEST_P(UnencodedPassword, LeavesNoPieceOfItInTheLine) {
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), QString::fromUtf8(GetParam().connection)});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: журнал на сервере "_qs + QString::fromUtf8(GetParam().named) +
                                    u" не читается: "_qs))
        << lines[0].toStdString();
    for (const char* piece : {"Secret", "Word", "Pa55"}) EXPECT_FALSE(result.err.contains(piece)) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Uris, UnencodedPassword,
    testing::Values(UriCase{"AnAt", "postgresql://teacher:Secret@Word@127.0.0.1:1/school", "port=1 dbname=school"},
                    UriCase{"ASlash", "postgresql://teacher:Pa55/Word@127.0.0.1/school", "host=teacher"},
                    UriCase{"AnAtAndASlash", "postgresql://teacher:Pa55/Secret@Word@127.0.0.1/school", "host=teacher"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
