// SPDX-License-Identifier: GPL-3.0-or-later
// The quadratic equation test.  No code path of the program shows its
// window, so the tests raise its events as the window system would: its
// activation, key presses in its fields and clicks on its buttons.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "tests/support/quiz_test.h"
#include "platform/textfile.h"

using namespace platform;
using namespace quiztest;

namespace {

// Fixture for the quadratic tests. It fixes the decimal separator to a comma and creates the
// windows, then offers helpers that steer the random draw through the fake clock, feed key events
// to the fields and capture what the program prints.
class QuadraticTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        SetDecimalSeparator(',');
        CreateWindows();
    }
    // The second at which the draw yields `row` first.
    std::time_t SecondDrawing(int row) {
        // Searches forward from the second after the current one, so the clock never goes back. It
        // reseeds and takes the first rand() % 9, just as the program's draw does, instead of
        // relying on fixed seconds that another C library's rand() would map differently. `row`
        // must be 0 to 8: no remainder equals 9, and the loop would not end.
        for (std::time_t second = clock.second + 1;; ++second) {
            std::srand(static_cast<unsigned>(second));
            if (std::rand() % 9 == row) return second;
        }
    }
    // A click on the next button, hidden or not, through the layer's click path.
    void PressNext() { Press(Form3->BitBtn1); }
    // The next press draws `row`.
    void Present(int row) {
        // The clock has to be set before the press, since the draw is seeded from it. The row
        // comes out only if it is still unused. When an equation is already showing, the same
        // press first checks the answer to it.
        clock.second = SecondDrawing(row);
        PressNext();
    }
    // sendEvent delivers synchronously, so both events can live on the stack and their effects are
    // complete when the helper returns.
    static void KeyInto(TControl* field, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field->Widget(), &press);
        QCoreApplication::sendEvent(field->Widget(), &release);
    }
    static void TypeInto(TControl* field, const QString& text) {
        // Qt's key codes for ASCII letters are those of the capitals, so 'm' is sent with key 0x4D
        // and the text "m". Characters beyond ASCII, such as Cyrillic ones, carry only their text
        // and Key_unknown.
        for (const QChar c : text)
            KeyInto(field, c.unicode() < 0x80 ? int(QChar(c).toUpper().unicode()) : int(Qt::Key_unknown), QString(c));
    }
    // The activation of the quadratic window: it opens the registration
    // window modally, which the pupil fills in and leaves with its start button.
    void Activate(const QString& name = QString(), const QString& surname = QString(),
                  const QString& className = QStringLiteral("1")) {
        // The script must be running before Show(), because Show() does not return until the modal
        // registration window has been left. Done() then confirms that its steps really ran.
        Script script;
        Register(script, name, surname, className);
        script.Start();
        Form3->Show();
        EXPECT_TRUE(script.Done());
    }
    // Swaps the buffer of std::cout while the action runs and returns what was written. The old
    // buffer goes back before `captured` is destroyed, or std::cout would keep a dangling pointer.
    // Many tests drop the result and use this only to keep their output quiet.
    std::string Trace(std::function<void()> action) {
        std::stringstream captured;
        std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
        action();
        std::cout.rdbuf(previous);
        return captured.str();
    }
    // A reference to the program's global state, not a copy: assigning a fresh TQuadraticState
    // through it resets what the window itself works with.
    TQuadraticState& state = QuadraticState;
};

}  // namespace

