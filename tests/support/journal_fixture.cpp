// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/journal_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "app/startup.h"
#include "platform/text.h"

namespace quiztest {

// Splits the older schema into single statements, for callers that run them one at a time.
// Comments are cut from each line first, so a ';' inside one does not split anything. The file
// must not hold "--" or ';' inside a quoted text, and what follows the last ';' is dropped.
std::vector<std::string> SchemaBeforeTimes() {
    std::ifstream in(SCHEMA_BEFORE_TIMES);
    std::string text, line;
    while (std::getline(in, line)) text += line.substr(0, line.find("--")) + "\n";
    std::vector<std::string> statements;
    std::size_t from = 0;
    // Each round takes the text from just after the last ';' up to the next. A piece of nothing
    // but spaces and line breaks is skipped, so no empty statement is returned.
    for (std::size_t end = text.find(';'); end != std::string::npos; from = end + 1, end = text.find(';', from))
        if (text.find_first_not_of(" \n", from) < end) statements.push_back(text.substr(from, end - from));
    return statements;
}

// Gives each of the 20 questions its own time, so one stored with the wrong question shows: 537
// for question 1, 3448 for question 4 with its extra 2500.
std::int64_t WaitOfQuestion(int k) { return 400 + 137 * k + (k % 4 == 0 ? 2500 : 0); }

// Keeps the event loop turning while it waits, since results handed over through the loop would
// otherwise never arrive. It stops after 20 seconds and asks once more, so a condition met in the
// last round still counts.
bool Until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Makes a plain return value of a call that answers through a callback. The flag *read is set by
// the callback alone and keeps the caller's value if no answer comes; the pointer must not be
// null.
std::vector<journal::PastAnswer> HistoryOf(const journal::Pupil& pupil, bool* read) {
    bool told = false;
    std::vector<journal::PastAnswer> history;
    journal::ReadPupilHistory(pupil, [&](bool ok, std::vector<journal::PastAnswer> answers) {
        told = true;
        *read = ok;
        history = std::move(answers);
    });
    EXPECT_TRUE(Until([&] { return told; }));
    return history;
}

// An answer without a time reads as 'none', which keeps it apart from a time of 0. The cast makes
// both sides of coalesce text, which a strictly typed server needs. Rows come by run, then by
// question, the order ExpectedTimes() builds.
Rows AnswerTimes(const std::function<Rows(const std::string& sql)>& query) {
    return query("SELECT a.question_no, coalesce(CAST(a.answer_ms AS TEXT), 'none') FROM answers a"
                 " JOIN runs r ON r.run_id = a.run_id ORDER BY r.finished_utc, a.question_no");
}

Rows ExpectedTimes(int runs) {
    Rows rows;
    for (int r = 0; r < runs; ++r)
        for (int k = 1; k <= 20; ++k) rows.push_back({std::to_string(k), std::to_string(WaitOfQuestion(k))});
    return rows;
}

// Reads the journal through a connection of its own. A failure comes back as a row starting with
// "ERROR", so the caller's comparison fails and prints the reason. NULL reads as an empty string.
Rows SqliteRows(const std::filesystem::path& file, const std::string& sql) {
    Rows rows;
    const QString name = QStringLiteral("journal-test-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(file.string()));
        // Read-only, so looking cannot create a missing file or change the journal. If the program
        // holds a lock, the reader waits up to five seconds for it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QString::fromStdString(sql))) {
                while (query.next()) {
                    std::vector<std::string> row;
                    for (int c = 0; c < query.record().count(); ++c) row.push_back(query.value(c).toString().toStdString());
                    rows.push_back(std::move(row));
                }
            } else {
                rows.push_back({"ERROR", query.lastError().text().toStdString()});
            }
        } else {
            rows.push_back({"ERROR", db.lastError().text().toStdString()});
        }
    }
    // The block above has ended by now, so the database handle and the query are gone. Qt wants no
    // user of a connection left when it is removed, and the name is then free for the next call.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A backslash or quote in the connection text gets a backslash in front, so it cannot end the
// quoted value early: a\b is written as a\\b.
std::string ServerSettings(const std::string& connection) {
    std::string quoted;
    for (char c : connection) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return "[journal]\nbackend=postgresql\nconnection=\"" + quoted + "\"\n";
}

