// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Unit3.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "forms/Grades.h"
#include "forms/Unit1.h"
#include "forms/layout_facts.h"
#include "platform/clock.h"
#include "platform/settings.h"

using namespace platform;
using namespace platform::literals;

TQuadraticState QuadraticState;
FormReference<TForm3> Form3;

AnsiString DefaultRevealCode() { return "мост"_a; }

TForm3::TForm3() {
    // An empty code would let an empty field unlock the answers.
    QuadraticState.RevealCode = Setting(kRevealCodeVariable, DefaultRevealCode());

    BuildWhenFirstNeeded(kUnit3Layout, [this] {
        BuildFromLayout();
        // The picture shows through every label.
        for (TLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) label->SetTransparent(true);

        OnCreate = [this] { FormCreate(this); };
        OnActivate = [this] { FormActivate(this); };
        BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
        BitBtn2->OnClick = [this] { BitBtn2Click(BitBtn2); };
        BitBtn3->OnClick = [this] { BitBtn3Click(BitBtn3); };
        MaskEdit1->OnKeyPress = [this](char& key) { MaskEdit1KeyPress(MaskEdit1, key); };
        MaskEdit2->OnKeyPress = [this](char& key) { MaskEdit2KeyPress(MaskEdit2, key); };
        MaskEdit2->OnChange = [this] { MaskEdit2Change(MaskEdit2); };
    });
}

void TForm3::FormCreate(TObject*) {
    MaskEdit1->Clear();
    MaskEdit2->Clear();
    Label7->Hide();
    Label4->Hide();
    Label6->Hide();
}

// Each activation heads the answer memos at the next free line and opens the
// registration; nothing shows the root fields again until an equation is
// presented.
void TForm3::FormActivate(TObject*) {
    TQuadraticState& state = QuadraticState;
    MaskEdit1->Hide();
    MaskEdit2->Hide();
    Label1->Hide();
    Label2->Hide();
    Label5->Hide();
    BitBtn1->Hide();
    Memo2->SetLine(state.LineNo, " Правильные Ответы "_a);
    Memo3->SetLine(state.LineNo, " Ваши Ответы "_a);
    // One line stays free below the headings.
    state.LineNo = state.LineNo + 2;
    Form1->ShowModal();
}

void TForm3::MaskEdit1KeyPress(TObject*, char& Key) {
    if (Key == 13) MaskEdit2->SetFocus();
}

// Enter in the second root field answers, whether the next button shows or
// not.
void TForm3::MaskEdit2KeyPress(TObject*, char& Key) {
    if (Key == 13) BitBtn1Click(this);
}

void TForm3::MaskEdit2Change(TObject*) { BitBtn1->Show(); }

// The next button: checks the equation on screen, then presents the next
// one or, after the sixth, completes the test.
void TForm3::BitBtn1Click(TObject*) {
    if (QuadraticState.EqNumber != 0) BitBtn2Click(this);
    if (QuadraticState.EqNumber == 6) {
        CompleteTest();
        return;
    }
    PresentNextEquation();
}

// A row not presented before becomes the equation on screen, with its text,
// its roots (kept for the check) and its number; the trace on standard
// output follows the computation.
void TForm3::PresentNextEquation() {
    TQuadraticState& state = QuadraticState;
    Label6->Show();  // the exponent after the first "x"
    DrawRow();
    TraceBankRow();
    ComposeEquationText();
    ComputeRoots();
    state.EqNumber = state.EqNumber + 1;
    Label5->SetCaption("Вопрос №"_a + IntToStr(state.EqNumber));
    state.UsedRows[static_cast<std::size_t>(state.EqRow)] = state.EqRow;
    OfferAnswerFields();
}