TEST_F(QuadraticTest, TheWindowAfterItsCreation) {
    EXPECT_EQ(Utf8(Form3->Caption()), "Тест на умножение");
    EXPECT_FALSE(Form3->Visible());
    EXPECT_EQ(Form3->MaskEdit1->Text(), "");
    EXPECT_EQ(Form3->MaskEdit2->Text(), "");
    EXPECT_FALSE(Form3->Label7->Visible());
    EXPECT_FALSE(Form3->Label4->Visible());
    EXPECT_FALSE(Form3->Label6->Visible());
    EXPECT_EQ(Utf8(Form3->Label1->Caption()), "Х1 = ");
    EXPECT_EQ(Utf8(Form3->Label5->Caption()), "Вопрос  №   ");
    for (TLabel* label :
         {Form3->Label1, Form3->Label2, Form3->Label3, Form3->Label4, Form3->Label5, Form3->Label6, Form3->Label7})
        EXPECT_TRUE(label->Transparent()) << label->Name();
    EXPECT_EQ(Form3->Memo1->Lines(), (std::vector<AnsiString>{A("то есть плохо"), "", "", "", ""}));
    EXPECT_EQ(Form3->Memo2->LineCount(), 25);
    EXPECT_EQ(state.RevealCode, A("мост"));
}

// One row of the equation bank with the expected text, the roots as floats, and the roots as text
// under a comma and under a point. x1 is the root with the plus sign before the square root. Row
// 3, 4x+3x-1, has 9 + 16 = 25 under the root, giving (-3 + 5) / 8 = 0.25 and (-3 - 5) / 8 = -1.
struct BankRow {
    int row;
    const char* text;
    float x1, x2;
    const char *x1Comma, *x2Comma, *x1Point, *x2Point;
};
// GoogleTest finds this overload by its argument type and prints the row number in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const BankRow& r, std::ostream* out) { *out << "row " << r.row; }

class BankRowTest : public QuadraticTest, public ::testing::WithParamInterface<BankRow> {};

TEST_P(BankRowTest, IsPresentedWithItsTextAndRootsUnderBothSeparators) {
    const BankRow& r = GetParam();
    int drawn = r.row;
    // A row counts as used when UsedRows[row] == row. The entries start at zero, so row 0 looks
    // used from the beginning; -1 matches no row and frees it.
    if (r.row == 0) {
        state.UsedRows.fill(-1);  // no empty entry: row 0 can be accepted
    } else if (r.row == 9) {
        // Row 9 is never drawn: its words stand in for row 1.
        std::copy_n(state.EquationBank.begin() + 81, 9, state.EquationBank.begin() + 9);
        // A bank row takes nine words, so offset 81 is row 9 and offset 9 is row 1. The text and
        // roots below are then those of row 9, while EqRow and UsedRows must show 1, the row
        // really drawn.
        drawn = 1;
    }
    Trace([&] { Present(drawn); });
    EXPECT_EQ(state.EqRow, drawn);
    EXPECT_EQ(Utf8(state.EquationText), r.text);
    EXPECT_EQ(Utf8(Form3->Label3->Caption()), r.text);
    // Compared exactly, without a tolerance: the expected values are floats too, and the one root
    // here that a float cannot hold, 1.2, is written out as its nearest float.
    EXPECT_EQ(state.X1, r.x1);
    EXPECT_EQ(state.X2, r.x2);
    EXPECT_EQ(FloatToStr(state.X1), r.x1Comma);
    EXPECT_EQ(FloatToStr(state.X2), r.x2Comma);
    // The roots are not computed again. The separator takes effect at each conversion, so the same
    // floats now give a point.
    SetDecimalSeparator('.');
    EXPECT_EQ(FloatToStr(state.X1), r.x1Point);
    EXPECT_EQ(FloatToStr(state.X2), r.x2Point);
    // The presentation leaves the number, the exponent and empty fields.
    EXPECT_EQ(Utf8(Form3->Label5->Caption()), "Вопрос №1");
    EXPECT_TRUE(Form3->Label6->Visible());
    EXPECT_FALSE(Form3->BitBtn1->Visible());
    EXPECT_EQ(Form3->MaskEdit1->Text(), "");
    EXPECT_EQ(state.EqNumber, 1);
    EXPECT_EQ(state.UsedRows[static_cast<std::size_t>(drawn)], drawn);
}

