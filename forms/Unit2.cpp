#include "Unit2.h"

#include <cstdlib>

#include "Unit1.h"
#include "Unit4.h"
#include "clock.h"

using namespace platform;
using namespace platform::literals;

TMultiplicationState MultiplicationState;
TForm2* Form2 = nullptr;

namespace {
TMultiplicationState& S = MultiplicationState;
}

TForm2::TForm2()
    : TForm("Unit2"),
      Image1(Find<TImage>("Image1")),
      Label1(Find<TLabel>("Label1")),
      Label2(Find<TLabel>("Label2")),
      Label3(Find<TLabel>("Label3")),
      Label4(Find<TLabel>("Label4")),
      BitBtn1(Find<TBitBtn>("BitBtn1")),
      MaskEdit1(Find<TMaskEdit>("MaskEdit1")),
      Memo1(Find<TMemo>("Memo1")) {
    // The background shows around the question text.
    Label1->SetTransparent(true);

    OnCreate = [this] { FormCreate(this); };
    OnActivate = [this] { FormActivate(this); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
}

void TForm2::FormCreate(TObject*) {
    for (TAnswerEntry& entry : S.Answers) {
        entry.Factor1 = 0;
        entry.Factor2 = 0;
    }
    MaskEdit1->SetText(IntToStr(0));
    Memo1->Hide();
    Label3->Hide();
}

void TForm2::FormActivate(TObject*) { Form1->ShowModal(); }

void TForm2::BitBtn1Click(TObject*) {
    // 1. The caret goes to the answer field, now or when this window is
    //    active again.
    MaskEdit1->SetFocus();

    // 2. A pair not yet asked in this run.
    DrawNewPair();

    // 3.
    S.Answers[S.inr].Factor1 = S.Candidate1;
    S.Answers[S.inr].Factor2 = S.Candidate2;

    // 4.
    Label2->SetCaption("Вопрос № "_a + IntToStr(S.inr + 1));

    // 5.
    S.cr = S.Factor1 * S.Factor2;
    S.Answers[S.inr].Product = S.cr;

    // 6. The new question was drawn first, so this is the answer to the one
    //    that was on screen.
    S.TypedAnswer = MaskEdit1->Text();
    S.TypedAnswerChars = S.TypedAnswer;
    S.User[S.inr] = AnsiToInt32(S.TypedAnswerChars);
    S.Typed[S.inr] = S.TypedAnswer;

    // 7. Debug lines.
    const TAnswerEntry& drawn = S.Answers[S.inr];
    Memo1->SetLine(S.inr + 1, IntToStr(drawn.Factor1) + " * " + IntToStr(drawn.Factor2) + " = " + IntToStr(drawn.Product));
    Memo1->SetLine(S.inr + 3, "cr = " + IntToStr(S.cr));
    Memo1->SetLine(S.inr + 2, "Estimation = " + IntToStr(S.Estimation));
    Memo1->SetLine(S.inr + 4, "User[inr+4] = " + IntToStr(S.User[S.inr]));
    Memo1->SetLine(S.inr + 5, "Answers[inr-1][n] = " + IntToStr(S.inr > 0 ? S.Answers[S.inr - 1].Product : 0));

    // 8.
    Label3->SetCaption(IntToStr(drawn.Factor1) + " * " + IntToStr(drawn.Factor2) + " = ");

    // 9.
    S.inr = S.inr + 1;

    // 10.
    MaskEdit1->Clear();

    // 11. This press answered question 20 (and drew entry 20, never shown).
    if (S.inr == 21) {
        Memo1->SetLine(S.LineBase + 10, "Estimation = " + IntToStr(S.Estimation));
        for (int k = 0; k <= 19; ++k)
            if (S.Answers[k].Product == S.User[k + 1]) S.Estimation = S.Estimation + 1;
        S.Factor1 = 0;
        S.Factor2 = 0;
        S.cr = 0;
        S.inr = 0;
        S.LineBase = 0;
        S.n = 0;
        // The results window lists the run and draws question 1 of the next
        // one before it waits for the pupil.
        Form4->ShowModal();
    }

    // 12.
    Label1->SetCaption(IntToStr(S.Factor1) + " * " + IntToStr(S.Factor2) + " = ");
}

// The generator is reseeded from the clock at every attempt; a pair asked
// before is drawn again (after the clock's next second) until it is new.
void TForm2::DrawNewPair() {
    ReseededDraw(
        [] {
            S.Factor1 = std::rand() % 9 + 1;
            S.Factor2 = std::rand() % 9 + 1;
            S.Candidate1 = S.Factor1;
            S.Candidate2 = S.Factor2;
        },
        [this] { return PairAskedInRun(); });
}

// Scans all 21 entries; entries not drawn yet hold 0 and never match.  Ends
// with n = 21 when the pair is new.
bool TForm2::PairAskedInRun() {
    for (S.n = 0; S.n <= 20; S.n = S.n + 1)
        if (S.Answers[S.n].Factor1 == S.Candidate1 && S.Answers[S.n].Factor2 == S.Candidate2) return true;
    return false;
}
