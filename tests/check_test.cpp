// SPDX-License-Identifier: GPL-3.0-or-later
// school-quiz --check as an administrator runs it on a pupil's computer:
// the real program without a display, on real settings files, a real local
// journal and a real PostgreSQL server started by the tests.  It names the
// settings and what they set, says what works in Russian, exits 0 only when
// everything does, never shows a password and keeps nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "journal/connection.h"
#include "journal/local.h"
#include "journal/schema.h"
#include "journal/store.h"
#include "tests/support/pg_server.h"
#include "tests/support/report_test.h"

using pgtest::PgServer;
using reporttest::Result;
using reporttest::Workspace;

namespace {

// Passwords that must never be printed, whatever fails.
const char* const kPupilPassword = "Pupil-s3cret-7731";
const char* const kWrongPassword = "Wrong-s3cret-4410";

int databases = 0;

struct Computer;
using Prepare = std::function<std::string(Computer&)>;  // the user's settings, INI

struct CheckCase {
    const char* name;
    Prepare prepare;
    int exitCode;
    std::vector<std::string> said;  // lines (parts of lines) that must be printed
};

struct Computer {
    Workspace workspace;
    PgServer* server = nullptr;
    std::string database;

    QString LocalJournal() const { return workspace.Path(QStringLiteral("data/school-quiz/journal.sqlite")); }

    // Settings for a server, the connection string quoted for the INI form.
    static std::string Server(const std::string& connection, const std::string& extra = {}) {
        std::string quoted;
        for (char c : connection) {
            if (c == '\\' || c == '"') quoted += '\\';
            quoted += c;
        }
        return "[journal]\nbackend=postgresql\nconnection=\"" + quoted + "\"\n" + extra;
    }

    // The tables made by their owner; `account` may log in, and insert
    // only when `mayInsert`.
    void Tables(const std::string& account, bool mayInsert) {
        server = &pgtest::SharedServer();
        ASSERT_TRUE(server->Ok()) << server->Error();
        database = "check_" + std::to_string(::getpid()) + "_" + std::to_string(++databases);
        ASSERT_TRUE(server->CreateDatabase(database)) << server->Error();
        ASSERT_TRUE(server->Exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + account +
                                 "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server->Error();
        ASSERT_TRUE(server->Exec("ALTER ROLE " + account + " PASSWORD '" + kPupilPassword + "'")) << server->Error();
        for (const QString& statement : journal::SchemaStatements())
            ASSERT_TRUE(server->Exec(statement.toStdString(), {}, database)) << server->Error();
        std::string grant = "GRANT USAGE ON SCHEMA public TO " + account;
        if (mayInsert) grant += "; GRANT INSERT ON runs, answers TO " + account;
        ASSERT_TRUE(server->Exec(grant, {}, database)) << server->Error();
    }

    // A local journal of `runs` runs kept by the journal itself, the first
    // `delivered` of them marked as on the server.
    void LocalRuns(int runs, int delivered) {
        const QString name = QStringLiteral("check-test-local");
        QString problem, report;
        ASSERT_TRUE(journal::OpenLocalJournal(name, LocalJournal(), 1000, &problem, &report)) << problem.toStdString();
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            for (int i = 0; i < runs; ++i) {
                journal::StoredRun stored;
                stored.run = {"Маша", "Иванова", "3Б", 20, 5, {}};
                for (int k = 1; k <= 20; ++k) stored.run.answers.push_back({k, 2, 3, 6, "6", 6});
                stored.stamp = {QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                                "2026-12-18T10:0" + std::to_string(i) + ":00.000Z", 180, "1.0.0", "class-pc-1"};
                ASSERT_TRUE(journal::InsertRun(db, stored, &problem)) << problem.toStdString();
                if (i < delivered) {
                    ASSERT_TRUE(journal::MarkDelivered(db, stored.stamp.runId, &problem));
                }
            }
        }
        journal::CloseDatabase(name);
    }

