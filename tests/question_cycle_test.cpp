// SPDX-License-Identifier: GPL-3.0-or-later
// The question cycle of the main window, played by a scripted pupil through
// the real windows and the nested modal loops.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <set>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

// What the results window found when it opened, before its reset.
struct Scored {
    // Marks the snapshot as taken, so a later activation of the results window cannot overwrite
    // the first one.
    bool opened = false;
    bool modal = false;
    // Starts at -1, which no run scores, so a test expecting 0 fails when the snapshot was never
    // taken.
    std::int32_t estimation = -1;
    // The two arrays are offset by one: question k has its typed answer in user[k] and its factors
    // and product in answers[k - 1].
    std::array<std::int32_t, 21> user{};
    std::array<TAnswerEntry, 21> answers{};
};

// Fixture for a whole run: a test queues the pupil's steps in script, starts it, and
// Application->Run() plays them until the program ends. What the steps saw is left in scored and
// asked for the checks after Run() returns.
class QuestionCycleTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
        // The form's own handler is kept by value, because the next assignment replaces it and the
        // wrapper still has to call it.
        auto fill = Form4->OnActivate;
        Form4->OnActivate = [this, fill] {
            if (!scored.opened) {
                scored.opened = true;
                scored.modal = Form4->Modal() && Form4->Visible();
                scored.estimation = MultiplicationState.Estimation;
                scored.user = MultiplicationState.User;
                scored.answers = MultiplicationState.Answers;
            }
            // The form's own handler runs last: the copy above must be complete before the
            // counters are cleared for the next run.
            fill();
        };
    }
    // Queues the step that ends the program from the results window. Tests call it after
    // AnswerRun, so that it follows the twentieth answer; without it Run() would go on waiting at
    // the modal window.
    void CloseProgram() {
        script.When(
            "the results window waits", [] { return Waiting(Form4); }, [] { Click(Form4->BitBtn2); });
    }
    Script script;
    Scored scored;
    std::vector<Asked> asked;
};

}  // namespace

