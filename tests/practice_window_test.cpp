// SPDX-License-Identifier: GPL-3.0-or-later
// The practice window, through the real program started as
// `school-quiz --practice`: the registration, then the questions answered
// with real keys on a clock the tests move, the journal's SQLite file read
// back, the end screen and its picture, and the journal's faults.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QProcess>
#include <QSize>

#include <ctime>
#include <fstream>
#include <set>

#include "app/startup.h"
#include "forms/Practice.h"
#include "forms/Unit1.h"
#include "journal/run.h"
#include "journal/testing.h"
#include "platform/text.h"
#include "practice/grading.h"
#include "tests/support/journal_fixture.h"

using namespace quiztest;

namespace {

// One question as the pupil saw it and what was typed for it.
struct Given {
    // A copy taken before the answer goes in, since the window replaces its current question on
    // Enter.
    practice::Question question;
    std::string shown;  // the question's label
    std::string typed;
    // The milliseconds the tests' clock was moved for this answer, which the journal is expected
    // to keep exactly.
    std::int64_t took = 0;
    bool right = true;
    // True for the answers the journal keeps: typing-check questions and questions shown with
    // their answer leave no row in `practice_answers`.
    bool counted() const { return question.phase != practice::Phase::Typing && !question.show_answer_first; }
};

// The cast is unchecked, so the control passed must be one whose widget is a QLabel.
std::string Shown(platform::TControl* label) { return static_cast<QLabel*>(label->Widget())->text().toStdString(); }

// The order of the factors matters: 7 × 8 is not 8 × 7, and a test that accepts either has to ask
// for both.
bool Is(practice::Fact fact, int a, int b) { return fact.a == a && fact.b == b; }

// Each test queues its steps in `script`, then runs the program to its end in the same thread of
// control; the steps answer questions by key and log them in `asked`. After the program returns,
// the tests compare that log with the rows in the journal.
class PracticeWindowTest : public JournalTest {
    // Kept apart from the value, because a TZ that was unset has to be removed again and not set
    // to an empty string.
    bool hadZone_ = false;
    QByteArray zone_;

protected:
    void SetUp() override {
        // The journal stamps its answers with the real time, and the
        // session's clock starts there too; ten minutes of it near midnight
        // would span two days.  The tests' own zone makes that time about
        // noon, whenever they run.
        const std::time_t now = std::time(nullptr);
        // The hour must be read in UTC, since the offset below is counted from UTC and not from
        // the machine's own zone.
        std::tm utc{};
        gmtime_r(&now, &utc);
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        zone_ = qgetenv("TZ");
        // At 20:xx UTC this gives 12 − 20 = −8 and the zone `NOON8`, eight hours west, where it is
        // 12:xx. At 03:xx UTC it gives 9 and `NOON-9`, again 12:xx. The result runs from −11 to
        // 12.
        const int east = 12 - utc.tm_hour;  // hours east of UTC; POSIX counts them west
        qputenv("TZ", QByteArray("NOON") + QByteArray::number(-east));
        // Makes the C library take up the changed TZ before the fixture below and the program work
        // with local time.
        tzset();
        JournalTest::SetUp();
        // Set after the base's SetUp so that this value stands, and from the same `now` as the
        // zone, so that the session's clock begins at about noon too.
        clock.second = now;
    }