// Covers all ten rows, with row 9 standing in as described in the test. The name generator yields
// Row0 to Row9; GoogleTest requires such names to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Quadratic, BankRowTest,
    ::testing::Values(
        BankRow{0, "1x+1x-6 = 0", 2, -3, "2", "-3", "2", "-3"}, BankRow{1, "1x+6x+8 = 0", -2, -4, "-2", "-4", "-2", "-4"},
        BankRow{2, "1x-3x-18 = 0", 6, -3, "6", "-3", "6", "-3"},
        BankRow{3, "4x+3x-1 = 0", 0.25f, -1, "0,25", "-1", "0.25", "-1"},
        BankRow{4, "4x+10x-6 = 0", 0.5f, -3, "0,5", "-3", "0.5", "-3"}, BankRow{5, "1x-1x-6 = 0", 3, -2, "3", "-2", "3", "-2"},
        BankRow{6, "1x-6x+8 = 0", 4, 2, "4", "2", "4", "2"}, BankRow{7, "4x-3x-1 = 0", 1, -0.25f, "1", "-0,25", "1", "-0.25"},
        BankRow{8, "4x-10x-6 = 0", 3, -0.5f, "3", "-0,5", "3", "-0.5"},
        // The float nearest 1.2 is 1.2000000476837158203125.
        BankRow{9, "5x+4x-12 = 0", 1.2000000476837158203125f, -2, "1,20000004768372", "-2", "1.20000004768372", "-2"}),
    [](const ::testing::TestParamInfo<BankRow>& test) { return "Row" + std::to_string(test.param.row); });

// An equation without real roots: the pupil is told so, and no typed text
// counts as its roots, not even the text that their conversion gives.
TEST_F(QuadraticTest, AnEquationWithoutRealRootsTakesNoTypedTextAsRight) {
    const std::array<std::int32_t, 3> noRoots = {1, 1, 1};  // b * b - 4 * a * c = -3
    // Overwrites only the three coefficients at the start of row 1 and leaves its other six words
    // alone.
    std::copy(noRoots.begin(), noRoots.end(), state.EquationBank.begin() + 9);
    Trace([&] { Present(1); });
    EXPECT_EQ(Utf8(Form3->Label3->Caption()), " Ошбка, Корней нет ");
    EXPECT_EQ(Utf8(state.EquationText), "1x+1x+1 = 0");
    // The second text is whatever X1 converts to, so a check that merely compared texts would
    // accept it in both fields.
    for (const AnsiString& typed : {AnsiString("NAN"), FloatToStr(state.X1)}) {
        Form3->MaskEdit1->SetText(typed);
        Form3->MaskEdit2->SetText(typed);
        Form3->BitBtn2Click(Form3);
    }
    EXPECT_EQ(state.RightCount, 0);
    EXPECT_EQ(Utf8(Form3->Label4->Caption()), "Тестовое поле");  // no running score
}

TEST_F(QuadraticTest, SixPresentationsNeverRepeatARowNorShowRowsZeroAndNine) {
    std::set<int> rows;
    Trace([&] {
        for (int press = 1; press <= 6; ++press) {
            // A new second for each press gives a new seed, so the draw does not start from the
            // one just used.
            clock.second += 7;
            PressNext();
            rows.insert(state.EqRow);
            EXPECT_EQ(Utf8(Form3->Label5->Caption()), "Вопрос №" + std::to_string(press));
        }
    });
    // Six distinct rows out of six presses means no repeat. Row 0 is missing because its zero
    // entry marks it as used, and row 9 because rand() % 9 stops at 8.
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_FALSE(rows.count(0));
    EXPECT_FALSE(rows.count(9));
    for (int row : rows) EXPECT_EQ(state.UsedRows[static_cast<std::size_t>(row)], row);
    EXPECT_EQ(state.UsedRows[0], 0);
    EXPECT_EQ(state.UsedRows[9], 0);
    // The seventh press checks the sixth equation and completes the test.
    Trace([&] { PressNext(); });
    EXPECT_EQ(state.EqNumber, 6);
    EXPECT_EQ(Utf8(Form3->Label7->Caption()), "Тест завершён!");
}

