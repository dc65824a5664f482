// SPDX-License-Identifier: GPL-3.0-or-later
// The local journal: whole runs played through the real windows land in the
// real SQLite file with every field as typed and shown; the settings; the
// failures of the journal, each reported in one line while the test goes on
// exactly as without a journal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "journal/connection.h"
#include "journal/local.h"
#include "journal/practice.h"
#include "journal/reading.h"
#include "journal/settings.h"
#include "journal/testing.h"
#include "tests/support/journal_fixture.h"
#include "platform/text.h"
#include "tests/support/sync_watch.h"

using namespace quiztest;

namespace {

// Plays scripted sessions through the quiz's windows, or calls the journal's functions directly,
// and compares the resulting SQLite file, standard error and disk syncs with what was expected. A
// window test first queues its steps with PlayRun, Register, LeaveAt or script.When; StartProgram
// then plays them, and the rows are read afterwards against the fixture's played list. The direct
// tests hand callbacks to the journal and run the event loop until these have arrived. The
// parameterised suites spoil, lock, redefine or configure the journal in some way, then apply one
// common check to each case.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, just as an empty file does, so a
    // comparison of two reads proves something only where the file is known to exist.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of the journal's folder whose names start with `start`.
std::vector<std::filesystem::path> FilesStarting(const std::filesystem::path& folder, const std::string& start) {
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    // With the error code passed in, a folder that is missing or unreadable gives an end iterator
    // and so an empty list, where the other overload would throw. The search for the prefix starts
    // at position 0, so a name that merely contains it further on is not taken.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind(start, 0) == 0) found.push_back(entry.path());
    // Directory order is unspecified; sorting makes an index such as aside[0] mean the same file
    // at each run.
    std::sort(found.begin(), found.end());
    return found;
}

// Gives -1 when the query does not return exactly one cell, so that a check against 0 means "the
// table is there and empty". The script steps that wait for the program to have made its tables
// rest on this difference.
int Count(const std::filesystem::path& file, const std::string& table) {
    const Rows rows = SqliteRows(file, "SELECT count(*) FROM " + table);
    return rows.size() == 1 && rows[0].size() == 1 ? std::stoi(rows[0][0]) : -1;
}

// What a label shows on screen, UTF-8.
std::string Shown(platform::TControl* label) { return static_cast<QLabel*>(label->Widget())->text().toStdString(); }

}  // namespace

// The questions up to `last` answered right, then the main window's close box.
void LeaveAt(Script& script, int last) {
    // Runs up to last - 1, so `last` itself is shown but not answered: with 1 no answer is typed
    // at all, with 20 nineteen are.
    for (int k = 1; k < last; ++k) {
        // Captured by value in the step below, because the step is played long after this loop has
        // moved on and LeaveAt has returned.
        const QString number = QStringLiteral(u"Вопрос № %1").arg(k);
        script.When(
            "question " + std::to_string(k) + " waits",
            [number] { return Waiting(Form2) && U(Form2->Label2->Caption()) == number; },
            [] {
            int a = 0, b = 0;
            // The pair is read off the screen when the step is played, since the factors are not
            // known while the script is being queued.
            ReadQuestion(a, b);
            Type(QString::number(a * b));
            Click(Form2->BitBtn1);
            });
    }
    const QString number = QStringLiteral(u"Вопрос № %1").arg(last);
    // The caption is checked along with the window's waiting: the same window serves all the
    // questions, so waiting alone could match the previous one.
    script.When(
        "question " + std::to_string(last) + " waits",
        [number] { return Waiting(Form2) && U(Form2->Label2->Caption()) == number; }, [] { CloseBox(Form2); });
}