// The row as the bank holds it, then as the coefficients hold it.
void TForm3::TraceBankRow() {
    TQuadraticState& state = QuadraticState;
    const std::int32_t* row = &state.EquationBank[static_cast<std::size_t>(9 * state.EqRow + state.EqColumn)];
    std::cout << std::endl;
    std::cout << "------ Начальное уравнение ---------- "_a << std::endl;
    std::cout << row[0] << "x^2 + " << row[1] << "x + " << row[2] << " = 0" << std::endl;
    state.CoefA = static_cast<float>(row[0]);
    state.CoefB = static_cast<float>(row[1]);
    state.CoefC = static_cast<float>(row[2]);
    std::cout << std::endl;
    std::cout << state.CoefA << "x^2 + " << state.CoefB << "x + " << state.CoefC << " = 0" << std::endl;
}

// A negative coefficient brings its own sign, so no "+" stands before it.
// The cases are tried in turn and the last that applies stays; a zero b or c
// fits none and keeps the text of the equation before.
void TForm3::ComposeEquationText() {
    TQuadraticState& state = QuadraticState;
    const AnsiString a = FloatToStr(state.CoefA);
    const AnsiString b = FloatToStr(state.CoefB);
    const AnsiString c = FloatToStr(state.CoefC);
    const AnsiString sign(1, state.SignChar);
    if (state.CoefB > 0 && state.CoefC > 0) {
        state.EquationText = a + "x" + sign + b + "x" + sign + c + " = 0";
        Label3->SetCaption(state.EquationText);
    }
    if (state.CoefB < 0) {
        state.EquationText = a + "x" + b + "x" + sign + c + " = 0";
        Label3->SetCaption(state.EquationText);
    }
    if (state.CoefC < 0) {
        state.EquationText = a + "x" + sign + b + "x" + c + " = 0";
        Label3->SetCaption(state.EquationText);
    }
    if (state.CoefB < 0 && state.CoefC < 0) {
        state.EquationText = a + "x" + b + "x" + c + " = 0";
        Label3->SetCaption(state.EquationText);
    }
}

// The stored values are 32-bit, the arithmetic runs in double precision.
// Without real roots the pupil is told so and the presentation goes on; the
// roots are then not numbers, and no typed text matches them.
void TForm3::ComputeRoots() {
    TQuadraticState& state = QuadraticState;
    state.BSquared = static_cast<float>(std::pow(static_cast<double>(state.CoefB), 2.0));
    state.FourAC = static_cast<float>((4.0 * state.CoefA) * state.CoefC);
    state.TwoA = static_cast<float>(2.0 * state.CoefA);
    if (static_cast<double>(state.BSquared) - state.FourAC < 0) {
        std::cout << " Уравнение "_a << state.CoefA << "x? + " << state.CoefB << "x + " << state.CoefC << " = 0"
                  << " - Корней нет"_a << std::endl;
        Label3->SetCaption(" Ошбка, Корней нет "_a);
    }
    const float discriminant = static_cast<float>(static_cast<double>(state.BSquared) - state.FourAC);
    const double root = std::sqrt(static_cast<double>(discriminant));
    state.X1 = static_cast<float>(root - state.CoefB);
    state.X1 = static_cast<float>(static_cast<double>(state.X1) / state.TwoA);
    state.X2 = static_cast<float>(-static_cast<double>(state.CoefB) - root);
    state.X2 = static_cast<float>(static_cast<double>(state.X2) / state.TwoA);
    std::cout << " x1 = " << state.X1 << ", x2 = " << state.X2 << std::endl;
    std::cout << " -------------------- " << std::endl;
}

// The root fields, their captions and the number come back for the
// equation, empty, with the caret in the first.  Clearing a filled second
// field shows the next button; it is hidden again until the pupil types a
// root there.
void TForm3::OfferAnswerFields() {
    Label5->Show();
    Label1->Show();
    MaskEdit1->Show();
    Label2->Show();
    MaskEdit2->Show();
    MaskEdit1->Clear();
    MaskEdit2->Clear();
    MaskEdit1->SetFocus();
    BitBtn1->Hide();
}

// Every attempt reseeds from the clock; a row presented before is drawn again
// (after the clock's next second) until it is new.  Row 0 always matches an
// empty entry of UsedRows and is never accepted; modulo 9 never gives row 9.
void TForm3::DrawRow() {
    ReseededDraw([] { QuadraticState.EqRow = std::rand() % 9; }, [this] { return RowPresented(); });
}