TEST_F(QuadraticTest, APressWithinTheSecondOfTheLastDrawWaitsForTheNextSecond) {
    // The fake clock moves on by one second after 25 pauses, which makes the waiting countable.
    clock.pausesPerTick = 25;
    Trace([&] {
        Present(4);
        const std::time_t second = clock.second;
        // Row 4 was still free, so the first draw was accepted without any pause.
        EXPECT_EQ(clock.pauses, 0);
        PressNext();  // the same second draws row 4 again, which is rejected
        // Exactly one tick of waiting: the draw of the following second is accepted at once.
        EXPECT_EQ(clock.pauses, 25);
        EXPECT_GT(clock.second, second);
        EXPECT_NE(state.EqRow, 4);
    });
}

TEST_F(QuadraticTest, TheTraceOfRowsTwoAndThree) {
    const std::string heading = A("------ Начальное уравнение ---------- ");
    const std::string row2 = Trace([&] { Present(2); });
    // The whole output is compared. Coefficients are printed with their own sign after the plus,
    // hence "+ -3x".
    EXPECT_EQ(row2,
              "\n" + heading + "\n1x^2 + -3x + -18 = 0\n\n1x^2 + -3x + -18 = 0\n x1 = 6, x2 = -3\n -------------------- \n");
    const std::string row3 = Trace([&] { Present(3); });
    // The root is printed as 0.25 although the fixture sets a comma: the trace does not follow the
    // decimal separator. The press also checked row 2 with empty fields, and that adds nothing to
    // the trace.
    EXPECT_EQ(row3,
              "\n" + heading + "\n4x^2 + 3x + -1 = 0\n\n4x^2 + 3x + -1 = 0\n x1 = 0.25, x2 = -1\n -------------------- \n");
}

TEST_F(QuadraticTest, AnEquationWithoutRootsIsReportedAndTheProgramGoesOn) {
    // Index 11 is the third coefficient of row 1. With 30 in place of 8, b² - 4ac is 36 - 120 =
    // -84.
    state.EquationBank[9 * 1 + 2] = 30;  // 1x+6x+30: b² - 4ac < 0
    const std::string trace = Trace([&] { Present(1); });
    EXPECT_NE(trace.find(A(" Уравнение ") + "1x? + 6x + 30 = 0" + A(" - Корней нет") + "\n"), std::string::npos) << trace;
    EXPECT_EQ(Utf8(Form3->Label3->Caption()), " Ошбка, Корней нет ");
    EXPECT_EQ(Utf8(state.EquationText), "1x+6x+30 = 0");
    // An equation without roots still counts as a presented one.
    EXPECT_EQ(state.EqNumber, 1);
    Form3->MaskEdit1->SetText("NAN");
    Trace([&] { PressNext(); });  // the check of a root that is not a number
    EXPECT_EQ(state.EqNumber, 2);
}

