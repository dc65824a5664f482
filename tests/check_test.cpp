// SPDX-License-Identifier: GPL-3.0-or-later
// school-quiz --check as an administrator runs it on a pupil's computer:
// the real program without a display, on real settings files, a real local
// journal and a real PostgreSQL server started by the tests.  It names the
// settings and what they set, says what works in Russian, exits 0 only when
// everything does, never shows a password and keeps nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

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
// No role is ever given this password: Tables() sets kPupilPassword, so a login with this one has
// to be refused by the server. It is searched for in the output like the right one, since a
// mistyped password is often close to the real one.
const char* const kWrongPassword = "Wrong-s3cret-4410";

// Counted up by Tables() for each database it makes. Together with the process id it keeps the
// names apart on the shared server: process 4321 makes check_4321_1, then check_4321_2.
int databases = 0;

// Declared ahead because Prepare takes a Computer by reference before the struct is defined.
struct Computer;
using Prepare = std::function<std::string(Computer&)>;  // the user's settings, INI

// One row of the table of cases. The test calls prepare on a fresh Computer, writes the INI text
// it returns as the settings file, runs the program once and compares the outcome with the other
// members.
struct CheckCase {
    // Also becomes the test's name in GoogleTest, so it must be unique in its table and made of
    // letters, digits and underscores only.
    const char* name;
    // Runs before the settings file is written and may create databases, journals and files in the
    // Computer it gets. A case that needs no server leaves Computer::server null.
    Prepare prepare;
    // Decides more than the exit status: the test derives from it which verdict must be printed
    // and whether a line with "ОШИБКА: " must or must not appear.
    int exitCode;
    std::vector<std::string> said;         // lines (parts of lines) that must be printed
    // Empty by default, so only cases with a secret other than the two passwords above have to
    // fill it.
    std::vector<std::string> hidden = {};  // pieces of a secret that must never be printed
};

// One pupil's computer for one test: its own folders, the program's start folder and, where a test
// needs it, a database on the shared server. Tables() sets server and database together; the tests
// that build their tables with psql set both by hand.
struct Computer {
    Workspace workspace;
    // Not owned: it points at the server shared by the whole test process. ServerTables() and
    // ServerRuns() dereference it, so they may be called only once it is set.
    PgServer* server = nullptr;
    std::string database;

    // The folder the program starts in, with the teacher's comment files,
    // as the menu entry starts it.
    Computer() {
        // QFile::copy() creates no folders, so the target folder has to exist before the loop.
        QDir().mkpath(Start());
        for (const char* name : {"a2.txn", "a3.txn", "a4.txn", "a5.txn"})
            QFile::copy(QStringLiteral(SCHOOL_QUIZ_COMMENTS_DIR "/") + QLatin1String(name),
                        Start() + QLatin1Char('/') + QLatin1String(name));
    }
    // RunCheck() uses this as the working directory, so what a case removes here is missing for
    // the program as well.
    QString Start() const { return workspace.Path(QStringLiteral("start")); }

    // Where the program keeps its journal when the settings give no path. LocalRuns() writes here,
    // and the cases that name no path rely on the program finding those runs.
    QString LocalJournal() const { return workspace.Path(QStringLiteral("data/school-quiz/journal.sqlite")); }

    // Settings for a server, the connection string quoted for the INI form.
    static std::string Server(const std::string& connection, const std::string& extra = {}) {
        std::string quoted;
        // Puts a backslash before each backslash and double quote, so that a"b\c becomes a\"b\\c.
        // Unescaped, a quote inside the connection string would end the quoted INI value early.
        for (char c : connection) {
            if (c == '\\' || c == '"') quoted += '\\';
            quoted += c;
        }
        return "[journal]\nbackend=postgresql\nconnection=\"" + quoted + "\"\n" + extra;
    }

    // The tables made by their owner; `account` may log in, and insert
    // only when `mayInsert`.
    void Tables(const std::string& account, bool mayInsert) {
        // The ASSERT macros return only from this function, not from the test that called it. The
        // caller has to look at HasFatalFailure() before it relies on the database being there.
        server = &pgtest::SharedServer();
        ASSERT_TRUE(server->Ok()) << server->Error();
        database = "check_" + std::to_string(::getpid()) + "_" + std::to_string(++databases);
        ASSERT_TRUE(server->CreateDatabase(database)) << server->Error();
        // Roles belong to the whole server, not to one database, and several cases use the same
        // account. A plain CREATE ROLE would fail from the second case on, and PostgreSQL has no
        // IF NOT EXISTS for it, hence the look into pg_roles.
        ASSERT_TRUE(server->Exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + account +
                                 "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server->Error();
        // Set each time, also for a role that an earlier case has made, so the password is known
        // whichever case runs first.
        ASSERT_TRUE(server->Exec("ALTER ROLE " + account + " PASSWORD '" + kPupilPassword + "'")) << server->Error();
        // These statements name the new database, unlike those for the role above. They run as the
        // server's own account, so the pupil's account does not own the tables and has only the
        // rights granted below.
        for (const QString& statement : journal::SchemaStatements())
            ASSERT_TRUE(server->Exec(statement.toStdString(), {}, database)) << server->Error();
        // USAGE alone lets the account refer to the tables but not write to them: the login works
        // and an insert ends with "permission denied for table runs", which
        // AnAccountThatMayNotInsert expects. INSERT is given without SELECT, so the account cannot
        // read runs back.
        std::string grant = "GRANT USAGE ON SCHEMA public TO " + account;
        if (mayInsert) grant += "; GRANT INSERT ON runs, answers TO " + account;
        ASSERT_TRUE(server->Exec(grant, {}, database)) << server->Error();
    }

    // A local journal of `runs` runs kept by the journal itself, the first
    // `delivered` of them marked as on the server.
    void LocalRuns(int runs, int delivered) {
        // The name under which Qt registers the connection. Opening, fetching the handle and
        // closing below must all use the same one.
        const QString name = QStringLiteral("check-test-local");
        QString problem, report;
        ASSERT_TRUE(journal::OpenLocalJournal(name, LocalJournal(), 1000, &problem, &report)) << problem.toStdString();
        {
            // The handle lives only inside this block: Qt wants no QSqlDatabase object left on a
            // connection when it is taken down, and CloseDatabase() follows. The argument false
            // keeps database() from opening the connection by itself.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            for (int i = 0; i < runs; ++i) {
                journal::StoredRun stored;
                // The 20 agrees with the twenty answers added on the next line, each 2 × 3 = 6
                // answered with 6. Change one and the other has to follow.
                stored.run = {"Маша", "Иванова", "3Б", 20, 5, {}};
                for (int k = 1; k <= 20; ++k) stored.run.answers.push_back({k, 2, 3, 6, "6", 6, {}});
                // A fresh id for each run keeps the runs distinct. The minute is the digit 0
                // followed by i, so i = 2 gives 10:02:00; with more than ten runs the time would
                // no longer be well formed (i = 10 gives 10:010).
                stored.stamp = {QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                                "2026-12-18T10:0" + std::to_string(i) + ":00.000Z", 180, "1.0.0", "class-pc-1"};
                ASSERT_TRUE(journal::InsertRun(db, stored, &problem)) << problem.toStdString();
                // The runs with an index below delivered count as sent. LocalRuns(3, 1) marks only
                // run 0 and leaves 3 - 1 = 2 waiting, the number WorkingServer looks for.
                if (i < delivered) {
                    ASSERT_TRUE(journal::MarkDelivered(db, stored.stamp.runId, &problem));
                }
            }
        }
        journal::CloseDatabase(name);
    }

