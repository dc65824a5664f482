// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the journal's tests share: whole runs played through the real
// windows as in the other suites, the journal's settings written into the
// test's folder, standard error captured, and the stored runs read back from
// the real SQLite file or the real server and checked field by field.

#include <QString>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/quiz_test.h"
#include "app/startup.h"
#include "journal/practice.h"

namespace quiztest {

using Rows = std::vector<std::vector<std::string>>;

// Settings that send to the server of `connection`, quoted for the INI form.
std::string ServerSettings(const std::string& connection);

// Rows of a query on an SQLite file, each value as UTF-8 text.
Rows SqliteRows(const std::filesystem::path& file, const std::string& sql);

// The statements of the schema file that the programs before the answers'
// times shipped (a copy kept from that version), comments removed.
std::vector<std::string> SchemaBeforeTimes();

// How long each question of a run waits for its answer in the timing
// tests, in milliseconds: all different, some over a second.
std::int64_t WaitOfQuestion(int k);

// Every answer's milliseconds, run by run in time order, question by
// question, "none" where a run was kept without them.
Rows AnswerTimes(const std::function<Rows(const std::string& sql)>& query);
// The rows above for `runs` runs answered after WaitOfQuestion each.
Rows ExpectedTimes(int runs);

// Runs the event loop until `done` holds, at most 20 s.
bool Until(const std::function<bool()>& done);

// The pupil's history as the practice window is given it, the event loop
// run until it is (at most 20 s); `read` as told.
std::vector<journal::PastAnswer> HistoryOf(const journal::Pupil& pupil, bool* read);

// One run as the pupil played it: the texts typed and what the results
// window showed.
struct PlayedRun {
    QString firstName, surname, className;
    std::vector<Asked> asked;
    std::vector<QString> typed;  // per question, as typed
    std::string grade;           // "Оценка: 5"
    std::string before, after;   // UTC times around the listing
};

class JournalTest : public QuizTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user's settings file of the test, in INI form.
    void UserSettings(const std::string& ini);
    void AdminSettings(const std::string& ini);
    std::filesystem::path JournalFile() const { return directory / "data" / "school-quiz" / "journal.sqlite"; }

    // Registers the pupil once (at the first run) and plays a run; `leave`
    // leaves the results window.
    void PlayRun(const QString& first, const QString& surname, const QString& className,
                 std::function<QString(int k, int a, int b)> answer, std::function<void()> leave);
    // Runs the program until the script is done; returns its exit code.
    // `after` runs once the windows have been created.
    int StartProgram(const app::WindowCreator& after = {});
    // What the program wrote on standard error so far.
    std::string Stderr() const;

    // Checks the stored runs (rows of `runs` ordered by finished_utc, and
    // of `answers`) against the played runs, every field.
    void ExpectStored(const std::function<Rows(const std::string& sql)>& query, const std::deque<PlayedRun>& played);

    // A pupil's two runs, one mistake in the first (grade 4) and none in the
    // second (grade 5), the second a retake; `beforeRetake` runs at the
    // first results, before the press that retakes.  The program runs
    // until the script is done; the grades are checked, and that no window
    // said anything.
    void PlayTwoRunsWithARetake(const std::function<void()>& beforeRetake = {});
    // Two runs of a pupil whose names and answers are written to break SQL
    // (quotes, comments, placeholders, dollar quoting): played, then found
    // by `query` as typed, every field, and nothing else harmed.
    void ExpectHostileRunsKeptAsTyped(const std::function<Rows(const std::string& sql)>& query);

    Script script;
    std::deque<PlayedRun> played;  // stable: the script keeps pointers into it

private:
    bool registered_ = false;
    int savedStderr_ = -1;
    std::filesystem::path stderrFile_;
};

// Answers right except at the questions listed, which get the product + 1.
std::function<QString(int, int, int)> WrongAt(std::vector<int> wrong);

}  // namespace quiztest
