// SPDX-License-Identifier: GPL-3.0-or-later
// The school's server: runs played through the real windows arrive on a
// real PostgreSQL server (started and stopped by the tests) with every field
// right, through the usual libpq means and with an account that may only
// insert; a server that is down, cut off or refusing loses nothing and
// stores nothing twice.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QProcess>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>
#include <optional>
#include <tuple>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "journal/history.h"
#include "journal/postgres.h"
#include "journal/practice.h"
#include "journal/schema.h"
#include "journal/sender.h"
#include "journal/testing.h"
#include "journal/texts.h"
#include "tests/support/journal_fixture.h"
#include "tests/support/pg_server.h"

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
        journal::Sender::SetRetryClock({});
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
        ASSERT_TRUE(server->Exec("GRANT USAGE ON SCHEMA public TO pupils; GRANT INSERT ON runs, answers,"
                                 " practice_sessions, practice_answers TO pupils",
                                 {}, database))
            << server->Error();
    }
    void UseServer(const std::string& connection) { UserSettings(ServerSettings(connection)); }
    // The tables of the programs before the times, the pupils' account
    // allowed to insert into runs and answers, and the program pointed at it.
    void ServerBeforeTimes() {
        for (const std::string& statement : SchemaBeforeTimes())
            ASSERT_TRUE(server->Exec(statement, {}, database)) << server->Error();
        server->Exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'pupils') THEN "
                     "CREATE ROLE pupils LOGIN; END IF; END $$");
        ASSERT_TRUE(server->Exec("ALTER ROLE pupils PASSWORD '" + Escaped(kPupilPassword) + "'")) << server->Error();
        ASSERT_TRUE(server->Exec("GRANT USAGE ON SCHEMA public TO pupils; GRANT INSERT ON runs, answers TO pupils", {}, database))
            << server->Error();
        UseServer(server->Connection(database, "pupils", kPupilPassword));
    }

    Rows ServerRows(const std::string& sql) { return server->Rows(sql, {}, database); }
    int ServerCount(const std::string& table) {
        const Rows rows = ServerRows("SELECT count(*) FROM " + table);
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
    int Delivered() {
        const Rows rows = SqliteRows(JournalFile(), "SELECT count(*) FROM delivered");
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
    // How often standard error holds `text`.
    int Said(const std::string& text) {
        const std::string said = Stderr();
        int count = 0;
        for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++count;
        return count;
    }
    // Two runs with a retake, then the close button.
    void TwoRuns() {
        PlayRun(QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"), WrongAt({4}),
                [] { Click(Form4->BitBtn1); });
        PlayRun(
            QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"),
            [](int k, int a, int b) { return k == 7 ? QStringLiteral(u"сорок") : QString::number(a * b); },
            [] { Click(Form4->BitBtn2); });
    }
    // A start of the program that only registers... and leaves: the sender
    // delivers what waits once the registration window waits.
    int StartAndLeave() {
        script.Reset();
        script.When(
            "the registration window waits", [] { return Waiting(Form1); }, [] {});
        script.When(
            "the sender is done", [] { return journal::SenderIdle(50); }, [] { CloseBox(Form1); });
        script.When(
            "the registration window has gone", [] { return !Form1->Visible(); }, [] { CloseBox(Form2); });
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
    using ServerJournalTest::database;
    using ServerJournalTest::directory;
    using ServerJournalTest::server;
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

INSTANTIATE_TEST_SUITE_P(Cases, ServerConnections,
                         ::testing::Values(ConnectionCase{"TheProgramCreatesTheTables", false, Super},
                                           ConnectionCase{"AnAccountThatMayOnlyInsert", true,
                                                          [](ServerJournalTest& fixture) {
    auto& test = static_cast<ServerConnections&>(fixture);
    return test.server->Connection(test.database, "pupils", kPupilPassword);
                                                          }},
                                           ConnectionCase{"AServiceNameAndThePasswordFromPgpass", true,
                                                          [](ServerJournalTest& fixture) {
    auto& test = static_cast<ServerConnections&>(fixture);
    const auto services = test.directory / "pg_service.conf";
    std::ofstream(services) << "[school]\nhost=" << test.server->SocketDir() << "\nport=" << test.server->Port()
                            << "\ndbname=" << test.database << "\nuser=pupils\n";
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
    return "postgresql://postgres:" + test.server->SuperPassword() + "@/" + test.database + "?host=" + host +
           "&port=" + std::to_string(test.server->Port()) + "&application_name=quiz";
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
    EXPECT_NE(Stderr().find("не удалось подключиться к серверу журнала"), std::string::npos) << Stderr();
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
    EXPECT_NE(Stderr().find("связь с сервером прервалась после отправки попытки"), std::string::npos) << Stderr();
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
    using ServerJournalTest::database;
    using ServerJournalTest::server;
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

INSTANTIATE_TEST_SUITE_P(Cases, ServerRefusals,
                         ::testing::Values(RefusalCase{"WrongPassword",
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
                                                       "не удалось подключиться к серверу журнала"},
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
                "statement timeout"}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace

namespace {

void Paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    PressKey(Qt::Key_V, QString(), Qt::ControlModifier);
}

// The pupil's texts as a pupil pastes them: what the windows show stays,
// what reaches the journals has no control character and fits the index.
struct PastedCase {
    friend void PrintTo(const PastedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString first, surname, className;
    QString answer;  // pasted after the right product of question 3
    // As kept, in both journals.
    QString keptFirst, keptSurname, keptClass, keptAnswerTail;  // the answer cut to the limit after the product
};

class PastedTexts : public ServerJournalTest, public ::testing::WithParamInterface<PastedCase> {};

TEST_P(PastedTexts, ReachTheServerAsTheJournalKeepsThemAndHoldBackNoRun) {
    const PastedCase& c = GetParam();
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    script.When(
        "the registration window waits", [] { return Waiting(Form1) && Form1->MaskEdit1->Focused(); },
        [c] {
        Paste(c.first);
        PressKey(Qt::Key_Tab);
        Paste(c.surname);
        PressKey(Qt::Key_Tab);
        Paste(c.className);
        });
    script.When(
        "the start button is offered", [] { return Form1->BitBtn1->Visible(); }, [] { Click(Form1->BitBtn1); });
    std::vector<Asked> asked;
    AnswerRun(script, {[c](int k, int a, int b) {
        if (k != 3) return QString::number(a * b);
        Paste(QString::number(a * b) + c.answer);
        return QString();
                       },
                       &asked});
    std::string shown;
    script.When(
        "the results window waits", [] { return Waiting(Form4); },
        [&shown] {
        shown = platform::ToUtf8(Form4->Label2->Caption());
        Click(Form4->BitBtn1);
        });
    AnswerRun(script, {RightAnswer});
    script.When(
        "the second results wait", [] { return Waiting(Form4); }, [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    // The results window names the pupil as before: in full.
    EXPECT_EQ(QString::fromStdString(shown).size(), (c.first + QLatin1Char(' ') + c.surname).size());
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Delivered(), 2);
    ASSERT_EQ(asked.size(), 20u);
    const QString answer = (QString::number(asked[2].a * asked[2].b) + c.keptAnswerTail).left(journal::kTextLimit);
    const Rows expected{{c.keptFirst.toStdString(), c.keptSurname.toStdString(), c.keptClass.toStdString(),
                         answer.toStdString()},
                        {c.keptFirst.toStdString(), c.keptSurname.toStdString(), c.keptClass.toStdString(), ""}};
    const std::string sql = "SELECT r.first_name, r.surname, r.class_name, coalesce(a.typed_text, '') FROM runs r"
                            " LEFT JOIN answers a ON a.run_id = r.run_id AND a.question_no = 3 AND a.typed_text <> a.product::text"
                            " ORDER BY r.finished_utc";
    EXPECT_EQ(ServerRows(sql), expected);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT r.first_name, r.surname, r.class_name, coalesce(a.typed_text, '')"
                                        " FROM runs r LEFT JOIN answers a ON a.run_id = r.run_id AND a.question_no = 3"
                                        " AND a.typed_text <> CAST(a.product AS TEXT) ORDER BY r.finished_utc"),
              expected);
    EXPECT_EQ(ServerCount("answers"), 40);
}

QString Repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PastedTexts,
    ::testing::Values(
        PastedCase{"ThreeThousandLettersAsTheFirstName", Repeated(QStringLiteral(u"Ёж"), 1500), QStringLiteral(u"Ким"),
                   QStringLiteral(u"5А"), Repeated(QStringLiteral("0"), 3000), Repeated(QStringLiteral(u"Ёж"), 100),
                   QStringLiteral(u"Ким"), QStringLiteral(u"5А"), Repeated(QStringLiteral("0"), 3000)},
        PastedCase{"ANulAndAnEscapeInANameAndAnAnswer", QStringLiteral(u"Ма") + QChar(0) + QStringLiteral(u"ша"),
                   QStringLiteral(u"Ив\x1b[31mанова"), QStringLiteral(u"3\tБ"), QStringLiteral("\x1b") + QChar(0),
                   QStringLiteral(u"Ма ша"), QStringLiteral(u"Ив [31mанова"), QStringLiteral(u"3 Б"), QStringLiteral("  ")}),
    [](const auto& named) { return std::string(named.param.name); });

// A run that the server refuses for what it holds (here a rule of the
// school's administrator) is marked refused, said once, and holds back no
// other run; it is sent again at the next start.
TEST_F(ServerJournalTest, ARefusedRunHoldsBackNoOtherAndIsSentAgainAtTheNextStart) {
    InsertOnlyAccount();
    ASSERT_TRUE(server->Exec("ALTER TABLE runs ADD CONSTRAINT no_failed_runs CHECK (grade > 2)", {}, database))
        << server->Error();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    const auto wrong = [](int, int a, int b) { return QString::number(a * b + 1); };
    PlayRun(QStringLiteral(u"Оля"), QStringLiteral(u"Зуева"), QStringLiteral("6"), wrong, [] { Click(Form4->BitBtn1); });
    for (int run = 0; run < 2; ++run)
        PlayRun(QStringLiteral(u"Оля"), QStringLiteral(u"Зуева"), QStringLiteral("6"), WrongAt({run}),
                [run] { Click(run == 0 ? Form4->BitBtn1 : Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 2");
    EXPECT_EQ(ServerCount("runs"), 2);
    EXPECT_EQ(ServerCount("answers"), 40);
    EXPECT_EQ(Delivered(), 2);
    EXPECT_EQ(Said("сервер отверг попытку "), 1) << Stderr();
    EXPECT_EQ(Said("no_failed_runs"), 1) << Stderr();
    {
        // What happened and what to do, in Russian; the server's own words
        // last, in brackets, with the SQLSTATE.
        const std::string said = Stderr();
        const std::size_t at = said.find("сервер отверг попытку ");
        ASSERT_NE(at, std::string::npos) << said;
        const std::string line = said.substr(at, said.find('\n', at) - at);
        EXPECT_NE(line.find("сверьте таблицы сервера с journal-schema.sql этой версии ("), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("(23514))")) << line;
    }
    const Rows refused = SqliteRows(JournalFile(), "SELECT f.run_id, r.grade FROM refused f JOIN runs r USING (run_id)");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][1], "2");
    EXPECT_NE(Stderr().find(refused[0][0]), std::string::npos) << "the line names the run";

    // The administrator lifts the rule; the next start sends the run.
    ASSERT_TRUE(server->Exec("ALTER TABLE runs DROP CONSTRAINT no_failed_runs", {}, database)) << server->Error();
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    ExpectStored([this](const std::string& sql) { return ServerRows(sql); }, played);
    EXPECT_EQ(Delivered(), 3);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM refused"), (Rows{{"0"}}));
}

// The sender goes on from batch to batch in one pass, past a whole batch
// of runs that the server refuses.
TEST_F(ServerJournalTest, OneStartDeliversMoreRunsThanABatchPastTheRefusedOnes) {
    InsertOnlyAccount();
    ASSERT_TRUE(server->Exec("ALTER TABLE runs ADD CONSTRAINT no_failed_runs CHECK (grade > 2)", {}, database))
        << server->Error();
    // Kept while the computer had no server (the journal alone): 70
    // failed runs first, then 60 good ones.
    constexpr int kFailed = 70, kGood = 60;
    for (int r = 0; r < kFailed + kGood; ++r) {
        journal::Run run;
        run.firstName = "Тимур";
        run.surname = "Батчев";
        run.className = "7Б";
        run.rightCount = r < kFailed ? 10 : 20;
        run.grade = r < kFailed ? 2 : 5;
        for (int k = 1; k <= 20; ++k)
            run.answers.push_back({k, k % 9 + 1, 3, (k % 9 + 1) * 3, std::to_string((k % 9 + 1) * 3), (k % 9 + 1) * 3, {}});
        ASSERT_FALSE(journal::Record(run).empty()) << Stderr();
    }
    journal::Stop();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(ServerCount("runs"), kGood);
    EXPECT_EQ(ServerCount("answers"), 20 * kGood);
    EXPECT_EQ(Delivered(), kGood);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM refused"), (Rows{{std::to_string(kFailed)}}));
    EXPECT_EQ(Said("сервер отверг попытку "), kFailed);
}

// Whatever the server answers for one run, the sender goes on with the
// next: a run of class ZZ refused by a rule of the school's administrator
// (a row-level security policy, a trigger that raises, a check) holds back
// none of the four runs of 3Б after it; a server that refuses every run
// leaves them all waiting locally.  Each refused run is named once.
struct RunRefusalCase {
    friend void PrintTo(const RunRefusalCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* setup;  // run on the server as its owner
    const char* cause;  // in the line
    int delivered;      // of the five runs
};

class RunRefusals : public ServerJournalTest, public ::testing::WithParamInterface<RunRefusalCase> {};

TEST_P(RunRefusals, HoldBackNoOtherRunAndEachIsNamedOnce) {
    const RunRefusalCase& c = GetParam();
    InsertOnlyAccount();
    ASSERT_TRUE(server->Exec(c.setup, {}, database)) << server->Error();
    for (int r = 0; r < 5; ++r) {
        journal::Run run;
        run.firstName = "Тимур";
        run.surname = "Батчев";
        run.className = r == 0 ? "ZZ" : "3Б";
        run.rightCount = 20;
        run.grade = 5;
        for (int k = 1; k <= 20; ++k) run.answers.push_back({k, 2, 3, 6, "6", 6, {}});
        ASSERT_FALSE(journal::Record(run).empty()) << Stderr();
    }
    journal::Stop();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(ServerCount("runs"), c.delivered);
    EXPECT_EQ(Delivered(), c.delivered);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM runs"), (Rows{{"5"}})) << "kept locally";
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM refused"), (Rows{{std::to_string(5 - c.delivered)}}));
    EXPECT_EQ(Said("сервер отверг попытку "), 5 - c.delivered) << Stderr();
    EXPECT_EQ(Said(c.cause), 5 - c.delivered) << Stderr();
    if (c.delivered == 4) {
        const Rows refused = SqliteRows(JournalFile(), "SELECT r.class_name FROM refused f JOIN runs r USING (run_id)");
        EXPECT_EQ(refused, (Rows{{"ZZ"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunRefusals,
    ::testing::Values(
        RunRefusalCase{"ARowLevelSecurityPolicy",
                       "ALTER TABLE runs ENABLE ROW LEVEL SECURITY;"
                       " CREATE POLICY no_zz ON runs FOR INSERT TO pupils WITH CHECK (class_name <> 'ZZ')",
                       "row-level security", 4},
        RunRefusalCase{"ATriggerThatRaises",
                       "CREATE FUNCTION no_zz() RETURNS trigger LANGUAGE plpgsql AS"
                       " $$ BEGIN IF NEW.class_name = 'ZZ' THEN RAISE EXCEPTION 'class ZZ is closed'; END IF;"
                       " RETURN NEW; END $$;"
                       " CREATE TRIGGER no_zz BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION no_zz()",
                       "class ZZ is closed", 4},
        RunRefusalCase{"ACheckConstraint", "ALTER TABLE runs ADD CONSTRAINT no_zz CHECK (class_name <> 'ZZ')", "no_zz", 4},
        RunRefusalCase{"AnAccountThatMayNotInsertAnswers", "REVOKE INSERT ON answers FROM pupils", "permission denied", 0}),
    [](const auto& named) { return std::string(named.param.name); });

// A run refused again and again is sent again at widening intervals in
// the same start (1 minute, then 2), named once, and delivered once the
// server takes it; the runs between go at once.  The sender's clock is the
// test's.
TEST_F(ServerJournalTest, ARunRefusedAgainIsTriedAtWideningIntervalsAndNamedOnce) {
    InsertOnlyAccount();
    // Each attempt counted where no rollback undoes it.
    ASSERT_TRUE(server->Exec("CREATE SEQUENCE attempts;"
                             " CREATE FUNCTION no_zz() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS"
                             " $$ BEGIN IF NEW.class_name = 'ZZ' THEN PERFORM nextval('attempts');"
                             " RAISE EXCEPTION 'class ZZ is closed'; END IF; RETURN NEW; END $$;"
                             " CREATE TRIGGER no_zz BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION no_zz()",
                             {}, database))
        << server->Error();
    const auto attempts = [this] {
        const Rows rows = ServerRows("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM attempts");
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    };
    auto now = std::chrono::steady_clock::now();
    journal::Sender::SetRetryClock([&now] { return now; });
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    journal::Start();
    const auto record = [](const char* className) {
        journal::Run run;
        run.firstName = "Тимур";
        run.surname = "Батчев";
        run.className = className;
        run.rightCount = 20;
        run.grade = 5;
        for (int k = 1; k <= 20; ++k) run.answers.push_back({k, 2, 3, 6, "6", 6, {}});
        EXPECT_FALSE(journal::Record(run).empty());
        EXPECT_TRUE(journal::SenderIdle(20000));
    };
    record("ZZ");
    EXPECT_EQ(attempts(), 1);
    // Each later run asks for a pass; the time since the last refusal
    // decides whether the refused run goes along.
    const struct {
        int secondsLater;
        int attempts;
    } steps[] = {{30, 1}, {31, 2}, {61, 2}, {60, 3}};
    for (const auto& step : steps) {
        now += std::chrono::seconds(step.secondsLater);
        record("3Б");
        EXPECT_EQ(attempts(), step.attempts) << step.secondsLater << " s later";
    }
    EXPECT_EQ(ServerCount("runs"), 4);
    ASSERT_TRUE(server->Exec("DROP TRIGGER no_zz ON runs", {}, database)) << server->Error();
    now += std::chrono::seconds(241);
    record("3Б");
    journal::Stop();
    journal::Sender::SetRetryClock({});
    EXPECT_EQ(ServerCount("runs"), 6);
    EXPECT_EQ(Delivered(), 6);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM refused"), (Rows{{"0"}}));
    EXPECT_EQ(Said("сервер отверг попытку "), 1) << Stderr();
}

// A run the server holds already (a copy of the journal sent from another
// computer, marks lost) is kept as the server has it, and marked delivered.
TEST_F(ServerJournalTest, ARunTheServerHoldsAlreadyIsLeftAsItIsThereAndMarkedDelivered) {
    InsertOnlyAccount();
    PlayTwoRunsWithARetake();  // the journal alone
    const Rows ids = SqliteRows(JournalFile(), "SELECT run_id, finished_utc FROM runs ORDER BY finished_utc");
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(server->Exec("INSERT INTO runs VALUES ($1, $2, 0, 'Кто-то', 'Другой', '1А', 3, 2, '0.9', 'elsewhere')",
                             {ids[0][0], ids[0][1]}, database))
        << server->Error();
    ASSERT_TRUE(server->Exec("INSERT INTO answers VALUES ($1, 1, 2, 3, 6, 'шесть', 0)", {ids[0][0]}, database))
        << server->Error();
    script.Reset();
    played.clear();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Delivered(), 2);
    EXPECT_EQ(ServerRows("SELECT run_id, first_name, surname, grade FROM runs ORDER BY finished_utc"),
              (Rows{{ids[0][0], "Кто-то", "Другой", "2"}, {ids[1][0], "Вера", "Лебедева", "5"}}));
    EXPECT_EQ(ServerRows("SELECT count(*) FROM answers WHERE run_id = '" + ids[0][0] + "'"), (Rows{{"1"}}));
    EXPECT_EQ(ServerRows("SELECT count(*) FROM answers WHERE run_id = '" + ids[1][0] + "'"), (Rows{{"20"}}));
}

// A server that stalls never holds the program: it ends within a few
// seconds of its windows, and the run waits in the local journal.
enum class Stall { BackendStopped, AnswersTheStartUpOnly, NeverAnswersTheStartUp };

struct StallCase {
    friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Stall stall;
    const char* said = "не ответил за";  // in the line
};

class StalledServers : public ServerJournalTest, public ::testing::WithParamInterface<StallCase> {
protected:
    void TearDown() override {
        for (int pid : stopped_) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
        }
        ServerJournalTest::TearDown();
    }
    std::vector<int> stopped_;
};

TEST_P(StalledServers, EndTheProgramWithinSecondsOfItsWindowsAndTheRunWaitsLocally) {
    std::unique_ptr<pgtest::StalledServer> stalled;
    std::function<bool()> stalledNow;
    if (GetParam().stall == Stall::BackendStopped) {
        InsertOnlyAccount();
        // The insert of a run waits inside the server, where the test stops
        // its backend: the server's statement timeout can never fire then.
        ASSERT_TRUE(server->Exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
                                 " $$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$;"
                                 " CREATE TRIGGER slow BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION slow()",
                                 {}, database))
            << server->Error();
        UseServer(server->Connection(database, "pupils", kPupilPassword));
        stalledNow = [this] {
            const std::vector<int> pids = server->BackendsWaiting("pupils", database, "PgSleep");
            for (int pid : pids) {
                ::kill(pid, SIGSTOP);
                stopped_.push_back(pid);
            }
            return !pids.empty();
        };
    } else {
        const bool startUp = GetParam().stall == Stall::AnswersTheStartUpOnly;
        stalled = std::make_unique<pgtest::StalledServer>(startUp ? pgtest::StalledServer::Mode::AfterStartUp
                                                                  : pgtest::StalledServer::Mode::Accepting);
        ASSERT_NE(stalled->Port(), 0);
        // An administrator's connect timeout longer than the program's
        // bound at its end does not lengthen it.
        UseServer("host=127.0.0.1 port=" + std::to_string(stalled->Port()) +
                  " dbname=quiz user=pupils sslmode=disable connect_timeout=" + (startUp ? "2" : "10"));
        stalledNow = [&stalled] { return stalled->Accepted() > 0; };
    }
    std::chrono::steady_clock::time_point closed;
    PlayRun(QStringLiteral(u"Петя"), QStringLiteral(u"Стопов"), QStringLiteral("8"), WrongAt({}), [] {});
    script.When("the sender waits on the stalled server", stalledNow, [&closed] {
        closed = std::chrono::steady_clock::now();
        Click(Form4->BitBtn2);
    });
    EXPECT_EQ(StartProgram(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    ASSERT_TRUE(script.Done());
    // The one figure, and what the program's own end takes after it.
    EXPECT_LT(seconds, std::chrono::duration<double>(journal::kLongestStop).count() + 0.75)
        << "the program ended long after its windows";
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_EQ(Delivered(), 0);
    const std::string said = Stderr();
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    EXPECT_EQ(said.find("This version of PostgreSQL"), std::string::npos) << said;
    std::size_t lines = 0;
    for (char ch : said) lines += ch == '\n';
    EXPECT_EQ(lines, 1u) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledServers,
    ::testing::Values(StallCase{"ABackendStoppedWithSigstop", Stall::BackendStopped},
                      StallCase{"ASocketThatAnswersTheStartUpAndThenNothing", Stall::AnswersTheStartUpOnly},
                      StallCase{"ASocketThatNeverAnswersTheStartUp", Stall::NeverAnswersTheStartUp, "timeout expired"}),
    [](const auto& named) { return std::string(named.param.name); });

// A password holding "@" or "/", not percent-encoded in a URI: libpq takes
// pieces of it for the host or the port; the line names the server without
// them and quotes no error that repeats them.
struct UriCase {
    friend void PrintTo(const UriCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* connection;
};

class UnencodedPasswords : public ServerJournalTest, public ::testing::WithParamInterface<UriCase> {};

TEST_P(UnencodedPasswords, LeaveNoPieceOfThePasswordOnStandardError) {
    UseServer(GetParam().connection);
    TwoRuns();
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    const std::string said = Stderr();
    EXPECT_NE(said.find("не удалось подключиться к серверу журнала"), std::string::npos) << said;
    for (const char* piece : {"Secret", "Word", "Pa55"}) EXPECT_EQ(said.find(piece), std::string::npos) << said;
    EXPECT_EQ(Delivered(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnencodedPasswords,
    ::testing::Values(UriCase{"AnAt", "postgresql://pupils:Secret@Word@127.0.0.1:1/quiz"},
                      UriCase{"ASlash", "postgresql://pupils:Pa55/Word@127.0.0.1:1/quiz"},
                      UriCase{"BothAndAPort", "postgresql://pupils:Pa55/Secret@Word@127.0.0.1:1/quiz?connect_timeout=2"},
                      UriCase{"AHostInThePassword", "postgresql://pupils:ab@Kx9SecretTail/zz@127.0.0.1:1/quiz"}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace

namespace {

// Runs kept by an older program, as typed (a NUL, three thousand letters),
// in a journal of its time: no refusal marks, no limits.  They reach the
// server as the journal keeps texts now, and block nothing.
TEST_F(ServerJournalTest, RunsKeptAsTypedByAnOlderProgramArriveAsTheJournalKeepsThemNow) {
    InsertOnlyAccount();
    std::filesystem::create_directories(JournalFile().parent_path());
    {
        const QString name = QStringLiteral("older-program");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(JournalFile().string()));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const char* statement :
             {"PRAGMA journal_mode=WAL",
              "CREATE TABLE runs (run_id TEXT PRIMARY KEY, finished_utc TEXT NOT NULL, utc_offset_minutes INTEGER NOT NULL,"
              " first_name TEXT NOT NULL, surname TEXT NOT NULL, class_name TEXT NOT NULL, right_count INTEGER NOT NULL,"
              " grade INTEGER NOT NULL, program_version TEXT NOT NULL, host_name TEXT NOT NULL)",
              "CREATE TABLE answers (run_id TEXT NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
              " question_no INTEGER NOT NULL, factor1 INTEGER NOT NULL, factor2 INTEGER NOT NULL, product INTEGER NOT NULL,"
              " typed_text TEXT NOT NULL, typed_value BIGINT NOT NULL, PRIMARY KEY (run_id, question_no))",
              "CREATE INDEX runs_by_class ON runs (class_name, surname, first_name)",
              "CREATE TABLE delivered (run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
              " delivered_utc TEXT NOT NULL)",
              "PRAGMA user_version = 1"})
            ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
        const QString long_name(3000, QChar(u'ы'));
        const QString nul = QStringLiteral("Ма") + QChar(0) + QStringLiteral("ша");
        const std::vector<std::pair<QString, QString>> runs = {
            {long_name, QStringLiteral("a")}, {nul, QStringLiteral("b")}, {QStringLiteral(u"Лев"), QStringLiteral("c")}};
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO runs VALUES (?, ?, 180, ?, ?, '2Б', 20, 5, '1.0.0', 'pc')")));
            const QString id = QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(r);
            query.addBindValue(id);
            query.addBindValue(QStringLiteral("2026-09-0%1T08:00:00.000Z").arg(r + 1));
            query.addBindValue(runs[r].first);
            query.addBindValue(runs[r].second);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            for (int k = 1; k <= 20; ++k) {
                ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO answers VALUES (?, ?, 2, 3, 6, ?, 6)")));
                query.addBindValue(id);
                query.addBindValue(k);
                query.addBindValue(k == 1 ? QStringLiteral("6") + QChar(0x1b) : QStringLiteral("6"));
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older-program"));
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    EXPECT_EQ(StartAndLeave(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Delivered(), 3);
    EXPECT_EQ(ServerRows("SELECT first_name, surname FROM runs ORDER BY finished_utc"),
              (Rows{{std::string(QString(journal::kTextLimit, QChar(u'ы')).toStdString()), "a"}, {"Ма ша", "b"}, {"Лев", "c"}}));
    EXPECT_EQ(ServerRows("SELECT DISTINCT typed_text FROM answers WHERE question_no = 1"), (Rows{{"6 "}}));
    EXPECT_EQ(ServerCount("answers"), 60);
}

// The schema and the program agree on the limit of a text, on both
// engines: a text as the journal keeps it at its longest, in the widest
// characters, fits the server's index, and a character more is refused by
// the schema's own rule.
TEST_F(ServerJournalTest, TheSchemaTakesTheLongestTextTheJournalKeepsAndNoLonger) {
    for (const QString& statement : journal::SchemaStatements())
        ASSERT_TRUE(server->Exec(statement.toStdString(), {}, database)) << server->Error();
    const std::string widest = QString::fromUcs4(U"\U0001F600").toStdString();  // four bytes
    std::string typed;
    for (int i = 0; i < 3 * journal::kTextLimit; ++i) typed += widest;
    const std::string kept = journal::KeptText(typed);
    ASSERT_EQ(QString::fromStdString(kept).toUcs4().size(), journal::kTextLimit);
    const std::string insert = "INSERT INTO runs VALUES ($1, '2026-09-01T08:00:00.000Z', 0, $2, $2, $2, 20, 5, '1', 'pc')";
    EXPECT_TRUE(server->Exec(insert, {"kept", kept}, database)) << server->Error();
    EXPECT_FALSE(server->Exec(insert, {"longer", kept + widest}, database));
    EXPECT_NE(server->Error().find("check constraint"), std::string::npos) << server->Error();
    EXPECT_EQ(ServerCount("runs"), 1);

    // The same statements make the local journal's tables.
    const QString name = QStringLiteral("schema-sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString((directory / "schema.sqlite").string()));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString& statement : journal::SchemaStatements()) ASSERT_TRUE(query.exec(statement));
        for (const auto& [id, text, stored] :
             std::vector<std::tuple<const char*, std::string, bool>>{{"kept", kept, true}, {"longer", kept + widest, false}}) {
            ASSERT_TRUE(query.prepare(
                QStringLiteral("INSERT INTO runs VALUES (?, '2026-09-01T08:00:00.000Z', 0, ?, ?, ?, 20, 5, '1', 'pc')")));
            query.addBindValue(QString::fromLatin1(id));
            for (int i = 0; i < 3; ++i) query.addBindValue(QString::fromStdString(text));
            EXPECT_EQ(query.exec(), stored) << id;
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// Whoever may write the shared journal may put a view in place of the
// table of delivered runs while the program has it open, one that holds
// every run: read, it would tell the sender that all had arrived.  The
// journal's connection reads no view, and the program sets the journal
// aside with a line naming the view: the runs go on into a new journal and
// reach the server, none of them taken as delivered on the view's word.
TEST_F(ServerJournalTest, ADeliveredViewPlantedWhileOpenIsRefusedWithALineAndNeverRead) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    const QString file = QString::fromStdString(JournalFile().string());
    script.When(
        "the journal is open", [this] { return SqliteRows(JournalFile(), "SELECT count(*) FROM delivered") == Rows{{"0"}}; },
        [file] {
        const QString name = QStringLiteral("planter");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE delivered")));
            ASSERT_TRUE(query.exec(QStringLiteral(
                "CREATE VIEW delivered (run_id, delivered_utc) AS SELECT run_id, '2026-09-01T08:00:00.000Z' FROM runs")));
        }
        QSqlDatabase::removeDatabase(name);
        });
    TwoRuns();
    EXPECT_EQ(StartProgram(), 0) << Stderr();
    ASSERT_TRUE(script.Done()) << Stderr();
    EXPECT_TRUE(errors.empty());
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_EQ(ServerCount("runs"), 2);
    EXPECT_GE(Said("представление delivered"), 1) << Stderr();
}

}  // namespace

// The answers' times, as the test clock gave them, on the server and in the
// local journal alike.
TEST_F(ServerJournalTest, EveryAnswersMillisecondsArriveOnTheServer) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    const auto timed = [this](int k, int a, int b) {
        clock.milliseconds += WaitOfQuestion(k);
        return QString::number(a * b);
    };
    PlayRun(QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"), timed, [this] {
        clock.milliseconds += 300000;
        Click(Form4->BitBtn1);
    });
    PlayRun(QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"), timed, [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Delivered(), 2);
    EXPECT_EQ(AnswerTimes([this](const std::string& sql) { return ServerRows(sql); }), ExpectedTimes(2));
    EXPECT_EQ(AnswerTimes([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }), ExpectedTimes(2));
    EXPECT_EQ(Stderr(), "");
}

// A server made from the schema file of the programs before the times, its
// pupils' account allowed to insert into runs and answers: the runs arrive
// whole but for the times, which stay in the local journal.
TEST_F(ServerJournalTest, AServerMadeBeforeTheTimesStillReceivesEveryRunWithoutThem) {
    ServerBeforeTimes();
    if (HasFatalFailure()) return;
    PlayRun(
        QStringLiteral(u"Алёна"), QStringLiteral(u"Шевчук"), QStringLiteral(u"5В"),
        [this](int k, int a, int b) {
        clock.milliseconds += WaitOfQuestion(k);
        return QString::number(a * b);
        },
        [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Stderr(), "");
    EXPECT_EQ(Delivered(), 1);
    ExpectStored([this](const std::string& sql) { return ServerRows(sql); }, played);
    EXPECT_EQ(ServerRows("SELECT count(*) FROM information_schema.columns WHERE column_name = 'answer_ms'"), (Rows{{"0"}}));
    EXPECT_EQ(AnswerTimes([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }), ExpectedTimes(1));
}

namespace {

// A practice session of three answers through the journal, ended; false
// when any of it is not told kept.
bool PractiseThreeAnswers() {
    std::vector<bool> kept;
    const auto tell = [&kept](bool ok) { kept.push_back(ok); };
    const std::string id = journal::BeginPractice({"Алёна", "Шевчук", "5В"}, tell);
    for (int k = 1; k <= 3; ++k)
        journal::KeepPracticeAnswer(id, {k + 1, 9, std::to_string((k + 1) * 9), k != 2, 1500 * k, k == 3}, tell);
    journal::EndPractice(id, tell);
    return Until([&kept] { return kept.size() == 5; }) && kept == std::vector<bool>(5, true);
}

}  // namespace

// The session goes once it has ended, whole; the connection cut after the
// server's commit leaves it unmarked, and the next start sends it again,
// which stores nothing twice.
TEST_F(ServerJournalTest, APracticeSessionArrivesOnceAlsoWhenTheConnectionIsCutAfterTheCommit) {
    InsertOnlyAccount();
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    std::atomic<int> cuts{0};
    journal::Sender::SetAfterServerCommit([this, &cuts] {
        if (cuts++ > 0) return true;
        server->TerminateConnectionsOf("pupils", database);
        return false;
    });
    journal::Start();
    ASSERT_TRUE(PractiseThreeAnswers());
    EXPECT_TRUE(journal::SenderIdle(20000));
    journal::Stop();
    EXPECT_EQ(ServerCount("practice_sessions"), 1);
    journal::Start();
    EXPECT_TRUE(journal::SenderIdle(20000));
    journal::Stop();
    EXPECT_GE(cuts.load(), 2);
    EXPECT_NE(Stderr().find("связь с сервером прервалась после отправки тренировки"), std::string::npos) << Stderr();
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM practice_delivered"), (Rows{{"1"}}));
    EXPECT_EQ(ServerRows("SELECT first_name, surname, class_name, ended_utc IS NOT NULL FROM practice_sessions"),
              (Rows{{"Алёна", "Шевчук", "5В", "t"}}));
    EXPECT_EQ(ServerRows("SELECT answer_no, factor1, factor2, typed_text, is_right, answer_ms, shown_first"
                         " FROM practice_answers ORDER BY answer_no"),
              (Rows{{"1", "2", "9", "18", "1", "1500", "0"},
                    {"2", "3", "9", "27", "0", "3000", "0"},
                    {"3", "4", "9", "36", "1", "4500", "1"}}));
}

// A server made before practice: the runs arrive, practice stays in the
// local journal, said once, and nothing fails for the pupil.
TEST_F(ServerJournalTest, AServerMadeBeforePracticeGetsTheRunsAndPracticeStaysLocal) {
    ServerBeforeTimes();
    if (HasFatalFailure()) return;
    journal::Start();
    ASSERT_TRUE(PractiseThreeAnswers());
    journal::Run run{"Алёна", "Шевчук", "5В", 20, 5, {}};
    for (int k = 1; k <= 20; ++k) run.answers.push_back({k, 2, 3, 6, "6", 6, 700 + k});
    ASSERT_FALSE(journal::Record(run).empty());
    EXPECT_TRUE(journal::SenderIdle(20000));
    journal::Stop();
    EXPECT_EQ(ServerCount("runs"), 1);
    EXPECT_EQ(ServerCount("answers"), 20);
    EXPECT_EQ(ServerRows("SELECT to_regclass('practice_sessions') IS NULL"), (Rows{{"t"}}));
    EXPECT_EQ(Delivered(), 1);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM practice_answers"), (Rows{{"3"}}));
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM practice_delivered"), (Rows{{"0"}}));
    EXPECT_EQ(Said("на сервере нет таблиц тренировок"), 1) << Stderr();
}

namespace {

const journal::Pupil kAlyona{"Алёна", "Шевчук", "5В"};

// 20 answers of 2 × 3, right, all of the same milliseconds: equal answers
// that only a multiset counts right.
journal::Run EqualAnswers() {
    journal::Run run{kAlyona.firstName, kAlyona.surname, kAlyona.className, 20, 5, {}};
    for (int k = 1; k <= 20; ++k) run.answers.push_back({k, 2, 3, 6, "6", 6, 700});
    return run;
}

// A run of another computer, straight into the server's tables: 20 answers
// of `a` × `b`.
std::string OtherComputersRun(const std::string& id, const std::string& first, const std::string& surname,
                              const std::string& cls, const std::string& finished, int a, int b) {
    std::string sql = "INSERT INTO runs VALUES ('" + id + "', '" + finished + "', 180, '" + first + "', '" + surname +
                      "', '" + cls + "', 20, 5, '1.0.0', 'other-pc');";
    for (int k = 1; k <= 20; ++k)
        sql += "INSERT INTO answers VALUES ('" + id + "', " + std::to_string(k) + ", " + std::to_string(a) + ", " +
               std::to_string(b) + ", " + std::to_string(a * b) + ", '" + std::to_string(a * b) + "', " +
               std::to_string(a * b) + ", 900);";
    return sql;
}

class ServerHistoryTest : public ServerJournalTest {
protected:
    // The pupils' account of the administrator's files: it may insert and
    // call pupil_facts.
    void WithPupilFacts() {
        InsertOnlyAccount();
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-v"), QStringLiteral("pupils=pupils"), QStringLiteral("-d"),
                    QString::fromStdString(server->SuperConnection(database)), QStringLiteral("-f"),
                    QStringLiteral(SCHOOL_QUIZ_SQL_DIR "/server-setup.sql")});
        ASSERT_TRUE(psql.waitForFinished(30000));
        ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
    }
    // This computer's run and practice session, sent to the server.
    void SentRunAndPractice() {
        ASSERT_FALSE(journal::Record(EqualAnswers()).empty());
        ASSERT_TRUE(PractiseThreeAnswers());
        ASSERT_TRUE(journal::SenderIdle(20000));
    }
};

}  // namespace

// The history holds the pupil's answers given on other computers, however
// typed there, and this computer's sent ones once: the local copy, which
// knows its sitting and kind.  Another pupil's are not in it.
TEST_F(ServerHistoryTest, HoldsOtherComputersAnswersAndThisOnesSentOnesOnce) {
    WithPupilFacts();
    if (HasFatalFailure()) return;
    UseServer(server->Connection(database, "pupils", kPupilPassword));
    journal::Start();
    const std::string runId = journal::Record(EqualAnswers());
    ASSERT_FALSE(runId.empty());
    ASSERT_TRUE(PractiseThreeAnswers());
    ASSERT_TRUE(journal::SenderIdle(20000));
    ASSERT_EQ(ServerCount("answers"), 20);
    ASSERT_EQ(ServerCount("practice_answers"), 3);
    ASSERT_TRUE(server->Exec(
        OtherComputersRun("00000000-0000-4000-8000-000000000001", "шевчук", " АЛЕНА ", "5 в", "2026-10-01T08:00:00.000Z", 6, 7) +
            OtherComputersRun("00000000-0000-4000-8000-000000000002", "Алёна", "Шевчук", "5Г", "2026-10-02T08:00:00.000Z", 8, 9) +
            "INSERT INTO practice_sessions VALUES ('00000000-0000-4000-8000-0000000000a1', '2026-10-03T08:00:00.000Z',"
            " '2026-10-03T08:10:00.000Z', 180, 'Алена', 'Шевчук', '5в', '1.0.0', 'other-pc');"
            "INSERT INTO practice_answers VALUES ('00000000-0000-4000-8000-0000000000a1', 1, 7, 7, '49', 1, 2500, 1,"
            " '2026-10-03T08:01:00.000Z');",
        {}, database))
        << server->Error();

    bool read = false;
    const std::vector<journal::PastAnswer> history = HistoryOf(kAlyona, &read);
    EXPECT_TRUE(read);
    ASSERT_EQ(history.size(), 44u) << Stderr();
    // Oldest first: the other computer's run, its practice, then this one's.
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(std::tie(history[i].factor1, history[i].factor2, history[i].answeredUtc, history[i].sitting),
                  std::make_tuple(6, 7, std::string("2026-10-01T08:00:00.000Z"), std::string()))
            << i;
    EXPECT_EQ(std::tie(history[20].factor1, history[20].answeredUtc, history[20].sitting, history[20].milliseconds),
              std::make_tuple(7, std::string("2026-10-03T08:01:00.000Z"), std::string(), std::optional<std::int64_t>(2500)));
    // This computer's run and practice, begun within the same millisecond
    // perhaps: each sitting whole and in its order.
    std::vector<const journal::PastAnswer*> ofRun, ofPractice;
    for (std::size_t i = 21; i < 44; ++i) (history[i].sitting == runId ? ofRun : ofPractice).push_back(&history[i]);
    ASSERT_EQ(ofRun.size(), 20u);
    for (const journal::PastAnswer* past : ofRun)
        EXPECT_EQ(std::tie(past->factor1, past->factor2, past->kind), std::make_tuple(2, 3, journal::PastAnswer::Kind::Test));
    ASSERT_EQ(ofPractice.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ofPractice[i]->kind, journal::PastAnswer::Kind::Practice) << i;
        EXPECT_EQ(ofPractice[i]->sitting, ofPractice[0]->sitting) << i;
        EXPECT_EQ(ofPractice[i]->shownFirst, i == 2) << i;
        EXPECT_EQ(ofPractice[i]->factor1, int(i) + 2) << i;
    }
    EXPECT_EQ(Stderr(), "");
}

struct HistoryFault {
    friend void PrintTo(const HistoryFault& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Readies the server (or none) and points the program at it.
    std::function<void(ServerHistoryTest& test, std::unique_ptr<pgtest::StalledServer>* stalled)> prepare;
    const char* said;
    bool sent;                 // the runs reach the server
    bool stopBackend = false;  // the server's process that sleeps in pupil_facts is stopped there
};

class HistoryFaults : public ServerHistoryTest, public ::testing::WithParamInterface<HistoryFault> {
public:
    using ServerHistoryTest::database;
    using ServerHistoryTest::directory;
    using ServerHistoryTest::InsertOnlyAccount;
    using ServerHistoryTest::server;
    using ServerHistoryTest::UseServer;
    using ServerHistoryTest::WithPupilFacts;
};

// A server that cannot give the pupil's answers gives the window this
// computer's within the bound, and one line says why.
TEST_P(HistoryFaults, GiveTheLocalHistoryWithinTheBoundAndALine) {
    std::unique_ptr<pgtest::StalledServer> stalled;
    GetParam().prepare(*this, &stalled);
    if (HasFatalFailure()) return;
    journal::Start();
    const std::string runId = journal::Record(EqualAnswers());
    ASSERT_FALSE(runId.empty());
    ASSERT_TRUE(PractiseThreeAnswers());
    if (GetParam().sent) {
        ASSERT_TRUE(journal::SenderIdle(20000));
        ASSERT_EQ(ServerCount("answers"), 20);
    }
    std::atomic<bool> reading{true};
    std::vector<int> stopped;
    std::thread stopper;
    if (GetParam().stopBackend)
        stopper = std::thread([&] {
            while (reading && stopped.empty()) {
                for (int pid : server->BackendsWaiting("pupils", database, "PgSleep")) {
                    ::kill(pid, SIGSTOP);
                    stopped.push_back(pid);
                }
                if (stopped.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    const auto asked = std::chrono::steady_clock::now();
    bool read = false;
    const std::vector<journal::PastAnswer> history = HistoryOf(kAlyona, &read);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    reading = false;
    if (stopper.joinable()) stopper.join();
    for (int pid : stopped) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
    }
    EXPECT_EQ(!stopped.empty(), GetParam().stopBackend) << "pupil_facts never reached the server";
    EXPECT_LT(seconds, std::chrono::duration<double>(journal::kHistoryBound).count() + 1.0);
    EXPECT_TRUE(read);
    ASSERT_EQ(history.size(), 23u);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [&runId](const journal::PastAnswer& past) { return past.sitting == runId; }),
              20);
    const std::string said = Stderr();
    EXPECT_EQ(Said("для тренировки взяты только ответы, сохранённые на этом компьютере"), 1) << said;
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    EXPECT_EQ(said.find(kPupilPassword), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryFaults,
    ::testing::Values(HistoryFault{"ThePupilsAccountRevoked",
                                   [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>*) {
    auto& test = static_cast<HistoryFaults&>(base);
    test.WithPupilFacts();
    ASSERT_TRUE(test.server->Exec("REVOKE EXECUTE ON FUNCTION pupil_facts(text, text, text) FROM pupils", {}, test.database));
    test.UseServer(test.server->Connection(test.database, "pupils", kPupilPassword));
                                   },
                                   "учётной записи не разрешено выполнять pupil_facts: владелец базы её отключил", true},
                      HistoryFault{"AServerMadeBeforeIt",
                                   [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>*) {
    auto& test = static_cast<HistoryFaults&>(base);
    test.InsertOnlyAccount();
    test.UseServer(test.server->Connection(test.database, "pupils", kPupilPassword));
                                   },
                                   "на сервере нет функции pupil_facts — владелец базы выполняет server-setup.sql", true},
    HistoryFault{"AnAnswerNoPupilFactsGives",
                 [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>*) {
    auto& test = static_cast<HistoryFaults&>(base);
    test.WithPupilFacts();
    ASSERT_TRUE(test.server->Exec("CREATE OR REPLACE FUNCTION pupil_facts(class_name text, surname text, first_name text) RETURNS TABLE"
                                  " (factor1 integer, factor2 integer, answered_utc text, is_right boolean, answer_ms bigint)"
                                  " LANGUAGE sql AS $$ SELECT 12, 3, 'вчера', true, 1::bigint $$",
                                  {}, test.database))
        << test.server->Error();
    test.UseServer(test.server->Connection(test.database, "pupils", kPupilPassword));
                 },
                 "сервер ответил на pupil_facts не так, как эта функция отвечает", true},
    HistoryFault{"ABackendStoppedInPupilFacts",
                 [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>*) {
    auto& test = static_cast<HistoryFaults&>(base);
    test.WithPupilFacts();
    ASSERT_TRUE(test.server->Exec("CREATE OR REPLACE FUNCTION pupil_facts(class_name text, surname text, first_name text) RETURNS TABLE"
                                  " (factor1 integer, factor2 integer, answered_utc text, is_right boolean, answer_ms bigint)"
                                  " LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(60); END $$",
                                  {}, test.database))
        << test.server->Error();
    test.UseServer(test.server->Connection(test.database, "pupils", kPupilPassword));
                 },
                 "не ответил за", true, true},
    HistoryFault{"NoServer",
                 [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>*) {
    auto& test = static_cast<HistoryFaults&>(base);
    test.UseServer("host=" + (test.directory / "no-server").string() + " dbname=quiz user=pupils");
                 },
                 "не удалось подключиться к серверу журнала", false},
    HistoryFault{"ASocketThatAnswersTheStartUpAndThenNothing",
                 [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>* stalled) {
    auto& test = static_cast<HistoryFaults&>(base);
    *stalled = std::make_unique<pgtest::StalledServer>(pgtest::StalledServer::Mode::AfterStartUp);
    ASSERT_NE((*stalled)->Port(), 0);
    test.UseServer("host=127.0.0.1 port=" + std::to_string((*stalled)->Port()) +
                   " dbname=quiz user=pupils sslmode=disable connect_timeout=10");
                 },
                 "не ответил", false},
    HistoryFault{"ASocketThatNeverAnswersTheStartUp",
                 [](ServerHistoryTest& base, std::unique_ptr<pgtest::StalledServer>* stalled) {
    auto& test = static_cast<HistoryFaults&>(base);
    *stalled = std::make_unique<pgtest::StalledServer>(pgtest::StalledServer::Mode::Accepting);
    ASSERT_NE((*stalled)->Port(), 0);
    test.UseServer("host=127.0.0.1 port=" + std::to_string((*stalled)->Port()) +
                   " dbname=quiz user=pupils sslmode=disable connect_timeout=10");
                 },
                 "не удалось подключиться к серверу журнала", false}));
