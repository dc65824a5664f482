// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Unit2.h"

#include <cstdlib>

#include "forms/Unit1.h"
#include "forms/Unit4.h"
#include "platform/clock.h"

using namespace platform;
using namespace platform::literals;

TMultiplicationState MultiplicationState;
TForm2* Form2 = nullptr;

AnsiString QuestionText(std::int32_t factor1, std::int32_t factor2) {
    return IntToStr(factor1) + " * " + IntToStr(factor2) + " = ";
}

TForm2::TForm2() {
    BuildFromLayout();
    // The background shows around the question text.
    Label1->SetTransparent(true);

    OnCreate = [this] { FormCreate(this); };
    OnActivate = [this] { FormActivate(this); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
}

void TForm2::FormCreate(TObject*) {
    for (TAnswerEntry& entry : MultiplicationState.Answers) {
        entry.Factor1 = 0;
        entry.Factor2 = 0;
    }
    MaskEdit1->SetText(IntToStr(0));
    Memo1->Hide();
    Label3->Hide();
}

// The first showing of the main window opens the registration over it; the
// window system's later activations do not reach here (see TApplication).
void TForm2::FormActivate(TObject*) { Form1->ShowModal(); }

// Each press draws the next question before it reads the answer field, so
// the text read there answers the question that was on screen.  The press
// that answers question 20 also draws a 21st pair, never shown, and opens
// the results, whose activation calls this handler again for question 1 of
// the next run.
void TForm2::BitBtn1Click(TObject*) {
    TMultiplicationState& state = MultiplicationState;
    // Read before the draw, whose wait for the clock's next second is no
    // part of the pupil's answer.
    const std::int64_t pressedAt = NowMilliseconds();
    // The caret goes to the answer field, now or when this window is active
    // again.
    MaskEdit1->SetFocus();
    DrawNewPair();
    RecordDrawnQuestion();
    StoreTypedAnswer(pressedAt);
    WriteDebugLines();
    const TAnswerEntry& drawn = state.Answers[state.inr];
    Label3->SetCaption(QuestionText(drawn.Factor1, drawn.Factor2));
    state.inr = state.inr + 1;
    MaskEdit1->Clear();
    if (state.inr == 21) EndRun();
    // After a run this shows the first question of the next one, which the
    // results window has drawn meanwhile.
    Label1->SetCaption(QuestionText(state.Factor1, state.Factor2));
    // The question is on screen from here: after the registration closes
    // (at once after this handler) or the results (the modal display above
    // has ended), which is why the nested press of the results window's
    // activation is overwritten here.
    state.ShownAt = NowMilliseconds();
}

// The pair just drawn becomes question inr + 1 of the run.
void TForm2::RecordDrawnQuestion() {
    TMultiplicationState& state = MultiplicationState;
    state.Answers[state.inr].Factor1 = state.Candidate1;
    state.Answers[state.inr].Factor2 = state.Candidate2;
    Label2->SetCaption("Вопрос № "_a + IntToStr(state.inr + 1));
    state.cr = state.Factor1 * state.Factor2;
    state.Answers[state.inr].Product = state.cr;
}

// The answer to question k (from 0) lands in slot k + 1: the slot of the
// question drawn by this press.
void TForm2::StoreTypedAnswer(std::int64_t pressedAt) {
    TMultiplicationState& state = MultiplicationState;
    state.AnswerMilliseconds[state.inr] = pressedAt - state.ShownAt;
    state.TypedAnswer = MaskEdit1->Text();
    state.TypedAnswerChars = state.TypedAnswer;
    state.User[state.inr] = AnsiToInt32(state.TypedAnswerChars);
    state.Typed[state.inr] = MaskEdit1->UnicodeText();
}

// The hidden debug memo: the pair drawn, its product, the count so far, the
// answer just stored and the product of the question before.
void TForm2::WriteDebugLines() {
    const TMultiplicationState& state = MultiplicationState;
    const TAnswerEntry& drawn = state.Answers[state.inr];
    Memo1->SetLine(state.inr + 1, QuestionText(drawn.Factor1, drawn.Factor2) + IntToStr(drawn.Product));
    Memo1->SetLine(state.inr + 3, "cr = " + IntToStr(state.cr));
    Memo1->SetLine(state.inr + 2, "Estimation = " + IntToStr(state.Estimation));
    Memo1->SetLine(state.inr + 4, "User[inr+4] = " + IntToStr(state.User[state.inr]));
    const std::int32_t previous = state.inr > 0 ? state.Answers[state.inr - 1].Product : 0;
    Memo1->SetLine(state.inr + 5, "Answers[inr-1][n] = " + IntToStr(previous));
}

// The run is over: count the right answers (entry 20 and slot 0 take no
// part), clear the question counters, and show the results until they
// close.
void TForm2::EndRun() {
    TMultiplicationState& state = MultiplicationState;
    // Written before the count: it shows the count the run started with.
    Memo1->SetLine(state.LineBase + 10, "Estimation = " + IntToStr(state.Estimation));
    for (int k = 0; k <= 19; ++k)
        if (state.Answers[k].Product == state.User[k + 1]) state.Estimation = state.Estimation + 1;
    state.Factor1 = 0;
    state.Factor2 = 0;
    state.cr = 0;
    state.inr = 0;
    state.LineBase = 0;
    state.n = 0;
    // The results window lists the run and draws question 1 of the next one
    // before it waits for the pupil.
    Form4->ShowModal();
}

// The generator is reseeded from the clock at every attempt; a pair asked
// before is drawn again (after the clock's next second) until it is new.
void TForm2::DrawNewPair() {
    ReseededDraw(
        [] {
        TMultiplicationState& state = MultiplicationState;
        state.Factor1 = std::rand() % 9 + 1;
        state.Factor2 = std::rand() % 9 + 1;
        state.Candidate1 = state.Factor1;
        state.Candidate2 = state.Factor2;
        },
        [this] { return PairAskedInRun(); });
}

// Scans all 21 entries; entries not drawn yet hold 0 and never match.  Ends
// with n = 21 when the pair is new.
bool TForm2::PairAskedInRun() {
    TMultiplicationState& state = MultiplicationState;
    for (state.n = 0; state.n <= 20; state.n = state.n + 1)
        if (state.Answers[state.n].Factor1 == state.Candidate1 && state.Answers[state.n].Factor2 == state.Candidate2)
            return true;
    return false;
}
