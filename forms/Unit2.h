// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multiplication test window, the program's main window, and the state
// of one run of the test.

#include <array>
#include <cstdint>

#include "platform/controls.h"

// One question of a run: its two factors and their product.
struct TAnswerEntry {
    std::int32_t Factor1 = 0;
    std::int32_t Factor2 = 0;
    std::int32_t Product = 0;
};

struct TMultiplicationState {
    std::int32_t Factor1 = 0;  // the pair drawn last
    std::int32_t Factor2 = 0;
    std::int32_t cr = 0;        // its product
    std::int32_t inr = 0;       // questions drawn so far in the run
    std::int32_t n = 0;         // position of the duplicate scan
    std::int32_t LineBase = 0;  // offset of the end-of-test debug line
    std::array<TAnswerEntry, 21> Answers{};
    // The answer typed for question k (from 0) is in slot k + 1.
    std::array<std::int32_t, 21> User{};
    std::int32_t Estimation = 0;  // right answers of the run
    std::int32_t Candidate1 = 0;  // working copies of the pair during a draw
    std::int32_t Candidate2 = 0;
    platform::AnsiString TypedAnswer;
    platform::AnsiString TypedAnswerChars;
    // The text typed for question k (from 0), in slot k + 1, for the journal:
    // every letter as typed, Windows-1251 or not.
    std::array<platform::UnicodeString, 21> Typed{};
    // How long the question of slot k waited for its answer, in
    // milliseconds, for the journal; and when the question on screen was
    // shown (the clock's millisecond reading).
    std::array<std::int64_t, 21> AnswerMilliseconds{};
    std::int64_t ShownAt = 0;
};
extern TMultiplicationState MultiplicationState;

// A question as the windows show it: "3 * 4 = ".
platform::AnsiString QuestionText(std::int32_t factor1, std::int32_t factor2);

class TForm2 : public platform::TForm {
public:
    TForm2();

    platform::TImage* Image1;        // the background picture
    platform::TLabel* Label1;        // the question on screen, «3 * 4 = »
    platform::TLabel* Label2;        // the number of the question, «Вопрос № 1»
    platform::TLabel* Label3;        // the pair drawn last; hidden
    platform::TLabel* Label4;        // the web address at the foot
    platform::TBitBtn* BitBtn1;      // «Далее»
    platform::TMaskEdit* MaskEdit1;  // the answer the pupil types
    platform::TMemo* Memo1;          // the debug lines of the run; hidden

    void FormCreate(platform::TObject* Sender);
    void FormActivate(platform::TObject* Sender);
    // The next-question handler: records the answer to the question on
    // screen and shows the next one.  Also called directly by the
    // registration and results windows.
    void BitBtn1Click(platform::TObject* Sender);

private:
    // Builds the window from its compiled layout and binds the controls
    // above to its widgets (Layout2.cpp).
    void BuildFromLayout();
    void DrawNewPair();
    bool PairAskedInRun();
    void RecordDrawnQuestion();
    void StoreTypedAnswer(std::int64_t pressedAt);
    void WriteDebugLines();
    void EndRun();
};
extern TForm2* Form2;