    bool ServerTables() {
        const auto there = server->Rows("SELECT to_regclass('runs') IS NOT NULL", {}, database);
        return there.size() == 1 && there[0][0] == "t";
    }
    // The runs on the server; a table the check made and left would count.
    int ServerRuns() {
        const auto there = server->Rows("SELECT to_regclass('runs') IS NOT NULL", {}, database);
        if (there.size() == 1 && there[0][0] == "f") return 0;
        const auto rows = server->Rows("SELECT count(*) FROM runs", {}, database);
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class SettingsCheck : public ::testing::TestWithParam<CheckCase> {};

// The program as the administrator starts it from a terminal without a
// desktop: no display of any kind.
Result RunCheck(const Computer& setup) {
    QProcessEnvironment environment = setup.workspace.Environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
    return reporttest::Run(QStringLiteral(SCHOOL_QUIZ_PROGRAM), {QStringLiteral("--check")}, environment, {}, 60000);
}

void WriteSettings(const Computer& setup, const std::string& ini) {
    QDir().mkpath(setup.workspace.Path(QStringLiteral("config/school-quiz")));
    QFile file(setup.workspace.Path(QStringLiteral("config/school-quiz/school-quiz.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ini));
}

TEST_P(SettingsCheck, SaysWhatWorksAndExitsZeroOnlyWhenAllDoes) {
    const CheckCase& c = GetParam();
    Computer setup;
    const std::string ini = c.prepare(setup);
    if (HasFatalFailure()) return;
    WriteSettings(setup, ini);
    const bool journalThere = QFileInfo::exists(setup.LocalJournal());
    const int serverRuns = setup.server ? setup.ServerRuns() : 0;
    const bool serverTables = setup.server && setup.ServerTables();

    const Result result = RunCheck(setup);
    const std::string out = result.out.toStdString();
    const std::string all = out + result.err.toStdString();
    EXPECT_EQ(result.exitCode, c.exitCode) << all;
    // Everything it says is on standard output, in its lines.
    EXPECT_EQ(result.err.toStdString(), "");
    // The settings file it read, by its path, and the verdict at the end.
    EXPECT_NE(out.find(setup.workspace.Path(QStringLiteral("config/school-quiz/school-quiz.conf")).toStdString() +
                       " — прочитан"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.exitCode == 0 ? "Итог: всё работает." : "Итог: найдено ошибок"), std::string::npos) << out;
    EXPECT_EQ(c.exitCode != 0, out.find("ОШИБКА: ") != std::string::npos) << out;
    for (const std::string& line : c.said) EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
    for (const char* secret : {kPupilPassword, kWrongPassword}) EXPECT_EQ(all.find(secret), std::string::npos) << all;
    // Nothing is kept: no journal made, no run left on the server.
    EXPECT_EQ(QFileInfo::exists(setup.LocalJournal()), journalThere);
    if (setup.server) {
        EXPECT_EQ(setup.ServerRuns(), serverRuns);
        EXPECT_EQ(setup.ServerTables(), serverTables);
    }
}

std::string Connection(Computer& s, const std::string& account, const std::string& password) {
    return s.server->Connection(s.database, account, password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCheck,
    ::testing::Values(
        CheckCase{"WorkingServer",
                  [](Computer& s) {
                      s.Tables("check_pupils", true);
                      s.LocalRuns(3, 1);
                      return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
                  },
                  0,
                  {"backend=postgresql", "user=check_pupils password=(не показан)",
                   "запуски хранятся в локальном журнале и отправляются на сервер", "  запись: можно",
                   "запусков в журнале: 3", "из них ждут отправки на сервер: 2", "  подключение: есть",
                   "таблицы журнала: есть", "добавление запусков: можно (проверено в транзакции, которая отменена"}},
        CheckCase{"ARunTheServerRefused",
                  [](Computer& s) {
                      s.Tables("check_pupils", true);
                      s.LocalRuns(2, 1);
                      {
                          QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("marker"));
                          db.setDatabaseName(s.LocalJournal());
                          EXPECT_TRUE(db.open() &&
                                      QSqlQuery(db).exec(QStringLiteral(
                                          "INSERT INTO refused SELECT run_id, '2026-12-18T11:00:00.000Z', 'new row violates "
                                          "row-level security policy for table \"runs\" (42501)' FROM runs WHERE run_id NOT IN "
                                          "(SELECT run_id FROM delivered)")));
                      }
                      QSqlDatabase::removeDatabase(QStringLiteral("marker"));
                      return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
                  },
                  1,
                  {"из них ждут отправки на сервер: 0", "сервер не принял запусков: 1 (new row violates row-level security"}},
        CheckCase{"WrongPassword",
                  [](Computer& s) {
                      s.Tables("check_pupils", true);
                      return Computer::Server(Connection(s, "check_pupils", kWrongPassword));
                  },
                  1,
                  {"ОШИБКА: подключение: нет", "password authentication failed"}},
        CheckCase{"NoServer",
                  [](Computer& s) {
                      // A socket folder where no server listens.
                      const QString empty = s.workspace.Path(QStringLiteral("no-server"));
                      QDir().mkpath(empty);
                      return Computer::Server("host=" + empty.toStdString() + " dbname=school_quiz user=pupils password=" +
                                           kPupilPassword);
                  },
                  1,
                  {"ОШИБКА: подключение: нет", "No such file or directory"}},
        CheckCase{"AnAccountThatMayNotInsert",
                  [](Computer& s) {
                      s.Tables("check_readers", false);
                      return Computer::Server(Connection(s, "check_readers", kPupilPassword));
                  },
                  1,
                  {"  подключение: есть", "ОШИБКА: добавление запусков: нельзя", "permission denied"}},
        CheckCase{"NoTablesAndNoRightToCreateThem",
                  [](Computer& s) {
                      s.Tables("check_pupils", true);
                      s.server->Exec("DROP TABLE answers, runs; REVOKE CREATE ON SCHEMA public FROM PUBLIC", {},
                                     s.database);
                      return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
                  },
                  1,
                  {"ОШИБКА: таблиц журнала нет, и эта учётная запись не может их создать"}},
        CheckCase{"NoTablesButTheRightToCreateThem",
                  [](Computer& s) {
                      s.Tables("check_owners", true);
                      s.server->Exec("DROP TABLE answers, runs; GRANT CREATE ON SCHEMA public TO check_owners", {},
                                     s.database);
                      return Computer::Server(Connection(s, "check_owners", kPupilPassword));
                  },
                  0,
                  {"таблиц журнала нет: учётная запись может их создать, программа создаст их сама",
                   "добавление запусков: можно"}},
        CheckCase{"AnUnwritableLocalJournal",
                  [](Computer&) {
                      // Not even root may create a file there.
                      return std::string("[journal]\nbackend=sqlite\npath=/sys/school-quiz/journal.sqlite\n");
                  },
                  1,
                  {"path=/sys/school-quiz/journal.sqlite", "ОШИБКА: файла нет, и создать его нельзя"}},
        CheckCase{"AFileWhereTheJournalsFolderShouldBe",
                  [](Computer& s) {
                      QFile file(s.workspace.Path(QStringLiteral("plain-file")));
                      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                      return "[journal]\npath=" + file.fileName().toStdString() + "/journal.sqlite\n";
                  },
                  1,
                  {"ОШИБКА: файла нет, и создать его нельзя", "plain-file — не папка"}},
        CheckCase{"AFolderWhereTheJournalShouldBe",
                  [](Computer& s) {
                      QDir().mkpath(s.LocalJournal());
                      return std::string("[journal]\nbackend=sqlite\n");
                  },
                  1,
                  {"ОШИБКА: на месте файла журнала — папка"}},
        CheckCase{"TheLocalJournalAlone",
                  [](Computer& s) {
                      s.LocalRuns(2, 0);
                      return std::string("[journal]\nbackend=sqlite\n");
                  },
                  0,
                  {"backend=sqlite", "сервера нет", "  запись: можно", "запусков в журнале: 2"}},
        CheckCase{"ALocalJournalHoldingATrigger",
                  [](Computer& s) {
                      s.LocalRuns(1, 0);
                      {
                          QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("planter"));
                          db.setDatabaseName(s.LocalJournal());
                          EXPECT_TRUE(db.open() && QSqlQuery(db).exec(QStringLiteral(
                                                       "CREATE TRIGGER planted BEFORE INSERT ON runs BEGIN SELECT RAISE(IGNORE); END")));
                      }
                      QSqlDatabase::removeDatabase(QStringLiteral("planter"));
                      return std::string("[journal]\nbackend=sqlite\n");
                  },
                  1,
                  {"чего программа не создаёт (триггер planted)"}},
        CheckCase{"ANewComputer",
                  [](Computer&) { return std::string("[journal]\n"); }, 0,
                  {"прочитан, раздела [journal] с ключами в нём нет",
                   "файла ещё нет: он будет создан после первого законченного теста; запись: можно"}},
        CheckCase{"TheJournalOff", [](Computer&) { return std::string("[journal]\nbackend=off\n"); }, 0,
                  {"backend=off: журнал выключен, запуски не сохраняются"}},
        CheckCase{"UnknownBackendAndAMistypedKey",
                  [](Computer&) {
                      return std::string("[journal]\nbackend=oracle\npassword=") + kPupilPassword + "\n";
                  },
                  1,
                  {"backend=oracle", "ОШИБКА: неизвестное значение backend",
                   "ОШИБКА: password — неизвестный ключ, программа его не читает"}},
        CheckCase{"AServerWithoutAConnectionString",
                  [](Computer&) { return std::string("[journal]\nbackend=postgresql\n"); }, 1,
                  {"ОШИБКА: backend=postgresql, но строки подключения (connection) нет"}}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

// The administrator's recipe for a classroom's server, as the guide gives
// it: the teacher's account owns the database and makes the tables with
// psql from the schema file, server-setup.sql lets the pupils' account
// insert; the check on a pupil's computer then finds everything working,
// the pupils' account reads nothing and the teacher's report reads the
// server.
TEST(AdministratorsRecipe, GivesAServerThatThePupilsMayInsertIntoAndTheTeacherReads) {
    Computer setup;
    PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    setup.server = &server;
    setup.database = "recipe_" + std::to_string(::getpid());
    ASSERT_TRUE(server.CreateDatabase(setup.database)) << server.Error();
    for (const char* account : {"recipe_teacher", "recipe_pupils"}) {
        ASSERT_TRUE(server.Exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") +
                                account + "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server.Error();
        ASSERT_TRUE(server.Exec(std::string("ALTER ROLE ") + account + " PASSWORD '" + kPupilPassword + "'"));
    }
    ASSERT_TRUE(server.Exec("ALTER DATABASE " + setup.database + " OWNER TO recipe_teacher")) << server.Error();
    const QString teacher = QString::fromStdString(server.Connection(setup.database, "recipe_teacher", kPupilPassword));
    for (const char* file : {"journal-schema.sql", "server-setup.sql"}) {
        const Result psql = reporttest::Run(
            QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             QStringLiteral("-v"), QStringLiteral("pupils=recipe_pupils"), QStringLiteral("-d"), teacher,
             QStringLiteral("-f"), QStringLiteral(SCHOOL_QUIZ_SQL_DIR "/") + QString::fromLatin1(file)},
            setup.workspace.Environment());
        ASSERT_EQ(psql.exitCode, 0) << file << ": " << psql.err.toStdString();
    }

    WriteSettings(setup, Computer::Server(server.Connection(setup.database, "recipe_pupils", kPupilPassword)));
    const Result check = RunCheck(setup);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_NE(check.out.toStdString().find("таблицы журнала: есть"), std::string::npos) << check.out.toStdString();
    EXPECT_NE(check.out.toStdString().find("добавление запусков: можно"), std::string::npos);
    EXPECT_EQ(setup.ServerRuns(), 0);

    EXPECT_FALSE(server.Exec("SET ROLE recipe_pupils; SELECT count(*) FROM runs", {}, setup.database))
        << "the pupils' account reads the runs";
    const Result report = setup.workspace.Report({QStringLiteral("--connection"), teacher, QStringLiteral("--csv")});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
}

// Only the check: it takes no other argument, and it never shows a window.
TEST(SettingsCheckArguments, AnotherArgumentIsRefused) {
    Workspace workspace;
    QProcessEnvironment environment = workspace.Environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Result result = reporttest::Run(QStringLiteral(SCHOOL_QUIZ_PROGRAM),
                                          {QStringLiteral("--check"), QStringLiteral("--now")}, environment, {}, 60000);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.toStdString().find("--check задаётся без других аргументов"), std::string::npos)
        << result.err.toStdString();
}

}  // namespace