TEST_F(QuadraticTest, AnswerChecks) {
    // Answers are compared as text: "3.0", "+3", "03" or an added blank fail although their value
    // is 3, and a fraction must use the current separator. `labelTouched` tells whether the
    // running score in Label4 is rewritten. That happens once the first field matches either root,
    // so "3" and "5" give score 0, while "5" and "-2" leave the label as it was.
    const struct {
        int row;
        char separator;
        const char *first, *second;
        bool right;
        bool labelTouched;
    } cases[] = {
        {5, ',', "3", "-2", true, true},      {5, ',', "-2", "3", true, true},  // swapped
        {5, ',', "3", "3", false, true},                                        // the same root twice
        {5, ',', "3", "5", false, true},                                        // first right, second wrong
        {5, ',', "5", "-2", false, false},                                      // first wrong
        {5, ',', "3.0", "-2", false, false},  {5, ',', "+3", "-2", false, false}, {5, ',', "03", "-2", false, false},
        {5, ',', " 3", "-2", false, false},   {5, ',', "3 ", "-2", false, false}, {3, ',', "0,25", "-1", true, true},
        {3, ',', "0.25", "-1", false, false}, {3, '.', "0.25", "-1", true, true}, {3, '.', "0,25", "-1", false, false},
        {5, ',', "", "", false, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.first) + " | " + c.second;
        // A fresh state also frees the used rows; without it row 5 could be drawn for the first
        // case only.
        state = TQuadraticState();
        // The line count that an activation leaves behind, with the headers on the first lines of
        // the memos.
        state.LineNo = 2;
        // The caption belongs to the window and survives the reset of the state, so it is put back
        // by hand for the cases that expect it untouched.
        Form3->Label4->SetCaption(A("Тестовое поле"));
        SetDecimalSeparator(c.separator);
        Trace([&] { Present(c.row); });
        Form3->MaskEdit1->SetText(c.first);
        // Typed key by key, so that the field's change event shows the next button. An empty text
        // sends no key, which is why the button is checked only for the others.
        TypeInto(Form3->MaskEdit2, QString::fromUtf8(c.second));
        if (*c.second) {
            EXPECT_TRUE(Form3->BitBtn1->Visible()) << what;
        }
        // Enter in the second field runs the next button, hidden or not.
        Trace([&] { KeyInto(Form3->MaskEdit2, Qt::Key_Return, QStringLiteral("\r")); });
        // The press checked the answer and went straight on to the second equation.
        EXPECT_EQ(state.EqNumber, 2) << what;
        EXPECT_EQ(state.RightCount, c.right ? 1 : 0) << what;
        EXPECT_EQ(Utf8(Form3->Label4->Caption()), c.labelTouched ? (c.right ? "Оценка  1" : "Оценка  0") : "Тестовое поле")
            << what;
        EXPECT_EQ(state.TypedX1, c.first);
        EXPECT_EQ(state.TypedX2, c.second);
        const std::string equation = c.row == 5 ? "1x-1x-6 = 0" : "4x+3x-1 = 0";
        const std::string roots = c.row == 5 ? "x1 = 3; x2 = -2"
                                             : (c.separator == ',' ? "x1 = 0,25; x2 = -1" : "x1 = 0.25; x2 = -1");
        // Memo2 collects the right answers and Memo3 the pupil's, on the same line numbers so that
        // they can be compared side by side.
        EXPECT_EQ(Utf8(Form3->Memo2->Line(2)), equation);
        EXPECT_EQ(Utf8(Form3->Memo3->Line(2)), equation);
        EXPECT_EQ(Form3->Memo2->Line(3), roots);
        EXPECT_EQ(Form3->Memo3->Line(3), std::string("x1 = ") + c.first + "; x2 = " + c.second) << what;
        // Each checked equation takes three lines, the equation, its roots and a blank one: 2 + 3
        // = 5.
        EXPECT_EQ(state.LineNo, 5);
    }
}

