// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "journal/connection.h"
#include "journal/postgres.h"
#include "report/escaping.h"
#include "report/sources/journals.h"
#include "roster/matching.h"
#include "roster/roster.h"
#include "tests/support/pg_server.h"
#include "tests/support/report_reference.h"
#include "tests/support/report_test.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using reporttest::Result;
using reporttest::Same;
using reporttest::Undated;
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
        // And names the journal it was made from: the one way the two pages differ.
        auto named = [](QByteArray page, const report::Source& source) {
            const QString kind = source.kind == report::Source::Kind::Server ? u"журнал на сервере "_qs : u"файл "_qs;
            return page.replace((kind + reporttest::HtmlEscaped(source.Name())).toUtf8(), "ЖУРНАЛ");
        };
        EXPECT_EQ(named(undated(fromServer.out), {report::Source::Kind::Server, connection}),
                  named(undated(fromFile.out), {report::Source::Kind::SqliteFile, file}));
        if (output.isEmpty()) {
            EXPECT_TRUE(fromServer.out.contains("журнал на сервере "));
        }
    }
    EXPECT_EQ(
        reporttest::ReadCsv(space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--csv")}).out).size(),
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
    const QString count = u"  "_qs + report::Source{report::Source::Kind::Server, connection}.Name() + u" — 2 попытки\n"_qs;
    EXPECT_TRUE(QString::fromUtf8(result.out).contains(u"Будут удалены все попытки ученика «Анна Иванова», класс 3А:\n"_qs + count))
        << result.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.out).contains(u"Удалены попытки ученика «Анна Иванова», класс 3А:\n"_qs + count))
        << result.out.toStdString();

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
                                            "kept_runs k CROSS JOIN pg_sleep(" +
                                                std::to_string(seconds) + ")",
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
    const QString connection = QString::fromStdString(server.Connection(GetParam().database, pgtest::PgServer::SuperUser(),
                                                                        password));
    Workspace space;
    const Result result = space.Report({QStringLiteral("--connection"), connection});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"school-quiz-report: журнал на сервере host="_qs)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("dbname=") + QString::fromUtf8(GetParam().database)))
        << lines[0].toStdString();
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
    const QString connection = QStringLiteral("host=127.0.0.1 port=%1 dbname=school user=teacher password=Sekret-42 sslmode=disable"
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
// names nothing before the last "@" and quotes no error that repeats it.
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
    testing::Values(
        UriCase{"AnAt", "postgresql://teacher:Secret@Word@127.0.0.1:1/school", "host=127.0.0.1 port=1 dbname=school"},
        UriCase{"ASlash", "postgresql://teacher:Pa55/Word@127.0.0.1/school", "host=127.0.0.1 dbname=school"},
        UriCase{"AnAtAndASlash", "postgresql://teacher:Pa55/Secret@Word@127.0.0.1/school", "host=127.0.0.1 dbname=school"},
        UriCase{"AHostInThePassword", "postgresql://teacher:ab@Kx9SecretTail/zz@127.0.0.1:1/school",
                "host=127.0.0.1 port=1 dbname=school"}),
    [](const auto& test) { return std::string(test.param.name); });

std::vector<RunRow> Generated(int count, int classes, unsigned seed) {
    std::vector<RunRow> rows;
    sample::GenerateRuns(count, classes, seed, [&](const RunRow& run) { rows.push_back(run); });
    return rows;
}

// The runs of Runs(), generated runs of three classes, and one typed with
// stray blanks on a computer at -05:00.
std::vector<RunRow> ManyRuns() {
    std::vector<RunRow> runs = Runs();
    for (const RunRow& run : Generated(300, 3, 17)) runs.push_back(run);
    runs.push_back(sample::RunWithMistakes(u" Анна "_qs, u"Иванова "_qs, u"3А "_qs, At(3, 21), {4}, 9));
    runs.back().utcOffsetMinutes = -300;
    return runs;
}

struct ServerCase {
    friend void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    bool withFile;  // a pupil's journal file besides, holding some of the server's runs and some of its own
};

class ServerCounting : public testing::TestWithParam<ServerCase> {};

