// SPDX-License-Identifier: GPL-3.0-or-later
// The journal across processes: the program killed at random moments keeps
// every run it listed in a sound SQLite file; many processes writing to one
// server or sharing one SQLite file store every run exactly once; a full
// disk leaves the test going with the right grades.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "tests/support/journal_fixture.h"
#include "tests/support/pg_server.h"

using namespace quiztest;

namespace {

#ifndef JOURNAL_DRIVER
#error "JOURNAL_DRIVER must name the driver program"
#endif

class JournalProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = std::filesystem::temp_directory_path() /
                    ("school-quiz-journal-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // A driver with its own data folder (or `data` when given) and settings;
    // `wrapper` is a command line that runs the driver's (the driver's path
    // and its arguments follow it).
    QProcess* Driver(const std::string& name, const QStringList& args, const std::string& settings,
                     const std::filesystem::path& data = {}, const QStringList& wrapper = {}) {
        const auto home = directory / name;
        std::filesystem::create_directories(home);
        std::ofstream(home / "settings.conf") << settings;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(directory.string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((data.empty() ? home / "data" : data).string()));
        env.insert(QStringLiteral("JOURNAL_SETTINGS"), QString::fromStdString((home / "settings.conf").string()));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QStringLiteral(SCHOOL_QUIZ_COMMENTS_DIR));
        process->setStandardErrorFile(QString::fromStdString((home / "stderr.txt").string()));
        if (wrapper.isEmpty()) {
            process->start(QStringLiteral(JOURNAL_DRIVER), args);
        } else {
            process->start(wrapper[0], wrapper.mid(1) + QStringList{QStringLiteral(JOURNAL_DRIVER)} + args);
        }
        processes.push_back(std::move(process));
        return processes.back().get();
    }
    std::string StderrOf(const std::string& name) {
        std::ifstream in(directory / name / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines a driver printed that start with `word`: their fields.
    static std::vector<std::vector<std::string>> Lines(const QByteArray& output, const std::string& word) {
        std::vector<std::vector<std::string>> lines;
        std::istringstream in(output.toStdString());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> row;
            for (std::string f; fields >> f;) row.push_back(f);
            if (!row.empty() && row[0] == word) lines.push_back(row);
        }
        return lines;
    }

    std::filesystem::path directory;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(JournalProcessTest, KilledAtRandomMomentsOverTwoHundredRunsTheJournalIsSoundAndHoldsEveryListedRun) {
    const auto data = directory / "data";
    const auto file = data / "school-quiz" / "journal.sqlite";
    std::mt19937 random(std::random_device{}());
    std::set<std::string> listed;
    int lives = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (listed.size() < 200 && std::chrono::steady_clock::now() < end) {
        QProcess* driver = Driver("life" + std::to_string(lives++), {QStringLiteral("windows"), QStringLiteral("0")}, "", data);
        ASSERT_TRUE(driver->waitForStarted(10000));
        // Killed at a random moment after its first listed run: in a commit,
        // between runs, while a window is drawn.
        QByteArray output;
        while (!output.contains("LISTED") && driver->state() == QProcess::Running) {
            driver->waitForReadyRead(100);
            output += driver->readAllStandardOutput();
        }
        const int delay = std::uniform_int_distribution<int>(0, 400)(random);
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (std::chrono::steady_clock::now() < killAt && driver->state() == QProcess::Running) {
            driver->waitForReadyRead(5);
            output += driver->readAllStandardOutput();
        }
        ::kill(pid_t(driver->processId()), SIGKILL);
        driver->waitForFinished(10000);
        output += driver->readAllStandardOutput();
        for (const auto& line : Lines(output, "LISTED")) {
            ASSERT_EQ(line.size(), 5u);
            ASSERT_NE(line[1], "-") << "a run was not kept";
            EXPECT_EQ(line[3], line[4]) << "the grade shown";
            listed.insert(line[1]);
        }
        ASSERT_EQ(SqliteRows(file, "PRAGMA integrity_check"), (Rows{{"ok"}})) << "after life " << lives;
    }
    ASSERT_GE(listed.size(), 200u) << "in " << lives << " lives";
    std::set<std::string> stored;
    for (const auto& row : SqliteRows(file, "SELECT run_id FROM runs")) stored.insert(row[0]);
    for (const std::string& id : listed) EXPECT_TRUE(stored.count(id)) << id << " was listed and is lost";
    // At most one run per life was kept and killed before it was listed.
    EXPECT_LE(stored.size(), listed.size() + std::size_t(lives));
    EXPECT_EQ(SqliteRows(file, "SELECT count(*) FROM runs r WHERE (SELECT count(*) FROM answers a"
                               " WHERE a.run_id = r.run_id) <> 20"),
              (Rows{{"0"}}));
}

// Another program holds the journal in a write transaction; the program is
// killed the moment its results take input: the run is kept all the same,
// and the next start folds it into the journal once it is free.
class LockedJournalKilled : public JournalProcessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockedJournalKilled, KeepsTheRunForTheNextStart) {
    const auto data = directory / "data";
    const auto file = data / "school-quiz" / "journal.sqlite";
    std::filesystem::create_directories(file.parent_path());
    QProcess locker;
    locker.start(QStringLiteral("sqlite3"), {QString::fromStdString(file.string())});
    ASSERT_TRUE(locker.waitForStarted(5000));
    locker.write(QByteArray("PRAGMA journal_mode=WAL; ") + GetParam() + "; SELECT 'locked';\n");
    ASSERT_TRUE(locker.waitForReadyRead(5000));
    QProcess* driver = Driver("locked", {QStringLiteral("windows"), QStringLiteral("0")}, "", data);
    ASSERT_TRUE(driver->waitForStarted(10000));
    QByteArray output;
    while (!output.contains("LISTED") && driver->state() == QProcess::Running) {
        driver->waitForReadyRead(100);
        output += driver->readAllStandardOutput();
    }
    ::kill(pid_t(driver->processId()), SIGKILL);
    driver->waitForFinished(10000);
    output += driver->readAllStandardOutput();
    const auto listed = Lines(output, "LISTED");
    ASSERT_FALSE(listed.empty()) << StderrOf("locked");
    ASSERT_NE(listed[0][1], "-") << "the run was not kept: " << StderrOf("locked");
    EXPECT_NE(StderrOf("locked").find("занят другой программой: попытка сохранена в файле рядом с ним"), std::string::npos)
        << StderrOf("locked");
    locker.closeWriteChannel();
    ASSERT_TRUE(locker.waitForFinished(5000));