TEST_F(QuadraticTest, TheRootFieldsAndTheirKeys) {
    Trace([&] { Present(6); });
    Form3->MaskEdit2->SetText("x");
    EXPECT_TRUE(Form3->BitBtn1->Visible());  // a change made by the program shows it too
    Form3->BitBtn1->Hide();
    Form3->MaskEdit2->Clear();
    EXPECT_TRUE(Form3->BitBtn1->Visible());  // so does emptying the field
    TypeInto(Form3->MaskEdit1, QStringLiteral("4"));
    KeyInto(Form3->MaskEdit1, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(Form3->MaskEdit1->Text(), "4");
    EXPECT_EQ(state.EqNumber, 1);  // Enter in the first field presses nothing
    // Together with the "4" typed above, both roots of row 6 are now in the fields, so the next
    // press scores one.
    Form3->MaskEdit2->SetText("2");
    Trace([&] { Present(1); });  // the press checks row 6 first
    EXPECT_EQ(state.RightCount, 1);
    EXPECT_EQ(Form3->MaskEdit1->Text(), "");
    EXPECT_EQ(Form3->MaskEdit2->Text(), "");
    EXPECT_FALSE(Form3->BitBtn1->Visible());  // hidden again after the clearing showed it
}

TEST_F(QuadraticTest, ActivationWritesTheHeadersAndOpensTheRegistration) {
    Activate();
    EXPECT_EQ(Utf8(Form3->Memo2->Line(0)), " Правильные Ответы ");
    EXPECT_EQ(Utf8(Form3->Memo3->Line(0)), " Ваши Ответы ");
    EXPECT_EQ(state.LineNo, 2);
    for (TControl* hidden : std::initializer_list<TControl*>{Form3->MaskEdit1, Form3->MaskEdit2, Form3->Label1,
                                                             Form3->Label2, Form3->Label5, Form3->BitBtn1})
        EXPECT_FALSE(hidden->Visible()) << hidden->Name();
    // The start button goes on with the multiplication test.
    EXPECT_EQ(MultiplicationState.inr, 1);
    Script again;
    again.When(
        "the registration window waits", [] { return Waiting(Form1); }, [] { Form1->Close(); });
    again.Start();
    // The handler is called directly because the window is already shown. The script closes the
    // registration window this time, which ends the modal wait without the start button.
    Form3->FormActivate(Form3);
    // A second activation appends its headers at the current line instead of overwriting the first
    // ones, so the count goes from 2 to 4.
    EXPECT_EQ(Utf8(Form3->Memo2->Line(2)), " Правильные Ответы ");
    EXPECT_EQ(Utf8(Form3->Memo3->Line(2)), " Ваши Ответы ");
    EXPECT_EQ(state.LineNo, 4);
}

TEST_F(QuadraticTest, AWholeTestWithFourRightAnswersAndTheReveal) {
    Activate(QStringLiteral(u"Оля"), QStringLiteral(u"Петрова "), QStringLiteral(u"9А"));
    Trace([&] {
        // Seven presses for six equations: the first only presents, presses 2 to 6 check one and
        // present the next, and the seventh checks the last and completes the test. At press k the
        // fields therefore answer equation k - 1.
        for (int k = 1; k <= 7; ++k) {
            if (k > 1) {
                // Right for equations 1 to 4 (the roots in the other order),
                // wrong for 5 and 6.
                const Roots& roots = RootsOf(Utf8(Form3->Label3->Caption()));
                Form3->MaskEdit1->SetText(k <= 5 ? roots.x2 : "7");
                Form3->MaskEdit2->SetText(roots.x1);
            }
            clock.second += 11;
            PressNext();
        }
    });
    EXPECT_EQ(state.RightCount, 4);
    // Two header lines and six blocks of three: 2 + 6 * 3 = 20.
    EXPECT_EQ(state.LineNo, 20);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NE(Form3->Memo2->Line(3 * k - 1), "") << k;
        EXPECT_EQ(Form3->Memo2->Line(3 * k - 1), Form3->Memo3->Line(3 * k - 1));
        EXPECT_EQ(Form3->Memo2->Line(3 * k).rfind("x1 = ", 0), 0u);
        EXPECT_EQ(Form3->Memo2->Line(3 * k + 1), "");
        EXPECT_EQ(Form3->Memo3->Line(3 * k + 1), "");
    }
    // The surname was entered with a trailing blank. It is kept and the joining blank follows it,
    // hence two blanks before the class.
    EXPECT_EQ(Utf8(Form3->Memo3->Line(20)), "Оля Петрова  9А");
    EXPECT_EQ(Utf8(Form3->Memo3->Line(21)), "   Правильных ответов 4");
    // On completion the label changes from the running score, written without a colon, to the
    // grade.
    EXPECT_EQ(Utf8(Form3->Label4->Caption()), "Оценка: 4");
    EXPECT_EQ(Utf8(Form3->Label7->Caption()), "Тест завершён!");
    for (TControl* shown :
         std::initializer_list<TControl*>{Form3->BitBtn3, Form3->Edit1, Form3->Memo1, Form3->Label4, Form3->Label7})
        EXPECT_TRUE(shown->Visible()) << shown->Name();
    for (TControl* hidden :
         std::initializer_list<TControl*>{Form3->Label1, Form3->Label2, Form3->Label3, Form3->Label5, Form3->Label6,
                                          Form3->MaskEdit1, Form3->MaskEdit2, Form3->BitBtn1, Form3->Memo2, Form3->Memo3})
        EXPECT_FALSE(hidden->Visible()) << hidden->Name();
    EXPECT_TRUE(errors.empty());

    // The code field shows an asterisk for every character.
    TypeInto(Form3->Edit1, QStringLiteral(u"мо"));
    // displayText() is what the pupil sees; the field's Text() still holds the real characters.
    EXPECT_EQ(static_cast<QLineEdit*>(Form3->Edit1->Widget())->displayText(), QStringLiteral("**"));
    Form3->Edit1->Clear();
    // The order matters. The code must match exactly, including case and blanks, but once the
    // memos have been revealed a wrong code does not hide them again, so the last entry expects
    // them to be open.
    const struct {
        QString typed;
        bool opens;
    } codes[] = {{QStringLiteral(u"Мост"), false},
                 {QStringLiteral(u"мост "), false},
                 {QStringLiteral(u" мост"), false},
                 {QStringLiteral(u"мос"), false},
                 {QString(), false},
                 {QStringLiteral(u"мост"), true},
                 {QStringLiteral("anything"), true}};
    for (const auto& code : codes) {
        TypeInto(Form3->Edit1, code.typed);
        Press(Form3->BitBtn3);
        EXPECT_EQ(Form3->Memo2->Visible(), code.opens) << code.typed.toStdString();
        EXPECT_EQ(Form3->Memo3->Visible(), code.opens);
        // The field is emptied after every press, whether the code matched or not, so each code is
        // typed into an empty field.
        EXPECT_EQ(Form3->Edit1->Text(), "");
    }
}

