// The school's server: runs played through the real windows arrive on a
// real PostgreSQL server (started and stopped by the tests) with every field
// right, through the usual libpq means and with an account that may only
// insert; a server that is down, cut off or refusing loses nothing and
// stores nothing twice.

#include <gtest/gtest.h>

#include <QSqlDatabase>

#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "journal.h"
#include "journal/database.h"
#include "journal/sender.h"
#include "journal_fixture.h"
#include "pg_server.h"

using namespace quiztest;
using pgtest::PgServer;

namespace {

const char* const kPupilPassword = "Pupil's \\ pass; word";

// A literal of SQL text.
std::string Escaped(const std::string& value) {
    std::string out;
    for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

class ServerJournalTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        PgServer& s = pgtest::SharedServer();
        ASSERT_TRUE(s.Ok()) << s.Error();
        server = &s;
        database = "quiz_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
        ASSERT_TRUE(server->CreateDatabase(database)) << server->Error();
        journal::Sender::SetAfterServerCommit({});
    }
    void TearDown() override {
        journal::Sender::SetAfterServerCommit({});
        JournalTest::TearDown();
    }

    // The tables made by their owner, and the pupils' account that may
    // insert into them and do nothing else (as the schema file describes).
    void InsertOnlyAccount() {
        server->Exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'pupils') THEN "
                     "CREATE ROLE pupils LOGIN; END IF; END $$");
        ASSERT_TRUE(server->Exec("ALTER ROLE pupils PASSWORD '" + Escaped(kPupilPassword) + "'")) << server->Error();
        for (const QString& statement : journal::SchemaStatements())
            ASSERT_TRUE(server->Exec(statement.toStdString(), {}, database)) << server->Error();
        ASSERT_TRUE(server->Exec("GRANT USAGE ON SCHEMA public TO pupils; GRANT INSERT ON runs, answers TO pupils", {},
                                 database))
            << server->Error();
    }
    void UseServer(const std::string& connection) { UserSettings(ServerSettings(connection)); }
    Rows ServerRows(const std::string& sql) { return server->Rows(sql, {}, database); }
    int ServerCount(const std::string& table) {
        const Rows rows = ServerRows("SELECT count(*) FROM " + table);
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
    int Delivered() {
        const Rows rows = SqliteRows(JournalFile(), "SELECT count(*) FROM delivered");
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
    // Two runs with a retake, then the close button.
    void TwoRuns() {
        PlayRun(QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"), WrongAt({4}),
                [] { Click(Form4->BitBtn1); });
        PlayRun(QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"),
                [](int k, int a, int b) { return k == 7 ? QStringLiteral(u"сорок") : QString::number(a * b); },
                [] { Click(Form4->BitBtn2); });
    }
    // A start of the program that only registers... and leaves: the sender
    // delivers what waits once the registration window waits.
    int StartAndLeave() {
        script.Reset();
        script.When("the registration window waits", [] { return Waiting(Form1); }, [] {});
        script.When("the sender is done", [] { return journal::SenderIdle(50); }, [] { CloseBox(Form1); });
        script.When("the registration window has gone", [] { return !Form1->Visible(); }, [] { CloseBox(Form2); });
        return StartProgram();
    }

    PgServer* server = nullptr;
    std::string database;

private:
    static inline int databases_ = 0;
};

struct ConnectionCase {
    friend void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool insertOnly;
    // The connection string; may write files beside (service file, .pgpass).
    std::function<std::string(ServerJournalTest& test)> connection;
};

class ServerConnections : public ServerJournalTest, public ::testing::WithParamInterface<ConnectionCase> {
public:
    using ServerJournalTest::directory;
    using ServerJournalTest::server;
    using ServerJournalTest::database;
};

TEST_P(ServerConnections, WholeRunsArriveWithEveryField) {
    const ConnectionCase& c = GetParam();
    if (c.insertOnly) InsertOnlyAccount();
    UseServer(c.connection(*this));
    TwoRuns();
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 4");
    EXPECT_EQ(played[1].grade, "Оценка: 4");
    EXPECT_EQ(Stderr(), "");
    ExpectStored([this](const std::string& sql) { return ServerRows(sql); }, played);
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_EQ(Delivered(), 2);
    EXPECT_TRUE(errors.empty());
}

std::string Super(ServerJournalTest& fixture) {
    auto& test = static_cast<ServerConnections&>(fixture);
    return test.server->SuperConnection(test.database);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerConnections,
    ::testing::Values(
        ConnectionCase{"TheProgramCreatesTheTables", false, Super},
        ConnectionCase{"AnAccountThatMayOnlyInsert", true,
                       [](ServerJournalTest& fixture) {
                           auto& test = static_cast<ServerConnections&>(fixture);
                           return test.server->Connection(test.database, "pupils", kPupilPassword);
                       }},
        ConnectionCase{"AServiceNameAndThePasswordFromPgpass", true,
                       [](ServerJournalTest& fixture) {
                           auto& test = static_cast<ServerConnections&>(fixture);
                           const auto services = test.directory / "pg_service.conf";
                           std::ofstream(services) << "[school]\nhost=" << test.server->SocketDir()
                                                   << "\nport=" << test.server->Port() << "\ndbname=" << test.database
                                                   << "\nuser=pupils\n";
                           const auto pgpass = test.directory / "pgpass";
                           std::string escaped;
                           for (char ch : std::string(kPupilPassword)) {
                               if (ch == ':' || ch == '\\') escaped += '\\';
                               escaped += ch;
                           }
                           std::ofstream(pgpass) << "*:*:*:pupils:" << escaped << "\n";
                           ::chmod(pgpass.c_str(), 0600);
                           qputenv("PGSERVICEFILE", QByteArray::fromStdString(services.string()));
                           qputenv("PGPASSFILE", QByteArray::fromStdString(pgpass.string()));
                           return std::string("service=school sslmode=prefer connect_timeout=3");
                       }},
        ConnectionCase{"AUri", false,
                       [](ServerJournalTest& fixture) {
                           auto& test = static_cast<ServerConnections&>(fixture);
                           std::string host;
                           for (char ch : test.server->SocketDir()) host += ch == '/' ? std::string("%2F") : std::string(1, ch);
                           return "postgresql://postgres:" + test.server->SuperPassword() + "@/" + test.database +
                                  "?host=" + host + "&port=" + std::to_string(test.server->Port()) +
                                  "&application_name=quiz";
                       }}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(ServerJournalTest, HostileNamesArriveAsTypedAndHarmNothing) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    ExpectHostileRunsKeptAsTyped([this](const std::string& sql) { return ServerRows(sql); });
    EXPECT_EQ(Stderr(), "");
}

TEST_F(ServerJournalTest, AServerDownDuringThreeRunsGetsAllThreeOnceWhenItIsBack) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    server->Stop();
    for (int run = 0; run < 3; ++run)
        PlayRun(QStringLiteral(u"Ира"), QStringLiteral(u"Мельник"), QStringLiteral("7"), WrongAt({run + 1}),
                [run] { Click(run < 2 ? Form4->BitBtn1 : Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    for (const PlayedRun& run : played) EXPECT_EQ(run.grade, "Оценка: 4");
    EXPECT_NE(Stderr().find("cannot connect to the journal's server"), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find(kPupilPassword), std::string::npos);
    EXPECT_EQ(Delivered(), 0);

    ASSERT_TRUE(server->Start()) << server->Error();
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    ExpectStored([this](const std::string& sql) { return ServerRows(sql); }, played);
    EXPECT_EQ(Delivered(), 3);
    // Another start sends nothing again.
    EXPECT_EQ(StartAndLeave(), 0);
    EXPECT_EQ(ServerCount("runs"), 3);
    EXPECT_EQ(ServerCount("answers"), 60);
}

TEST_F(ServerJournalTest, AConnectionCutAfterTheServersCommitStillStoresTheRunOnce) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    std::atomic<int> cuts{0};
    journal::Sender::SetAfterServerCommit([this, &cuts] {
        if (cuts++ > 0) return true;
        // The server has committed; the answer never reaches the program.
        server->TerminateConnectionsOf("pupils", database);
        return false;
    });
    TwoRuns();
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    // What the end of the program could not send goes at the next start.
    EXPECT_EQ(StartAndLeave(), 0);
    EXPECT_GE(cuts.load(), 2);
    EXPECT_NE(Stderr().find("lost after a run was sent"), std::string::npos) << Stderr();
    ExpectStored([this](const std::string& sql) { return ServerRows(sql); }, played);
    EXPECT_EQ(ServerCount("answers"), 40);
    EXPECT_EQ(Delivered(), 2);
}

struct RefusalCase {
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<std::string(ServerJournalTest& test)> connection;
    const char* cause;
};

class ServerRefusals : public ServerJournalTest, public ::testing::WithParamInterface<RefusalCase> {
public:
    using ServerJournalTest::server;
    using ServerJournalTest::database;
};

TEST_P(ServerRefusals, LeaveTheRunsWaitingLocallyWithTheCauseOnStandardError) {
    InsertOnlyAccount();
    UseServer(GetParam().connection(*this));
    TwoRuns();
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 4");
    EXPECT_EQ(played[1].grade, "Оценка: 4");
    EXPECT_TRUE(errors.empty());
    const std::string said = Stderr();
    EXPECT_NE(said.find(GetParam().cause), std::string::npos) << said;
    EXPECT_EQ(said.find("wrong-s3cret"), std::string::npos) << "a password on standard error";
    EXPECT_EQ(said.find(server->SuperPassword()), std::string::npos);
    EXPECT_EQ(said.find("password="), std::string::npos) << "the connection string on standard error";
    std::size_t lines = 0;
    for (char ch : said) lines += ch == '\n';
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_EQ(ServerCount("runs"), 0);
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_EQ(Delivered(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerRefusals,
    ::testing::Values(
        RefusalCase{"WrongPassword",
                    [](ServerJournalTest& fixture) {
                        auto& test = static_cast<ServerRefusals&>(fixture);
                        return test.server->Connection(test.database, "pupils", "wrong-s3cret");
                    },
                    "password authentication failed"},
        RefusalCase{"NoSuchDatabase",
                    [](ServerJournalTest& fixture) {
                        auto& test = static_cast<ServerRefusals&>(fixture);
                        return test.server->Connection("no_such_db", "pupils", "wrong-s3cret");
                    },
                    "cannot connect"},
        RefusalCase{"NoServerThere",
                    [](ServerJournalTest& fixture) {
                        auto& test = static_cast<ServerRefusals&>(fixture);
                        return "host=" + test.server->SocketDir() + "/nothing port=5432 password=wrong-s3cret";
                    },
                    "No such file or directory"},
        RefusalCase{"AServerThatNeverAnswers",
                    [](ServerJournalTest&) {
                        static pgtest::SilentPort silent;
                        return "host=127.0.0.1 port=" + std::to_string(silent.Port()) +
                               " dbname=quiz user=pupils password=wrong-s3cret connect_timeout=2";
                    },
                    "timeout expired"},
        RefusalCase{"ASlowServer",
                    [](ServerJournalTest& fixture) {
                        auto& test = static_cast<ServerRefusals&>(fixture);
                        // Every insert of a run takes half a minute.
                        test.server->Exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
                                          " $$ BEGIN PERFORM pg_sleep(30); RETURN NEW; END $$;"
                                          " CREATE TRIGGER slow BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION slow()",
                                          {}, test.database);
                        return test.server->Connection(test.database, "pupils", kPupilPassword);
                    },
                    "statement timeout"},
        RefusalCase{"AnAccountThatMayNotEvenInsert",
                    [](ServerJournalTest& fixture) {
                        auto& test = static_cast<ServerRefusals&>(fixture);
                        test.server->Exec("REVOKE INSERT ON answers FROM pupils", {}, test.database);
                        return test.server->Connection(test.database, "pupils", kPupilPassword);
                    },
                    "permission denied"}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