// The list is copied into the returned function, which is called long after this one has returned.
// WrongAt({6}) misses question 6 by one; WrongAt({}) gets everything right.
std::function<QString(int, int, int)> WrongAt(std::vector<int> wrong) {
    return [wrong](int k, int a, int b) {
        return std::count(wrong.begin(), wrong.end(), k) ? QString::number(a * b + 1) : QString::number(a * b);
    };
}

void JournalTest::SetUp() {
    QuizTest::SetUp();
    registered_ = false;
    played.clear();
    script.Reset();
    // Standard error goes to a file of the test, read by Stderr() and
    // copied to the real one at the end.
    std::fflush(stderr);
    stderrFile_ = directory / "stderr.txt";
    // Keeps the real standard error for TearDown(). Swapping descriptor 2 itself, and not just a
    // stream, also catches what libraries and other threads write. The flush before it sends
    // earlier text to its old place.
    savedStderr_ = dup(2);
    const int file = open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, 2);
    close(file);
}

void JournalTest::TearDown() {
    QuizTest::TearDown();  // the journal stops: the sender's lines are written
    // Flushed while descriptor 2 still points to the file, so that buffered text lands there and
    // not in the real standard error.
    std::fflush(stderr);
    if (savedStderr_ >= 0) {
        dup2(savedStderr_, 2);
        close(savedStderr_);
        savedStderr_ = -1;
    }
}