bool TForm3::RowPresented() {
    TQuadraticState& state = QuadraticState;
    for (state.ScanIndex = 0; state.ScanIndex <= 9; state.ScanIndex = state.ScanIndex + 1)
        if (state.UsedRows[static_cast<std::size_t>(state.ScanIndex)] == state.EqRow) return true;
    return false;
}

namespace {

// A typed root is right when it is the root's text exactly.  An equation
// without real roots has none that a pupil could type: its "roots" are not
// numbers, whatever their text says.
bool RootTyped(const AnsiString& typed, float root) { return std::isfinite(root) && typed == FloatToStr(root); }

}  // namespace

// The answer check of the equation on screen: right when the two fields hold
// the two root texts, in either order.  The running score shows once the
// first root is found; both answer memos get the equation and its roots.
void TForm3::BitBtn2Click(TObject*) {
    TQuadraticState& state = QuadraticState;
    const AnsiString firstRoot = FloatToStr(state.X1);
    const AnsiString secondRoot = FloatToStr(state.X2);
    const AnsiString typedFirst = MaskEdit1->Text();
    const AnsiString typedSecond = MaskEdit2->Text();
    if (RootTyped(typedFirst, state.X1) || RootTyped(typedSecond, state.X1)) {
        if (RootTyped(typedSecond, state.X2) || RootTyped(typedFirst, state.X2)) state.RightCount = state.RightCount + 1;
        Label4->SetCaption("Оценка  "_a + IntToStr(state.RightCount));
    }
    state.TypedX1 = typedFirst;
    state.TypedX2 = typedSecond;
    Memo2->SetLine(state.LineNo, state.EquationText);
    Memo3->SetLine(state.LineNo, state.EquationText);
    state.LineNo = state.LineNo + 1;
    Memo2->SetLine(state.LineNo, "x1 = " + firstRoot + "; x2 = " + secondRoot);
    Memo3->SetLine(state.LineNo, "x1 = " + state.TypedX1 + "; x2 = " + state.TypedX2);
    // An empty line between equations.
    state.LineNo = state.LineNo + 2;
}

namespace {

// Six equations: 0 or 1 right gives 2, 2 or 3 give 3, 4 or 5 give 4, all six
// give 5.
std::int32_t QuadraticMark(std::int32_t rightCount) { return 2 + rightCount / 2; }

}  // namespace

// The end of the test: the question gives way to the score, the pupil and
// the grade with its comment, and the answers wait behind the reveal code.
void TForm3::CompleteTest() {
    TQuadraticState& state = QuadraticState;
    for (TControl* question :
         std::initializer_list<TControl*>{Label1, Label2, Label3, Label5, Label6, MaskEdit1, MaskEdit2, BitBtn1})
        question->Hide();
    BitBtn3->Show();
    Edit1->Show();
    Edit1->SetPasswordChar('*');
    Memo1->Show();
    Label4->Show();
    Label7->Show();
    Label7->SetCaption("Тест завершён!"_a);

    // The pupil as the registration window's fields hold them now.
    Memo3->SetLine(state.LineNo, Form1->MaskEdit1->UnicodeText() + u" " + Form1->MaskEdit2->UnicodeText() + u" " +
                                     Form1->MaskEdit3->UnicodeText());
    Memo3->SetLine(state.LineNo + 1, "   Правильных ответов "_a + IntToStr(state.RightCount));

    // A comment file that cannot be read ends the completion with its error.
    if (state.RightCount < 0 || state.RightCount > 6) return;
    const TGrade& grade = GradeFor(QuadraticMark(state.RightCount));
    Label4->SetCaption(grade.Caption);
    Memo1->LoadFromFile(grade.CommentFile);
}

// The answer reveal: the memos open to the exact code.
void TForm3::BitBtn3Click(TObject*) {
    Edit1->SetFocus();
    if (Edit1->Text() == QuadraticState.RevealCode) {
        Memo2->Show();
        Memo3->Show();
    }
    Edit1->Clear();
}