    QProcess* next = Driver("next", {QStringLiteral("windows"), QStringLiteral("1")}, "", data);
    ASSERT_TRUE(next->waitForFinished(60000));
    EXPECT_EQ(next->exitCode(), 0);
    const auto nextListed = Lines(next->readAllStandardOutput(), "LISTED");
    ASSERT_EQ(nextListed.size(), 1u) << StderrOf("next");
    std::set<std::string> stored;
    for (const auto& row : SqliteRows(file, "SELECT run_id FROM runs")) stored.insert(row[0]);
    EXPECT_EQ(stored, (std::set<std::string>{listed[0][1], nextListed[0][1]}));
    EXPECT_EQ(SqliteRows(file, "SELECT count(*) FROM answers"), (Rows{{"40"}}));
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("-run-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedJournalKilled, ::testing::Values("BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"),
                         [](const auto& named) { return std::string(named.param).substr(6); });

TEST_F(JournalProcessTest, FourProcessesSharingOneSqliteFileKeepEveryRunExactlyOnce) {
    const auto shared = directory / "shared" / "journal.sqlite";
    const std::string settings = "[journal]\npath=" + shared.string() + "\n";
    for (int p = 0; p < 4; ++p) Driver("p" + std::to_string(p), {QStringLiteral("api"), QStringLiteral("100")}, settings);
    std::multiset<std::string> kept;
    for (int p = 0; p < 4; ++p) {
        QProcess* driver = processes[std::size_t(p)].get();
        ASSERT_TRUE(driver->waitForFinished(120000));
        EXPECT_EQ(driver->exitCode(), 0);
        for (const auto& line : Lines(driver->readAllStandardOutput(), "KEPT")) kept.insert(line[1]);
        // A run that found the file locked by another process for a moment
        // is kept beside it; nothing else is said.
        std::istringstream said(StderrOf("p" + std::to_string(p)));
        for (std::string line; std::getline(said, line);)
            EXPECT_NE(line.find("занят другой программой: попытка сохранена в файле рядом с ним"), std::string::npos) << line;
    }
    // What the last of them left beside the journal goes in at the next start.
    QProcess* next = Driver("next", {QStringLiteral("api"), QStringLiteral("0")}, settings);
    ASSERT_TRUE(next->waitForFinished(60000));
    EXPECT_EQ(next->exitCode(), 0);
    EXPECT_EQ(StderrOf("next"), "");
    for (const auto& entry : std::filesystem::directory_iterator(shared.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("-run-"), std::string::npos) << entry.path();
    EXPECT_EQ(kept.size(), 400u);
    EXPECT_EQ(kept.count("-"), 0u);
    std::multiset<std::string> stored;
    for (const auto& row : SqliteRows(shared, "SELECT run_id FROM runs")) stored.insert(row[0]);
    EXPECT_EQ(stored, kept);
    EXPECT_EQ(SqliteRows(shared, "SELECT count(*) FROM answers"), (Rows{{"8000"}}));
    EXPECT_EQ(SqliteRows(shared, "PRAGMA integrity_check"), (Rows{{"ok"}}));
}

TEST_F(JournalProcessTest, ThirtyProcessesOfAHundredRunsEachStoreEveryRunOnceOnOneServer) {
    pgtest::PgServer& server = pgtest::SharedServer();
    ASSERT_TRUE(server.Ok()) << server.Error();
    ASSERT_TRUE(server.CreateDatabase("classroom")) << server.Error();
    const std::string settings = ServerSettings(server.SuperConnection("classroom"));
    constexpr int kProcesses = 30;
    for (int p = 0; p < kProcesses; ++p)
        Driver("p" + std::to_string(p), {QStringLiteral("api"), QStringLiteral("100")}, settings);
    std::multiset<std::string> kept;
    for (int p = 0; p < kProcesses; ++p) {
        QProcess* driver = processes[std::size_t(p)].get();
        ASSERT_TRUE(driver->waitForFinished(240000));
        EXPECT_EQ(driver->exitCode(), 0);
        for (const auto& line : Lines(driver->readAllStandardOutput(), "KEPT")) kept.insert(line[1]);
        const std::string said = StderrOf("p" + std::to_string(p));
        // Thirty programs creating the tables at once: the losers say so and
        // send at their next pass.  A commit of the program's own sender can
        // hold its journal for longer than a listing waits on a busy disk:
        // that run is kept beside the journal and folded in at once.  And a
        // listing's commit can hold it longer than the sender waits to mark a
        // run delivered: that run is sent again at the next pass, and the
        // server keeps it once (as the count below shows).
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.find("таблицы журнала на сервере не созданы") != std::string::npos ||
                        line.find("занят другой программой: попытка сохранена в файле рядом с ним") != std::string::npos ||
                        (line.find("доставка попытки не отмечена") != std::string::npos &&
                         line.find("database is locked") != std::string::npos))
                << line;
    }
    EXPECT_EQ(kept.size(), std::size_t(kProcesses * 100));
    EXPECT_EQ(kept.count("-"), 0u);
    std::multiset<std::string> stored;
    for (const auto& row : server.Rows("SELECT run_id FROM runs", {}, "classroom")) stored.insert(row[0]);
    EXPECT_EQ(stored, kept);
    EXPECT_EQ(server.Rows("SELECT count(*) FROM answers", {}, "classroom"), (Rows{{std::to_string(kProcesses * 2000)}}));
}

TEST_F(JournalProcessTest, AFullDiskLeavesTheTestGoingWithTheRightGrades) {
    // A tiny file system of its own, in a mount namespace of the driver's.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) GTEST_SKIP() << "no mount namespace here (unshare -rm)";
    const auto data = directory / "small";
    std::filesystem::create_directories(data);
    const std::string mount = "mount -t tmpfs -o size=160k tmpfs '" + data.string() + "' && exec \"$0\" \"$@\"";
    QProcess* driver = Driver("full", {QStringLiteral("windows"), QStringLiteral("16")}, "", data,
                              {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QString::fromStdString(mount)});
    ASSERT_TRUE(driver->waitForFinished(120000));
    EXPECT_EQ(driver->exitCode(), 0);
    const auto lines = Lines(driver->readAllStandardOutput(), "LISTED");
    ASSERT_EQ(lines.size(), 16u) << StderrOf("full");
    int kept = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line[3], line[4]) << "the grade shown";
        kept += line[1] != "-";
    }
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 16) << "the file system was never full";
    const std::string said = StderrOf("full");
    EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
}

}  // namespace