TEST_F(QuestionCycleTest, BeforeTheFirstQuestionTheWindowShowsItsStartTexts) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        EXPECT_TRUE(Form2->Visible());
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос №"));
        EXPECT_EQ(Form2->Label1->Caption(), "0 * 0 = ");
        EXPECT_EQ(Form2->MaskEdit1->Text(), "0");
        EXPECT_FALSE(Form2->Memo1->Visible());
        EXPECT_FALSE(Form2->Label3->Visible());
        for (const std::string& line : Form2->Memo1->Lines()) EXPECT_EQ(line, "");
        // The loop above would also pass on an empty memo, so the number of lines is checked too.
        EXPECT_EQ(Form2->Memo1->LineCount(), 84);
        EXPECT_EQ(U(Form2->Caption()), QStringLiteral(u"Тест на умножение 20 вопросов"));
        // Closes without pressing the start button, so no question is drawn and control returns to
        // the main window, which the next step must close for Run() to end.
        Form1->Close();
        });
    script.When(
        "back in the main window", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(QuestionCycleTest, TwentyQuestionsWithoutARepeatedPairAndEveryAnswerInItsSlot) {
    Register(script, "Anna", "Ivanova", "3");
    // Question k is answered with a number of its own, to see where it lands.
    AnswerRun(script, {.answer = [](int k, int a, int b) { return k % 2 ? QString::number(a * b) : QString::number(100 + k); },
                       .asked = &asked});
    CloseProgram();
    script.Start();
    Application->Run();

    // Fatal checks, because the loop further down indexes asked by question and would run past its
    // end if a question were missing.
    ASSERT_TRUE(script.Done());
    ASSERT_EQ(asked.size(), 20u);
    std::set<std::pair<int, int>> pairs;
    for (const Asked& q : asked) {
        EXPECT_GE(q.a, 1);
        EXPECT_LE(q.a, 9);
        EXPECT_GE(q.b, 1);
        EXPECT_LE(q.b, 9);
        // The pairs are ordered: 3 * 4 and 4 * 3 count as two different questions. A repeated pair
        // collapses in the set and makes its size less than 20.
        pairs.insert({q.a, q.b});
    }
    EXPECT_EQ(pairs.size(), 20u) << "a pair was asked twice";

    ASSERT_TRUE(scored.opened);
    EXPECT_TRUE(scored.modal);
    // The ten odd questions are answered right. The even ones get 100 + k, which is above the
    // largest product, 9 * 9 = 81, and so can never be right by chance.
    EXPECT_EQ(scored.estimation, 10);
    EXPECT_EQ(scored.user[0], 0);
    for (int k = 0; k < 20; ++k) {
        const Asked& q = asked[static_cast<std::size_t>(k)];
        EXPECT_EQ(scored.answers[k].Factor1, q.a);
        EXPECT_EQ(scored.answers[k].Factor2, q.b);
        EXPECT_EQ(scored.answers[k].Product, q.a * q.b);
        // k counts from 0 here and the questions from 1. For k = 0, slot 1 holds the product; for
        // k = 1, slot 2 holds 100 + 1 + 1 = 102, the number given to question 2.
        EXPECT_EQ(scored.user[k + 1], (k + 1) % 2 ? q.a * q.b : 100 + k + 1) << "slot " << k + 1;
    }
}

TEST_F(QuestionCycleTest, AllRightScoresTwenty) {
    Register(script, "", "", "");
    AnswerRun(script, {.answer = RightAnswer});
    CloseProgram();
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(scored.estimation, 20);
}

TEST_F(QuestionCycleTest, AllEmptyScoresZero) {
    Register(script, "", "", "");
    AnswerRun(script, {.answer = [](int, int, int) { return QString(); }});
    CloseProgram();
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // An empty field is read as 0, and no product of factors from 1 to 9 is 0, so none of the
    // answers can count as right.
    EXPECT_EQ(scored.estimation, 0);
    // An untaken snapshot would hold these zeros too; it is the estimation above, which starts at
    // -1, that shows the snapshot was taken.
    for (int slot = 0; slot <= 20; ++slot) EXPECT_EQ(scored.user[slot], 0);
}

TEST_F(QuestionCycleTest, DebugLinesAndTheHiddenLabelFollowEveryDraw) {
    // Declared outside the steps because the second step compares the memo with question 1's
    // factors. The steps capture them by reference, which holds since they run inside Run(),
    // before this function returns.
    int a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    Register(script, "", "", "7");
    script
        .When(
            "question 1", [] { return Waiting(Form2) && U(Form2->Label2->Caption()) == QStringLiteral(u"Вопрос № 1"); },
            [&] {
        ASSERT_TRUE(ReadQuestion(a1, b1));
        const std::string product = std::to_string(a1 * b1);
        const auto& memo = *Form2->Memo1;
        EXPECT_EQ(memo.Line(0), "");
        EXPECT_EQ(memo.Line(1), std::to_string(a1) + " * " + std::to_string(b1) + " = " + product);
        EXPECT_EQ(memo.Line(2), "Estimation = 0");
        EXPECT_EQ(memo.Line(3), "cr = " + product);
        EXPECT_EQ(memo.Line(4), "User[inr+4] = 0");
        EXPECT_EQ(memo.Line(5), "Answers[inr-1][n] = 0");
        EXPECT_EQ(Form2->Label3->Caption(), std::to_string(a1) + " * " + std::to_string(b1) + " = ");
        EXPECT_EQ(MultiplicationState.inr, 1);
        EXPECT_EQ(MultiplicationState.n, 21);
        // Leading blanks are skipped and reading stops at the first character that is no digit, so
        // this counts as 42, while TypedAnswer keeps the text as typed.
        Type("  42abc");
        Click(Form2->BitBtn1);
            })
        .When(
            "question 2", [] { return Waiting(Form2) && U(Form2->Label2->Caption()) == QStringLiteral(u"Вопрос № 2"); },
            [&] {
        ASSERT_TRUE(ReadQuestion(a2, b2));
        const auto& memo = *Form2->Memo1;
        EXPECT_EQ(memo.Line(1), std::to_string(a1) + " * " + std::to_string(b1) + " = " + std::to_string(a1 * b1));
        EXPECT_EQ(memo.Line(2), std::to_string(a2) + " * " + std::to_string(b2) + " = " + std::to_string(a2 * b2));
        EXPECT_EQ(memo.Line(3), "Estimation = 0");
        EXPECT_EQ(memo.Line(4), "cr = " + std::to_string(a2 * b2));
        // The label is fixed text. The value after it is the answer just given, and the next line
        // holds the product it was compared with, that of question 1.
        EXPECT_EQ(memo.Line(5), "User[inr+4] = 42");
        EXPECT_EQ(memo.Line(6), "Answers[inr-1][n] = " + std::to_string(a1 * b1));
        EXPECT_EQ(MultiplicationState.TypedAnswer, "  42abc");
        EXPECT_EQ(MultiplicationState.User[1], 42);
        EXPECT_FALSE(Form2->Memo1->Visible());
        EXPECT_FALSE(Form2->Label3->Visible());
        CloseBox(Form2);
            });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(QuestionCycleTest, TheEndOfARunWritesTheStartingCountAndClearsTheCounters) {
    Register(script, "", "", "");
    AnswerRun(script, {.answer = RightAnswer});
    script.When(
        "the results window waits", [] { return Waiting(Form4); },
        [] {
        // All twenty answers were right, yet this line holds the starting count 0 and not 20.
        EXPECT_EQ(Form2->Memo1->Line(10), "Estimation = 0");
        // The results window has already drawn question 1 of the next run.
        EXPECT_EQ(MultiplicationState.inr, 1);
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        // This button goes on to another run, unlike BitBtn2, which CloseProgram uses to end the
        // program.
        Click(Form4->BitBtn1);
        });
    script.When(
        "question 1 of the next run", [] { return Waiting(Form2); },
        [] {
        int a = 0, b = 0;
        EXPECT_TRUE(ReadQuestion(a, b));
        EXPECT_EQ(MultiplicationState.Answers[0].Factor1, a);
        EXPECT_EQ(MultiplicationState.Answers[0].Factor2, b);
        // Question 2 of the finished run had factors of at least 1 in this entry, so 0 shows that
        // the old answers were cleared, while entry 0 already holds the new question.
        EXPECT_EQ(MultiplicationState.Answers[1].Factor1, 0);
        EXPECT_EQ(Form2->MaskEdit1->Text(), "");
        EXPECT_TRUE(Form2->MaskEdit1->Focused());
        CloseBox(Form2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(QuestionCycleTest, TheDrawWaitsForTheClocksNextSecondWithTheBusyCursor) {
    clock.pausesPerTick = 40;  // the clock stays on one second for 40 short sleeps
    int pausesWithBusyCursor = 0;
    clock.onPause = [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        // overrideCursor() returns null when no override is set, so the pointer is tested before
        // its shape.
        if (cursor && cursor->shape() == Qt::WaitCursor) ++pausesWithBusyCursor;
    };
    int a1 = 0, b1 = 0;
    Register(script, "", "", "");
    script.When(
        "question 1", [] { return Waiting(Form2); },
        [&] {
        ASSERT_TRUE(ReadQuestion(a1, b1));
        // Question 1 was the first draw: nothing to wait for.
        EXPECT_EQ(clock.pauses, 0);
        const std::time_t before = clock.second;
        // The click returns only after question 2 is drawn, so the whole wait happens inside this
        // call and the second has to be noted before it.
        Click(Form2->BitBtn1);
        // The press fell in the same second: its pair repeated
        // question 1 until the clock's second changed.
        EXPECT_EQ(clock.pauses, 40);
        EXPECT_EQ(clock.second, before + 1);
        EXPECT_GT(clock.reads, 40);
        int a2 = 0, b2 = 0;
        ASSERT_TRUE(ReadQuestion(a2, b2));
        EXPECT_NE(std::make_pair(a1, b1), std::make_pair(a2, b2));
        // Qt keeps override cursors on a stack, and one left behind would show the busy cursor
        // over the whole application after the wait.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        CloseBox(Form2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // Equal to the number of pauses, so the cursor was busy during the whole wait and not just for
    // part of it.
    EXPECT_EQ(pausesWithBusyCursor, 40);
}

TEST_F(QuestionCycleTest, APressDuringTheWaitIsHandledAfterwardsAndAnswersWithZero) {
    // Limits the hook to one extra press. Without it each pause would queue another, and the run
    // would not stay at question 3 for the checks.
    bool queued = false;
    clock.onPause = [&] {
        if (queued) return;
        // The pupil presses again while the draw waits.
        queued = true;
        QueueClick(Form2->BitBtn1);
    };
    // Presses are counted as they begin and end: none may start inside another.
    int depth = 0;
    // Two presses in turn take depth through 1, 0, 1, 0 and leave this at 1; a press handled
    // inside another would raise it to 2.
    int deepest = 0;
    int presses = 0;
    auto press = Form2->BitBtn1->OnClick;
    // The original handler is copied into the wrapper, since this assignment replaces it; the
    // counters are taken by reference to be read after the run.
    Form2->BitBtn1->OnClick = [&, press] {
        ++presses;
        deepest = std::max(deepest, ++depth);
        press();
        --depth;
    };
    Register(script, "", "", "");
    script
        .When(
            "question 1", [] { return Waiting(Form2); },
            [&] {
        Type("5");
        Click(Form2->BitBtn1);
            })
        .When(
            "the queued press was handled", [] { return MultiplicationState.inr == 3; },
            [&] {
        // The step waits for inr to be 3, because the main window alone would also match at
        // question 2, before the queued press is handled.
        EXPECT_EQ(MultiplicationState.User[1], 5);
        EXPECT_EQ(MultiplicationState.User[2], 0);  // question 2 answered with the emptied field
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 3"));
        CloseBox(Form2);
            });
    script.Start();
    Application->Run();
    EXPECT_TRUE(queued);
    // One press from the script and one queued during the wait.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(script.Done());
}

TEST_F(QuestionCycleTest, EnterInTheAnswerFieldPressesNothing) {
    Register(script, "", "", "");
    script.When(
        "question 1", [] { return Waiting(Form2); },
        [] {
        Type("12");
        // A Qt dialog would by default press its default button on Enter and close on Escape. Here
        // the question, the typed text and the window must all stay as they were.
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        EXPECT_EQ(Form2->MaskEdit1->Text(), "12");
        EXPECT_TRUE(Form2->Visible());
        CloseBox(Form2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}