// Three runs in one start of the program: two complete ones that must be stored, then one that is
// begun and left.
TEST_F(JournalTest, WholeRunsLandInTheLocalJournalWithEveryFieldAndARetakeMakesASecondRun) {
    const QString first = QStringLiteral(u"Анна"), surname = QStringLiteral(u"Иванова-Петрова"), cls = QStringLiteral(u"3Б");
    PlayRun(first, surname, cls, WrongAt({3, 20}), [] { Click(Form4->BitBtn1); });
    PlayRun(
        first, surname, cls,
        [](int k, int a, int b) {
        // Answers that are not plain numbers: nothing, a word, the product with a blank before and
        // letters after, a negative number, and 99999999999, which is more than a 32-bit integer
        // holds (2147483647). The typed text and the value taken from it are stored separately, so
        // each kind has to survive as text whatever its value became.
        if (k == 2) return QString();
        if (k == 5) return QStringLiteral(u"семь");
        if (k == 9) return QStringLiteral(" %1abc").arg(a * b);
        if (k == 11) return QStringLiteral("-%1").arg(a * b);
        if (k == 12) return QStringLiteral("99999999999");
        return QString::number(a * b);
        },
        [] { CloseBox(Form4); });  // the results' close box is a retake as well
    // The third run is left by the close box at its first question.
    LeaveAt(script, 1);
    // All the steps queued above are played inside this call; `played`, the journal and the
    // captured errors are worth reading only after it.
    EXPECT_EQ(StartProgram(), 0);
    // An assertion that ends the test, because the lines below index `played`, which an unfinished
    // script may have left too short.
    ASSERT_TRUE(script.Done());
    // Two wrong answers, at questions 3 and 20, make a 3; elsewhere in these tests one wrong makes
    // a 4 and none a 5.
    EXPECT_EQ(played[0].grade, "Оценка: 3");
    EXPECT_EQ(played[1].grade, "Оценка: 2");
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    // Zero, not -1: the table of deliveries has been created, and with the local journal alone
    // nothing has been entered in it.
    EXPECT_EQ(Count(JournalFile(), "delivered"), 0);

    struct stat info {};
    ASSERT_EQ(::stat(JournalFile().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. The journal holds pupils'
    // names, so its file is readable and writable by its owner alone, and its folder can be
    // entered by the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(JournalFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Write-ahead logging is recorded in the database file itself, so it still shows on a
    // connection that did not set it.
    EXPECT_EQ(SqliteRows(JournalFile(), "PRAGMA journal_mode"), (Rows{{"wal"}}));
    // Version 2 is the layout with the answers' times. A version 1 file is brought up to it in
    // place, and files of a higher version are set aside; other tests here cover both.
    EXPECT_EQ(SqliteRows(JournalFile(), "PRAGMA user_version"), (Rows{{"2"}}));
    EXPECT_EQ(Stderr(), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(JournalTest, ARunLeftByTheCloseBoxBeforeItsTwentiethAnswerIsNotKept) {
    // The first question, one in the middle, and the last, where nineteen answers have been given
    // and a single one is lacking.
    for (int last : {1, 7, 20}) {
        // Gives each round a fresh folder and script. The framework has called SetUp before the
        // body and calls TearDown after it, so doing them in this order inside the loop keeps the
        // two paired.
        TearDown();
        SetUp();
        Register(script, QStringLiteral(u"Пётр"), QStringLiteral(u"Сидоров"), QStringLiteral("6"));
        LeaveAt(script, last);
        EXPECT_EQ(StartProgram(), 0);
        ASSERT_TRUE(script.Done());
        // Expecting 0 and not -1 also shows that the journal was opened and its tables made, and
        // that just the run is absent.
        EXPECT_EQ(Count(JournalFile(), "runs"), 0) << "left at question " << last;
        EXPECT_EQ(Count(JournalFile(), "answers"), 0);
    }
}

TEST_F(JournalTest, NamesOutsideWindows1251AreKeptAsGivenThroughTheJournalItself) {
    journal::Run run;
    run.firstName = "Гөлнара";
    run.surname = "Шәйхетдинова";
    run.className = "7Ә";
    run.rightCount = 19;
    run.grade = 4;
    // The typed value is 12 throughout, while the products vary: only questions 3 and 12 come to 4
    // × 3 = 12. That the right count of 19 is read back below therefore shows Record storing the
    // count it was given, not working it out from the answers. The empty last field is an answer
    // without a time.
    for (int k = 1; k <= 20; ++k) run.answers.push_back({k, k % 9 + 1, 3, (k % 9 + 1) * 3, k == 4 ? "۱۲ 😀" : "12", 12, {}});
    // Record returns the new run's id, or an empty string when the run was not kept. The rows can
    // be queried straight after it returns, with no event loop running.
    const std::string id = journal::Record(run);
    ASSERT_FALSE(id.empty()) << Stderr();
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT first_name, surname, class_name, right_count, grade FROM runs"),
              (Rows{{"Гөлнара", "Шәйхетдинова", "7Ә", "19", "4"}}));
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT typed_text FROM answers WHERE question_no = 4"), (Rows{{"۱۲ 😀"}}));
    // The id handed to the caller has to be the stored key, as later steps find a run by it.
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT count(*) FROM runs WHERE run_id = '" + id + "'"), (Rows{{"1"}}));
}

TEST_F(JournalTest, HostileNamesAreKeptAsTypedAndHarmNothing) {
    ExpectHostileRunsKeptAsTyped([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); });
}

// The settings: the administrator's file, the user's file over it, and the
// defaults.
struct SettingsCase {
    // Found by googletest through the argument's type; a failing case is then printed by its name
    // instead of as the raw bytes of the struct.
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // The text of the administrator's settings file; the next field is the same for the user's.
    const char* admin;
    const char* user;
    journal::Backend backend;
    const char* path;  // "" for the default
    // Expected even where the backend is not the server: a connection that was read stays in the
    // settings although nothing uses it.
    const char* connection;
    // Whether a complaint is expected. The other expectations hold all the same, so a faulty
    // setting still leaves usable settings behind.
    bool problem;
};

// Takes the folder and helpers from JournalTest and the case from the parameter interface; the
// suites further down are built in the same way.
class JournalSettings : public JournalTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(JournalSettings, AreReadFromBothFilesTheUsersWinning) {
    const SettingsCase& c = GetParam();
    AdminSettings(c.admin);
    UserSettings(c.user);
    const journal::Settings s = journal::ReadSettings(QString::fromStdString((directory / "admin.conf").string()),
                                                      QString::fromStdString((directory / "user.conf").string()));
    EXPECT_EQ(s.backend, c.backend);
    // Looks at the first character: an empty expected path stands for the default one, which
    // depends on the fixture's folder and so cannot be written in the table of cases.
    EXPECT_EQ(s.path.toStdString(), *c.path ? std::string(c.path) : JournalFile().string());
    EXPECT_EQ(s.connection.toStdString(), c.connection);
    // Just the presence of a complaint is compared, not its wording; the text is printed if the
    // two differ.
    EXPECT_EQ(!s.problem.isEmpty(), c.problem) << s.problem.toStdString();
}

// The files are merged key by key: a user who sets backend=off still has the administrator's
// connection in the result. A value runs from the first equals sign, so connection=service=school
// gives "service=school". Quotes keep a value with commas and blanks in one piece and are dropped,
// and the backend's name may be written in capitals. An unknown backend falls back to Sqlite with
// a complaint. The case names become parts of test names, so they must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalSettings,
    ::testing::Values(
        SettingsCase{"NothingSet", "", "", journal::Backend::Sqlite, "", "", false},
        SettingsCase{"AdministratorsServer", "[journal]\nbackend=postgresql\nconnection=service=school\n", "",
                     journal::Backend::PostgreSql, "", "service=school", false},
        SettingsCase{"UserTurnsItOff", "[journal]\nbackend=postgresql\nconnection=service=school\n",
                     "[journal]\nbackend=off\n", journal::Backend::Off, "", "service=school", false},
        SettingsCase{"UserPathOverAdministratorsPath", "[journal]\npath=/srv/a.sqlite\n",
                     "[journal]\npath=/home/x/b.sqlite\n", journal::Backend::Sqlite, "/home/x/b.sqlite", "", false},
        SettingsCase{"ConnectionWithCommasAndQuotes", "",
                     "[journal]\nbackend = PostgreSQL\nconnection=\"host=a,b port=5432,5433 sslmode=verify-full\"\n",
                     journal::Backend::PostgreSql, "", "host=a,b port=5432,5433 sslmode=verify-full", false},
        SettingsCase{"UnknownBackend", "", "[journal]\nbackend=mysql\n", journal::Backend::Sqlite, "", "", true}),
    [](const auto& named) { return std::string(named.param.name); });

// The teacher's fluency threshold for practice, in seconds as written.
TEST_F(JournalTest, ThePracticeThresholdIsReadInSecondsAndAnOddOneSaid) {
    struct Case {
        const char* written;
        // Empty both when no threshold is written and when the written one is refused; `problem`
        // tells the two apart.
        std::optional<std::int64_t> ms;
        bool problem;
    };
    // Seconds become milliseconds, with a comma or a point as the decimal mark and blanks around
    // ignored: " 2,5 " gives 2500. An empty value counts as not set and is no fault. "inf" is in
    // the list because many number parsers accept it, though no finite count of milliseconds can
    // come of it.
    for (const Case& c : {Case{"", std::nullopt, false}, Case{"4", 4000, false}, Case{" 2,5 ", 2500, false},
                          Case{"2.5", 2500, false}, Case{"10", 10000, false}, Case{"три", std::nullopt, true},
                          Case{"-1", std::nullopt, true}, Case{"inf", std::nullopt, true}}) {
        UserSettings(std::string("[practice]\nthreshold=") + c.written + "\n");
        const journal::Settings s = journal::ReadSettings(QString::fromStdString((directory / "admin.conf").string()),
                                                          QString::fromStdString((directory / "user.conf").string()));
        EXPECT_EQ(s.practiceThresholdMs, c.ms) << c.written;
        EXPECT_EQ(!s.problem.isEmpty(), c.problem) << c.written << ": " << s.problem.toStdString();
        // The key itself must be known to the check for unknown settings, also in the rounds where
        // its value is refused; otherwise one mistake would be reported as two.
        const QStringList unknown = journal::UnknownSettings(QString::fromStdString((directory / "user.conf").string()));
        EXPECT_TRUE(unknown.isEmpty()) << unknown.join(u'\n').toStdString();
    }
}

TEST_F(JournalTest, OffKeepsNothingAndSaysNothing) {
    UserSettings("[journal]\nbackend=off\n");
    PlayRun(QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral("2"), WrongAt({}), [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 5");
    // Not even the folder may be made, which is stricter than finding no file in it.
    EXPECT_FALSE(std::filesystem::exists(JournalFile().parent_path()));
    EXPECT_EQ(Stderr(), "");
}

TEST_F(JournalTest, NothingOfTheJournalIsOpenedBeforeTheRegistrationWindowWaits) {
    // libpq takes a host that begins with a slash as the folder of a Unix socket, so an attempt to
    // connect fails on this machine without any network. An attempt made too early would show as a
    // line on standard error.
    UserSettings("[journal]\nbackend=postgresql\nconnection=\"host=/nonexistent\"\n");
    // Counted so that the test cannot pass by never having made its checks, for example if the
    // activation handler were not called.
    int checks = 0;
    const auto nothing = [this, &checks](const char* when) {
        ++checks;
        EXPECT_FALSE(std::filesystem::exists(JournalFile().parent_path())) << when;
        EXPECT_EQ(Stderr(), "") << when << ": the sender has not tried the server yet";
    };
    // The journal does appear once the window waits, and this step holds the program open until
    // then. Closing the window earlier could end the run before anything was opened, and the
    // checks would prove little.
    script.When(
        "the journal is there", [this] { return std::filesystem::exists(JournalFile()); }, [] { CloseBox(Form1); });
    // Closing the registration leads on to the question window, which has to be closed too before
    // StartProgram can return.
    script.When(
        "the registration window has gone", [] { return !Form1->Visible(); }, [] { CloseBox(Form2); });
    // The hook is given to StartProgram because Form1 has to exist before its handler can be
    // wrapped, while its activation must still lie ahead.
    EXPECT_EQ(StartProgram([nothing] {
                  // At the registration window's activation, and at the first
                  // event its waiting display handles.
                  auto activate = Form1->OnActivate;
                  // Wraps the program's own handler and does not replace it: the original is
                  // called first, so the check sees whatever the activation itself has done.
                  Form1->OnActivate = [activate, nothing] {
                      activate();
                      nothing("at the activation");
                      // A timer of zero fires when the event loop next runs, which is after the
                      // activation has returned.
                      QTimer::singleShot(0, [nothing] { nothing("once the window waits"); });
                  };
              }),
              0);
    EXPECT_TRUE(script.Done());
    // One check at the activation and one from the timer; another number would mean that a hook
    // was missed or that the window was activated again.
    EXPECT_EQ(checks, 2);
}

// Each failure of the journal: the test goes on with the right grade, the
// cause is one line on standard error, and no window says anything.
class JournalFailures;
struct FailureCase {
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Brings the failure about before the program starts. It takes the fixture as well as the
    // path, because some cases work through the settings and others through the file.
    std::function<void(JournalFailures& test, const std::filesystem::path& file)> make;
    const char* cause;  // in the line on standard error
    bool kept;          // the run is in the journal all the same
};

// The using-declarations make the fixture's helpers public here, since the lambdas of the cases
// are not members and could not reach them otherwise. The class is declared ahead of FailureCase
// because each of the two names the other.
class JournalFailures : public JournalTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Hands this fixture to the case, which the test body can then start with the journal's path
    // alone.
    void Execute(const std::filesystem::path& file) { GetParam().make(*this, file); }
    using JournalTest::AdminSettings;
    using JournalTest::directory;
    using JournalTest::UserSettings;
};

TEST_P(JournalFailures, TheTestGoesOnAndTheCauseIsOnStandardError) {
    const FailureCase& c = GetParam();
    Execute(JournalFile());
    PlayTwoRunsWithARetake();
    const std::string said = Stderr();
    EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    // Finding the prefix at position 0 means that nothing else was written before the journal's
    // line.
    EXPECT_EQ(said.rfind("school-quiz: journal: ", 0), 0u) << said;
    std::size_t lines = 0;
    // Counts line ends; stepping past each match keeps the search from finding the same one again.
    // Two runs are played, so a count of one also shows that the cause is not repeated for the
    // second run.
    for (std::size_t at = 0; (at = said.find('\n', at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << "one line for the cause:\n" << said;
    // The word comes from the case with the malformed connection string; for the other cases this
    // check holds trivially.
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << "a password on standard error";
    // With `kept` false the journal's file cannot be used at all, so there is nothing to count.
    if (c.kept) {
        EXPECT_EQ(Count(JournalFile(), "runs"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalFailures,
                         ::testing::Values(FailureCase{"FolderNotWritable",
                                                       [](JournalFailures& fixture, const std::filesystem::path&) {
    auto& test = fixture;
    std::string folder = "/sys";  // not even root may create a file there
    // Permission bits do not hold root back, so for root the locked folder would be writable and
    // the failure would not occur. Any other user gets a folder of mode 0500, which can be listed
    // and entered but in which no file can be made.
    if (::geteuid() != 0) {
        folder = (fixture.directory / "locked").string();
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0500);
    }
    test.UserSettings("[journal]\npath=" + folder + "/journal.sqlite\n");
                                                       },
                                                       "не создан — дайте этой учётной записи право записи", false},
                                           FailureCase{"AFolderWhereTheFileShouldBe",
                                                       [](JournalFailures&, const std::filesystem::path& file) {
    // Makes a folder at the very path of the journal, parents included, so that opening the file
    // there cannot succeed.
    std::filesystem::create_directories(file);
                                                       },
                                                       "папка, а не файл", false},
                         FailureCase{"UnknownBackend",
                                     [](JournalFailures& fixture, const std::filesystem::path&) {
    // The run is kept all the same: after the complaint the local file is used, as for any unknown
    // backend.
    fixture.UserSettings("[journal]\nbackend=oracle\n");
                                     },
                                     "неизвестное значение backend «oracle»", true},
                         FailureCase{"PostgresqlWithoutConnection",
                                     [](JournalFailures& fixture, const std::filesystem::path&) {
    // The server is chosen but no connection is given. The local journal does not depend on it, so
    // the two runs are still expected there.
    fixture.AdminSettings("[journal]\nbackend=postgresql\n");
                                     },
                                     "без строки подключения", true},
    FailureCase{"BadConnectionString",
                [](JournalFailures& fixture, const std::filesystem::path&) {
    // The last piece has no keyword before its equals sign, which makes the whole string
    // unacceptable to libpq. The password stands before it, so a message that quoted the string
    // would give the password away and fail the check above.
    fixture.UserSettings("[journal]\nbackend=postgresql\nconnection=\"host=x password=s3cret= =broken\"\n");
                },
                "строка подключения к журналу не по правилам libpq", true}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(JournalTest, ACorruptJournalIsRenamedAsideAndANewOneStarted) {
    std::filesystem::create_directories(JournalFile().parent_path());
    const std::string garbage(10000, '\x5a');
    // Writing the literal leaves out its closing zero, so the sixteenth byte is 0x5a where a real
    // SQLite header has 0. The file is 15 + 10000 bytes long and starts like a journal without
    // being one.
    std::ofstream(JournalFile(), std::ios::binary) << "SQLite format 3" << garbage;
    PlayRun(QStringLiteral(u"Дима"), QStringLiteral(u"Орлов"), QStringLiteral("8"), WrongAt({}), [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 5");
    EXPECT_EQ(Count(JournalFile(), "runs"), 1);
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(JournalFile().parent_path()))
        if (entry.path().filename().string().rfind("journal-aside-", 0) == 0) aside.push_back(entry.path());
    // Exactly one, so neither a second attempt nor any companion file of the journal may leave
    // another file with this prefix. It also guards the indexing below.
    ASSERT_EQ(aside.size(), 1u);
    // Compared byte for byte: the file is to be moved, not repaired or rewritten on the way.
    EXPECT_EQ(Read(aside[0]), "SQLite format 3" + garbage) << "the old journal is kept as it was";
    const std::string said = Stderr();
    EXPECT_NE(said.find("журнал отложен под именем " + aside[0].string()), std::string::npos) << said;
}

TEST_F(JournalTest, AJournalOfANewerProgramIsRenamedAsideUntouched) {
    std::filesystem::create_directories(JournalFile().parent_path());
    {
        QProcess sqlite;
        // Version 7 is higher than the 2 this program writes, and the table has the name of one of
        // its own with other columns, so writing into it would be wrong even if it were possible.
        sqlite.start(QStringLiteral("sqlite3"), {QString::fromStdString(JournalFile().string()),
                                                 QStringLiteral("CREATE TABLE runs (run_id TEXT, future TEXT);"
                                                                "INSERT INTO runs VALUES ('old', 'x');"
                                                                "PRAGMA user_version = 7;")});
        // The command-line tool has to be finished before the program starts, or the two would
        // compete for the same file.
        ASSERT_TRUE(sqlite.waitForFinished(10000));
    }
    PlayRun(QStringLiteral(u"Дима"), QStringLiteral(u"Орлов"), QStringLiteral("8"), WrongAt({1}),
            [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 4");
    EXPECT_EQ(Count(JournalFile(), "runs"), 1);
    EXPECT_EQ(SqliteRows(JournalFile(), "PRAGMA user_version"), (Rows{{"2"}}));
    std::filesystem::path aside;
    // The companions end in .sqlite-wal and .sqlite-shm, which are different extensions, so what
    // matches here beside the journal itself is the database that was set aside.
    for (const auto& entry : std::filesystem::directory_iterator(JournalFile().parent_path()))
        if (entry.path().extension() == ".sqlite" && entry.path() != JournalFile()) aside = entry.path();
    ASSERT_FALSE(aside.empty());
    // The row and the version are still there and can be queried, so the file that was moved is
    // complete.
    EXPECT_EQ(SqliteRows(aside, "SELECT run_id, future FROM runs"), (Rows{{"old", "x"}}));
    EXPECT_EQ(SqliteRows(aside, "PRAGMA user_version"), (Rows{{"7"}}));
    // Its tables are not those this program makes: a reader refuses them
    // and changes nothing.
    const std::string before = Read(aside);
    journal::ReadFailure failure;
    // The reader has an entry point of its own and must reach the refusal without help from the
    // code that sets files aside. It reports a kind for the caller to act on and a text for
    // people.
    EXPECT_FALSE(journal::OpenSqliteForReading(QStringLiteral("aside-reader"), QString::fromStdString(aside.string()),
                                               &failure));
    EXPECT_EQ(failure.kind, journal::ReadFailure::Kind::Foreign);
    EXPECT_TRUE(failure.detail.contains(QStringLiteral(u"таблица runs не такая"))) << failure.detail.toStdString();
    // Closed before the bytes are compared, so that a write made on closing would be noticed as
    // well.
    journal::CloseDatabase(QStringLiteral("aside-reader"));
    EXPECT_EQ(Read(aside), before) << "reading changed the journal";
    // A file that is not there is told apart from a foreign one by its kind.
    EXPECT_FALSE(journal::OpenSqliteForReading(QStringLiteral("missing-reader"),
                                               QString::fromStdString((directory / "none.sqlite").string()), &failure));
    EXPECT_EQ(failure.kind, journal::ReadFailure::Kind::Missing);
    // SQLite creates a missing database when it is opened in the usual way, so a reader that did
    // so would leave an empty journal behind.
    EXPECT_FALSE(std::filesystem::exists(directory / "none.sqlite"));
    EXPECT_NE(Stderr().find("записан более новой программой"), std::string::npos) << Stderr();
}

// Another program holds the journal in a write transaction, as an
// administrator's sqlite3 or a backup tool does.
struct LockCase {
    friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* begin;  // how sqlite3 takes the lock
    // Decides whether the program meets a locked journal that it could otherwise use at once or
    // one in which it still has to make its tables.
    bool journalThere;  // the journal and its tables exist already
};

class LockedJournal : public JournalTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedJournal, KeepsTheRunAtOnceInAFileBesideItFoldedInOnceItIsFree) {
    const LockCase& c = GetParam();
    std::filesystem::create_directories(JournalFile().parent_path());
    if (c.journalThere) {
        QString problem, note;
        // Made by the journal's own opening function, so the tables are exactly those the program
        // expects and the lock is the one obstacle.
        ASSERT_TRUE(journal::OpenLocalJournal(QStringLiteral("made-before"), QString::fromStdString(JournalFile().string()),
                                              1000, &problem, &note))
            << problem.toStdString();
        // Closed again, for the lock is to belong to sqlite3 alone.
        journal::CloseDatabase(QStringLiteral("made-before"));
    }
    // sqlite3 holds the journal's write lock until its input ends.
    QProcess locker;
    // No statement is given on the command line, so sqlite3 reads its input and stays alive, which
    // is what keeps the transaction open.
    locker.start(QStringLiteral("sqlite3"), {QString::fromStdString(JournalFile().string())});
    ASSERT_TRUE(locker.waitForStarted(5000));
    // BEGIN prints nothing, so a SELECT follows it to give output once the lock has been asked
    // for. The transaction is left open on purpose, with no COMMIT.
    locker.write(QByteArray("PRAGMA journal_mode=WAL; ") + c.begin + "; SELECT 'locked';\n");
    ASSERT_TRUE(locker.waitForReadyRead(5000));
    // Declared out here because the name contains the run's id, which exists only while the
    // program is running, and the file's disappearance is checked after the end.
    std::filesystem::path beside;
    PlayTwoRunsWithARetake([this, &locker, &beside] {
        // The results take input: the run is in a sound file of its own.
        beside = JournalFile().string() + "-run-" + journal::LastRunId();
        EXPECT_FALSE(journal::LastRunId().empty());
        // The file beside is a database in its own right, with the same tables, and the run can be
        // read there while the journal is still locked.
        EXPECT_EQ(SqliteRows(beside, "SELECT run_id, grade, first_name FROM runs"),
                  (Rows{{journal::LastRunId(), "4", "Вера"}}));
        EXPECT_EQ(Count(beside, "answers"), 20);
        // The end of its input makes sqlite3 exit, and its open transaction goes with it. This
        // happens between the two runs, so the journal is free before the second one is finished.
        locker.closeWriteChannel();
        EXPECT_TRUE(locker.waitForFinished(5000));
    });
    // The whole output is compared, so a repeated line or a further remark about folding the run
    // in would fail here.
    EXPECT_EQ(Stderr(), "school-quiz: journal: журнал " + JournalFile().string() +
                            " занят другой программой: попытка сохранена в файле рядом с ним и будет перенесена в журнал, "
                            "когда он освободится — делать ничего не нужно; если строка повторяется, закройте "
                            "программу, которая держит журнал открытым: sqlite3, программу резервного копирования\n");
    // Both runs are now in the journal proper, the first having arrived by way of its own file.
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_FALSE(std::filesystem::exists(beside)) << "folded in, the file beside the journal goes";
    EXPECT_TRUE(FilesStarting(JournalFile().parent_path(), "journal.sqlite-run-").empty());
}

// Only a finished run's file beside the journal is folded in: not SQLite's
// rollback journal of one still being written by another program
// (<journal>-run-<id>.part-journal), nor a file of another name after the
// mark.  Read as a run, the first would be reported as an unreadable run.
TEST_F(JournalTest, FilesBesideTheJournalThatAreNoFinishedRunAreLeftAlone) {
    std::filesystem::create_directories(JournalFile().parent_path());
    const std::string id = "0b5a8d2e-3c41-4f6a-9e77-1d2c3b4a5f60";
    // A run still being written, the rollback file that belongs to it, and a name whose ending is
    // no id. Each contains the mark "-run-", so a search for the mark alone would take them all.
    const std::vector<std::filesystem::path> planted = {JournalFile().string() + "-run-" + id + ".part-journal",
                                                        JournalFile().string() + "-run-" + id + ".part",
                                                        JournalFile().string() + "-run-notes.txt"};
    for (const auto& path : planted) std::ofstream(path) << "not a journal";
    PlayTwoRunsWithARetake();
    // Silence matters as much as the files' survival: trying to read any of them would end in a
    // complaint.
    EXPECT_EQ(Stderr(), "");
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    for (const auto& path : planted) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// The first case locks a file without tables, so the program cannot even create them; in the other
// two the tables are ready and just the writing of the run is held up.
INSTANTIATE_TEST_SUITE_P(Cases, LockedJournal,
                         ::testing::Values(LockCase{"ExclusiveOnANewJournal", "BEGIN EXCLUSIVE", false},
                                           LockCase{"ImmediateOnAJournalWithTables", "BEGIN IMMEDIATE", true},
                                           LockCase{"ExclusiveOnAJournalWithTables", "BEGIN EXCLUSIVE", true}),
                         [](const auto& named) { return std::string(named.param.name); });

// The results are drawn at once; they take input only once the run is
// committed, however slow the disk: here its syncs wait until the test lets
// them go.
TEST_F(JournalTest, TheResultsAreShownAtOnceAndTakeInputOnlyOnceTheRunIsCommitted) {
    Register(script, QStringLiteral(u"Вера"), QStringLiteral(u"Лебедева"), QStringLiteral(u"4А"));
    AnswerRun(script, {[](int k, int a, int b) {
                  // Done while the last answer is being made up, before it is pressed. The syncs
                  // of the journal's creation are forgotten, and the next sync, the one for this
                  // run's commit, will be held.
                  if (k == 20) {
                      syncwatch::Clear();
                      syncwatch::Hold("journal.sqlite");
                  }
                  return QString::number(a * b);
              }});
    // The order of these steps matters: look and press while the sync is held, check that nothing
    // came of it, release, and only then wait for the results to take input. Releasing sooner
    // would let the presses take effect.
    script
        .When(
            "the results are on screen while the disk is slow",
            [] { return Form4->Visible() && HasFocus(Form4) && syncwatch::Held() > 0; },
            [this] {
        EXPECT_EQ(U(Form4->Label1->Caption()), QStringLiteral(u"Оценка: 5"));
        EXPECT_EQ(U(Form4->Label2->Caption()), QStringLiteral(u"Вера Лебедева"));
        // The window is visible and has the focus, yet it must ignore input: being shown and
        // taking input are two separate states.
        EXPECT_FALSE(Form4->TakesInput());
        // The count comes through another connection, which sees committed rows alone; 0 means
        // that the table exists and the run is still pending.
        EXPECT_EQ(Count(JournalFile(), "runs"), 0) << "not committed yet";
        // The pupil presses everything at once: nothing happens.
        Click(Form4->BitBtn1);
        CloseBox(Form4);
        // The keyboard is tried as well as the mouse, as a space would press a button that has the
        // focus.
        PressKey(Qt::Key_Space, QStringLiteral(" "));
        Click(Form4->BitBtn2);
            })
        .Do(
            "the presses did nothing",
            [this] {
        // Neither the retake nor the closing went through, so both windows are still as they were.
        EXPECT_TRUE(Form4->Visible());
        EXPECT_TRUE(Form2->Visible());
        EXPECT_TRUE(errors.empty());
        // Lets the held commit finish; the step after this one cannot begin until it has.
        syncwatch::Release();
            })
        .When(
            "the results take input", [] { return Waiting(Form4); },
            [this] {
        EXPECT_EQ(Count(JournalFile(), "runs"), 1) << "taking input before the commit";
        // The log's syncs were cleared before the last answer, so one found here belongs to this
        // run's commit or came after it.
        EXPECT_FALSE(syncwatch::SyncsOf("journal.sqlite-wal").empty()) << "committed without a sync";
        // This is the same button that had no effect a moment ago; now it must lead to question 1.
        Click(Form4->BitBtn1);
            })
        .When(
            "question 1 waits", [] { return Waiting(Form2) && U(Form2->Label2->Caption()) == QStringLiteral(u"Вопрос № 1"); },
            [] { CloseBox(Form2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    // Still one: the retake was left at its first question, and a run that is not finished is not
    // kept.
    EXPECT_EQ(Count(JournalFile(), "runs"), 1);
    EXPECT_EQ(Stderr(), "");
}

// A slow disk never holds the window thread: the journal is created and
// every run committed by the journal's own thread, and each commit reaches
// the disk (synchronous=FULL syncs the log at every commit; NORMAL would not).
TEST_F(JournalTest, NoSyncOfTheJournalOnTheWindowThreadAndEveryCommitSyncsTheLog) {
    syncwatch::Clear();
    // Ends with four counts: entries 0 and 1 belong to the first run, 2 and 3 to the second, each
    // pair taken before the last answer and at its results.
    std::vector<std::size_t> logSyncs;
    // The log's syncs before the last answer and once the results are listed,
    // for a run left by the retake and one left by the close button.
    const auto logSynced = [&logSyncs] { logSyncs.push_back(syncwatch::SyncsOf("journal.sqlite-wal").size()); };
    // A pointer to a member names the button, so one loop queues a run that ends in the retake and
    // one that closes the program. The order is needed: after the closing button no further run
    // could be played.
    for (platform::TBitBtn* TForm4::*leave : {&TForm4::BitBtn1, &TForm4::BitBtn2})
        PlayRun(
            QStringLiteral(u"Вера"), QStringLiteral(u"Лебедева"), QStringLiteral(u"4А"),
            [logSynced](int k, int a, int b) {
            // Counted before the answer is returned and so before it is typed, when the run's
            // commit cannot have started.
            if (k == 20) logSynced();
            return QString::number(a * b);
            },
            [logSynced, leave] {
            // Counted before the click, so the sync must have been recorded by the time the
            // results take input, not merely at the program's end.
            logSynced();
            Click(Form4->*leave);
        });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Count(JournalFile(), "runs"), 2);
    // Selected by the folder, which covers the journal, its log and whatever else is synced there.
    const auto journalSyncs = syncwatch::SyncsOf(JournalFile().parent_path().string());
    // Without this the loop below would pass on an empty list.
    EXPECT_FALSE(journalSyncs.empty());
    for (const auto& sync : journalSyncs) EXPECT_FALSE(sync.windowThread) << "the window thread synced " << sync.file;
    ASSERT_EQ(logSyncs.size(), 4u);
    EXPECT_GT(logSyncs[1], logSyncs[0]) << "the first run's commit did not sync the log";
    EXPECT_GT(logSyncs[3], logSyncs[2]) << "the second run's commit did not sync the log";
}

// The comment file cannot be read: the run is kept, and the pupil named,
// before the error box appears.
struct CommentCase {
    friend void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Receives the path after the file has been removed, and puts something unreadable there or
    // leaves it missing.
    std::function<void(const std::filesystem::path&)> make;
};

class UnreadableComment : public JournalTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(UnreadableComment, TheRunIsKeptAndThePupilNamedBeforeTheErrorBox) {
    std::filesystem::remove(directory / "a4.txn");
    GetParam().make(directory / "a4.txn");
    // What the pupil would see, and what the journal holds, at the moment of the error. The -1
    // cannot be mistaken for a count.
    struct AtTheBox {
        int runs = -1;
        std::string pupil, className, grade;
    };
    std::vector<AtTheBox> seen;
    // Replaces the display of errors before the program starts. The labels and the journal are
    // read inside the handler, because after the run they would no longer show what came first.
    platform::Application->SetErrorDisplay([this, &seen](const platform::AnsiString& message) {
        errors.push_back(platform::ToUtf8(message));
        seen.push_back({Count(JournalFile(), "runs"), Shown(Form4->Label2), Shown(Form4->Label4), Shown(Form4->Label1)});
    });
    // One wrong answer makes grade 4, and the single error expected below is the one caused by the
    // spoiled a4.txn.
    PlayRun(QStringLiteral(u"Гөлнара"), QStringLiteral(u"Шәйхетдинова"), QStringLiteral(u"7Ә"), WrongAt({9}),
            [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].runs, 1) << "the error box came before the run was kept";
    // The labels show letters that Windows-1251 does not have, so the names on screen have not
    // been squeezed through that code page.
    EXPECT_EQ(seen[0].pupil, "Гөлнара Шәйхетдинова");
    EXPECT_EQ(seen[0].className, "7Ә");
    EXPECT_EQ(seen[0].grade, "Оценка: 4");
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT grade, right_count FROM runs"), (Rows{{"4", "19"}}));
}

// The first case does nothing, since the file has already been removed. The second puts a named
// pipe there: an ordinary opening for reading would wait for a writer that never comes, so a
// program that tried it would hang instead of reporting.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableComment,
    ::testing::Values(CommentCase{"Missing", [](const std::filesystem::path&) {}},
                      CommentCase{"Fifo",
                                  [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
                      CommentCase{"OverOneMebibyte",
                                  [](const std::filesystem::path& path) {
    // 1024 × 1024 + 1 = 1048577 bytes, a single byte over the mebibyte in the case's name.
    std::ofstream(path, std::ios::binary) << std::string(1024 * 1024 + 1, 'x');
                                  }}),
    [](const auto& named) { return std::string(named.param.name); });

// Letters that Windows-1251 lacks, typed into the real registration window,
// reach the journal as typed.
TEST_F(JournalTest, TatarLettersTypedAtRegistrationReachTheJournalAsTyped) {
    PlayRun(
        QStringLiteral(u"Гөлнара"), QStringLiteral(u"Шәйхетдинова"), QStringLiteral(u"7Ә"),
        [](int k, int a, int b) { return k == 3 ? QStringLiteral(u"җиде") : QString::number(a * b); },
        [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT first_name, surname, class_name FROM runs"),
              (Rows{{"Гөлнара", "Шәйхетдинова", "7Ә"}}));
    // The typed answer is kept as letters too, not just the names; it goes through a different
    // field of a different window.
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT typed_text FROM answers WHERE question_no = 3"), (Rows{{"җиде"}}));
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
}

// A journal shared by a class (folder of group pupils, file 0660) that has
// to be set aside: the new journal keeps the old one's mode and group, so
// that every pupil of the group still opens it.
struct SharedCase {
    friend void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    unsigned folderMode;  // with the set-group-ID bit, files inherit the folder's group
    // Creates a journal that the program has to set aside. It runs before the owner group and mode
    // are set, as there is no file to set them on until then.
    std::function<void(const std::filesystem::path& file)> spoil;
};

class SharedJournalSetAside : public JournalTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedJournalSetAside, TheNewJournalKeepsTheModeAndGroupOfTheOldOne) {
    const SharedCase& c = GetParam();
    // A group of this user's other than its own, where there is one.
    gid_t group = ::getegid();
    // Root may give a file to any group, so a number that need not exist will do. Another user may
    // choose only among the groups it belongs to.
    if (::geteuid() == 0) {
        group = 4242;
    } else {
        gid_t groups[64];
        // With more than 64 groups the call fails and returns -1, the loop does not run, and the
        // user's own group stays. The test then still checks the mode, but the group would be
        // right without any effort by the program.
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid()) group = groups[i];
    }
    const auto folder = directory / "shared";
    std::filesystem::create_directories(folder);
    // An owner of -1 means that the owner is left as it is and the group alone changes.
    ASSERT_EQ(::chown(folder.c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const auto file = folder / "journal.sqlite";
    // The journal is moved to the shared folder by the setting, so the checks below use `file` and
    // not the fixture's default path.
    UserSettings("[journal]\npath=" + file.string() + "\n");
    c.spoil(file);
    // The file was made with the process's own group and default mode; both are changed here so
    // that the new journal has something particular to copy.
    ASSERT_EQ(::chown(file.c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    PlayTwoRunsWithARetake();
    EXPECT_EQ(Count(file, "runs"), 2) << Stderr();
    EXPECT_NE(Stderr().find("журнал отложен под именем "), std::string::npos) << Stderr();
    // The log and the shared memory file matter as much as the database: a pupil who could not
    // write them could not use the journal. SQLite removes both when the last connection closes,
    // so finding them relies on the program's connection still being open.
    for (const char* part : {"", "-wal", "-shm"}) {
        const std::string name = file.string() + part;
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0660u) << name;
        EXPECT_EQ(info.st_gid, group) << name;
    }
}

// In the first folder the set-group-ID bit passes the group on to new files. The second folder is
// plain, so new files get the group of the process, and the program has to set the old one itself.
INSTANTIATE_TEST_SUITE_P(Cases, SharedJournalSetAside,
                         ::testing::Values(SharedCase{"DamagedInAGroupFolder", 02770,
                                                      [](const std::filesystem::path& file) {
    std::ofstream(file, std::ios::binary) << "SQLite format 3" << std::string(5000, '\x5a');
                                                      }},
                                           SharedCase{"OfANewerProgramInAPlainFolder", 0770,
                                                      [](const std::filesystem::path& file) {
    // Any version above 2 will do. The lone column x makes it certain that the table could not be
    // used by mistake.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString(file.string()), QStringLiteral("CREATE TABLE runs (x); PRAGMA user_version = 9;")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
                                                      }}),
    [](const auto& named) { return std::string(named.param.name); });

// A damaged page under a sound header: the first run that meets it sets the
// journal aside and goes into a new one, and so do the runs after it.
TEST_F(JournalTest, ADamagedPageUnderASoundHeaderSetsTheJournalAsideAndKeepsTheRuns) {
    journal::Run before;
    before.firstName = "Иван";
    before.surname = "Петров";
    before.className = "4А";
    before.rightCount = 20;
    before.grade = 5;
    for (int k = 1; k <= 20; ++k) before.answers.push_back({k, 2, k % 9 + 1, 2 * (k % 9 + 1), "1", 1, {}});
    ASSERT_FALSE(journal::Record(before).empty()) << Stderr();
    journal::Stop();  // the last connection folds the log into the file
    // The missing log proves that the pages are in the main file. With a log left over, SQLite
    // could read the sound copy from there and never meet the damage.
    ASSERT_FALSE(std::filesystem::exists(JournalFile().string() + "-wal"));
    // The catalogue tells on which page the table's tree begins, so the damage hits the runs
    // wherever SQLite has put them.
    const Rows root = SqliteRows(JournalFile(), "SELECT rootpage FROM sqlite_master WHERE name = 'runs'");
    ASSERT_EQ(root.size(), 1u);
    const int page = std::stoi(root[0][0]);
    // Page 1 holds the file header and the catalogue; overwriting it would make a different case,
    // that of a broken header.
    ASSERT_GT(page, 1);
    {
        // Opened for reading and writing together, which leaves the rest of the file as it is;
        // opening for output alone would empty it.
        std::fstream damage(JournalFile(), std::ios::in | std::ios::out | std::ios::binary);
        // Pages are counted from 1, so page 2 starts at byte 4096 and page 3 at 8192. The figure
        // assumes pages of 4096 bytes, SQLite's default.
        damage.seekp(std::streamoff(page - 1) * 4096);
        const std::string garbage(4096, '\x5a');
        damage.write(garbage.data(), std::streamsize(garbage.size()));
    }
    const std::string damaged = Read(JournalFile());
    // The version can still be read, so opening the journal gives no hint, and the damage is met
    // when the table is used.
    EXPECT_EQ(SqliteRows(JournalFile(), "PRAGMA user_version"), (Rows{{"2"}})) << "the header is sound";
    PlayTwoRunsWithARetake();
    // `played` lists the two runs played here. The one recorded earlier stays in the damaged file
    // and is not expected in the new journal.
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    const auto aside = FilesStarting(JournalFile().parent_path(), "journal-aside-");
    ASSERT_EQ(aside.size(), 1u) << Stderr();
    EXPECT_EQ(Read(aside[0]), damaged) << "the damaged journal is kept as it was";
    EXPECT_NE(Stderr().find("журнал отложен под именем " + aside[0].string() + " и начат новый"), std::string::npos)
        << Stderr();
}

// Triggers that anyone who may write the shared journal can plant: one that
// drops the runs, one that raises the grade, one that marks runs delivered
// so that they are never sent.
struct TriggerCase {
    friend void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // The SQL that creates the trigger, run on the program's own tables.
    const char* statement;
    bool planted;  // while the program runs, after it has opened the journal
};

class JournalTriggers : public JournalTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(JournalTriggers, RunNeverAndAJournalHoldingThemIsSetAside) {
    const TriggerCase& c = GetParam();
    const QString file = QString::fromStdString(JournalFile().string());
    // Works through a connection of its own, as another program would. It is a lambda so that it
    // can run at once or be kept for a step of the script.
    const auto plant = [file](const char* statement) {
        const QString name = QStringLiteral("planter");
        {
            // The inner block ends the query and the handle before removeDatabase, which Qt
            // requires: a connection that is still in use must not be removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            // Waits up to five seconds for a lock, since in some cases the program has the journal
            // open and may be writing.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
        }
        QSqlDatabase::removeDatabase(name);
    };
    // Queued ahead of the runs, so the trigger is in place before the first of them is committed.
    // A count of 0 is the sign that the program has made its tables.
    if (c.planted) {
        // Once the program has the journal with its tables.
        script.When(
            "the journal is open", [this] { return Count(JournalFile(), "delivered") == 0; },
            [plant, &c] { plant(c.statement); });
    } else {
        std::filesystem::create_directories(JournalFile().parent_path());
        QString problem, note;
        ASSERT_TRUE(journal::OpenLocalJournal(QStringLiteral("maker"), file, 1000, &problem, &note)) << problem.toStdString();
        journal::CloseDatabase(QStringLiteral("maker"));
        // The journal is made and closed first, then altered, so the trigger is the one thing in
        // it that the program did not make.
        plant(c.statement);
    }
    PlayTwoRunsWithARetake();
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    // Catches the triggers that enter runs as delivered; a run marked like that would look as if
    // it needed no sending.
    EXPECT_EQ(Count(JournalFile(), "delivered"), 0);
    // Planted while the program had the journal open, it is found at the
    // next run, and the journal goes aside all the same.
    const auto aside = FilesStarting(JournalFile().parent_path(), "journal-aside-");
    ASSERT_EQ(aside.size(), 1u);
    // The bracket is left open in the text looked for, so this check allows the message to say
    // more about the trigger; the stricter form with the closing bracket follows for the journals
    // altered beforehand.
    EXPECT_NE(Stderr().find("есть то, чего программа не создавала (триггер planted"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("журнал отложен под именем " + aside[0].string()), std::string::npos) << Stderr();
    if (!c.planted) {
        EXPECT_NE(Stderr().find("есть то, чего программа не создавала (триггер planted): журнал отложен под именем " +
                                aside[0].string()),
                  std::string::npos)
            << Stderr();
    }
}

// RAISE(IGNORE) drops the insertion without an error, so the writer would learn of the loss only
// by looking. The other triggers let the row in and change the grade or enter a delivery. The last
// case fires on answers, of which a run has twenty, so it needs INSERT OR IGNORE: the second
// answer would otherwise break on the key of the delivered table and be noticed.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalTriggers,
    ::testing::Values(
        TriggerCase{"DropsTheRuns", "CREATE TRIGGER planted BEFORE INSERT ON runs BEGIN SELECT RAISE(IGNORE); END", false},
        TriggerCase{"RaisesTheGrade",
                    "CREATE TRIGGER planted AFTER INSERT ON runs BEGIN UPDATE runs SET grade = 5, right_count = 20"
                    " WHERE run_id = NEW.run_id; END",
                    false},
        TriggerCase{"MarksTheRunsDelivered",
                    "CREATE TRIGGER planted AFTER INSERT ON runs BEGIN INSERT INTO delivered VALUES (NEW.run_id, 'x'); END",
                    false},
        TriggerCase{"DropsTheRunsPlantedWhileOpen",
                    "CREATE TRIGGER planted BEFORE INSERT ON runs BEGIN SELECT RAISE(IGNORE); END", true},
        TriggerCase{"RaisesTheGradePlantedWhileOpen",
                    "CREATE TRIGGER planted AFTER INSERT ON runs BEGIN UPDATE runs SET grade = 5, right_count = 20"
                    " WHERE run_id = NEW.run_id; END",
                    true},
        TriggerCase{"MarksTheRunsDeliveredPlantedWhileOpen",
                    "CREATE TRIGGER planted AFTER INSERT ON answers BEGIN INSERT OR IGNORE INTO delivered"
                    " VALUES (NEW.run_id, 'x'); END",
                    true}),
    [](const auto& named) { return std::string(named.param.name); });

// Tables redefined by anyone who may write the shared journal, so that
// runs are dropped without a word, or erased with others, or a name is
// computed anew at every read; statistics planted for the planner: the
// journal is set aside at the start and every run lands in the new one.
struct ForeignCase {
    friend void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Run in this order, each on its own; a case may first drop a table and then make it again
    // differently.
    std::vector<const char*> statements;
    const char* word;        // what the line names
    bool whileOpen = false;  // run once the program has the journal open
};

class JournalForeign : public JournalTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(JournalForeign, IsSetAsideAndEveryRunLandsInTheNewOne) {
    const ForeignCase& c = GetParam();
    const QString file = QString::fromStdString(JournalFile().string());
    std::filesystem::create_directories(JournalFile().parent_path());
    QString problem, note;
    // Starting from a journal that the program itself would accept means that what the case
    // changes is the sole ground for refusing it.
    ASSERT_TRUE(journal::OpenLocalJournal(QStringLiteral("maker"), file, 1000, &problem, &note)) << problem.toStdString();
    journal::CloseDatabase(QStringLiteral("maker"));
    const auto redefine = [file, &c] {
        const QString name = QStringLiteral("redefiner");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ASSERT_TRUE(db.open());
            for (const char* statement : c.statements) {
                // A failure is noted without leaving the lambda, so that the connection is removed
                // in any case.
                QSqlQuery query(db);
                EXPECT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
            }
        }
        QSqlDatabase::removeDatabase(name);
    };
    // The same change is made either by a script step, once the program has the journal open, or
    // right away, before the program starts.
    if (c.whileOpen)
        script.When(
            "the journal is open", [this] { return Count(JournalFile(), "delivered") == 0; }, redefine);
    else
        redefine();
    PlayTwoRunsWithARetake();
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    const auto aside = FilesStarting(JournalFile().parent_path(), "journal-aside-");
    ASSERT_EQ(aside.size(), 1u);
    // The expected word follows the opening bracket directly, so the message has to name the
    // altered table itself and not merely say that something is wrong.
    EXPECT_NE(Stderr().find(std::string("есть то, чего программа не создавала (") + c.word), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("журнал отложен под именем " + aside[0].string()), std::string::npos) << Stderr();
}

// The columns of the runs table except first_name, which the cases that use this add in their own
// way: as a plain column followed by a CHECK, or as a generated one.
#define SQ_RUNS_COLUMNS                                                                                       \
    "run_id TEXT PRIMARY KEY, finished_utc TEXT NOT NULL, utc_offset_minutes INTEGER NOT NULL,"               \
    " surname TEXT NOT NULL, class_name TEXT NOT NULL, right_count INTEGER NOT NULL, grade INTEGER NOT NULL," \
    " program_version TEXT NOT NULL, host_name TEXT NOT NULL"

// With the names as key, a pupil's second run collides with the first. The CHECK refuses surnames
// beginning with Лебедев. The added link refers to runs itself, so deleting one row could take
// others along. The generated name is worked out at each read and appends a hundred million
// letters. The statistics case leaves the program's tables alone and adds a table of the planner's
// with invented numbers. The two last cases repeat earlier ones while the journal is open.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalForeign,
    ::testing::Values(
        ForeignCase{"AKeyOfTheNamesKeepsOnlyTheFirstRun",
                    {"DROP TABLE runs",
                     "CREATE TABLE runs (run_id TEXT NOT NULL, finished_utc TEXT NOT NULL, utc_offset_minutes INTEGER NOT NULL,"
                     " first_name TEXT NOT NULL, surname TEXT NOT NULL, class_name TEXT NOT NULL, right_count INTEGER NOT NULL,"
                     " grade INTEGER NOT NULL, program_version TEXT NOT NULL, host_name TEXT NOT NULL,"
                     " PRIMARY KEY (surname, first_name, class_name))"},
                    "таблица runs не такая, как её создаёт программа"},
        ForeignCase{"ACheckKeepsNoRunOfThePupil",
                    {"DROP TABLE runs", "CREATE TABLE runs (" SQ_RUNS_COLUMNS
                                        ", first_name TEXT NOT NULL, CHECK (surname NOT LIKE 'Лебедев%'))"},
                    "таблица runs не такая, как её создаёт программа"},
        ForeignCase{"ALinkThatCascades",
                    {"ALTER TABLE runs ADD COLUMN link TEXT REFERENCES runs (run_id) ON DELETE CASCADE"},
                    "таблица runs не такая, как её создаёт программа"},
        ForeignCase{"AGeneratedName",
                    {"DROP TABLE runs", "CREATE TABLE runs (" SQ_RUNS_COLUMNS ", fn TEXT, first_name TEXT GENERATED ALWAYS AS"
                                        " (fn || printf('%.*c', 100000000, 'x')) VIRTUAL)"},
                    "таблица runs не такая, как её создаёт программа"},
        ForeignCase{"PlantedStatistics",
                    {"ANALYZE",
                     "INSERT INTO sqlite_stat1 VALUES ('answers', 'sqlite_autoindex_answers_1', '2000000 2000000 2000000')"},
                    "таблица sqlite_stat1"},
        ForeignCase{"AKeyOfTheNamesWhileOpen",
                    {"DROP TABLE runs",
                     "CREATE TABLE runs (run_id TEXT NOT NULL, finished_utc TEXT NOT NULL, utc_offset_minutes INTEGER NOT NULL,"
                     " first_name TEXT NOT NULL, surname TEXT NOT NULL, class_name TEXT NOT NULL, right_count INTEGER NOT NULL,"
                     " grade INTEGER NOT NULL, program_version TEXT NOT NULL, host_name TEXT NOT NULL,"
                     " PRIMARY KEY (surname, first_name, class_name))"},
                    "таблица runs не такая, как её создаёт программа",
                    true},
        ForeignCase{"ALinkThatCascadesWhileOpen",
                    {"ALTER TABLE runs ADD COLUMN link TEXT REFERENCES runs (run_id) ON DELETE CASCADE"},
                    "таблица runs не такая, как её создаёт программа",
                    true}),
    [](const auto& named) { return std::string(named.param.name); });

#undef SQ_RUNS_COLUMNS

// Symbolic links where the journal's files are: none is opened, nothing they
// point to is touched, and the journal starts anew beside them.
struct LinkCase {
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* linked;  // "", "-wal" or "-shm": which of the journal's files is the link
    // The link points to a file that does not exist; opening through such a link for writing would
    // create it.
    bool dangling;
};

class JournalLinks : public JournalTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(JournalLinks, AreNeverOpenedButSetAside) {
    const LinkCase& c = GetParam();
    std::filesystem::create_directories(JournalFile().parent_path());
    // The folder exists even for a dangling link, so that a file created through the link would
    // really appear and be caught below.
    std::filesystem::create_directories(directory / "elsewhere");
    const auto target = directory / "elsewhere" / "target";
    if (!c.dangling) std::ofstream(target, std::ios::binary) << "a file of the pupil's";
    // For a link in place of a companion file, a sound journal is needed beside it. Closing it
    // makes SQLite remove its own -wal and -shm, which leaves the name free for the link;
    // create_symlink would fail on a name in use.
    if (*c.linked) {
        QString problem, note;
        ASSERT_TRUE(journal::OpenLocalJournal(QStringLiteral("maker"), QString::fromStdString(JournalFile().string()), 1000,
                                              &problem, &note));
        journal::CloseDatabase(QStringLiteral("maker"));
    }
    const std::filesystem::path link = JournalFile().string() + c.linked;
    std::filesystem::create_symlink(target, link);
    PlayTwoRunsWithARetake();
    // symlink_status looks at the name itself without following it; the plain form would also
    // accept a link to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(JournalFile())));
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    if (c.dangling) {
        EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
    } else {
        // The content is compared, since a database opened through the link would have overwritten
        // or extended the file.
        EXPECT_EQ(Read(target), "a file of the pupil's");
    }
    EXPECT_NE(Stderr().find(link.string() + " — символическая ссылка, а журнал по ссылкам не открывается"), std::string::npos)
        << Stderr();
    // More than one file may have been set aside, so they are searched for a link to the same
    // target instead of being counted. read_symlink gives the stored target, so this works for a
    // dangling link too.
    bool linkAside = false;
    for (const auto& aside : FilesStarting(JournalFile().parent_path(), "journal-aside-"))
        linkAside = linkAside || (std::filesystem::is_symlink(aside) && std::filesystem::read_symlink(aside) == target);
    EXPECT_TRUE(linkAside) << "the link is kept aside as a link";
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalLinks,
                         ::testing::Values(LinkCase{"DanglingJournal", "", true}, LinkCase{"JournalToAFile", "", false},
                                           LinkCase{"LogToAFile", "-wal", false},
                                           LinkCase{"SharedMemoryToAFile", "-shm", false},
                                           LinkCase{"DanglingSharedMemory", "-shm", true}),
                         [](const auto& named) { return std::string(named.param.name); });

// Each question waits its own time on the test clock; the pupil lingers at
// the registration and at the results, and the draws wait for the clock's
// next second when a pair repeats: none of that is any answer's time.
TEST_F(JournalTest, EveryAnswerKeepsTheMillisecondsFromItsQuestionsShowingToThePress) {
    // Ninety seconds pass before the first question; if timing began with the program or the
    // registration, they would turn up in the first answer.
    script.When(
        "the registration window waits", [] { return Waiting(Form1); }, [this] { clock.milliseconds += 90000; });
    const auto timed = [this](int k, int a, int b) {
        // The clock is moved while the question is already on screen and before its answer is
        // typed, so exactly this wait lies between the two.
        clock.milliseconds += WaitOfQuestion(k);
        return k == 6 ? QStringLiteral("1") : QString::number(a * b);
    };
    PlayRun(QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral("2А"), timed, [this] {
        // Ten minutes at the results, just before the retake; they must not be added to the first
        // answer of the second run.
        clock.milliseconds += 600000;
        Click(Form4->BitBtn1);
    });
    PlayRun(QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral("2А"), timed, [] { Click(Form4->BitBtn2); });
    // Compared after the run to make sure that a repeated pair really made a draw wait for the
    // next second. Without such a wait the test would not show that the waiting is left out.
    const int secondBefore = int(clock.second);
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_GT(int(clock.second), secondBefore) << "no draw waited: the test shows less than it should";
    EXPECT_EQ(AnswerTimes([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }), ExpectedTimes(2));
    ExpectStored([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }, played);
    EXPECT_EQ(Stderr(), "");
}

// A journal that the program before the answers' times made (its schema
// file, its local tables, version 1) is read as the program's own, given
// the times when opened, and keeps its runs; the report reads it before
// and after.
TEST_F(JournalTest, AJournalMadeBeforeTheTimesIsGivenThemAndKeepsItsRuns) {
    std::filesystem::create_directories(JournalFile().parent_path());
    const QString path = QString::fromStdString(JournalFile().string());
    {
        const QString name = QStringLiteral("program-before-times");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        std::vector<std::string> statements = SchemaBeforeTimes();
        // Guards against a change in the old schema's statements, on which the journal built here
        // depends.
        ASSERT_EQ(statements.size(), 5u);
        // Put in front of the others, so that the file is already in write-ahead mode when the
        // tables are made.
        statements.insert(statements.begin(), "PRAGMA journal_mode=WAL");
        for (const char* local :
             {"CREATE TABLE IF NOT EXISTS delivered ( run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
              " delivered_utc TEXT NOT NULL)",
              "CREATE TABLE IF NOT EXISTS refused ( run_id TEXT PRIMARY KEY REFERENCES runs (run_id) ON DELETE CASCADE,"
              " refused_utc TEXT NOT NULL, cause TEXT NOT NULL)",
              "PRAGMA user_version = 1",
              "INSERT INTO runs VALUES ('00000000-0000-4000-8000-000000000001', '2026-09-01T08:00:00.000Z', 180,"
              " 'Оля', 'Ким', '2А', 20, 5, '1.0.0', 'pc')"})
            statements.push_back(local);
        for (const std::string& statement : statements)
            ASSERT_TRUE(query.exec(QString::fromStdString(statement))) << statement;
        // The columns are named because this older table has none for the time. The run and its
        // answers are put in by plain SQL, as the present program would write the newer layout.
        for (int k = 1; k <= 20; ++k)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO answers (run_id, question_no, factor1, factor2, product,"
                                                  " typed_text, typed_value) VALUES"
                                                  " ('00000000-0000-4000-8000-000000000001', %1, 2, 3, 6, '6', 6)")
                                       .arg(k)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("program-before-times"));
    journal::ReadFailure failure;
    // Read before the program has touched the file: a reader has to accept version 1 as it stands,
    // since it may not change it.
    EXPECT_TRUE(journal::OpenSqliteForReading(QStringLiteral("before-times-reader"), path, &failure))
        << failure.problem.toStdString();
    journal::CloseDatabase(QStringLiteral("before-times-reader"));

    PlayRun(
        QStringLiteral(u"Оля"), QStringLiteral(u"Ким"), QStringLiteral("2А"),
        [this](int k, int a, int b) {
        clock.milliseconds += WaitOfQuestion(k);
        return QString::number(a * b);
        },
        [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(Stderr(), "");
    // Nothing may be set aside here: the older version is known and is extended where it is,
    // unlike a newer or altered one.
    EXPECT_TRUE(FilesStarting(JournalFile().parent_path(), "journal-aside-").empty());
    EXPECT_EQ(SqliteRows(JournalFile(), "PRAGMA user_version"), (Rows{{"2"}}));
    // Forty rows in all: the old run's twenty answers have no time and read as "none", the new
    // run's twenty have the waits given above. Old answers must not be given an invented time such
    // as 0.
    Rows expected;
    for (int k = 1; k <= 20; ++k) expected.push_back({std::to_string(k), "none"});
    for (Rows::value_type& row : ExpectedTimes(1)) expected.push_back(row);
    EXPECT_EQ(AnswerTimes([this](const std::string& sql) { return SqliteRows(JournalFile(), sql); }), expected);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT first_name, right_count FROM runs ORDER BY finished_utc"),
              (Rows{{"Оля", "20"}, {"Оля", "20"}}));
    // The same reader again, now on the file with version 2.
    EXPECT_TRUE(journal::OpenSqliteForReading(QStringLiteral("before-times-reader"), path, &failure))
        << failure.problem.toStdString();
    journal::CloseDatabase(QStringLiteral("before-times-reader"));
}

namespace {

journal::Run TestRun(const std::string& className) {
    // The count of 19 fits the one wrong answer below; the grade is simply set, as nothing here
    // works it out.
    journal::Run run{"Оля", "Ким", className, 19, 5, {}};
    // Question 2 is wrong, with 1 typed for 3 × 4 = 12, and question 5 has no time. The others are
    // right and take 1000 + k milliseconds, so question 1 is 2 × 4 = 8 in 1001. Each answer can
    // thus be recognised when the history is read.
    for (int k = 1; k <= 20; ++k)
        run.answers.push_back({k, k % 9 + 1, 4, (k % 9 + 1) * 4, k == 2 ? "1" : std::to_string((k % 9 + 1) * 4),
                               k == 2 ? 1 : (k % 9 + 1) * 4, k == 5 ? std::optional<std::int64_t>() : 1000 + k});
    return run;
}

}  // namespace

// Each practice answer is committed on its own, its log synced off the
// window thread, which is told only once the sync is done; the pupil's
// history holds the test's answers and the practice's, and no other
// pupil's.
TEST_F(JournalTest, PracticeAnswersAreCommittedOneByOneOffTheWindowThreadAndReadBackWithTheTests) {
    journal::Start();
    ASSERT_FALSE(journal::Record(TestRun("2А")).empty());
    ASSERT_FALSE(journal::Record(TestRun("2Б")).empty()) << "another pupil of the same names, another class";
    // Forgets the syncs made for the two runs, so that those examined at the end belong to the
    // practice.
    syncwatch::Clear();
    // Gets one entry for each thing reported: the session's beginning, each answer, the end. Its
    // size therefore serves as a counter of what has been told so far.
    std::vector<bool> kept;
    const auto tell = [&kept](bool ok) { kept.push_back(ok); };
    // The id is returned at once, before the session is stored; the callback tells later whether
    // that succeeded.
    const std::string id = journal::BeginPractice({"Оля", "Ким", "2А"}, tell);
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(Until([&] { return kept.size() == 1; }));
    // A right answer, a wrong one (54 for 7 × 8), and a right one without a time that was given
    // after the solution had been shown.
    const journal::PracticeAnswer given[] = {
        {3, 4, "12", true, 2300, false}, {7, 8, "54", false, 8100, false}, {7, 8, "56", true, std::nullopt, true}};
    for (const journal::PracticeAnswer& answer : given) {
        const std::size_t told = kept.size();
        const std::size_t logSyncs = syncwatch::SyncsOf("journal.sqlite-wal").size();
        // Held before the answer is handed over, so that its commit is certain to stop at the
        // sync.
        syncwatch::Hold("journal.sqlite-wal");
        journal::KeepPracticeAnswer(id, answer, tell);
        ASSERT_TRUE(Until([] { return syncwatch::Held() > 0; })) << "the answer's commit synced nothing";
        // The event loop has been running while the sync was held, so a report sent too early
        // would have been counted by now.
        EXPECT_EQ(kept.size(), told) << "told kept before its log was synced";
        syncwatch::Release();
        ASSERT_TRUE(Until([&] { return kept.size() == told + 1; }));
        EXPECT_TRUE(kept.back());
        EXPECT_GT(syncwatch::SyncsOf("journal.sqlite-wal").size(), logSyncs);
        // The session's beginning was told first, so `told` equals the number of answers that
        // should be stored: 1 in the first round, with one row, up to 3 in the last.
        EXPECT_EQ(Count(JournalFile(), "practice_answers"), int(told));
    }
    journal::EndPractice(id, tell);
    // One beginning, three answers and one end.
    ASSERT_TRUE(Until([&] { return kept.size() == 5; }));
    EXPECT_EQ(kept, std::vector<bool>(5, true));
    for (const auto& sync : syncwatch::SyncsOf(JournalFile().parent_path().string()))
        EXPECT_FALSE(sync.windowThread) << "the window thread synced " << sync.file;

    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT answer_no, factor1, factor2, typed_text, is_right,"
                                        " coalesce(CAST(answer_ms AS TEXT), 'none'), shown_first FROM practice_answers"
                                        " WHERE session_id = '" +
                                            id + "' ORDER BY answer_no"),
              (Rows{{"1", "3", "4", "12", "1", "2300", "0"},
                    {"2", "7", "8", "54", "0", "8100", "0"},
                    {"3", "7", "8", "56", "1", "none", "1"}}));
    // A time such as 2026-09-01T08:00:00.000Z has 24 characters. With this fixed form, comparing
    // the texts also compares the times, which is what the check of start against end relies on.
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT first_name, surname, class_name, started_utc <= ended_utc,"
                                        " length(ended_utc) FROM practice_sessions"),
              (Rows{{"Оля", "Ким", "2А", "1", "24"}}));

    bool read = false;
    std::vector<journal::PastAnswer> history;
    // The answers arrive by callback, so `read` is set there and waited for below; the locals it
    // refers to must live until then.
    journal::ReadPupilHistory({"Оля", "Ким", "2А"}, [&](bool ok, std::vector<journal::PastAnswer> answers) {
        read = ok;
        history = std::move(answers);
    });
    ASSERT_TRUE(Until([&] { return read; }));
    // Twenty from the test and three from the practice; the run of class 2Б would bring it to 43.
    ASSERT_EQ(history.size(), 23u);
    for (int k = 1; k <= 20; ++k) {
        const journal::PastAnswer& past = history[std::size_t(k - 1)];
        EXPECT_EQ(past.kind, journal::PastAnswer::Kind::Test);
        EXPECT_EQ(past.factor1, k % 9 + 1);
        EXPECT_EQ(past.right, k != 2) << k;
        EXPECT_EQ(past.milliseconds, k == 5 ? std::optional<std::int64_t>() : 1000 + k) << k;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const journal::PastAnswer& past = history[20 + i];
        EXPECT_EQ(past.kind, journal::PastAnswer::Kind::Practice);
        EXPECT_EQ(std::tie(past.factor1, past.factor2, past.right, past.milliseconds, past.shownFirst),
                  std::tie(given[i].factor1, given[i].factor2, given[i].right, given[i].milliseconds, given[i].shownFirst));
        // Begins with the pair formed by the last test answer and the first practice answer, so
        // the order is checked across the two kinds.
        EXPECT_LE(history[19 + i].answeredUtc, past.answeredUtc);
    }
    EXPECT_EQ(Stderr(), "");
}

namespace {

// sqlite3 holding the journal's write lock, as an administrator's session
// or a backup does, until Release().
class JournalLocker {
public:
    explicit JournalLocker(const std::filesystem::path& journal) {
        process_.start(QStringLiteral("sqlite3"), {QString::fromStdString(journal.string())});
        // A failed start is remembered here and kept by the second condition below, so Locked() is
        // true only if sqlite3 both started and answered.
        locked_ = process_.waitForStarted(5000);
        process_.write("PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE; SELECT 'locked';\n");
        locked_ = locked_ && process_.waitForReadyRead(5000);
    }
    // Ends sqlite3 even when an assertion leaves the test early, so the process does not outlive
    // it.
    ~JournalLocker() { Release(); }
    bool Locked() const { return locked_; }
    bool Release() {
        // Makes a second call harmless: the destructor also runs after a test has released the
        // lock itself.
        if (process_.state() == QProcess::NotRunning) return true;
        process_.closeWriteChannel();
        // Waits for the process to be gone, not just told to go, because the lock is held until it
        // exits. The transaction changed nothing, so its end leaves the journal as it was.
        return process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    bool locked_ = false;
};

// Runs the event loop until `done` holds, at most `bound` milliseconds.
bool Within(int bound, const std::function<bool()>& done) {
    // The loop has to process events, or callbacks queued for this thread would never arrive. The
    // condition is asked again and again and once more after the time has run out, so it must have
    // no side effects.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < bound) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Counts line ends, so a last line without one is not included; the journal's messages end with
// one.
std::size_t LinesOf(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// Practice answered while another program holds the journal's write lock is
// held in memory, in order, and written as soon as the lock goes: the
// session first, the answers numbered as given, each told kept only then,
// one line said however many times it was tried.  The pupil's history is
// still read at once, without the answers held.
TEST_F(JournalTest, PracticeAnsweredWhileTheJournalIsLockedIsWrittenOnceItIsFree) {
    journal::Start();
    ASSERT_FALSE(journal::Record(TestRun("2А")).empty());  // the journal open, as in a running program
    JournalLocker locker(JournalFile());
    ASSERT_TRUE(locker.Locked());
    std::vector<bool> kept;
    const auto tell = [&kept](bool ok) { kept.push_back(ok); };
    // An id is given although nothing can be written now; the answers held in memory refer to the
    // session by it.
    const std::string id = journal::BeginPractice({"Оля", "Ким", "2А"}, tell);
    const journal::PracticeAnswer given[] = {
        {3, 4, "12", true, 2300, false}, {7, 8, "54", false, 8100, false}, {7, 8, "56", true, std::nullopt, true}};
    journal::KeepPracticeAnswer(id, given[0], tell);
    journal::KeepPracticeAnswer(id, given[1], tell);
    // Waits until the message shows that the first attempt has failed and the answers are being
    // held, so the next one does arrive behind them.
    ASSERT_TRUE(Within(5000, [this] { return Stderr().find("хранятся в памяти") != std::string::npos; })) << Stderr();
    // A later answer goes behind those held, and the read after it comes
    // once they have been tried again.
    journal::KeepPracticeAnswer(id, given[2], tell);
    bool read = false;
    // Reading works despite the lock, because in write-ahead mode a writer does not keep readers
    // out. The practice is absent since it is still in memory.
    const std::vector<journal::PastAnswer> history = HistoryOf({"Оля", "Ким", "2А"}, &read);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [](const journal::PastAnswer& past) { return past.kind == journal::PastAnswer::Kind::Practice; }),
              0);
    EXPECT_TRUE(kept.empty()) << "told kept while the journal was locked";
    EXPECT_EQ(Count(JournalFile(), "practice_sessions"), 0);
    EXPECT_EQ(Count(JournalFile(), "practice_answers"), 0);

    ASSERT_TRUE(locker.Release());
    // The session's beginning and three answers; nothing is sent again by the test, so the journal
    // has to notice by itself that the lock is gone.
    ASSERT_TRUE(Within(5000, [&] { return kept.size() == 4; })) << kept.size() << " told; " << Stderr();
    EXPECT_EQ(kept, std::vector<bool>(4, true));
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT answer_no, factor1, factor2, typed_text, is_right FROM practice_answers"
                                        " WHERE session_id = '" +
                                            id + "' ORDER BY answer_no"),
              (Rows{{"1", "3", "4", "12", "1"}, {"2", "7", "8", "54", "0"}, {"3", "7", "8", "56", "1"}}));
    // The session has no end yet: storing held answers must not close it, which only EndPractice
    // below does.
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT session_id, ended_utc IS NULL FROM practice_sessions"), (Rows{{id, "1"}}));
    journal::EndPractice(id, tell);
    ASSERT_TRUE(Within(5000, [&] { return kept.size() == 5; }));
    EXPECT_TRUE(kept.back());
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT ended_utc IS NULL FROM practice_sessions"), (Rows{{"0"}}));
    const std::string said = Stderr();
    // One line even though the writing was tried several times while the lock lasted.
    EXPECT_EQ(LinesOf(said), 1u) << said;
    EXPECT_EQ(said.rfind("school-quiz: journal: ответы тренировки пока не записаны: локальный журнал " +
                             JournalFile().string() + " занят другой программой",
                         0),
              0u)
        << said;
    // SQLite's own message is included, so that the cause can be looked up.
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
}

// Practice still held when the program ends is tried once more, then given
// up in one line that says how much of it was not kept.
TEST_F(JournalTest, PracticeStillHeldAtTheEndIsCountedAsNotKept) {
    journal::Start();
    ASSERT_FALSE(journal::Record(TestRun("2А")).empty());
    JournalLocker locker(JournalFile());
    ASSERT_TRUE(locker.Locked());
    std::vector<bool> kept;
    const auto tell = [&kept](bool ok) { kept.push_back(ok); };
    const std::string id = journal::BeginPractice({"Оля", "Ким", "2А"}, tell);
    journal::KeepPracticeAnswer(id, {3, 4, "12", true, 2300, false}, tell);
    journal::KeepPracticeAnswer(id, {7, 8, "56", true, 900, false}, tell);
    ASSERT_TRUE(Within(5000, [this] { return Stderr().find("хранятся в памяти") != std::string::npos; })) << Stderr();
    // Called while the lock is still held, so the last attempt must fail; it has to come to an end
    // by itself and not wait for the lock.
    journal::Stop();
    const std::string said = Stderr();
    // The first line was written when the holding began, the second when it was given up.
    EXPECT_EQ(LinesOf(said), 2u) << said;
    EXPECT_NE(said.find("school-quiz: journal: программа завершается, а локальный журнал " + JournalFile().string() +
                        " так и не освободился (Unable to fetch row: database is locked)"),
              std::string::npos)
        << said;
    // Three records: the session's beginning and two answers. The beginning is counted too, as the
    // wording of the message says.
    EXPECT_NE(said.find("не сохранено записей тренировки (ответов, начал и концов занятий): 3\n"), std::string::npos) << said;
    ASSERT_TRUE(locker.Release());
    // Looked at after the release, when a late write could have gone through; with the journal
    // stopped none may follow.
    EXPECT_EQ(Count(JournalFile(), "practice_sessions"), 0);
    EXPECT_EQ(Count(JournalFile(), "practice_answers"), 0);
    // The run was committed before the lock was taken and is not affected by the loss.
    EXPECT_EQ(Count(JournalFile(), "runs"), 1);
}

namespace {

// A run of 20 answers, each `factor` × 2 and right.
journal::Run RunOf(const journal::Pupil& pupil, int factor) {
    // The caller chooses a different factor for each run, which then marks that run's answers in a
    // history mixed from several.
    journal::Run run{pupil.firstName, pupil.surname, pupil.className, 20, 5, {}};
    for (int k = 1; k <= 20; ++k)
        run.answers.push_back({k, factor, 2, factor * 2, std::to_string(factor * 2), factor * 2, 900});
    return run;
}

}  // namespace

// The history takes the runs and sessions of every spelling the report
// takes for the one pupil, and no other pupil's: another class, another
// surname, another first name.  A journal that holds what the program did
// not make gives no history, as it takes no answer.
TEST_F(JournalTest, TheHistoryTakesThePupilsRunsHoweverTypedAndNoOneElses) {
    journal::Start();
    const journal::Pupil pupils[] = {
        {"ИВАНОВ  ", "  петя", "5 А"},  // 1: swapped, case, blanks
        {"Петя", "Иванов", "5а"},       // 2
        {"петя", "Иванов", "5-А"},      // 3: a hyphen before the letter
        {"Пeтя", "Ивaнов", " 5А "},     // 4: Latin e and a
        {"Пётя", "Иванов", "5А"},       // 5: ё as е
        {"Петя", "Иванов", "5Б"},       // 6: another class
        {"Петя", "Иванова", "5А"},      // 7: another surname
        {"Петр", "Иванов", "5А"},       // 8: another first name
        {"Иванов Петя", "", "5А"},      // 9: both names in one field
    };
    // The factor is the number in the list above, so a history entry with factor 4 comes from the
    // spelling with Latin letters.
    for (int i = 0; i < 9; ++i) ASSERT_FALSE(journal::Record(RunOf(pupils[i], i + 1)).empty()) << i;
    std::vector<bool> kept;
    // The practice uses yet another spelling, with the names swapped, the case changed and two
    // blanks in the class.
    const std::string id = journal::BeginPractice({"иванов", "ПЕТЯ", "5  а"}, [&kept](bool ok) { kept.push_back(ok); });
    journal::KeepPracticeAnswer(id, {9, 9, "81", true, 1200, false}, [&kept](bool ok) { kept.push_back(ok); });
    ASSERT_TRUE(Until([&] { return kept.size() == 2; }));

    bool read = false;
    const std::vector<journal::PastAnswer> history = HistoryOf({"Петя", "Иванов", "5а"}, &read);
    EXPECT_TRUE(read);
    std::map<int, int> byFactor;
    for (const journal::PastAnswer& past : history) ++byFactor[past.factor1];
    // Spellings 1 to 5 and 9 belong to the pupil with twenty answers each, and 9 has one more, the
    // practised 9 × 9. The factors 6, 7 and 8 are absent, being other pupils.
    EXPECT_EQ(byFactor, (std::map<int, int>{{1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {9, 21}}));
    // 6 × 20 + 1. Asserted, so that the loop over neighbours below has entries to compare.
    ASSERT_EQ(history.size(), 121u);
    const auto practice = std::find_if(history.begin(), history.end(), [](const journal::PastAnswer& past) {
        return past.kind == journal::PastAnswer::Kind::Practice;
    });
    ASSERT_NE(practice, history.end());
    // A practice answer carries the id of its session, by which the answers of one sitting can be
    // kept together.
    EXPECT_EQ(practice->sitting, id);
    EXPECT_EQ(practice->factor1, 9);
    for (std::size_t i = 1; i < history.size(); ++i) EXPECT_LE(history[i - 1].answeredUtc, history[i].answeredUtc) << i;
    EXPECT_EQ(Stderr(), "");

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("planter"));
        db.setDatabaseName(QString::fromStdString(JournalFile().string()));
        ASSERT_TRUE(db.open());
        // A trigger on the practice table alone is enough: the reader judges the journal as a
        // whole, not just the tables holding this pupil's runs.
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
            "CREATE TRIGGER planted AFTER INSERT ON practice_answers BEGIN DELETE FROM practice_answers; END")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("planter"));
    // Set to true first, so that finding it false afterwards proves that the failure was reported
    // and not merely left over.
    read = true;
    EXPECT_TRUE(HistoryOf({"Петя", "Иванов", "5а"}, &read).empty());
    EXPECT_FALSE(read);
    EXPECT_NE(Stderr().find("есть то, чего программа не создавала"), std::string::npos) << Stderr();
}