    // Some tests call TearDown and SetUp themselves to run twice, so the zone must be fully put
    // back here: otherwise the next SetUp would save the tests' own zone as the one to restore.
    void TearDown() override {
        JournalTest::TearDown();
        if (hadZone_)
            qputenv("TZ", zone_);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Two test runs of the pupil, every answer right within a second but
    // those of 7 × 8 and 6 × 9, wrong in both.
    void RecordTestRuns() {
        journal::Start();
        for (int r = 0; r < 2; ++r) {
            // The names and class are those that `Play` registers, so that the practice finds
            // these runs as the same pupil's history. The 18 agrees with the table below: 20
            // answers less the two wrong ones.
            journal::Run run{"Лиза", "Орлова", "3А", 18, 4, {}};
            // The mirrors 8 × 7 and 9 × 6 are left out, so the practice has no answers of their
            // own for them. A change of the pairs must keep that, and the two wrong facts.
            const int pairs[20][2] = {{7, 8}, {2, 3}, {6, 9}, {4, 5}, {3, 3}, {2, 2}, {5, 5}, {1, 4}, {2, 5}, {3, 4},
                                      {4, 4}, {1, 9}, {2, 9}, {5, 2}, {3, 2}, {1, 1}, {1, 2}, {2, 4}, {4, 2}, {3, 1}};
            for (int k = 0; k < 20; ++k) {
                const int a = pairs[k][0], b = pairs[k][1];
                const bool wrong = (a == 7 && b == 8) || (a == 6 && b == 9);
                // One more than the product: 57 for 7 × 8 and 55 for 6 × 9.
                const int typed = wrong ? a * b + 1 : a * b;
                run.answers.push_back({k + 1, a, b, a * b, std::to_string(typed), typed, 900});
            }
            ASSERT_FALSE(journal::Record(run).empty()) << Stderr();
        }
    }

    // Returns when the program has ended, so the script's steps must be queued before the call.
    // The arguments are char arrays because `argv` takes writable strings, and the list ends with
    // a null pointer that `argc` does not count.
    int StartPractice() {
        int argc = 2;
        char name[] = "school-quiz";
        char option[] = "--practice";
        char* argv[] = {name, option, nullptr};
        script.Start();
        return app::StartUp(argc, argv, app::PracticeWindows());
    }

    static bool QuestionWaits() {
        // The null check comes first because the condition may be polled before the window exists.
        // The focus is part of it, since the keys typed next have to reach the answer box.
        return FormPractice && Waiting(FormPractice) && FormPractice->State.Question.has_value() &&
               FormPractice->MaskEdit1->Focused();
    }

    // Answers the question on screen after `took` ms of the clock: `typed`
    // or, without it, the right answer.
    void Answer(std::int64_t took, std::optional<std::string> typed = std::nullopt) {
        // Copied, not referenced: Enter at the end of this method replaces the question or ends
        // the session.
        const practice::Question question = *FormPractice->State.Question;
        const std::string text = typed ? *typed : std::to_string(question.answer);
        // Logged before Enter, while the label still shows this question. Whether the answer is
        // right is worked out from the typed text, so a test that passes a wrong number gets
        // `right` false by itself.
        asked.push_back({question, Shown(FormPractice->Label1), text, took, practice::TypedNumber(text) == question.answer});
        // The clock moves before the keys, so that the window measures `took` between showing the
        // question and Enter.
        clock.milliseconds += took;
        if (!text.empty()) Type(QString::fromStdString(text));
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
    }

    // Answers right, `took` each, while `more` holds and questions come.
    void AnswerWhile(std::int64_t took, const std::function<bool()>& more) {
        while (FormPractice->State.Question && more()) Answer(took);
    }

    // Registers and, once the first question waits, runs `play`.
    void Play(std::function<void()> play) {
        // Queues the registration before the practice step. `play` runs inside StartPractice, so
        // it may capture a test's locals by reference, and it must leave the window closed, or the
        // program would not return.
        Register(script, QStringLiteral(u"Лиза"), QStringLiteral(u"Орлова"), QStringLiteral(u"3А"));
        script.When("the first practice question waits", QuestionWaits, std::move(play));
        EXPECT_EQ(StartPractice(), 0);
        // Without this a program that ended early, before `play` had its turn, could pass with
        // none of its checks made.
        EXPECT_TRUE(script.Done());
    }

    // A missing file counts as no rows, while −1 marks a query that did not give its single row,
    // so the two cannot be confused.
    int Count(const std::filesystem::path& file, const std::string& table) {
        if (!std::filesystem::exists(file)) return 0;
        const Rows rows = SqliteRows(file, "SELECT count(*) FROM " + table);
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
    }

    // The tests read these columns by position: 3 is `is_right`, 4 `answer_ms` and 5
    // `shown_first`. The order by `answer_no` makes `back()` the last answer kept.
    Rows KeptAnswers() {
        return SqliteRows(JournalFile(),
                          "SELECT factor1, factor2, typed_text, is_right, answer_ms, shown_first FROM practice_answers "
                          "ORDER BY answer_no");
    }

    // Answers right at 2 s each until the session ends by itself, and checks
    // the end screen and the journal.
    void EndsByItself(bool learns);

    // Grows with each question answered. SetUp does not empty it, so a test that runs several
    // sessions clears it between them.
    std::vector<Given> asked;
};

// The first counted answers of the typing check and warm-up are past; the
// new facts in the order they were first shown.
std::vector<practice::Fact> NewFactsShown(const std::vector<Given>& asked) {
    std::vector<practice::Fact> facts;
    // A new fact that comes back is asked without its answer, so taking only the questions shown
    // with one leaves out its returns.
    for (const Given& a : asked)
        if (a.question.phase == practice::Phase::New && a.question.show_answer_first) facts.push_back(a.question.fact);
    return facts;
}

}  // namespace

TEST_F(PracticeWindowTest, FactsWrongInTheTestComeFirstAmongTheNewFacts) {
    RecordTestRuns();
    Play([this] {
        AnswerWhile(1500, [this] { return NewFactsShown(asked).size() < 3; });
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    // The three new facts of a first session are all wrong ones (a fact
    // never answered reads its mirror's answers), both products among them.
    const std::vector<practice::Fact> facts = NewFactsShown(asked);
    // Fewer than three would mean that the questions ran out before the third new fact.
    ASSERT_EQ(facts.size(), 3u);
    std::set<int> products;
    for (const practice::Fact& fact : facts) {
        EXPECT_TRUE(Is(fact, 7, 8) || Is(fact, 8, 7) || Is(fact, 6, 9) || Is(fact, 9, 6)) << FactText(fact);
        products.insert(fact.Product());
    }
    // Three different facts out of the four allowed above always cover both products, so a set
    // with only one of them would mean that a fact was shown as new twice.
    EXPECT_EQ(products, (std::set<int>{54, 56}));
    // The typing check came first: five numbers to type, shown as they are.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(asked[std::size_t(k)].question.phase, practice::Phase::Typing);
        EXPECT_EQ(asked[std::size_t(k)].shown, std::to_string(asked[std::size_t(k)].question.answer));
    }
}

TEST_F(PracticeWindowTest, ANewFactIsShownWithItsAnswerAndComesBackAtWideningGaps) {
    RecordTestRuns();
    Play([this] {
        AnswerWhile(1500, [this] { return asked.size() < 60; });
        CloseBox(FormPractice);
    });
    // The size of the list stands for "not found"; the loop stops at the first new fact shown.
    std::size_t shownAt = asked.size();
    for (std::size_t k = 0; k < asked.size() && shownAt == asked.size(); ++k)
        if (asked[k].question.phase == practice::Phase::New && asked[k].question.show_answer_first) shownAt = k;
    ASSERT_LT(shownAt, asked.size());
    const practice::Fact fact = asked[shownAt].question.fact;
    EXPECT_EQ(asked[shownAt].shown, FactText(fact) + " = " + std::to_string(fact.Product()));
    std::vector<std::size_t> returns;
    for (std::size_t k = shownAt + 1; k < asked.size(); ++k)
        if (asked[k].question.fact == fact && asked[k].question.phase != practice::Phase::Typing) {
            // A distance in questions from the first showing: 2 means that one other question
            // stood between.
            returns.push_back(k - shownAt);
            EXPECT_FALSE(asked[k].question.show_answer_first);
            EXPECT_EQ(asked[k].shown, FactText(fact) + " =");
        }
    // Must stop the test here, since the next line takes four elements from the front of the list.
    ASSERT_GE(returns.size(), 4u) << FactText(fact);
    // Between one appearance and the next lie 1, 2, 4 and 8 other questions: 2 − 0 − 1, 5 − 2 − 1,
    // 10 − 5 − 1 and 19 − 10 − 1. The last return is 19 questions after the showing, which the 60
    // answers above leave room for.
    EXPECT_EQ(std::vector<std::size_t>(returns.begin(), returns.begin() + 4), (std::vector<std::size_t>{2, 5, 10, 19}));
}

TEST_F(PracticeWindowTest, AnErrorBringsTheRepairShownWithItsAnswerAndAskedAgainLater) {
    RecordTestRuns();
    // Zero means "not wrong yet". It cannot be a real index, because the session opens with the
    // typing check and not with a returning new fact.
    std::size_t wrongAt = 0;
    Play([&] {
        // Right until a new fact comes back, then wrong.
        while (FormPractice->State.Question) {
            // A copy, because the texts below still need this question after `Answer` has moved
            // the window on to the next.
            const practice::Question q = *FormPractice->State.Question;
            const bool returning = q.phase == practice::Phase::New && !q.show_answer_first;
            if (returning && wrongAt == 0) {
                // Taken before `Answer`, so it is the index which the wrong answer is about to get
                // in `asked`.
                wrongAt = asked.size();
                Answer(1500, std::to_string(q.answer + 1));
                EXPECT_EQ(Shown(FormPractice->Label2),
                          "Верный ответ: " + FactText(q.fact) + " = " + std::to_string(q.answer) + ". Ничего, запомни!");
            } else {
                Answer(1500);
            }
            // Stops with twelve answers after the wrong one, enough for the repair and for the
            // fact to be asked once more.
            if (wrongAt && asked.size() > wrongAt + 12) break;
        }
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    ASSERT_GT(wrongAt, 0u);
    const practice::Fact fact = asked[wrongAt].question.fact;
    const Given& repair = asked[wrongAt + 1];
    EXPECT_EQ(repair.question.phase, practice::Phase::Repair);
    EXPECT_TRUE(repair.question.fact == fact);
    EXPECT_EQ(repair.shown, FactText(fact) + " = " + std::to_string(fact.Product()));
    // The search begins after the repair, which follows the error directly; zero again means not
    // found.
    std::size_t again = 0;
    for (std::size_t k = wrongAt + 2; k < asked.size() && !again; ++k)
        if (asked[k].question.fact == fact) again = k;
    ASSERT_GT(again, 0u) << "asked again";
    EXPECT_FALSE(asked[again].question.show_answer_first);
    // With the repair at index 11, the fact may return at 14 at the earliest, leaving 12 and 13
    // for other questions.
    EXPECT_GE(again - (wrongAt + 1), 3u) << "at least two other questions between";
    // The wrong answer is kept, and the one asked again as shown first.
    const Rows kept = KeptAnswers();
    bool wrongKept = false, againShownFirst = false;
    const std::string a = std::to_string(fact.a), b = std::to_string(fact.b);
    for (const auto& row : kept) {
        if (row[0] == a && row[1] == b && row[3] == "0") wrongKept = true;
        // Looks only at right answers after the wrong one, which relies on the rows being in
        // answer order. Each such row overwrites the flag, so the last one decides.
        if (wrongKept && row[0] == a && row[1] == b && row[3] == "1") againShownFirst = row[5] == "1";
    }
    EXPECT_TRUE(wrongKept);
    EXPECT_TRUE(againShownFirst);
}

TEST_F(PracticeWindowTest, ASlowRightAnswerIsGradedHard) {
    RecordTestRuns();
    practice::Card before, after, asGood, asHard;
    std::int64_t took = 0;
    Play([&] {
        // The typing check at half a second: the threshold stays 3 s.
        AnswerWhile(500, [] { return FormPractice->State.Question->phase == practice::Phase::Typing; });
        // The expected grade rests on this threshold, so it is checked before a slow answer is
        // made from it.
        ASSERT_EQ(FormPractice->State.Session->Threshold(), practice::kDefaultThreshold);
        // Passes the questions shown with their answer, to stop at one that is graded. The
        // condition may dereference the question, because AnswerWhile checks that there is one
        // first.
        AnswerWhile(500, [] { return FormPractice->State.Question->show_answer_first; });
        const practice::Fact fact = FormPractice->State.Question->fact;
        before = FormPractice->State.Session->CardOf(fact);
        took = practice::kDefaultThreshold + 1500;
        // The moment at which Enter will arrive, since `Answer` moves the clock by `took` first.
        // Both expected cards have to be computed for it, as the time of a review is an input of
        // its result.
        const practice::Millis at = FormPractice->SessionNow() + took;
        asGood = practice::Reviewed(before, at, practice::Grade::Good);
        asHard = practice::Reviewed(before, at, practice::Grade::Hard);
        Answer(took);
        after = FormPractice->State.Session->CardOf(fact);
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    EXPECT_EQ(after.reviews, before.reviews + 1);
    EXPECT_DOUBLE_EQ(after.memory.stability, asHard.memory.stability);
    // Shows that the two grades lead to different cards here; if they did not, the match with Hard
    // would prove nothing.
    EXPECT_NE(after.memory.stability, asGood.memory.stability);
    const Rows kept = KeptAnswers();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back()[3], "1");
    EXPECT_EQ(kept.back()[4], std::to_string(took));
}

TEST_F(PracticeWindowTest, TheTeachersThresholdGradesTheAnswers) {
    UserSettings("[practice]\nthreshold=5\n");
    Play([this] {
        AnswerWhile(500, [] { return FormPractice->State.Question->phase == practice::Phase::Typing; });
        // The setting is in seconds and the session counts milliseconds, so 5 becomes 5000. It is
        // read once the typing check is past, when graded questions begin.
        EXPECT_EQ(FormPractice->State.Session->Threshold(), 5000);
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
}

TEST_F(PracticeWindowTest, FifteenSecondsWithoutAnAnswerShowTheRightOneAndKeepItWrong) {
    RecordTestRuns();
    practice::Fact fact;
    std::string said;
    Play([&] {
        AnswerWhile(800, [] {
            return FormPractice->State.Question->phase == practice::Phase::Typing ||
                   FormPractice->State.Question->show_answer_first;
        });
        // Kept now, because the time-out replaces the question and the checks after the session
        // still need its fact.
        fact = FormPractice->State.Question->fact;
        // Nothing happens before the limit, whatever the timer says.
        clock.milliseconds += practice::kAnswerTimeLimit - 1;
        // The handler is called by hand, so the outcome depends on the tests' clock and not on
        // when a real timer fires.
        FormPractice->Timer1Timer(nullptr);
        EXPECT_TRUE(FormPractice->State.Question && FormPractice->State.Question->fact == fact);
        EXPECT_EQ(Shown(FormPractice->Label3), "Напиши ответ и нажми Enter");
        // Brings the wait to exactly the limit, which already counts as time out.
        clock.milliseconds += 1;
        FormPractice->Timer1Timer(nullptr);
        said = Shown(FormPractice->Label2);
        EXPECT_EQ(FormPractice->State.Question->phase, practice::Phase::Repair);
        EXPECT_TRUE(FormPractice->MaskEdit1->Focused());
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    EXPECT_EQ(said, "Время вышло. Верный ответ: " + FactText(fact) + " = " + std::to_string(fact.Product()));
    const Rows kept = KeptAnswers();
    ASSERT_FALSE(kept.empty());
    // The typed text is empty, the answer wrong and the time the limit itself. The last column is
    // 0 because the fact had not yet been shown with its answer when the time ran out.
    EXPECT_EQ(kept.back(), (std::vector<std::string>{std::to_string(fact.a), std::to_string(fact.b), "", "0",
                                                     std::to_string(practice::kAnswerTimeLimit), "0"}));
}

TEST_F(PracticeWindowTest, TheSessionEndsByItselfAtTenMinutesWithTheLearntFactsThePictureAndEveryAnswerKept) {
    // The test runs a day before: the warm-up's facts, right then and quick
    // now, become fluent; the pupil then leaves the question on screen
    // past the ten minutes.  The same day, a whole session of quick
    // answers makes no fact fluent (two days are needed).
    for (bool nextDay : {true, false}) {
        // The framework has already called SetUp, so each pass first takes that down and then
        // begins with a new fixture and an empty log.
        TearDown();
        SetUp();
        asked.clear();
        RecordTestRuns();
        // Has to follow SetUp, which sets the clock to the present. The test runs keep their real
        // time, so the session falls on the day after them.
        if (nextDay) clock.second += 86400;
        EndsByItself(nextDay);
    }
}

void PracticeWindowTest::EndsByItself(bool learns) {
    // These are copied out inside the script, while the window is there to be read, and checked
    // after the program has returned.
    practice::Summary summary;
    std::string learnt;
    bool ended = false;
    Play([&] {
        if (learns) {
            AnswerWhile(2000, [this] { return asked.size() < 12; });
            const practice::Question left = *FormPractice->State.Question;
            // Logged by hand, as no key is pressed for this question. Its expected time is the
            // answer limit and not the ten minutes that pass on the clock, and its typed text is
            // empty.
            asked.push_back({left, Shown(FormPractice->Label1), "", practice::kAnswerTimeLimit, false});
            clock.milliseconds += practice::kSessionLength;
            FormPractice->Timer1Timer(nullptr);
        } else {
            // The end screen hides the answer box, so the loss of its focus is what stops the
            // answers.
            AnswerWhile(2000, [] { return FormPractice->MaskEdit1->Focused(); });
        }
        ended = FormPractice->State.Over;
        summary = FormPractice->State.Session->Result();
        learnt = Shown(FormPractice->Label4);
        EXPECT_FALSE(FormPractice->MaskEdit1->Visible());
        EXPECT_TRUE(FormPractice->Picture1->Visible());
        for (int a = 1; a <= 9; ++a)
            for (int b = 1; b <= 9; ++b) {
                const auto standing = summary.picture[std::size_t(practice::IndexOf({a, b}))];
                EXPECT_EQ(FormPractice->Picture1->CellKind(a, b), static_cast<int>(standing));
                QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(FormPractice->Picture1->Cell(a, b));
                ASSERT_NE(cell, nullptr);
                // `rfind` from position 0 finds the text only at the very start, so this checks
                // that the cell's name begins with its fact and leaves the rest of the name open.
                EXPECT_EQ(cell->text(QAccessible::Name).toStdString().rfind(FactText({a, b}) + ": ", 0), 0u);
            }
        std::vector<std::string> legend;
        for (QWidget* entry : FormPractice->Picture1->LegendEntries())
            legend.push_back(entry->accessibleName().toStdString());
        EXPECT_EQ(legend, (std::vector<std::string>{"ещё не учили", "учишь", "знаешь твёрдо", "помнишь давно", "повтори"}));
        // The space pressed next goes to the focused control, so the button must have the focus
        // for the key to close the window.
        EXPECT_TRUE(FormPractice->BitBtn1->Focused());
        PressKey(Qt::Key_Space, QStringLiteral(" "));
    });
    ASSERT_TRUE(ended);
    // Ten minutes at 2 s an answer.
    if (!learns) {
        // 600 s at 2 s each make 300 answers, the typing check and the questions shown with their
        // answer included.
        EXPECT_EQ(asked.size(), 300u);
    }
    std::string expected;
    for (const practice::Fact& fact : summary.learnt) expected += (expected.empty() ? "" : ", ") + FactText(fact);
    EXPECT_EQ(summary.learnt.empty(), !learns);
    if (learns) {
        EXPECT_EQ(learnt, "Сегодня выучено: " + expected);
        for (const practice::Fact& fact : summary.learnt)
            EXPECT_EQ(summary.picture[std::size_t(practice::IndexOf(fact))], practice::Standing::Fluent) << FactText(fact);
    } else {
        EXPECT_EQ(learnt, "Хорошо поработали! Завтра повторим.");
    }
    Rows expectedRows;
    std::set<int> shown;
    // Rebuilds the journal from the log, in order. A question shown with its answer gives no row
    // but marks its fact, and each later answer to that fact is expected with `shown_first` 1. A
    // known fact answered wrong thus has 0 in that row and, once repaired, 1 in the next.
    for (const Given& a : asked) {
        if (a.question.phase == practice::Phase::Typing) continue;
        const int index = practice::IndexOf(a.question.fact);
        if (a.question.show_answer_first) {
            shown.insert(index);
            continue;
        }
        expectedRows.push_back({std::to_string(a.question.fact.a), std::to_string(a.question.fact.b), a.typed,
                                a.right ? "1" : "0", std::to_string(a.took), shown.count(index) ? "1" : "0"});
    }
    EXPECT_EQ(KeptAnswers(), expectedRows);
    EXPECT_EQ(SqliteRows(JournalFile(), "SELECT first_name, surname, class_name, ended_utc IS NOT NULL FROM practice_sessions"),
              (Rows{{"Лиза", "Орлова", "3А", "1"}}));
    EXPECT_EQ(Stderr(), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(PracticeWindowTest, ClosingMidSessionKeepsWhatWasAnsweredAndEndsTheSession) {
    for (bool escape : {true, false}) {
        TearDown();
        SetUp();
        asked.clear();
        Play([&] {
            // 70 answers at 1.2 s take 84 s, so the session is far from ending by itself when the
            // window is closed.
            AnswerWhile(1200, [&] { return asked.size() < 70; });
            if (escape)
                PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
            else
                CloseBox(FormPractice);
        });
        std::size_t counted = 0;
        for (const Given& a : asked) counted += a.counted();
        // Makes sure that the comparison below is between real numbers of answers and not between
        // two nearly empty lists.
        EXPECT_GT(counted, 40u);
        EXPECT_EQ(KeptAnswers().size(), counted) << (escape ? "Escape" : "close box");
        // A single row with 1: one session was recorded, and closing it early still gave it an end
        // time.
        EXPECT_EQ(SqliteRows(JournalFile(), "SELECT ended_utc IS NOT NULL FROM practice_sessions"), (Rows{{"1"}}));
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(PracticeWindowTest, WithoutAJournalThePupilPractisesOnAndAFailureIsOneLine) {
    struct Case {
        const char* name;
        bool off;  // else a file where the journal's folder should be
        // Whether the journal is expected to write to standard error; one switched off by the
        // settings has nothing to report.
        bool line;
    };
    for (const Case c : {Case{"off", true, false}, Case{"unwritable", false, true}}) {
        TearDown();
        SetUp();
        asked.clear();
        if (c.off) {
            UserSettings("[journal]\nbackend=off\n");
        } else {
            std::filesystem::create_directories(directory / "data");
            // A plain file takes the name of the folder, so the journal cannot make its folder
            // there, whatever rights the user running the tests has.
            std::ofstream(directory / "data" / "school-quiz") << "not a folder";
        }
        Play([this] {
            AnswerWhile(1200, [this] { return asked.size() < 30; });
            PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
        });
        // All thirty answers went in, so the state of the journal did not stop the questions.
        EXPECT_EQ(asked.size(), 30u) << c.name;
        EXPECT_TRUE(errors.empty()) << c.name;
        const std::string said = Stderr();
        if (c.line) {
            EXPECT_NE(said, "") << c.name;
            EXPECT_EQ(said.rfind("school-quiz: journal: ", 0), 0u) << said;
        } else {
            EXPECT_EQ(said, "") << c.name;
        }
    }
}

// Another program holds the journal in a write transaction from the
// start: the window waits 3 s of its clock for the pupil's history, then
// begins without it, saying so; the pupil practises on without waiting on
// the journal, which says in one line why nothing is kept.
TEST_F(PracticeWindowTest, ALockedJournalNeverHoldsThePupil) {
    RecordTestRuns();
    // Ends this process's own use of the journal, so that the other program can take the lock.
    journal::Stop();
    QProcess locker;
    locker.start(QStringLiteral("sqlite3"), {QString::fromStdString(JournalFile().string())});
    ASSERT_TRUE(locker.waitForStarted(5000));
    // The input is left open after these commands, which keeps sqlite3 running and its transaction
    // held through the whole session.
    locker.write("PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE; SELECT 'locked';\n");
    ASSERT_TRUE(locker.waitForReadyRead(5000));
    bool waited = false;
    // `Play` is not used here because a step has to come between the registration and the first
    // question, to move the clock while the window still waits.
    Register(script, QStringLiteral(u"Лиза"), QStringLiteral(u"Орлова"), QStringLiteral(u"3А"));
    script.When(
        "the registration has handed over", [] { return FormPractice->State.Begun; },
        [&] {
        // Read before the clock moves, and checked at the end: it tells whether the window really
        // had to wait.
        waited = FormPractice->State.WaitingForHistory;
        // One millisecond short of the patience there must still be no question; the next
        // millisecond reaches it, and the second call lets the session begin.
        clock.milliseconds += kHistoryPatience - 1;
        FormPractice->Timer1Timer(nullptr);
        EXPECT_FALSE(FormPractice->State.Question.has_value());
        clock.milliseconds += 1;
        FormPractice->Timer1Timer(nullptr);
        });
    script.When("the first practice question waits", QuestionWaits, [this] {
        AnswerWhile(1500, [this] { return asked.size() < 40; });
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    EXPECT_EQ(StartPractice(), 0);
    EXPECT_TRUE(script.Done());
    // The end of its input makes sqlite3 quit, which gives up the lock.
    locker.closeWriteChannel();
    EXPECT_TRUE(locker.waitForFinished(5000));
    ASSERT_TRUE(waited) << "the journal answered at once";
    EXPECT_EQ(asked.size(), 40u);
    EXPECT_TRUE(errors.empty());
    const std::string said = Stderr();
    // Position 0 means that this message comes first; the journal's own line is looked for
    // anywhere in the output.
    EXPECT_EQ(said.rfind("school-quiz: тренировка: журнал не ответил за 3 с, тренировка идёт без прошлых ответов\n", 0), 0u)
        << said;
    EXPECT_NE(said.find("school-quiz: journal: "), std::string::npos) << said;
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
}

namespace {

// The window on a 1366 × 768 screen at 125 %: its size with the frame
// within 1092 × 614 logical pixels less a taskbar of 40, every shown text
// whole, no two shown controls over each other, each named and described
// for a screen reader.
void ExpectFitAndNamed(platform::TForm* form, const std::string& when) {
    const QSize size = form->SizeOnScreen();
    // 125 % scaling divides by 5/4, hence 4/5: 1366 × 4 / 5 is 1092 and 768 × 4 / 5 − 40 is 574 in
    // whole numbers. The multiplication must come first, as 4 / 5 alone would be 0.
    EXPECT_LE(size.width(), 1366 * 4 / 5) << when;
    EXPECT_LE(size.height(), 768 * 4 / 5 - 40) << when;
    std::vector<QWidget*> shown;
    // Only the window's direct children are compared, since a child inside another control lies
    // over its parent by nature.
    for (QWidget* w : form->Window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) shown.push_back(w);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i]->objectName().toStdString() + " " + when;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(shown[i]);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->text(QAccessible::Name).isEmpty()) << name;
        EXPECT_FALSE(control->text(QAccessible::Description).isEmpty()) << name;
        if (auto* label = qobject_cast<QLabel*>(shown[i])) {
            // A wrapping label is whole if it is tall enough for its text at its present width;
            // one that does not wrap needs the width of its full line.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        }
        EXPECT_GE(shown[i]->width(), shown[i]->minimumSizeHint().width()) << name;
        EXPECT_GE(shown[i]->height(), shown[i]->minimumSizeHint().height()) << name;
        // Starting after `i` compares each pair once and no control with itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRect common = shown[i]->geometry().intersected(shown[j]->geometry());
            // A shared strip one pixel wide or high is allowed, so controls whose edges just meet
            // do not count as overlapping.
            EXPECT_FALSE(common.width() > 1 && common.height() > 1)
                << name << " over " << shown[j]->objectName().toStdString();
        }
    }
}

}  // namespace

TEST_F(PracticeWindowTest, TheWindowFitsASmallScreenAndEveryControlIsNamed) {
    RecordTestRuns();
    Play([this] {
        AnswerWhile(1500, [] { return !FormPractice->State.Question->show_answer_first; });
        // Put in by hand so that the layout is measured with the time-out message in place,
        // without waiting for one.
        FormPractice->Label2->SetCaption(platform::UnicodeFromUtf8("Время вышло. Верный ответ: 9 × 9 = 81"));
        ExpectFitAndNamed(FormPractice, "at a question shown with its answer");
        clock.milliseconds += practice::kSessionLength;
        FormPractice->Timer1Timer(nullptr);
        ASSERT_TRUE(FormPractice->State.Over);
        // The longest sentence of what was learnt.
        std::vector<practice::Fact> all;
        // With all the facts the sentence takes its shortened form, ten facts and the number of
        // the rest, as the test of `LearntText` below shows.
        for (int i = 0; i < practice::kFacts; ++i) all.push_back(practice::FactAt(i));
        FormPractice->Label4->SetCaption(platform::UnicodeFromUtf8(LearntText(all)));
        ExpectFitAndNamed(FormPractice, "at the end");
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
    });
}

TEST_F(PracticeWindowTest, TheRegistrationClosedWithoutAPupilEndsTheProgram) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); }, [] { CloseBox(Form1); });
    EXPECT_EQ(StartPractice(), 0);
    EXPECT_TRUE(script.Done());
    // Holds both when the journal file was never made and when it has the table without a row, as
    // `Count` gives 0 for each.
    EXPECT_EQ(Count(JournalFile(), "practice_sessions"), 0);
    EXPECT_TRUE(errors.empty());
}

TEST(PracticeHistory, WhatWasLearntIsSaidInOneSentenceOfAtMostTenFacts) {
    EXPECT_EQ(LearntText({}), "Хорошо поработали! Завтра повторим.");
    EXPECT_EQ(LearntText({{7, 8}, {6, 9}}), "Сегодня выучено: 7 × 8, 6 × 9");
    std::vector<practice::Fact> many;
    for (int b = 1; b <= 9; ++b) many.push_back({2, b});
    // The nine facts of 2 and this one make exactly ten, the most that are listed in full, so no
    // remainder is named yet.
    many.push_back({3, 1});
    EXPECT_EQ(LearntText(many), "Сегодня выучено: 2 × 1, 2 × 2, 2 × 3, 2 × 4, 2 × 5, 2 × 6, 2 × 7, 2 × 8, 2 × 9, 3 × 1");
    many.push_back({3, 2});
    many.push_back({3, 3});
    const std::string said = LearntText(many);
    // Takes what follows the last comma. Of twelve facts the tenth, 3 × 1, is still named and the
    // other two become a number.
    EXPECT_EQ(said.substr(said.rfind(", ") + 2), "3 × 1 и ещё 2");
}

TEST(PracticeHistory, ThePreviousSessionIsReadFromItsShownFirstAnswers) {
    auto past = [](const char* sitting, int a, int b, bool right, bool shownFirst) {
        journal::PastAnswer p;
        p.kind = journal::PastAnswer::Kind::Practice;
        // All the answers carry the same time, so the sittings differ only by their names and
        // their order in the list.
        p.answeredUtc = "2026-12-30T10:00:00.000Z";
        p.factor1 = a;
        p.factor2 = b;
        p.right = right;
        p.milliseconds = 1000;
        p.shownFirst = shownFirst;
        p.sitting = sitting;
        return p;
    };
    EXPECT_FALSE(PreviousSessionOf({}).has_value());
    // Two new facts, one wrong once; a known fact repaired (kept before it
    // was shown) is not new.
    const auto withErrors = PreviousSessionOf({past("s1", 7, 8, true, true), past("s1", 6, 9, false, true),
                                               past("s1", 2, 2, false, false), past("s1", 2, 2, true, true)});
    ASSERT_TRUE(withErrors.has_value());
    // 7 × 8 and 6 × 9 were shown before their first answer and count as new. 2 × 2 has a first
    // answer that was not, so its later row with `shownFirst` does not make it a third.
    EXPECT_EQ(withErrors->new_facts, 2);
    EXPECT_EQ(withErrors->outcome, practice::NewFactsOutcome::WithErrors);
    // The latest sitting with new facts counts; one without any is passed over.
    const auto latest = PreviousSessionOf({past("s1", 7, 8, false, true), past("s2", 3, 4, true, true),
                                           past("s2", 4, 3, true, true), past("s2", 5, 6, true, true),
                                           past("s3", 2, 2, true, false)});
    ASSERT_TRUE(latest.has_value());
    // `s3` has no new fact and is passed over, and `s2` gives 3 × 4, 4 × 3 and 5 × 6, with the
    // mirrors counted apart. The error in `s1` has no part in the outcome, as that sitting is
    // older.
    EXPECT_EQ(latest->new_facts, 3);
    EXPECT_EQ(latest->outcome, practice::NewFactsOutcome::WithoutError);
}