// Practice answers kept one after another, the program killed the moment
// the fifth is told kept: every answer told kept is in a sound journal,
// numbered without a gap, and the session has no end.
TEST_F(JournalProcessTest, PracticeAnswersToldKeptSurviveAKillRightAfter) {
    const auto data = directory / "data";
    const auto file = data / "school-quiz" / "journal.sqlite";
    QProcess* driver = Driver("practice", {QStringLiteral("practice"), QStringLiteral("100000"), QStringLiteral("open")}, "",
                              data);
    ASSERT_TRUE(driver->waitForStarted(10000));
    QByteArray output;
    while (!output.contains("KEPT 5\n") && driver->state() == QProcess::Running) {
        driver->waitForReadyRead(100);
        output += driver->readAllStandardOutput();
    }
    ::kill(pid_t(driver->processId()), SIGKILL);
    driver->waitForFinished(10000);
    output += driver->readAllStandardOutput();
    const auto kept = Lines(output, "KEPT");
    ASSERT_GE(kept.size(), 5u) << StderrOf("practice");
    const int told = std::stoi(kept.back()[1]);
    EXPECT_EQ(SqliteRows(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    const Rows stored = SqliteRows(file, "SELECT count(*), min(answer_no), max(answer_no) FROM practice_answers");
    ASSERT_EQ(stored.size(), 1u);
    const int count = std::stoi(stored[0][0]);
    // The answer being kept at the kill may be there or not.
    EXPECT_TRUE(count == told || count == told + 1) << count << " kept, " << told << " told";
    EXPECT_EQ(stored[0][1], "1");
    EXPECT_EQ(stored[0][2], std::to_string(count));
    EXPECT_EQ(SqliteRows(file, "SELECT first_name, surname, class_name, ended_utc IS NULL FROM practice_sessions"),
              (Rows{{"Соня", "Громова", "6Г", "1"}}));
    EXPECT_EQ(SqliteRows(file, "SELECT answer_ms, shown_first FROM practice_answers WHERE answer_no IN (1, 5)"
                               " ORDER BY answer_no"),
              (Rows{{"900", "1"}, {"904", "0"}}));
}
