// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quadratic equation test: six equations from a built-in bank, two roots
// typed for each, a grade, and the answers shown behind a code.

#include <array>
#include <cstdint>

#include "platform/controls.h"

struct TQuadraticState {
    char SignChar = '+';
    std::int32_t RightCount = 0;
    // Ten rows of nine words; a, b and c of a row are its words EqColumn,
    // EqColumn + 1 and EqColumn + 2.
    std::array<std::int32_t, 90> EquationBank = {
        1, 1,   -6,  0, 0, 0, 0, 0, 0,  //
        1, 6,   8,   0, 0, 0, 0, 0, 0,  //
        1, -3,  -18, 0, 0, 0, 0, 0, 0,  //
        4, 3,   -1,  0, 0, 0, 0, 0, 0,  //
        4, 10,  -6,  0, 0, 0, 0, 0, 0,  //
        1, -1,  -6,  0, 0, 0, 0, 0, 0,  //
        1, -6,  8,   0, 0, 0, 0, 0, 0,  //
        4, -3,  -1,  0, 0, 0, 0, 0, 0,  //
        4, -10, -6,  0, 0, 0, 0, 0, 0,  //
        5, 4,   -12, 0, 0, 0, 0, 0, 0,
    };
    std::int32_t EqRow = 0;
    std::int32_t EqColumn = 0;
    std::int32_t ScanIndex = 0;
    std::int32_t LineNo = 0;  // next line of the answer memos
    float X1 = 0;
    float X2 = 0;
    float CoefA = 0;
    float CoefB = 0;
    float CoefC = 0;
    float BSquared = 0;
    float FourAC = 0;
    float TwoA = 0;
    std::int32_t EqNumber = 0;  // equations presented so far
    platform::AnsiString EquationText;
    platform::AnsiString TypedX1;
    platform::AnsiString TypedX2;
    std::array<std::int32_t, 10> UsedRows{};  // entry r holds r once row r was presented
    platform::AnsiString RevealCode;          // unlocks the answer memos
};
extern TQuadraticState QuadraticState;

// The environment variable that supplies the reveal code, and its default.
inline constexpr const char* kRevealCodeVariable = "SCHOOL_QUIZ_REVEAL_CODE";
platform::AnsiString DefaultRevealCode();

class TForm3 : public platform::TForm {
public:
    TForm3();

    platform::TImage* Image1;        // the background picture
    platform::TLabel* Label1;        // «Х1 = », the caption of the first root
    platform::TLabel* Label2;        // «Х2 = », the caption of the second root
    platform::TLabel* Label3;        // the equation on screen, or that it has no roots
    platform::TLabel* Label4;        // the grade, once the test is over
    platform::TLabel* Label5;        // the number of the equation, «Вопрос №1»
    platform::TLabel* Label6;        // «2»; always hidden
    platform::TLabel* Label7;        // «Тест завершён!», once the test is over
    platform::TBitBtn* BitBtn1;      // «Далее»
    platform::TMaskEdit* MaskEdit1;  // the first root the pupil types
    platform::TMaskEdit* MaskEdit2;  // the second root the pupil types
    platform::TMemo* Memo1;          // the comment of the grade, once the test is over
    platform::TMemo* Memo2;          // the right answers, shown behind the code
    platform::TMemo* Memo3;          // the answers the pupil typed, shown behind the code
    platform::TBitBtn* BitBtn2;      // «Создать уравнение»
    platform::TEdit* Edit1;          // the code that shows the answers
    platform::TBitBtn* BitBtn3;      // «Показать ответы»

    void BitBtn1Click(platform::TObject* Sender);
    void FormCreate(platform::TObject* Sender);
    void FormActivate(platform::TObject* Sender);
    void MaskEdit1KeyPress(platform::TObject* Sender, char& Key);
    void MaskEdit2KeyPress(platform::TObject* Sender, char& Key);
    void MaskEdit2Change(platform::TObject* Sender);
    void BitBtn2Click(platform::TObject* Sender);
    void BitBtn3Click(platform::TObject* Sender);

private:
    // Builds the window from its compiled layout and binds the controls
    // above to its widgets (Layout3.cpp).
    void BuildFromLayout();
    void PresentNextEquation();
    void TraceBankRow();
    void ComposeEquationText();
    void ComputeRoots();
    void OfferAnswerFields();
    void DrawRow();
    bool RowPresented();
    void CompleteTest();
};
// Built when first needed: nothing shows it before the registration waits.
extern platform::FormReference<TForm3> Form3;