// Returns all that was written so far. The flush comes first, or text still in the buffer of C
// would be missing.
std::string JournalTest::Stderr() const {
    std::fflush(stderr);
    std::ifstream in(stderrFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file at each call. The stream is a temporary, so the text is written out and
// the file closed before the call returns.
void JournalTest::UserSettings(const std::string& ini) { std::ofstream(directory / "user.conf") << ini; }
void JournalTest::AdminSettings(const std::string& ini) { std::ofstream(directory / "admin.conf") << ini; }

// Only queues the steps of a run; StartProgram() plays them. The pupil registers in the first call
// alone, so later calls must pass the same names: theirs go into the expected record and not into
// the program.
void JournalTest::PlayRun(const QString& first, const QString& surname, const QString& className,
                          std::function<QString(int, int, int)> answer, std::function<void()> leave) {
    if (!registered_) Register(script, first, surname, className);
    registered_ = true;
    played.push_back(PlayedRun{first, surname, className, {}, {}, {}, {}, {}});
    // The queued steps keep this pointer while more runs are added. That holds because played is a
    // deque, whose elements stay in place on push_back; a vector could move them.
    PlayedRun* run = &played.back();
    AnswerRun(script, {[run, answer](int k, int a, int b) {
        const QString text = answer(k, a, b);
        run->typed.push_back(text);
        // Taken just before the last answer is given, and the matching time once the results
        // window waits. The stored finishing time must lie between the two.
        if (k == 20) run->before = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        return text;
                       },
                       &run->asked});
    script.When(
        "the results window waits", [] { return Waiting(Form4); },
        [run, leave] {
        run->after = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        run->grade = platform::ToUtf8(Form4->Label1->Caption());
        leave();
        });
}

// The script is started first, because StartUp() returns only when the program has ended, with its
// exit code. The optional creator runs after those of the standard windows.
int JournalTest::StartProgram(const app::WindowCreator& after) {
    int argc = 1;
    char name[] = "school-quiz";
    char* argv[] = {name, nullptr};
    script.Start();
    auto windows = app::StandardWindows();
    if (after) windows.push_back(after);
    return app::StartUp(argc, argv, windows);
}

// Both runs are queued before the program starts. The first misses one question and earns a 4, the
// second a 5. The callback runs while the first results are on screen, before the retake is
// clicked.
void JournalTest::PlayTwoRunsWithARetake(const std::function<void()>& beforeRetake) {
    PlayRun(QStringLiteral(u"Вера"), QStringLiteral(u"Лебедева"), QStringLiteral(u"4А"), WrongAt({6}), [beforeRetake] {
        if (beforeRetake) beforeRetake();
        Click(Form4->BitBtn1);
    });
    PlayRun(QStringLiteral(u"Вера"), QStringLiteral(u"Лебедева"), QStringLiteral(u"4А"), WrongAt({}),
            [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 4");
    EXPECT_EQ(played[1].grade, "Оценка: 5");
    EXPECT_TRUE(errors.empty());
}

// Names and answers carry quotes, comment marks, placeholders and statements, which would break or
// change any SQL they were pasted into. The second run shows that the tables still work after the
// first, and 40 answers are two full runs.
void JournalTest::ExpectHostileRunsKeptAsTyped(const std::function<Rows(const std::string& sql)>& query) {
    const QString first = QStringLiteral("'); DROP TABLE runs; --");
    const QString surname = QStringLiteral("Robert\"; -- \\ %s%n $1 \\' ?");
    const QString cls = QStringLiteral("5'||(SELECT 1)||'Б");
    PlayRun(
        first, surname, cls,
        [](int, int, int) { return QStringLiteral("1'); DELETE FROM answers; -- $$; DELETE FROM answers; $$"); },
        [] { Click(Form4->BitBtn1); });
    PlayRun(first, surname, cls, WrongAt({}), [] { Click(Form4->BitBtn2); });
    EXPECT_EQ(StartProgram(), 0);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(played[0].grade, "Оценка: 2");
    EXPECT_EQ(played[1].grade, "Оценка: 5");
    ExpectStored(query, played);
    EXPECT_EQ(query("SELECT count(*) FROM answers"), (Rows{{"40"}}));
}

// Pairs the stored runs with the played ones by position: ordered by finishing time, they must
// come in the order they were played.
void JournalTest::ExpectStored(const std::function<Rows(const std::string&)>& query, const std::deque<PlayedRun>& runs) {
    const Rows stored = query("SELECT run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name, right_count, grade,"
                              " program_version, host_name FROM runs ORDER BY finished_utc");
    ASSERT_EQ(stored.size(), runs.size());
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PlayedRun& run = runs[i];
        const std::vector<std::string>& row = stored[i];
        ASSERT_EQ(row.size(), 10u) << row[0];
        const std::string& id = row[0];
        EXPECT_EQ(id.size(), 36u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
        // In the written form of a UUID, 32 hex digits and 4 hyphens, the character at index 14 is
        // the version, and 4 means random.
        EXPECT_EQ(id[14], '4') << "a random UUID: " << id;
        ids.push_back(id);
        // Comparing the texts compares the times, because all have the same fixed width of 24
        // characters, from the year down to milliseconds and 'Z'.
        EXPECT_LE(run.before, row[1]);
        EXPECT_GE(run.after, row[1]);
        EXPECT_EQ(row[1].size(), 24u) << row[1];
        EXPECT_EQ(row[1].back(), 'Z');
        // The offset from UTC is in minutes, so UTC+3 is stored as 180.
        EXPECT_EQ(row[2], std::to_string(QDateTime::currentDateTime().offsetFromUtc() / 60));
        EXPECT_EQ(row[3], run.firstName.toStdString());
        EXPECT_EQ(row[4], run.surname.toStdString());
        EXPECT_EQ(row[5], run.className.toStdString());
        // Counted again from what was typed, not taken from the program: an answer is right when
        // its text converts to the product.
        int right = 0;
        for (std::size_t k = 0; k < run.asked.size(); ++k)
            right += platform::AnsiToInt32(A(run.typed[k])) == run.asked[k].a * run.asked[k].b;
        EXPECT_EQ(row[6], std::to_string(right));
        EXPECT_EQ("Оценка: " + row[7], run.grade);
        EXPECT_EQ(row[8], "1.0.0");
        EXPECT_EQ(row[9], QSysInfo::machineHostName().toStdString());

        const Rows answers = query("SELECT question_no, factor1, factor2, product, typed_text, typed_value FROM answers"
                                   " WHERE run_id = '" +
                                   id + "' ORDER BY question_no");
        // Both sizes are asserted before the loop, since it indexes the two lists up to 19.
        ASSERT_EQ(answers.size(), 20u);
        ASSERT_EQ(run.asked.size(), 20u);
        for (std::size_t k = 0; k < 20; ++k) {
            const Asked& q = run.asked[k];
            const std::vector<std::string> expected = {
                std::to_string(q.number),   std::to_string(q.a),
                std::to_string(q.b),        std::to_string(q.a * q.b),
                run.typed[k].toStdString(), std::to_string(platform::AnsiToInt32(A(run.typed[k])))};
            EXPECT_EQ(answers[k], expected) << "question " << k + 1;
        }
    }
    // Sorting puts equal identifiers side by side, so one look at neighbours finds any duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two runs with one identifier";
}

}  // namespace quiztest