TEST_P(ServerCounting, IsByteForByteTheReportOfEveryRow) {
    const std::vector<RunRow> runs = ManyRuns();
    const QString connection = ServerJournal("report_counting", runs);
    Workspace space;
    QStringList arguments{QStringLiteral("--connection"), connection};
    if (GetParam().withFile) {
        std::vector<RunRow> local(runs.begin(), runs.begin() + 40);
        for (const RunRow& run : Generated(50, 2, 23)) local.push_back(run);
        arguments << QStringLiteral("--journal") << space.Journal(QStringLiteral("pupil.sqlite"), local);
    }
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    const reporttest::Reference reference = reporttest::OldReport(arguments, QDateTime::currentDateTime());
    ASSERT_TRUE(reference.problem.isEmpty()) << reference.problem.toStdString();
    ASSERT_GT(reference.csv.count("\r\n"), 1) << "the case chooses no answer";
    const Result page = space.Report(arguments);
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(Same(Undated(page.out), Undated(reference.page)));
    const Result csv = space.Report(arguments + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_TRUE(Same(csv.out, reference.csv));
}

INSTANTIATE_TEST_SUITE_P(Choices, ServerCounting,
                         testing::Values(ServerCase{"Everything", {}, false}, ServerCase{"Class", {"--class", "3А"}, false},
                                         ServerCase{"Pupil", {"--pupil", "Анна Иванова"}, false},
                                         ServerCase{"Days", {"--since", "2026-09-02", "--until", "2026-10-02"}, false},
                                         ServerCase{"ServerAndAFile", {}, true},
                                         ServerCase{"ServerAndAFileOfOneClass", {"--class", "2Б"}, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A server's journal whose runs' bits fall short of their answers (one run
// asks 6 × 7 twice and is answered alike, as only a journal written by
// other means does) is
// counted by the pass over its answers' pairs: the page and the file are
// still those of the reading of every row, with the spellings of one
// pupil and a class list whose classes the runs' likely pupils are shown
// under.
struct ShortBitsCase {
    friend void PrintTo(const ShortBitsCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* database;
    std::vector<const char*> arguments;
    bool withList;  // sample::MisspeltRunsList(), --roster
};

class ServerBitsFallShort : public testing::TestWithParam<ShortBitsCase> {};

TEST_P(ServerBitsFallShort, IsByteForByteTheReportOfEveryRow) {
    std::vector<RunRow> runs = ManyRuns();
    for (const RunRow& run : sample::MisspeltRuns(At(3, 9), 2)) runs.push_back(run);
    runs.push_back(sample::MakeRun(u"Пётр"_qs, u"Дважды"_qs, u"2А"_qs, At(4, 12), {{3, 4}, {6, 7}, {6, 7}, {8, 9}},
                                   {u"12"_qs, u"42"_qs, u"42"_qs, u"72"_qs}));
    const QString connection = ServerJournal(GetParam().database, runs);
    Workspace space;
    QStringList arguments{QStringLiteral("--connection"), connection};
    for (const char* a : GetParam().arguments) arguments << QString::fromUtf8(a);
    if (GetParam().withList) {
        QFile list(space.Path(QStringLiteral("list.csv")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly) && list.write(sample::MisspeltRunsList()) > 0);
        arguments << QStringLiteral("--roster") << list.fileName();
    }
    const reporttest::Reference reference = reporttest::OldReport(arguments, QDateTime::currentDateTime());
    ASSERT_TRUE(reference.problem.isEmpty()) << reference.problem.toStdString();
    const Result page = space.Report(arguments);
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(Same(Undated(page.out), Undated(reference.page)));
}

INSTANTIATE_TEST_SUITE_P(Choices, ServerBitsFallShort,
                         testing::Values(ShortBitsCase{"Everything", "report_short_all", {}, false},
                                         ShortBitsCase{"WithAList", "report_short_list", {}, true},
                                         ShortBitsCase{"Class", "report_short_class", {"--class", "2А"}, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A server hands a run's answers in the order it finds them, which need not
// be the order they were asked in: a journal that keeps them last question
// first, or from the middle on, gives the file of the same runs kept in order.
TEST(ReportServer, AnswersKeptOutOfQuestionOrderAreWrittenInQuestionOrder) {
    std::vector<RunRow> runs = Runs();
    for (const RunRow& run : Generated(40, 2, 5)) runs.push_back(run);
    std::vector<RunRow> scrambled = runs;
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        auto& answers = scrambled[i].answers;
        if (i % 2)
            std::reverse(answers.begin(), answers.end());
        else
            std::rotate(answers.begin(), answers.begin() + 7, answers.end());
    }
    const QString connection = ServerJournal("report_question_order", scrambled);
    Workspace space;
    const QString file = space.Journal(QStringLiteral("journal.sqlite"), runs);
    // The whole journal, and one class, which the server is asked for with
    // a value bound.
    for (const QStringList& choice : {QStringList{}, QStringList{QStringLiteral("--class"), QStringLiteral("3А")}}) {
        const Result server = space.Report(QStringList{QStringLiteral("--connection"), connection, QStringLiteral("--csv")} +
                                           choice);
        const Result local = space.Report(QStringList{QStringLiteral("--journal"), file, QStringLiteral("--csv")} + choice);
        ASSERT_EQ(server.exitCode, 0) << server.err.toStdString();
        ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
        ASSERT_GT(local.out.count("\r\n"), 20);
        EXPECT_TRUE(Same(server.out, local.out));
    }
}

struct RunsFileCase {
    friend void PrintTo(const RunsFileCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<const char*> arguments;
    bool withFile;  // a pupil's journal file besides, holding some of the server's runs and some of its own
    bool withList;  // a class list that names some of the pupils
};

class ServerRunsFile : public testing::TestWithParam<RunsFileCase> {};

TEST_P(ServerRunsFile, IsByteForByteTheFileOfTheSameRunsInAJournalFile) {
    const std::vector<RunRow> runs = ManyRuns();
    const QString connection = ServerJournal("report_runs_file", runs);
    Workspace space;
    QStringList fromServer{QStringLiteral("--connection"), connection};
    QStringList fromFile{QStringLiteral("--journal"), space.Journal(QStringLiteral("server.sqlite"), runs)};
    QStringList more;
    if (GetParam().withFile) {
        std::vector<RunRow> local(runs.begin(), runs.begin() + 40);
        for (const RunRow& run : Generated(50, 2, 23)) local.push_back(run);
        more << QStringLiteral("--journal") << space.Journal(QStringLiteral("pupil.sqlite"), local);
    }
    if (GetParam().withList) {
        const QString list = space.Path(QStringLiteral("class.csv"));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Класс;Фамилия;Имя\r\n3А;Иванова;Анна\r\n3а;Петров;Иван\r\n");
        file.close();
        more << QStringLiteral("--roster") << list;
    }
    for (const char* a : GetParam().arguments) more << QString::fromUtf8(a);
    more << QStringLiteral("--csv") << QStringLiteral("runs");
    const Result server = space.Report(fromServer + more);
    const Result file = space.Report(fromFile + more);
    ASSERT_EQ(server.exitCode, 0) << server.err.toStdString();
    ASSERT_EQ(file.exitCode, 0) << file.err.toStdString();
    ASSERT_GT(file.out.count("\r\n"), 1) << "the case chooses no run";
    EXPECT_TRUE(Same(server.out, file.out));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ServerRunsFile,
    testing::Values(RunsFileCase{"Everything", {}, false, false}, RunsFileCase{"Class", {"--class", "3 а"}, false, false},
                    RunsFileCase{"Pupil", {"--pupil", "Иванова Анна"}, false, true},
                    RunsFileCase{"Days", {"--since", "2026-09-02", "--until", "01.10.2026"}, false, false},
                    RunsFileCase{"ServerAndAFile", {}, true, false}, RunsFileCase{"ServerAFileAndAList", {}, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

// The pupils and classes made of misspelt runs on a server are those made of
// the same runs in a file: the server's shortcuts (a class's pairs counted
// apart, a pupil's only where wrong) hold when spellings merge, and when a
// class the list lacks sends its runs under other classes.
struct MergingCase {
    friend void PrintTo(const MergingCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool withList;
    report::Filter filter;
    bool withFile;  // a pupil's journal file besides
};

class ServerMerging : public testing::TestWithParam<MergingCase> {};

TEST_P(ServerMerging, MakesThePupilsAndClassesOfTheFile) {
    std::vector<RunRow> runs = sample::MisspeltRuns(At(2, 9), 3);
    for (const RunRow& run : Generated(150, 3, 31)) runs.push_back(run);
    const QString connection = ServerJournal("report_merging", runs);
    Workspace space;
    const QString file = space.Journal(QStringLiteral("all.sqlite"), runs);
    std::vector<RunRow> local = sample::MisspeltRuns(At(20, 9), 1);
    local.insert(local.end(), runs.begin(), runs.begin() + 15);
    const QString pupils = space.Journal(QStringLiteral("pupil.sqlite"), local);
    std::vector<report::RosterPupil> listed;
    QString problem;
    ASSERT_TRUE(report::ParseRoster(sample::MisspeltRunsList(), u"list.csv"_qs, listed, problem)) << problem.toStdString();
    const report::RosterIndex list(std::move(listed));
    const auto read = [&](const report::Source& source) {
        std::vector<report::Source> sources{source};
        if (GetParam().withFile) sources.push_back({report::Source::Kind::SqliteFile, pupils});
        report::Summary summary;
        const auto failed = report::ReadSummary(sources, GetParam().filter, summary, GetParam().withList ? &list : nullptr);
        EXPECT_FALSE(failed) << (failed ? failed->line.toStdString() : std::string());
        return reporttest::Described(summary);
    };
    const QString fromServer = read({report::Source::Kind::Server, connection});
    const QString fromFile = read({report::Source::Kind::SqliteFile, file});
    EXPECT_EQ(fromServer.toStdString(), fromFile.toStdString());
    EXPECT_TRUE(fromFile.contains(GetParam().withList ? u"unmatched"_qs : u"merged pupil"_qs)) << fromFile.toStdString();
}

report::Filter Chosen(const char16_t* className, const char16_t* pupil, QDate since = {}, QDate until = {}) {
    report::Filter filter;
    if (className) filter.className = QString::fromUtf16(className);
    if (pupil) filter.pupil = QString::fromUtf16(pupil);
    filter.since = since;
    filter.until = until;
    return filter;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ServerMerging,
    testing::Values(MergingCase{"WithoutAList", false, {}, false}, MergingCase{"WithAList", true, {}, false},
                    MergingCase{"OneClassWithAList", true, Chosen(u"3 б", nullptr), false},
                    MergingCase{"OnePupilWithoutAList", false, Chosen(nullptr, u"маша иванова"), false},
                    MergingCase{"DaysWithAList", true, Chosen(nullptr, nullptr, QDate(2026, 10, 2), QDate(2026, 10, 3)), false},
                    MergingCase{"ServerAndAFileWithoutAList", false, {}, true},
                    MergingCase{"ServerAndAFileWithAList", true, {}, true}),
    [](const auto& test) { return std::string(test.param.name); });

// A server's socket seen through one of the test's own, counting the bytes
// the server sends.
class CountingProxy {
public:
    explicit CountingProxy(const std::string& serverFolder) : server_(serverFolder + "/.s.PGSQL.5432") {
        const std::string path = folder_.path().toStdString() + "/.s.PGSQL.5432";
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ok_ = listening_ >= 0 && ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listening_, 16) == 0 && ::pipe(stop_) == 0;
        if (ok_) thread_ = std::thread([this] { Loop(); });
    }
    ~CountingProxy() {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listening_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    bool Ok() const { return ok_; }
    std::string Folder() const { return folder_.path().toStdString(); }
    std::uint64_t FromServer() const { return fromServer_; }

private:
    void Loop() {
        struct Pair {
            int client, server;
        };
        std::vector<Pair> pairs;
        char buffer[65536];
        for (;;) {
            std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listening_, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) break;
            std::vector<Pair> open;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                bool alive = true;
                for (const bool fromServer : {false, true}) {
                    const pollfd& fd = fds[2 + 2 * i + (fromServer ? 1 : 0)];
                    if (!alive || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
                    if (n <= 0) {
                        alive = false;
                        continue;
                    }
                    if (fromServer) fromServer_ += std::uint64_t(n);
                    const int to = fromServer ? pairs[i].client : pairs[i].server;
                    for (ssize_t sent = 0; sent < n && alive;) {
                        const ssize_t m = ::write(to, buffer + sent, size_t(n - sent));
                        if (m <= 0)
                            alive = false;
                        else
                            sent += m;
                    }
                }
                if (alive) {
                    open.push_back(pairs[i]);
                } else {
                    ::close(pairs[i].client);
                    ::close(pairs[i].server);
                }
            }
            pairs = std::move(open);
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server_.c_str());
                if (client >= 0 && server >= 0 &&
                    ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    pairs.push_back({client, server});
                } else {
                    if (client >= 0) ::close(client);
                    if (server >= 0) ::close(server);
                }
            }
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }

    QTemporaryDir folder_;
    std::string server_;
    int listening_ = -1;
    int stop_[2] = {-1, -1};
    bool ok_ = false;
    std::atomic<std::uint64_t> fromServer_{0};
    std::thread thread_;
};

// A district's journal made by the server itself: `runs` runs of the
// pupils of `classes` classes of 25, twenty answers each, every pupil
// getting two facts of their own wrong; class 3Б gets its own 200 runs
// besides, the same in every such journal.
void GenerateOnServer(const std::string& database, int runs, int classes) {
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.CreateDatabase(database)) << server.Error();
    ServerJournal(database, {});
    const std::string others = std::to_string(classes * 25 - 25);
    const std::string pair = "((h / 3 + q * 4) % 81)";
    const std::string fill =
        "CREATE TEMP TABLE g AS SELECT i, (i * 2654435761::bigint + 12345) % 4294967296 AS h, "
        "  CASE WHEN i < 200 THEN 100 + i % 25 ELSE ((i * 2654435761::bigint) % 4294967296) % " +
        others +
        " + "
        "    CASE WHEN ((i * 2654435761::bigint) % 4294967296) % " +
        others +
        " >= 100 THEN 25 ELSE 0 END END AS p "
        "FROM generate_series(0, " +
        std::to_string(runs + 199) +
        ") i;"
        "INSERT INTO runs SELECT lpad(to_hex(h), 8, '0') || '-0000-4000-8000-' || lpad(to_hex(i), 12, '0'), "
        "  to_char(timestamp '2026-09-01 06:00' + CASE WHEN i < 200 THEN i * 3600 ELSE i * 31 END * interval '1 second', "
        "    'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 180, 'Ученик' || (p % 25 + 1), 'Фамилия' || (p / 25 + 1), "
        "  (2 + (p / 25) / 3)::text || substr('АБВ', ((p / 25) % 3 + 1)::int, 1), 18, 3, '1.0.0', 'pc' FROM g;"
        "INSERT INTO answers SELECT lpad(to_hex(h), 8, '0') || '-0000-4000-8000-' || lpad(to_hex(i), 12, '0'), q, " +
        pair + " / 9 + 1, " + pair + " % 9 + 1, (" + pair + " / 9 + 1) * (" + pair +
        " % 9 + 1), 'x', "
        "  CASE WHEN " +
        pair + " IN (p % 81, (p * 7) % 81) THEN 0 ELSE (" + pair + " / 9 + 1) * (" + pair +
        " % 9 + 1) END "
        "FROM g CROSS JOIN generate_series(1, 20) q;"
        "ANALYZE runs; ANALYZE answers;";
    ASSERT_TRUE(server.Exec(fill, {}, database)) << server.Error();
}

// The bytes the server sent for one report.
std::uint64_t BytesRead(const std::string& database, const QStringList& more) {
    pgtest::PgServer& server = pgtest::SharedServer();
    CountingProxy proxy(server.SocketDir());
    EXPECT_TRUE(proxy.Ok());
    std::string connection = server.SuperConnection(database);
    connection.replace(connection.find(server.SocketDir()), server.SocketDir().size(), proxy.Folder());
    Workspace space;
    // A district's page takes its time in a build with the sanitizers: what
    // is measured here is the bytes, not the time.
    constexpr int kBoundMs = 240000;
    const Result result = reporttest::Run(QStringLiteral(SCHOOL_QUIZ_REPORT),
                                          QStringList{QStringLiteral("--connection"), QString::fromStdString(connection)} + more,
                                          space.Environment(), {}, kBoundMs);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(result.out.isEmpty());
    return proxy.FromServer();
}

TEST(ReportServerTraffic, TheCountsCrossTheNetworkNotTheAnswers) {
    // One class's page: the same bytes whether the district of 400 classes
    // holds ten thousand runs or a hundred thousand.
    GenerateOnServer("report_traffic_district", 10000, 400);
    GenerateOnServer("report_traffic_district_later", 100000, 400);
    const QStringList oneClass{QStringLiteral("--class"), QStringLiteral("3Б")};
    const std::uint64_t classSmall = BytesRead("report_traffic_district", oneClass);
    const std::uint64_t classLarge = BytesRead("report_traffic_district_later", oneClass);
    EXPECT_GT(classSmall, 0u);
    EXPECT_LT(double(classLarge), 1.05 * double(classSmall)) << classSmall << " then " << classLarge;

    // The whole page: the counts per pupil and pair are bounded by the
    // pupils; what grows with the runs is the time and grade of each run,
    // which the page draws, and the pairs each run asked and got wrong, as
    // bits: a small part of a run's twenty answers, which the spreadsheet
    // file takes in a few hundred bytes.
    const std::uint64_t pageSmall = BytesRead("report_traffic_district", {});
    const std::uint64_t pageLarge = BytesRead("report_traffic_district_later", {});
    const std::uint64_t sheetSmall = BytesRead("report_traffic_district", {QStringLiteral("--csv")});
    const double perRun = double(pageLarge - pageSmall) / 90000, answersPerRun = double(sheetSmall) / 10200;
    EXPECT_LT(perRun, answersPerRun / 4) << pageSmall << " then " << pageLarge << "; the answers of a run: " << answersPerRun;
}

// A server set up before the report's indexes were in the schema gains
// them when the report first reads it; one whose account may not make them
// is read all the same.
TEST(ReportServer, AnOlderServerGainsTheIndexesTheChoicesNeed) {
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.CreateDatabase("report_older")) << server.Error();
    const QString connection = QString::fromStdString(server.SuperConnection("report_older"));
    QString problem;
    ASSERT_TRUE(journal::OpenPostgres(QStringLiteral("fill-older"), connection, &problem)) << problem.toStdString();
    ASSERT_TRUE(sample::InsertRuns(QSqlDatabase::database(QStringLiteral("fill-older")), Runs(), &problem))
        << problem.toStdString();
    journal::CloseDatabase(QStringLiteral("fill-older"));
    ASSERT_TRUE(server.Exec("DROP INDEX runs_by_pupil; DROP INDEX runs_by_time", {}, "report_older")) << server.Error();
    const auto indexes = [&] {
        return server.Rows("SELECT indexname FROM pg_indexes WHERE tablename = 'runs' AND indexname LIKE 'runs_by_%' "
                           "ORDER BY indexname",
                           {}, "report_older");
    };
    ASSERT_EQ(indexes(), (std::vector<std::vector<std::string>>{{"runs_by_class"}}));
    ASSERT_TRUE(server.Exec("DROP ROLE IF EXISTS report_reader; CREATE ROLE report_reader LOGIN PASSWORD 'Reader-Sekret-7'; "
                            "GRANT SELECT ON runs, answers TO report_reader",
                            {}, "report_older"))
        << server.Error();

    Workspace space;
    const QString reader = QString::fromStdString(server.Connection("report_older", "report_reader", "Reader-Sekret-7"));
    const Result unprivileged = space.Report({QStringLiteral("--connection"), reader, QStringLiteral("--class"),
                                              QStringLiteral("3А")});
    ASSERT_EQ(unprivileged.exitCode, 0) << unprivileged.err.toStdString();
    EXPECT_TRUE(unprivileged.err.isEmpty()) << unprivileged.err.toStdString();
    EXPECT_EQ(indexes(), (std::vector<std::vector<std::string>>{{"runs_by_class"}}));

    const Result owner = space.Report({QStringLiteral("--connection"), connection, QStringLiteral("--class"),
                                       QStringLiteral("3А")});
    ASSERT_EQ(owner.exitCode, 0) << owner.err.toStdString();
    EXPECT_EQ(Undated(owner.out), Undated(unprivileged.out));
    EXPECT_EQ(indexes(), (std::vector<std::vector<std::string>>{{"runs_by_class"}, {"runs_by_pupil"}, {"runs_by_time"}}));
    server.Exec("DROP OWNED BY report_reader; DROP ROLE report_reader", {}, "report_older");
}

}  // namespace