// A number of right answers with the grade and the comment file that belong to it: 0 or 1 gives 2,
// 2 or 3 gives 3, 4 or 5 gives 4, and only all six give 5.
struct QuadraticGrade {
    int rightCount;
    const char* grade;
    const char* file;
};
void PrintTo(const QuadraticGrade& g, std::ostream* out) { *out << g.rightCount << " right"; }

class QuadraticGradeTest : public QuadraticTest, public ::testing::WithParamInterface<QuadraticGrade> {};

TEST_P(QuadraticGradeTest, TheCompletionShowsTheGradeAndItsComment) {
    const QuadraticGrade& g = GetParam();
    // Jumps to the sixth equation, so that a single press completes the test without playing
    // through the others.
    state.EqNumber = 6;
    state.RightCount = g.rightCount;
    state.X1 = 1;
    state.X2 = 2;
    PressNext();  // empty fields: the check adds nothing
    EXPECT_EQ(Utf8(Form3->Label4->Caption()), g.grade);
    // The expected comment is read from the test's own directory rather than repeated here, and in
    // binary mode so that no byte is translated before the lines are split.
    std::ifstream in(directory / g.file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(Form3->Memo1->Lines(), SplitLines(bytes.str()));
    // Completion writes the pupil's name at LineNo and the count of right answers on the line
    // below, without moving LineNo on.
    EXPECT_EQ(Utf8(Form3->Memo3->Line(state.LineNo + 1)), "   Правильных ответов " + std::to_string(g.rightCount));
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Quadratic, QuadraticGradeTest,
                         ::testing::Values(QuadraticGrade{0, "Оценка: 2", "a2.txn"}, QuadraticGrade{1, "Оценка: 2", "a2.txn"},
                                           QuadraticGrade{2, "Оценка: 3", "a3.txn"}, QuadraticGrade{3, "Оценка: 3", "a3.txn"},
                                           QuadraticGrade{4, "Оценка: 4", "a4.txn"}, QuadraticGrade{5, "Оценка: 4", "a4.txn"},
                                           QuadraticGrade{6, "Оценка: 5", "a5.txn"}),
                         [](const ::testing::TestParamInfo<QuadraticGrade>& test) {
    return "Right" + std::to_string(test.param.rightCount);
});

TEST_F(QuadraticTest, AMissingCommentFileIsReportedOnceAndTheRevealStillWorks) {
    RemoveFile("a3.txn");
    state.EqNumber = 6;
    state.RightCount = 2;
    PressNext();
    EXPECT_EQ(Utf8(Form3->Label4->Caption()), "Оценка: 3");
    // With nothing to load, the memo keeps the text it had when the window was created.
    EXPECT_EQ(Form3->Memo1->Lines(), (std::vector<AnsiString>{A("то есть плохо"), "", "", "", ""}));
    // ASSERT rather than EXPECT, because the next line reads errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a3.txn"), std::string::npos);
    // Name, surname and class are all empty, which leaves just the two blanks that join them.
    EXPECT_EQ(Utf8(Form3->Memo3->Line(state.LineNo)), "  ");  // empty registration fields
    TypeInto(Form3->Edit1, QStringLiteral(u"мост"));
    Press(Form3->BitBtn3);
    EXPECT_TRUE(Form3->Memo2->Visible());
}

// `value` distinguishes an unset variable (nullptr) from one set to an empty text. Both lead to
// the built-in code; any other value is taken as it is, blanks included.
struct RevealSetting {
    const char* label;
    const char* value;  // nullptr: unset
    const char* code;
};
// Test names and failure messages show the case's label.
void PrintTo(const RevealSetting& c, std::ostream* out) { *out << c.label; }

// The variable is set before the windows are created, as at start-up.
class RevealCodeTest : public QuizTest, public ::testing::WithParamInterface<RevealSetting> {
protected:
    void SetUp() override {
        if (GetParam().value)
            ::setenv(kRevealCodeVariable, GetParam().value, 1);
        else
            ::unsetenv(kRevealCodeVariable);
        QuizTest::SetUp();
        CreateWindows();
    }
    // Unsets the variable after each case, so that later tests in the same process get the
    // built-in code again.
    void TearDown() override {
        QuizTest::TearDown();
        ::unsetenv(kRevealCodeVariable);
    }
};

TEST_P(RevealCodeTest, ComesFromTheEnvironment) { EXPECT_EQ(Utf8(QuadraticState.RevealCode), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Quadratic, RevealCodeTest,
                         ::testing::Values(RevealSetting{"Set", "секрет", "секрет"}, RevealSetting{"Empty", "", "мост"},
                                           RevealSetting{"Unset", nullptr, "мост"},
                                           RevealSetting{"WithBlank", "Code 7", "Code 7"}),
                         [](const ::testing::TestParamInfo<RevealSetting>& test) { return std::string(test.param.label); });

TEST_F(QuadraticTest, AClosedOrBrokenStandardOutputLosesOnlyTheTrace) {
    // Pushes out what is still buffered while descriptor 1 is valid; otherwise it would be lost
    // with the descriptor.
    std::cout.flush();
    const int saved = ::dup(1);
    ASSERT_GE(saved, 0);
    ::close(1);
    // Not wrapped in Trace(), unlike elsewhere: the output has to reach the real descriptor for
    // its failure to be tested.
    Present(2);
    EXPECT_EQ(state.EqNumber, 1);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);  // nobody reads: writing breaks the pipe
    ::dup2(pipe[1], 1);
    ::close(pipe[1]);
    // A failed write leaves std::cout in an error state in which it drops further output. Without
    // clearing it, the next presentation would never write to the pipe.
    std::cout.clear();
    Present(3);
    Present(4);
    // By default a write to a pipe without a reader ends the process through SIGPIPE. Getting here
    // with three equations counted shows that the program carries on.
    EXPECT_EQ(state.EqNumber, 3);
    ::dup2(saved, 1);
    ::close(saved);
    // Descriptor 1 is valid again, but the stream still remembers the failed writes. Clearing it
    // lets the output of later tests through.
    std::cout.clear();
    EXPECT_EQ(Utf8(Form3->Label5->Caption()), "Вопрос №3");
}
