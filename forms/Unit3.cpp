#include "Unit3.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "Unit1.h"
#include "clock.h"
#include "settings.h"

using namespace platform;
using namespace platform::literals;

TQuadraticState QuadraticState;
TForm3* Form3 = nullptr;

namespace {
TQuadraticState& Q = QuadraticState;
}

AnsiString DefaultRevealCode() { return "мост"_a; }

TForm3::TForm3()
    : TForm("Unit3"),
      Image1(Find<TImage>("Image1")),
      Label1(Find<TLabel>("Label1")),
      Label2(Find<TLabel>("Label2")),
      Label3(Find<TLabel>("Label3")),
      Label4(Find<TLabel>("Label4")),
      Label5(Find<TLabel>("Label5")),
      Label6(Find<TLabel>("Label6")),
      Label7(Find<TLabel>("Label7")),
      BitBtn1(Find<TBitBtn>("BitBtn1")),
      MaskEdit1(Find<TMaskEdit>("MaskEdit1")),
      MaskEdit2(Find<TMaskEdit>("MaskEdit2")),
      Memo1(Find<TMemo>("Memo1")),
      Memo2(Find<TMemo>("Memo2")),
      Memo3(Find<TMemo>("Memo3")),
      BitBtn2(Find<TBitBtn>("BitBtn2")),
      Edit1(Find<TEdit>("Edit1")),
      BitBtn3(Find<TBitBtn>("BitBtn3")) {
    // The picture shows through every label.
    for (TLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) label->SetTransparent(true);

    // An empty code would let an empty field unlock the answers.
    Q.RevealCode = Setting(kRevealCodeVariable, DefaultRevealCode());

    OnCreate = [this] { FormCreate(this); };
    OnActivate = [this] { FormActivate(this); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
    BitBtn2->OnClick = [this] { BitBtn2Click(BitBtn2); };
    BitBtn3->OnClick = [this] { BitBtn3Click(BitBtn3); };
    MaskEdit1->OnKeyPress = [this](char& key) { MaskEdit1KeyPress(MaskEdit1, key); };
    MaskEdit2->OnKeyPress = [this](char& key) { MaskEdit2KeyPress(MaskEdit2, key); };
    MaskEdit2->OnChange = [this] { MaskEdit2Change(MaskEdit2); };
}

void TForm3::FormCreate(TObject*) {
    MaskEdit1->Clear();
    MaskEdit2->Clear();
    Label7->Hide();
    Label4->Hide();
    Label6->Hide();
}

void TForm3::FormActivate(TObject*) {
    MaskEdit1->Hide();
    MaskEdit2->Hide();
    Label1->Hide();
    Label2->Hide();
    Label5->Hide();
    BitBtn1->Hide();
    Memo2->SetLine(Q.LineNo, " Правильные Ответы "_a);
    Memo3->SetLine(Q.LineNo, " Ваши Ответы "_a);
    Q.LineNo = Q.LineNo + 2;
    Form1->ShowModal();
}

void TForm3::MaskEdit1KeyPress(TObject*, char& Key) {
    if (Key == 13) MaskEdit2->SetFocus();
}

void TForm3::MaskEdit2KeyPress(TObject*, char& Key) {
    if (Key == 13) BitBtn1Click(this);
}

void TForm3::MaskEdit2Change(TObject*) { BitBtn1->Show(); }

// The next button: checks the equation on screen, then presents the next
// one or, after the sixth, completes the test.
void TForm3::BitBtn1Click(TObject*) {
    if (Q.EqNumber != 0) BitBtn2Click(this);
    if (Q.EqNumber == 6) {
        CompleteTest();
        return;
    }
    PresentNextEquation();
}

void TForm3::PresentNextEquation() {
    // 1.
    Label6->Show();

    // 2.
    DrawRow();

    // 3. Trace of the bank's row.
    const std::int32_t* row = &Q.EquationBank[static_cast<std::size_t>(9 * Q.EqRow + Q.EqColumn)];
    std::cout << std::endl;
    std::cout << "------ Начальное уравнение ---------- "_a << std::endl;
    std::cout << row[0] << "x^2 + " << row[1] << "x + " << row[2] << " = 0" << std::endl;

    // 4.
    Q.CoefA = static_cast<float>(row[0]);
    Q.CoefB = static_cast<float>(row[1]);
    Q.CoefC = static_cast<float>(row[2]);

    // 5.
    std::cout << std::endl;
    std::cout << Q.CoefA << "x^2 + " << Q.CoefB << "x + " << Q.CoefC << " = 0" << std::endl;

    // 6. The equation text; a negative coefficient brings its own sign.
    const AnsiString a = FloatToStr(Q.CoefA);
    const AnsiString b = FloatToStr(Q.CoefB);
    const AnsiString c = FloatToStr(Q.CoefC);
    const AnsiString S(1, Q.SignChar);
    if (Q.CoefB > 0 && Q.CoefC > 0) {
        Q.EquationText = a + "x" + S + b + "x" + S + c + " = 0";
        Label3->SetCaption(Q.EquationText);
    }
    if (Q.CoefB < 0) {
        Q.EquationText = a + "x" + b + "x" + S + c + " = 0";
        Label3->SetCaption(Q.EquationText);
    }
    if (Q.CoefC < 0) {
        Q.EquationText = a + "x" + S + b + "x" + c + " = 0";
        Label3->SetCaption(Q.EquationText);
    }
    if (Q.CoefB < 0 && Q.CoefC < 0) {
        Q.EquationText = a + "x" + b + "x" + c + " = 0";
        Label3->SetCaption(Q.EquationText);
    }

    // 7. Stored values are 32-bit; the arithmetic runs in double precision.
    Q.BSquared = static_cast<float>(std::pow(static_cast<double>(Q.CoefB), 2.0));
    Q.FourAC = static_cast<float>((4.0 * Q.CoefA) * Q.CoefC);
    Q.TwoA = static_cast<float>(2.0 * Q.CoefA);

    // 8.
    if (static_cast<double>(Q.BSquared) - Q.FourAC < 0) {
        std::cout << " Уравнение "_a << Q.CoefA << "x? + " << Q.CoefB << "x + " << Q.CoefC << " = 0"
                  << " - Корней нет"_a << std::endl;
        Label3->SetCaption(" Ошбка, Корней нет "_a);
    }

    // 9. Whatever the root of a negative gives, the presentation goes on.
    const float D = static_cast<float>(static_cast<double>(Q.BSquared) - Q.FourAC);
    Q.X1 = static_cast<float>(std::sqrt(static_cast<double>(D)) - Q.CoefB);
    Q.X1 = static_cast<float>(static_cast<double>(Q.X1) / Q.TwoA);
    Q.X2 = static_cast<float>(-static_cast<double>(Q.CoefB) - std::sqrt(static_cast<double>(D)));
    Q.X2 = static_cast<float>(static_cast<double>(Q.X2) / Q.TwoA);

    // 10.
    std::cout << " x1 = " << Q.X1 << ", x2 = " << Q.X2 << std::endl;
    std::cout << " -------------------- " << std::endl;

    // 11.
    Q.EqNumber = Q.EqNumber + 1;

    // 12.
    Label5->SetCaption("Вопрос №"_a + IntToStr(Q.EqNumber));

    // 13.
    Q.UsedRows[static_cast<std::size_t>(Q.EqRow)] = Q.EqRow;

    // The root fields, their captions and the number come back for the
    // equation, so that the pupil can answer it.
    Label5->Show();
    Label1->Show();
    MaskEdit1->Show();
    Label2->Show();
    MaskEdit2->Show();

    // 14. Clearing a filled second field shows the next button; it is hidden
    //     again until the pupil types a root there.
    MaskEdit1->Clear();
    MaskEdit2->Clear();
    MaskEdit1->SetFocus();
    BitBtn1->Hide();
}

// Every attempt reseeds from the clock; a row presented before is drawn again
// (after the clock's next second) until it is new.  Row 0 always matches an
// empty entry of UsedRows and is never accepted; modulo 9 never gives row 9.
void TForm3::DrawRow() {
    ReseededDraw([] { Q.EqRow = std::rand() % 9; }, [this] { return RowPresented(); });
}

bool TForm3::RowPresented() {
    for (Q.ScanIndex = 0; Q.ScanIndex <= 9; Q.ScanIndex = Q.ScanIndex + 1)
        if (Q.UsedRows[static_cast<std::size_t>(Q.ScanIndex)] == Q.EqRow) return true;
    return false;
}

// The answer check of the equation on screen: right when the two fields hold
// the two root texts, in either order.
void TForm3::BitBtn2Click(TObject*) {
    const AnsiString firstRoot = FloatToStr(Q.X1);
    const AnsiString secondRoot = FloatToStr(Q.X2);

    // 1., 2.
    if (MaskEdit1->Text() == firstRoot || MaskEdit2->Text() == firstRoot) {
        if (MaskEdit2->Text() == secondRoot || MaskEdit1->Text() == secondRoot) Q.RightCount = Q.RightCount + 1;
        Label4->SetCaption("Оценка  "_a + IntToStr(Q.RightCount));
    }

    // 3.
    Q.TypedX1 = MaskEdit1->Text();
    Q.TypedX2 = MaskEdit2->Text();

    // 4.
    Memo2->SetLine(Q.LineNo, Q.EquationText);
    Memo3->SetLine(Q.LineNo, Q.EquationText);
    Q.LineNo = Q.LineNo + 1;
    Memo2->SetLine(Q.LineNo, "x1 = " + firstRoot + "; x2 = " + secondRoot);
    Memo3->SetLine(Q.LineNo, "x1 = " + Q.TypedX1 + "; x2 = " + Q.TypedX2);
    Q.LineNo = Q.LineNo + 2;
}

void TForm3::CompleteTest() {
    // 1.
    Label1->Hide();
    Label2->Hide();
    Label3->Hide();
    Label5->Hide();
    Label6->Hide();
    MaskEdit1->Hide();
    MaskEdit2->Hide();
    BitBtn1->Hide();

    // 2.
    BitBtn3->Show();
    Edit1->Show();
    Edit1->SetPasswordChar('*');

    // 3.
    Memo1->Show();
    Label4->Show();
    Label7->Show();

    // 4.
    Label7->SetCaption("Тест завершён!"_a);

    // 5., 6.
    Memo3->SetLine(Q.LineNo, Form1->MaskEdit1->Text() + " " + Form1->MaskEdit2->Text() + " " + Form1->MaskEdit3->Text());
    Memo3->SetLine(Q.LineNo + 1, "   Правильных ответов "_a + IntToStr(Q.RightCount));

    // 7. A comment file that cannot be read stops here; nothing after it.
    static const struct {
        const char* caption;
        const char* file;
    } kGrades[7] = {
        {"Оценка: 2", "a2.txn"}, {"Оценка: 2", "a2.txn"}, {"Оценка: 3", "a3.txn"}, {"Оценка: 3", "a3.txn"},
        {"Оценка: 4", "a4.txn"}, {"Оценка: 4", "a4.txn"}, {"Оценка: 5", "a5.txn"},
    };
    for (std::int32_t grade = 0; grade <= 6; ++grade) {
        if (Q.RightCount == grade) {
            Label4->SetCaption(FromUtf8(kGrades[grade].caption));
            Memo1->LoadFromFile(kGrades[grade].file);
        }
    }
}

// The answer reveal: the memos open to the exact code.
void TForm3::BitBtn3Click(TObject*) {
    Edit1->SetFocus();
    if (Edit1->Text() == Q.RevealCode) {
        Memo2->Show();
        Memo3->Show();
    }
    Edit1->Clear();
}