    // to_regclass() gives NULL for a missing table where a plain query would raise an error, so
    // the answer is one row, t or f. A query that returns no row counts as no table.
    bool ServerTables() {
        const auto there = server->Rows("SELECT to_regclass('runs') IS NOT NULL", {}, database);
        return there.size() == 1 && there[0][0] == "t";
    }
    // The runs on the server; a table the check made and left would count.
    int ServerRuns() {
        const auto there = server->Rows("SELECT to_regclass('runs') IS NOT NULL", {}, database);
        // No table is counted as no runs, so a case that dropped its tables compares 0 with 0.
        // ServerTables() is compared separately because this count cannot tell an empty table from
        // a missing one.
        if (there.size() == 1 && there[0][0] == "f") return 0;
        const auto rows = server->Rows("SELECT count(*) FROM runs", {}, database);
        // A failed count gives -1, which cannot be mistaken for a real number of runs.
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }
};

// GoogleTest finds this function by the namespace of its argument and prints the case's name;
// without it a failure would show the raw bytes of the struct. It has to stay in the same
// namespace as CheckCase.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// A port of this machine on which nothing listens.
int ClosedPort() {
    // Binds a socket to the loopback address with port 0, which makes the kernel choose a free
    // port, reads the choice back and closes the socket. As listen() is never called, a later
    // connection to that port is refused. The result is 0 if binding or reading back fails.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname() reads this as the size of the buffer and overwrites it with the size of the
    // address, so it cannot be a constant.
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Adds nothing of its own; it only ties CheckCase to the parametrised test, which builds its
// Computer itself.
class SettingsCheck : public ::testing::TestWithParam<CheckCase> {};

// The program as the administrator starts it from a terminal without a
// desktop: no display of any kind.
// An English locale unless told: libpq's words follow it.
QProcessEnvironment CheckEnvironment(const Computer& setup) {
    QProcessEnvironment environment = setup.workspace.Environment();
    // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG for messages, so a value
    // inherited from the tester's session would undo the LANG set below. QT_QPA_PLATFORM goes too,
    // so that no platform chosen for other tests hides a need for a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    // The C locale keeps messages such as "Connection refused" untranslated, and the cases search
    // for them word for word. The UTF-8 part is there for the Russian text around them.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

Result RunCheck(const Computer& setup, const QProcessEnvironment& environment) {
    // The last argument is the working directory: the program looks for the teacher's comment
    // files in the folder it starts in.
    return reporttest::Run(QStringLiteral(SCHOOL_QUIZ_PROGRAM), {QStringLiteral("--check")}, environment, {}, 60000,
                           setup.Start());
}
Result RunCheck(const Computer& setup) { return RunCheck(setup, CheckEnvironment(setup)); }

void WriteSettings(const Computer& setup, const std::string& ini) {
    QDir().mkpath(setup.workspace.Path(QStringLiteral("config/school-quiz")));
    // Opening a file for writing creates no folders, hence the mkpath before it. The destructor
    // flushes and closes the file on return, so a program started afterwards reads the complete
    // settings.
    QFile file(setup.workspace.Path(QStringLiteral("config/school-quiz/school-quiz.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ini));
}

// Each case goes the same way: prepare the computer, write the settings, note the state, run the
// check once, then compare the output and the state afterwards. The state is compared with what
// was noted, because many cases create a journal or tables themselves.
TEST_P(SettingsCheck, SaysWhatWorksAndExitsZeroOnlyWhenAllDoes) {
    const CheckCase& c = GetParam();
    Computer setup;
    const std::string ini = c.prepare(setup);
    // A failed ASSERT inside prepare ends only that helper. Without this line the test would go on
    // with a half-made database and report misleading faults.
    if (HasFatalFailure()) return;
    WriteSettings(setup, ini);
    // Noted before the run: true where the case made a journal, or a folder in its place, and
    // false on a new computer, where the check must not create one.
    const bool journalThere = QFileInfo::exists(setup.LocalJournal());
    const int serverRuns = setup.server ? setup.ServerRuns() : 0;
    const bool serverTables = setup.server && setup.ServerTables();

    const Result result = RunCheck(setup);
    const std::string out = result.out.toStdString();
    // Both streams together, so the search for secrets covers standard error as well.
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
    // Holds in both directions: a failed check must name at least one fault, and a successful one
    // must not print the word anywhere, not even in a line beside the verdict.
    EXPECT_EQ(c.exitCode != 0, out.find("ОШИБКА: ") != std::string::npos) << out;
    for (const std::string& line : c.said)
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\n" << out;
    // Both passwords are looked for in every case, whether or not the case uses them.
    for (const char* secret : {kPupilPassword, kWrongPassword}) EXPECT_EQ(all.find(secret), std::string::npos) << all;
    for (const std::string& piece : c.hidden) EXPECT_EQ(all.find(piece), std::string::npos) << piece << "\n" << all;
    // Nothing is kept: no journal made, no run left on the server.
    EXPECT_EQ(QFileInfo::exists(setup.LocalJournal()), journalThere);
    // The check tries an insert and, where tables are missing, whether they can be created. Equal
    // numbers before and after show that neither trial left anything behind.
    if (setup.server) {
        EXPECT_EQ(setup.ServerRuns(), serverRuns);
        EXPECT_EQ(setup.ServerTables(), serverTables);
    }
}

// Needs server and database, so Tables() has to come first.
std::string Connection(Computer& s, const std::string& account, const std::string& password) {
    return s.server->Connection(s.database, account, password);
}

// The expected texts are parts of lines, and their leading spaces matter: "  подключение: есть"
// matches only where these words follow the indentation, not where "ОШИБКА: " stands before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCheck,
    ::testing::Values(
        CheckCase{"WorkingServer",
                  [](Computer& s) {
    // These tables come from SchemaStatements() without server-setup.sql, so the database has no
    // pupil_facts function. The last expected line says so, and the exit code 0 shows that its
    // absence alone is no fault.
    s.Tables("check_pupils", true);
    s.LocalRuns(3, 1);
    return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
                  },
                  0,
                  {"backend=postgresql", "user=check_pupils password=(не показан)",
                   "попытки хранятся в локальном журнале и отправляются на сервер", "  запись: можно", "попыток в журнале: 3",
                   "из них ждут отправки на сервер: 2", "  подключение: есть", "таблицы журнала: есть",
                   "добавление попыток: можно (проверено в транзакции, которая отменена", "a2.txn … a5.txn: есть, читаются",
                   "  функции pupil_facts на сервере нет: упражнения опираются только на ответы, сохранённые на этом "
                   "компьютере"}},
        CheckCase{"ARunTheServerRefused",
                  [](Computer& s) {
    s.Tables("check_pupils", true);
    // Two runs, the first delivered. The INSERT below puts the other one into refused, so 2 - 1 -
    // 1 = 0 runs wait and 1 is refused. The exit code is 1 although nothing is left to send.
    s.LocalRuns(2, 1);
    {
        // A second connection under its own name, used to write into the journal directly. The
        // handle and its query end with this block because removeDatabase() must not be called
        // while they exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("marker"));
        db.setDatabaseName(s.LocalJournal());
        // The subquery picks the runs without a row in delivered, so the statement needs no run
        // id, which LocalRuns() generates and does not return.
        EXPECT_TRUE(db.open() && QSqlQuery(db).exec(QStringLiteral(
                                     "INSERT INTO refused SELECT run_id, '2026-12-18T11:00:00.000Z', 'new row violates "
                                     "row-level security policy for table \"runs\" (42501)' FROM runs WHERE run_id NOT IN "
                                     "(SELECT run_id FROM delivered)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("marker"));
    return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
                  },
                  1,
                  {"из них ждут отправки на сервер: 0", "сервер не принял попыток: 1 (new row violates row-level security"}},
    CheckCase{"WrongPassword",
              [](Computer& s) {
    s.Tables("check_pupils", true);
    // The account, database and rights are those of a working server; only the password differs,
    // so the refusal can come from nothing else.
    return Computer::Server(Connection(s, "check_pupils", kWrongPassword));
              },
              1,
              {"ОШИБКА: подключение: нет — не удалось подключиться к серверу журнала", "пароль не подошёл",
               "password authentication failed"}},
    CheckCase{"NoServer",
              [](Computer& s) {
    // A socket folder where no server listens.
    const QString empty = s.workspace.Path(QStringLiteral("no-server"));
    QDir().mkpath(empty);
    // A host that is a path makes libpq look for a socket file in that folder. The folder exists
    // but is empty, hence "No such file or directory" instead of the "Connection refused" of a
    // closed TCP port.
    return Computer::Server("host=" + empty.toStdString() + " dbname=school_quiz user=pupils password=" + kPupilPassword);
              },
              1,
              {"ОШИБКА: подключение: нет", "сервер не принимает подключений", "No such file or directory"}},
    CheckCase{"AnAccountThatMayNotInsert",
              [](Computer& s) {
    s.Tables("check_readers", false);
    return Computer::Server(Connection(s, "check_readers", kPupilPassword));
              },
              1,
              {"  подключение: есть",
               "ОШИБКА: добавление попыток: нельзя — этой учётной записи не дано нужное "
               "право на таблицы журнала — право добавлять попытки даёт server-setup.sql",
               "permission denied for table runs"}},
    CheckCase{"NoTablesAndNoRightToCreateThem",
              [](Computer& s) {
    s.Tables("check_pupils", true);
    // Before PostgreSQL 15 everyone could create tables in the public schema by default. The
    // REVOKE makes the case come out the same on older and newer servers.
    s.server->Exec("DROP TABLE answers, runs; REVOKE CREATE ON SCHEMA public FROM PUBLIC", {}, s.database);
    return Computer::Server(Connection(s, "check_pupils", kPupilPassword));
              },
              1,
              {"ОШИБКА: таблиц журнала нет, и эта учётная запись не может их создать", "выполните journal-schema.sql"}},
    CheckCase{"NoTablesButTheRightToCreateThem",
              [](Computer& s) {
    s.Tables("check_owners", true);
    // The opposite of the case before: the tables are gone, but the account may create them, so
    // the exit code is 0. The test still finds no runs table afterwards, so the check must not
    // leave one it made while trying.
    s.server->Exec("DROP TABLE practice_answers, practice_sessions, answers, runs; GRANT CREATE ON SCHEMA public TO check_owners",
                   {}, s.database);
    return Computer::Server(Connection(s, "check_owners", kPupilPassword));
              },
              0,
              {"таблиц журнала нет: учётная запись может их создать, программа создаст их сама", "добавление попыток: можно"}},
    CheckCase{"AnUnwritableLocalJournal",
              [](Computer&) {
    // Not even root may create a file there.
    return std::string("[journal]\nbackend=sqlite\npath=/sys/school-quiz/journal.sqlite\n");
              },
              1,
              {"path=/sys/school-quiz/journal.sqlite", "ОШИБКА: файла нет, и создать его нельзя"}},
    CheckCase{"AFileWhereTheJournalsFolderShouldBe",
              [](Computer& s) {
    // An ordinary file takes the place of the journal's parent folder, so neither the folder nor
    // the journal can be made there. The backend key is left out on purpose or not, the path is
    // still taken for a local journal.
    QFile file(s.workspace.Path(QStringLiteral("plain-file")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return "[journal]\npath=" + file.fileName().toStdString() + "/journal.sqlite\n";
              },
              1,
              {"ОШИБКА: файла нет, и создать его нельзя", "plain-file — не папка"}},
    CheckCase{"AFolderWhereTheJournalShouldBe",
              [](Computer& s) {
    // mkpath() creates a folder under the journal's own file name. It exists before and after the
    // run, so the comparison of the file's existence holds here too.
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
              {"backend=sqlite", "сервера нет", "  запись: можно", "попыток в журнале: 2"}},
    CheckCase{"ALocalJournalHoldingATrigger",
              [](Computer& s) {
    s.LocalRuns(1, 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("planter"));
        db.setDatabaseName(s.LocalJournal());
        // RAISE(IGNORE) drops the inserted row without an error, so an insert alone would look
        // successful while no run is kept. The case therefore expects the trigger itself to be
        // reported by name.
        EXPECT_TRUE(db.open() && QSqlQuery(db).exec(QStringLiteral(
                                     "CREATE TRIGGER planted BEFORE INSERT ON runs BEGIN SELECT RAISE(IGNORE); END")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("planter"));
    return std::string("[journal]\nbackend=sqlite\n");
              },
              1,
              {"чего программа не создаёт (триггер planted)"}},
    CheckCase{"AFileWhoseRunsAreAView",
              [](Computer& s) {
    // LocalRuns() is not used here, so the folder has to be made by hand: SQLite creates a missing
    // database file but not its folder.
    QDir().mkpath(QFileInfo(s.LocalJournal()).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("viewer"));
        db.setDatabaseName(s.LocalJournal());
        // The view bears the name of a journal table and can be read like one. The case wants the
        // kind of object told apart, hence "runs: view" in the expected line.
        EXPECT_TRUE(db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE VIEW runs AS SELECT 1 AS x")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("viewer"));
    return std::string("[journal]\nbackend=sqlite\n");
              },
              1,
              {"journal.sqlite — не журнал: его runs и answers не обычные таблицы (runs: view)"}},
    CheckCase{"ANewComputer",
              [](Computer&) { return std::string("[journal]\n"); },
              0,
              {"прочитан, раздела [journal] с ключами в нём нет",
               "файла ещё нет: программа создаст его, как только откроется окно регистрации; запись: можно"}},
    CheckCase{"TheJournalOff",
              [](Computer&) { return std::string("[journal]\nbackend=off\n"); },
              0,
              {"backend=off: журнал выключен, попытки не сохраняются"}},
    CheckCase{"UnknownBackendAndAMistypedKey",
              [](Computer&) { return std::string("[journal]\nbackend=oracle\npassword=") + kPupilPassword + "\n"; },
              1,
              {"backend=oracle", "ОШИБКА: неизвестное значение backend",
               "ОШИБКА: password в разделе [journal] — неизвестный ключ, программа его не читает"}},
    CheckCase{"APracticeThresholdThatIsNoNumber",
              [](Computer&) { return std::string("[journal]\nbackend=sqlite\n[practice]\nthreshold=быстро\n"); },
              1,
              {"ОШИБКА: [practice] threshold «быстро» — не число секунд"}},
    CheckCase{"AServerWithoutAConnectionString",
              [](Computer&) { return std::string("[journal]\nbackend=postgresql\n"); },
              1,
              {"ОШИБКА: backend=postgresql, но строки подключения (connection) нет"}},
    // A mistyped section leaves the whole classroom on its local
    // journals: the check says so and names the section meant.
    CheckCase{"AMisspeltSection",
              [](Computer&) { return std::string("[jurnal]\nbackend=postgresql\n"); },
              1,
              {"ОШИБКА: [jurnal] — неизвестный раздел, программа его не читает; может быть, [journal]?"}},
    CheckCase{"ASectionInCapitals",
              [](Computer&) { return std::string("[Journal]\nbackend=postgresql\n"); },
              1,
              {"ОШИБКА: [Journal] — неизвестный раздел, программа его не читает; может быть, [journal]?"}},
    CheckCase{"AMistypedKeyNearAKnownOne",
              [](Computer&) {
    // The value under the mistyped key contains the pupils' password. The line must name the key
    // and the likely right one without quoting the value, which the test's general search for
    // kPupilPassword confirms.
    return std::string("[journal]\nbackend=sqlite\nconection=\"password=") + kPupilPassword + "\"\n";
              },
              1,
              {"ОШИБКА: conection в разделе [journal] — неизвестный ключ, программа его не читает; может быть, "
               "connection?"}},
    CheckCase{"AKeyOutsideEverySection",
              [](Computer&) { return std::string("backend=postgresql\n[journal]\n"); },
              1,
              {"ОШИБКА: backend вне раздела — программа его не читает"}},
    CheckCase{"AClassListThatIsNotThere",
              [](Computer&) { return std::string("[journal]\n[pupils]\nroster=/srv/missing.csv\n"); },
              1,
              {"[pupils] roster=/srv/missing.csv", "Список класса: /srv/missing.csv",
               "ОШИБКА: /srv/missing.csv: нет такого файла"}},
    CheckCase{"AClassListThatIsRead",
              [](Computer& s) {
    QFile list(s.workspace.Path(QStringLiteral("3b.csv")));
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    // One heading line and two pupils. The expected count of 2 shows that the heading is not taken
    // for a pupil. The file is closed when the lambda returns, before the program runs.
    list.write("Класс;Фамилия;Имя\n3Б;Иванова;Маша\n3Б;Петров;Петя\n");
    return "[journal]\n[pupils]\nroster=" + list.fileName().toStdString() + "\n";
              },
              0,
              {"прочитан, учеников: 2"}},
    CheckCase{"AMissingCommentFile",
              [](Computer& s) {
    // Takes away one of the files that the Computer constructor copied. Nothing is wrong with the
    // journal here, so the exit code 1 comes from the missing file alone.
    QFile::remove(s.Start() + QStringLiteral("/a3.txn"));
    return std::string("[journal]\n");
              },
              1,
              {"ОШИБКА: a3.txn — файла нет: результаты покажут оценку без отзыва"}},
    CheckCase{"NoPasswordGiven",
              [](Computer& s) {
    s.Tables("check_pupils", true);
    std::string connection = Connection(s, "check_pupils", kPupilPassword);
    // Cuts the string from "password=" to its end, so anything that follows the password goes with
    // it. erase() throws if the word is not found.
    connection.erase(connection.find("password="));
    // Without a passfile of its own, libpq would look into the user's .pgpass and might find a
    // password there. A path that does not exist rules that out.
    return Computer::Server(connection + " passfile=/nonexistent");
              },
              1,
              {"ОШИБКА: подключение: нет", "сервер просит пароль, а его нет — добавьте password=", "no password supplied"}},
    CheckCase{"NoSuchDatabase",
              [](Computer& s) {
    s.Tables("check_pupils", true);
    // Account and password are right and only the database name is wrong. setup.database still
    // names the real one, so the counts before and after are taken there.
    return Computer::Server(s.server->Connection("no_such_journal", "check_pupils", kPupilPassword));
              },
              1,
              {"такой базы данных на сервере нет — исправьте dbname=", "no_such_journal"}},
    CheckCase{"NothingListensOnThePort",
              [](Computer&) {
    // The same words as for NoServer are expected from the program, but over TCP, so the system's
    // reason in brackets is a different one.
    return Computer::Server("host=127.0.0.1 port=" + std::to_string(ClosedPort()) +
                            " dbname=school_quiz user=pupils password=" + kPupilPassword);
              },
              1,
              {"сервер не принимает подключений", "Connection refused"}},
    CheckCase{"AHostThatIsNotFound",
              [](Computer&) {
    // The ending .invalid is reserved and never given out, so the lookup fails on any network.
    return Computer::Server(std::string("host=school-server.invalid dbname=school_quiz user=pupils "
                                        "password=") +
                            kPupilPassword);
              },
              1,
              {"имя сервера не найдено — проверьте host", "school-server.invalid"}},
    // A password with an unencoded "@": nothing before the last "@" is
    // named, not even what libpq takes for the host.
    CheckCase{"AnUnencodedAtInAUri",
              [](Computer& s) {
    s.Tables("check_pupils", true);
    // libpq ends the user part at the first "@", so it reads the password as ab, the host as
    // Kx9SecretTail and everything after the slash as the database. Its own error message would
    // therefore print a piece of the password as a host name; the hidden list holds the pieces on
    // both sides of that split.
    return Computer::Server("postgresql://check_pupils:ab@Kx9SecretTail/zz@127.0.0.1:" + std::to_string(s.server->Port()) +
                            "/" + s.database);
              },
              1,
              {"ОШИБКА: подключение: нет", "в строке подключения нет годного адреса сервера",
               "(адрес неоднозначен — знак @ или / в пароле не закодирован: остальное не показано)"},
              {"Kx9SecretTail", "zz", "ab@"}},
    CheckCase{"AnUnterminatedQuote",
              [](Computer&) { return Computer::Server("host=127.0.0.1 dbname=school_quiz password='Tail9 s3cret"); },
              1,
              {"ОШИБКА: строка подключения к журналу не по правилам libpq (не показана: в ней может быть пароль)"},
              {"Tail9", "s3cret"}},
    CheckCase{"PercentEscapesInAKeyValueString",
              [](Computer&) { return Computer::Server("host=127.0.0.1 password=Ab%40Tail7 = dbname=x"); },
              1,
              {"ОШИБКА: строка подключения к журналу не по правилам libpq"},
              {"Ab%40", "Tail7"}}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

// The same faults under a Russian locale, where libpq speaks Russian: the
// line stays one language, the program's words first, libpq's in brackets,
// and libpq's invitation to turn certificate checking off is dropped.
struct LocaleCase {
    // Needs no exit code, as the test expects 1 for each of these cases.
    const char* name;
    // Returns only the connection string; the test wraps it into settings with Computer::Server(),
    // unlike Prepare, which returns the whole INI text.
    std::function<std::string(Computer&)> connection;
    std::vector<std::string> said;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class SettingsCheckInRussian : public ::testing::TestWithParam<LocaleCase> {};

// A Russian locale of the tests' own (the machine may have none made).
const QString& RussianLocales() {
    // The three static variables depend on one another in this order: the folder has to exist
    // before localedef writes into it, and the path is taken only if that succeeded. They are set
    // once per process, so the locale is compiled once for all cases, and the folder goes when the
    // process ends.
    static QTemporaryDir folder;
    static const bool made = [] {
        // Compiles the locale into a subfolder named ru_RU.UTF-8. LOCPATH later points at the
        // parent folder and LANG names the subfolder, so the two names must stay equal.
        const Result ran = reporttest::Run(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                                            QStringLiteral("UTF-8"), folder.filePath(QStringLiteral("ru_RU.UTF-8"))},
                                           QProcessEnvironment::systemEnvironment());
        return ran.exitCode == 0;
    }();
    // An empty path means that no locale could be made; the test asks for that before anything
    // else.
    static const QString path = made ? folder.path() : QString();
    return path;
}

TEST_P(SettingsCheckInRussian, SaysTheFaultAndItsFixWithLibpqsWordsInBrackets) {
    // A failure and not a skip: without the locale libpq would answer in English, and the expected
    // Russian words could not appear.
    ASSERT_FALSE(RussianLocales().isEmpty()) << "localedef made no Russian locale";
    Computer setup;
    WriteSettings(setup, Computer::Server(GetParam().connection(setup)));
    // Covers the ASSERTs in WriteSettings() and those in any helper the connection function has
    // called.
    if (HasFatalFailure()) return;
    QProcessEnvironment environment = CheckEnvironment(setup);
    // CheckEnvironment() has already removed the variables that outrank LANG, so these two are
    // enough to switch the language. The second insert replaces the C.UTF-8 set there.
    environment.insert(QStringLiteral("LOCPATH"), RussianLocales());
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    const Result result = RunCheck(setup, environment);
    const std::string out = result.out.toStdString();
    EXPECT_EQ(result.exitCode, 1) << out;
    for (const std::string& line : GetParam().said) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // None of these may reach the administrator: the names and English phrases of the database
    // driver, and libpq's hint about sslmode in either language.
    for (const char* english : {"QPSQL", "Unable to", "cannot connect", "sslmode to disable", "изменив sslmode"})
        EXPECT_EQ(out.find(english), std::string::npos) << english << "\n" << out;
    EXPECT_EQ(out.find(kPupilPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsCheckInRussian,
                         ::testing::Values(LocaleCase{"NothingListensOnThePort",
                                                      [](Computer&) {
    return "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=school_quiz user=pupils password=" + kPupilPassword;
                                                      },
                                                      {"не удалось подключиться к серверу журнала",
                                                       "сервер не принимает подключений", "(подключиться к серверу"}},
                                           LocaleCase{"AHostThatIsNotFound",
                                                      [](Computer&) {
    return std::string("host=school-server.invalid dbname=school_quiz user=pupils password=") + kPupilPassword;
                                                      },
                                                      {"имя сервера не найдено",
                                                       "(преобразовать имя \"school-server.invalid\" в адрес не удалось"}},
                         LocaleCase{"NoSuchSocket",
                                    [](Computer& s) {
    QDir().mkpath(s.workspace.Path(QStringLiteral("no-server")));
    return "host=" + s.workspace.Path(QStringLiteral("no-server")).toStdString() +
           " dbname=school_quiz user=pupils password=" + kPupilPassword;
                                    },
                                    {"сервер не принимает подключений", "(подключиться к серверу через сокет"}},
                         LocaleCase{"TheSchoolsCertificateMissing",
                                    [](Computer&) {
    // Uses the real server's port, so the attempt gets past the point where a closed port would
    // refuse it. With verify-full libpq needs the root certificate file, and its message for a
    // missing one ends with the advice to change sslmode that the test does not want repeated.
    return "host=127.0.0.1 port=" + std::to_string(pgtest::SharedServer().Port()) +
           " dbname=school_quiz user=pupils sslmode=verify-full sslrootcert=/nonexistent/school-ca.pem"
           " password=" +
           kPupilPassword;
                                    },
                                    {"ОШИБКА: подключение: нет"}}),
    [](const ::testing::TestParamInfo<LocaleCase>& param) { return std::string(param.param.name); });

// A server whose backend stops while it runs the insert trial (a process
// stopped on the server, a lock never let go) never answers: the check gives
// it up within the pupils' program's bound and says where it stopped.
TEST(SettingsCheckOnAStalledServer, EndsWithinItsBoundWithALine) {
    Computer setup;
    // An account of its own: the loop below finds the backend by role and database, so no other
    // test's connection can be stopped by mistake.
    setup.Tables("check_stalled", true);
    if (::testing::Test::HasFatalFailure()) return;
    // The trigger holds the check's first inserted run in pg_sleep(60). That gives the test time
    // to act and a wait event, PgSleep, by which it recognises that the insert trial has reached
    // the server.
    ASSERT_TRUE(setup.server->Exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
                                   " $$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$;"
                                   " CREATE TRIGGER slow BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION slow()",
                                   {}, setup.database))
        << setup.server->Error();
    WriteSettings(setup, Computer::Server(Connection(setup, "check_stalled", kPupilPassword)));
    // Started directly and not with RunCheck(), which returns only when the program has ended:
    // this test has to act while the check is running.
    QProcess check;
    check.setProcessEnvironment(CheckEnvironment(setup));
    check.setWorkingDirectory(setup.Start());
    const auto started = std::chrono::steady_clock::now();
    check.start(QStringLiteral(SCHOOL_QUIZ_PROGRAM), {QStringLiteral("--check")});
    ASSERT_TRUE(check.waitForStarted(10000));
    std::vector<int> stopped;
    // Polls until a sleeping backend turns up. It gives up if the program ends first or 20 seconds
    // have passed, so the loop cannot run for ever when the trial never starts.
    while (stopped.empty() && check.state() == QProcess::Running &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        // A stopped process sends nothing and reacts to no request to cancel, but the kernel keeps
        // its connection open. The client sees silence, not a lost connection, which is the
        // situation the check has to get out of by its own time limit.
        for (int pid : setup.server->BackendsWaiting("check_stalled", setup.database, "PgSleep")) {
            ::kill(pid, SIGSTOP);
            // Kept so that the same processes can be woken afterwards; a non-empty list also ends
            // the loop.
            stopped.push_back(pid);
        }
        // Serves as the pause between two looks at the server. It returns early if the program
        // ends and lets QProcess update the state that the loop's condition reads.
        if (stopped.empty()) check.waitForFinished(50);
    }
    const bool ended = check.waitForFinished(60000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Done before the ASSERTs below, since an early return would leave stopped processes on the
    // server that other tests share. SIGCONT comes first because a stopped process acts on SIGTERM
    // only once it runs again; the second signal then ends it without waiting out the sleep.
    for (int pid : stopped) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
    }
    // Looked at before the end of the program: if no backend was stopped, the run has not tested a
    // stalled server, and the other results would mean nothing.
    ASSERT_FALSE(stopped.empty()) << "the insert trial never reached the server";
    ASSERT_TRUE(ended) << "the check did not end";
    const std::string out = check.readAllStandardOutput().toStdString();
    EXPECT_EQ(check.exitCode(), 1) << out;
    // Half of the trigger's 60 seconds, so an end within this time cannot come from waiting for
    // the sleep to finish.
    EXPECT_LT(seconds, 30.0) << out;
    // The line breaks inside the text make the order part of the check: the connection and the
    // tables are reported as fine directly above the failed trial, and the trial's line names the
    // 8 seconds waited.
    EXPECT_NE(out.find("  подключение: есть\n  таблицы журнала: есть\n  ОШИБКА: добавление попыток: нельзя — сервер "
                       "принял подключение и не ответил за 8 с"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Итог: найдено ошибок"), std::string::npos) << out;
}

// A journal in a folder the account may not enter is there, closed: the
// check and the report say so (a permission), never that it is missing.
// Run as an account without root's right to enter every folder.
TEST(AFolderThatCannotBeEntered, IsSaidAsSuchAndNotAsAMissingFile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString closed = root.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed + QStringLiteral("/school-quiz")));
    // An empty file is enough. It only has to exist, because the programs must stop at the folder
    // and never get to open it.
    QFile(closed + QStringLiteral("/school-quiz/journal.sqlite")).open(QIODevice::WriteOnly);
    const QString config = root.filePath(QStringLiteral("config/school-quiz"));
    ASSERT_TRUE(QDir().mkpath(config));
    QFile settings(config + QStringLiteral("/school-quiz.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[journal]\npath=" + closed.toUtf8() + "/school-quiz/journal.sqlite\n");
    // Closed explicitly because the object lives until the end of the test, while the programs
    // have to read the text now.
    settings.close();
    // Open to all but the closed folder.
    for (const QString& path : {root.path(), root.filePath(QStringLiteral("config")), config})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    ::chmod(QFile::encodeName(config + QStringLiteral("/school-quiz.conf")).constData(), 0644);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    // For root, mode 0700 is enough: the programs run as another user and are shut out. Without
    // root they run as the folder's owner, who has to lose the rights too. The last line of the
    // test gives them back so that the temporary folder can be removed.
    if (::geteuid() != 0) ::chmod(QFile::encodeName(closed).constData(), 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("HOME"), root.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    // A folder that is never created, so settings installed for the whole machine cannot mix with
    // those of the test.
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("no-system-config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    // The superuser enters every folder: the programs run as nobody.
    const auto run = [&](const char* program, const QStringList& arguments) {
        // Starts a program with the test's environment, in a folder that the other account may
        // enter, and returns its output and exit code. Both the quiz program and the report go
        // through it.
        QStringList all = arguments;
        QString start = QString::fromUtf8(program);
        // setpriv takes the program as an argument of its own, so the call becomes setpriv, its
        // options, the program, then the program's arguments. --clear-groups drops root's
        // supplementary groups, which might otherwise still open the folder.
        if (::geteuid() == 0) {
            all = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), start} +
                  arguments;
            start = QStringLiteral("setpriv");
        }
        return reporttest::Run(start, all, environment, {}, 60000, root.path());
    };
    const std::string closedName = closed.toStdString();
    const Result check = run(SCHOOL_QUIZ_PROGRAM, {QStringLiteral("--check")});
    const std::string said = check.out.toStdString();
    EXPECT_EQ(check.exitCode, 1) << said << check.err.toStdString();
    EXPECT_NE(said.find("ОШИБКА: журнал не открыть: в папку " + closedName +
                        " нельзя войти: у этой учётной записи "
                        "нет права входа в неё"),
              std::string::npos)
        << said;
    // The search begins at the heading of the local journal, so the same words printed earlier
    // about other files do not count. This start folder, for one, holds none of the teacher's
    // comment files.
    EXPECT_EQ(said.find("файла нет", said.find("Локальный журнал:")), std::string::npos) << said;

    // The report must give the same reason, but on standard error, where the check prints its
    // findings on standard output.
    const Result report = run(SCHOOL_QUIZ_REPORT, {QStringLiteral("--csv")});
    const std::string line = report.err.toStdString();
    EXPECT_EQ(report.exitCode, 1) << line;
    EXPECT_NE(line.find("не читается: в папку " + closedName + " нельзя войти"), std::string::npos) << line;
    EXPECT_EQ(line.find("файла нет"), std::string::npos) << line;
    ::chmod(QFile::encodeName(closed).constData(), 0700);
}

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
    // Set by hand and not with Tables(), because here the tables have to come from the SQL files
    // run by the teacher's account, not from SchemaStatements() run by the server's own.
    setup.server = &server;
    setup.database = "recipe_" + std::to_string(::getpid());
    ASSERT_TRUE(server.CreateDatabase(setup.database)) << server.Error();
    for (const char* account : {"recipe_teacher", "recipe_pupils"}) {
        ASSERT_TRUE(server.Exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") + account +
                                "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server.Error();
        ASSERT_TRUE(server.Exec(std::string("ALTER ROLE ") + account + " PASSWORD '" + kPupilPassword + "'"));
    }
    // Ownership of the database lets the teacher's account create the tables in it, so the files
    // below run without a superuser.
    ASSERT_TRUE(server.Exec("ALTER DATABASE " + setup.database + " OWNER TO recipe_teacher")) << server.Error();
    const QString teacher = QString::fromStdString(server.Connection(setup.database, "recipe_teacher", kPupilPassword));
    for (const char* file : {"journal-schema.sql", "server-setup.sql"}) {
        // -X keeps a tester's psqlrc out of the run. ON_ERROR_STOP=1 makes psql end with an error
        // code at the first failed statement; without it a script with errors would still give 0.
        // The variable pupils passes the account's name to the scripts.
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
    EXPECT_NE(check.out.toStdString().find("добавление попыток: можно"), std::string::npos);
    EXPECT_NE(check.out.toStdString().find("  функция pupil_facts: есть — упражнения видят ответы ученика со всех "
                                           "компьютеров школы"),
              std::string::npos)
        << check.out.toStdString();
    // The check has tried an insert with real rights, so a count of 0 shows that the trial was
    // rolled back.
    EXPECT_EQ(setup.ServerRuns(), 0);
    // Switched off by the owner, as the guide says: a line, no fault.
    ASSERT_TRUE(server.Exec("REVOKE EXECUTE ON FUNCTION pupil_facts(text, text, text) FROM recipe_pupils", {}, setup.database))
        << server.Error();
    const Result revoked = RunCheck(setup);
    EXPECT_EQ(revoked.exitCode, 0) << revoked.out.toStdString();
    EXPECT_NE(revoked.out.toStdString().find("  функция pupil_facts этой учётной записи не разрешена (отключена "
                                             "владельцем базы): упражнения опираются только на ответы, сохранённые "
                                             "на этом компьютере"),
              std::string::npos)
        << revoked.out.toStdString();

    // Exec() runs as the server's own account, which could read the table, so SET ROLE first
    // switches to the pupils' rights. The statement is expected to fail.
    EXPECT_FALSE(server.Exec("SET ROLE recipe_pupils; SELECT count(*) FROM runs", {}, setup.database))
        << "the pupils' account reads the runs";
    const Result report = setup.workspace.Report({QStringLiteral("--connection"), teacher, QStringLiteral("--csv")});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
}

// Only the check: it takes no other argument, and it never shows a window.
TEST(SettingsCheckArguments, AnotherArgumentIsRefused) {
    Workspace workspace;
    QProcessEnvironment environment = workspace.Environment();
    // Without a display a window could not open, so the refusal below has to come from looking at
    // the arguments. It goes to standard error, whereas the findings of a real check go to
    // standard output.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Result result = reporttest::Run(QStringLiteral(SCHOOL_QUIZ_PROGRAM),
                                          {QStringLiteral("--check"), QStringLiteral("--now")}, environment, {}, 60000);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.toStdString().find("--check задаётся без других аргументов"), std::string::npos)
        << result.err.toStdString();
}

}  // namespace

// A server made by its owner from the schema file of the programs before
// the answers' times, with the rights of that version: the check says what
// it lacks and what the owner runs, the runs still go; once the owner has
// run this version's files, all works.
TEST(AServerMadeBeforeTheTimes, IsNamedWithTheFilesItsOwnerRunsUntilTheyAreRun) {
    Computer setup;
    PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    setup.server = &server;
    setup.database = "before_times_" + std::to_string(::getpid());
    ASSERT_TRUE(server.CreateDatabase(setup.database)) << server.Error();
    for (const char* account : {"before_teacher", "before_pupils"}) {
        ASSERT_TRUE(server.Exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") + account +
                                "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server.Error();
        ASSERT_TRUE(server.Exec(std::string("ALTER ROLE ") + account + " PASSWORD '" + kPupilPassword + "'"));
    }
    ASSERT_TRUE(server.Exec("ALTER DATABASE " + setup.database + " OWNER TO before_teacher")) << server.Error();
    const QString teacher = QString::fromStdString(server.Connection(setup.database, "before_teacher", kPupilPassword));
    // Runs one SQL file as the database's owner. It uses EXPECT, so a failed script is recorded
    // and the test goes on to show what the check then says.
    const auto run = [&](const QString& file) {
        const Result psql = reporttest::Run(QStringLiteral("psql"),
                                            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-v"),
                                             QStringLiteral("pupils=before_pupils"), QStringLiteral("-d"), teacher,
                                             QStringLiteral("-f"), file},
                                            setup.workspace.Environment());
        EXPECT_EQ(psql.exitCode, 0) << file.toStdString() << ": " << psql.err.toStdString();
    };
    run(QStringLiteral(SCHEMA_BEFORE_TIMES));
    // Only the rights to insert runs and answers: no practice tables and no pupil_facts function
    // exist at this point, as the expected lines below confirm.
    ASSERT_TRUE(server.Exec("GRANT USAGE ON SCHEMA public TO before_pupils; GRANT INSERT ON runs, answers TO before_pupils",
                            {}, setup.database))
        << server.Error();
    WriteSettings(setup, Computer::Server(server.Connection(setup.database, "before_pupils", kPupilPassword)));

    const Result before = RunCheck(setup);
    const std::string said = before.out.toStdString();
    // The exit code is 1 although the trial insert succeeds: the missing column and the missing
    // practice tables each get a line, while the runs can still be sent.
    EXPECT_EQ(before.exitCode, 1) << said;
    for (const char* line :
         {"таблицы журнала: есть", "на сервере нет столбца answers.answer_ms: попытки отправляются без времени ответов",
          "владелец базы выполняет journal-schema.sql и server-setup.sql этой версии",
          "на сервере нет таблиц practice_sessions и practice_answers: упражнения хранятся только на этом компьютере",
          "добавление попыток: можно (проверено в транзакции, которая отменена", "функции pupil_facts на сервере нет"})
        EXPECT_NE(said.find(line), std::string::npos) << "missing: " << line << "\n" << said;
    EXPECT_EQ(setup.ServerRuns(), 0);

    // Run on the database that already holds the older tables, so the schema file has to add what
    // they lack and not only create new ones. The order matters: server-setup.sql grants rights on
    // what the first file makes.
    run(QStringLiteral(SCHOOL_QUIZ_SQL_DIR "/journal-schema.sql"));
    run(QStringLiteral(SCHOOL_QUIZ_SQL_DIR "/server-setup.sql"));
    const Result after = RunCheck(setup);
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
    // The column and, below, the practice tables may no longer be mentioned at all, which shows
    // that their lines appear only when something is missing.
    EXPECT_EQ(after.out.toStdString().find("answer_ms"), std::string::npos) << after.out.toStdString();
    EXPECT_EQ(after.out.toStdString().find("practice_"), std::string::npos) << after.out.toStdString();
    EXPECT_NE(after.out.toStdString().find("функция pupil_facts: есть"), std::string::npos) << after.out.toStdString();
}

namespace {

// psql on `connection` with `statement`: its exit code and unaligned rows.
Result Psql(const Computer& setup, const std::string& connection, const QString& statement) {
    // -A and -t leave only the rows, with "|" between the columns; the expected texts in
    // PupilFacts rely on that form. A failed statement gives a non-zero exit code, which is how
    // the tests recognise a refused right.
    return reporttest::Run(QStringLiteral("psql"),
                           {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"),
                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), QString::fromStdString(connection),
                            QStringLiteral("-c"), statement},
                           setup.workspace.Environment());
}

// A run of 20 answers of 2 × 3 with the given milliseconds, the second
// answer 7 × 8 typed wrong.
std::string RunOf(const std::string& id, const std::string& first, const std::string& surname, const std::string& cls,
                  const std::string& finished) {
    // The values go in by position, without a list of columns, and are put into the SQL as they
    // are. The arguments must therefore contain no single quote. 19 is the number of right
    // answers, as exactly one of the 20 below is wrong.
    std::string sql = "INSERT INTO runs VALUES ('" + id + "', '" + finished + "', 180, '" + first + "', '" + surname +
                      "', '" + cls + "', 19, 5, '1.0.0', 'pc');";
    // Answer 2 is 7 × 8 = 56 typed as 55, the others are 2 × 3 = 6 typed as 6. The time is 1000 +
    // k, so answer 1 took 1001 ms and the wrong one 1002 ms, values the expected rows can be
    // checked against.
    for (int k = 1; k <= 20; ++k)
        sql += "INSERT INTO answers VALUES ('" + id + "', " + std::to_string(k) + ", " +
               (k == 2 ? "7, 8, 56, '55', 55" : "2, 3, 6, '6', 6") + ", " + std::to_string(1000 + k) + ");";
    return sql;
}

}  // namespace

// The database function for the practice, as the administrator's files
// make it: the pupils' account gets one pupil's facts, found as the report
// finds a pupil, and nothing else; every table stays closed to it; its
// owner switches it off with one statement.
TEST(PupilFacts, GiveThePupilsAccountOnePupilsAnswersAndNothingElse) {
    Computer setup;
    PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    setup.server = &server;
    setup.database = "facts_" + std::to_string(::getpid());
    ASSERT_TRUE(server.CreateDatabase(setup.database)) << server.Error();
    for (const char* account : {"facts_teacher", "facts_pupils"}) {
        ASSERT_TRUE(server.Exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") + account +
                                "') THEN CREATE ROLE " + account + " LOGIN; END IF; END $$"))
            << server.Error();
        ASSERT_TRUE(server.Exec(std::string("ALTER ROLE ") + account + " PASSWORD '" + kPupilPassword + "'"));
    }
    ASSERT_TRUE(server.Exec("ALTER DATABASE " + setup.database + " OWNER TO facts_teacher")) << server.Error();
    const std::string teacher = server.Connection(setup.database, "facts_teacher", kPupilPassword);
    const std::string pupils = server.Connection(setup.database, "facts_pupils", kPupilPassword);
    for (const char* file : {"journal-schema.sql", "server-setup.sql"}) {
        const Result psql = reporttest::Run(QStringLiteral("psql"),
                                            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-v"),
                                             QStringLiteral("pupils=facts_pupils"), QStringLiteral("-d"),
                                             QString::fromStdString(teacher), QStringLiteral("-f"),
                                             QStringLiteral(SCHOOL_QUIZ_SQL_DIR "/") + QString::fromLatin1(file)},
                                            setup.workspace.Environment());
        ASSERT_EQ(psql.exitCode, 0) << file << ": " << psql.err.toStdString();
    }
    // The first two runs and the practice session belong to one pupil: the second has the names
    // swapped, with other capitals, spaces and е for ё, and the class as "3 б". The third run
    // differs in the class and the fourth in the pupil, so neither may be found.
    const std::string rows =
        RunOf("00000000-0000-4000-8000-000000000001", "Алёна", "Ёлкина", "3Б", "2026-10-01T08:00:00.000Z") +
        RunOf("00000000-0000-4000-8000-000000000002", "  ЕЛКИНА ", "алена", "3 б", "2026-10-02T08:00:00.000Z") +
        RunOf("00000000-0000-4000-8000-000000000003", "Алёна", "Ёлкина", "4Б", "2026-10-03T08:00:00.000Z") +
        RunOf("00000000-0000-4000-8000-000000000004", "Петя", "Сидоров", "3Б", "2026-10-04T08:00:00.000Z") +
        "INSERT INTO practice_sessions VALUES ('00000000-0000-4000-8000-0000000000a1', '2026-10-05T08:00:00.000Z',"
        " '2026-10-05T08:10:00.000Z', 180, 'Алена', 'Елкина', '3б', '1.0.0', 'pc');"
        "INSERT INTO practice_answers VALUES ('00000000-0000-4000-8000-0000000000a1', 1, 7, 8, '56', 1, 2500, 1,"
        " '2026-10-05T08:01:00.000Z');";
    ASSERT_TRUE(server.Exec(rows, {}, setup.database)) << server.Error();

    // Each run's 20 answers, folded: the wrong 7 × 8 and one 2 × 3 of each.
    const QString facts =
        QStringLiteral("SELECT answered_utc, factor1, factor2, is_right, count(*), min(answer_ms) FROM pupil_facts(%1)"
                       " GROUP BY 1, 2, 3, 4 ORDER BY 1, 2");
    // Of each run's 20 answers, 19 are 2 × 3 and right, with the shortest time at 1001 ms; one is
    // 7 × 8, wrong, at 1002 ms. Run answers carry the time their run was finished. The practice
    // answer carries its own time, 08:01, and not the session's 08:10.
    const std::string expected = "2026-10-01T08:00:00.000Z|2|3|t|19|1001\n2026-10-01T08:00:00.000Z|7|8|f|1|1002\n"
                                 "2026-10-02T08:00:00.000Z|2|3|t|19|1001\n2026-10-02T08:00:00.000Z|7|8|f|1|1002\n"
                                 "2026-10-05T08:01:00.000Z|7|8|t|1|2500\n";
    // Three ways to write the same pupil: as entered, with other spaces, capitals and е for ё, and
    // with first name and surname in each other's place. All three must give the same rows.
    for (const char* names : {"'3Б', 'Ёлкина', 'Алёна'", "' 3 б ', 'елкина', 'АЛЕНА'", "'3Б', 'Алёна', 'Ёлкина'"}) {
        const Result got = Psql(setup, pupils, facts.arg(QString::fromUtf8(names)));
        EXPECT_EQ(got.exitCode, 0) << names << ": " << got.err.toStdString();
        EXPECT_EQ(got.out.toStdString(), expected) << names;
    }
    // Differs from the stored Сидоров by one letter at the end: a name has to match as a whole,
    // not by its beginning. A pupil who is not found gives no rows.
    EXPECT_EQ(Psql(setup, pupils, facts.arg(QStringLiteral(u"'3Б', 'Сидорова', 'Петя'"))).out.toStdString(), "");

    // One character over the limit. The letter takes two bytes in UTF-8, so the message about 200
    // characters is tested with a text of 402 bytes.
    const QString tooLong = QStringLiteral("SELECT count(*) FROM pupil_facts('3Б', repeat('я', 201), 'Петя')");
    const Result refused = Psql(setup, pupils, tooLong);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.toStdString().find("at most 200 characters"), std::string::npos) << refused.err.toStdString();
    // What the pupils' account must not get: reading or changing any table, even a single column
    // of it, calling the function with an argument that is too long, blank or NULL, and replacing
    // the function by one of its own, which PostgreSQL leaves to the function's owner.
    for (const char* statement :
         {"SELECT count(*) FROM runs", "SELECT count(*) FROM answers", "SELECT count(*) FROM practice_sessions",
          "SELECT count(*) FROM practice_answers", "SELECT grade FROM runs LIMIT 1", "UPDATE runs SET grade = 5",
          "SELECT count(*) FROM pupil_facts(repeat('3', 201), 'Ёлкина', 'Алёна')",
          "SELECT count(*) FROM pupil_facts('3Б', 'Ёлкина', repeat('я', 201))",
          "SELECT count(*) FROM pupil_facts(' ', 'Ёлкина', 'Алёна')",
          "SELECT count(*) FROM pupil_facts('3Б', NULL, 'Алёна')", "DELETE FROM practice_answers",
          "CREATE OR REPLACE FUNCTION pupil_facts(class_name text, surname text, first_name text) RETURNS TABLE"
          " (factor1 integer, factor2 integer, answered_utc text, is_right boolean, answer_ms bigint)"
          " LANGUAGE sql AS $$ SELECT 1, 1, '', true, 0::bigint $$"}) {
        const Result tried = Psql(setup, pupils, QString::fromUtf8(statement));
        EXPECT_NE(tried.exitCode, 0) << statement << ": " << tried.out.toStdString();
    }

    // Switched off by its owner: the pupils' account is refused.
    EXPECT_EQ(
        Psql(setup, teacher, QStringLiteral("REVOKE EXECUTE ON FUNCTION pupil_facts(text, text, text) FROM facts_pupils")).exitCode,
        0);
    // The same call gave rows above, so the refusal can only come from the right that was taken
    // away.
    EXPECT_NE(Psql(setup, pupils, facts.arg(QStringLiteral(u"'3Б', 'Ёлкина', 'Алёна'"))).exitCode, 0);
}
