// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The results window: the run listed with its mistakes, the grade, the
// comment of the grade and the pupil.

#include <cstdint>

#include "platform/controls.h"

struct TGrade;

struct TResultsCounters {
    std::int32_t HeadLine = 0;   // line of the headings; always 0
    std::int32_t ListIndex = 0;  // question being listed
};
extern TResultsCounters ResultsCounters;

class TForm4 : public platform::TForm {
public:
    TForm4();

    platform::TMemo* Memo1;      // the right answers, «Правильные ответы»
    platform::TMemo* Memo2;      // the pupil's answers, «Ваши ответы», each mistake marked
    platform::TMemo* Memo3;      // the comment of the grade
    platform::TLabel* Label1;    // the grade
    platform::TLabel* Label2;    // the pupil's first name and surname
    platform::TBitBtn* BitBtn1;  // «Пройти тест заново»
    platform::TImage* Image1;    // the background picture
    platform::TBitBtn* BitBtn2;  // «Закрыть тест»
    platform::TLabel* Label3;    // the web address at the foot
    platform::TLabel* Label4;    // the pupil's class

    void FormActivate(platform::TObject* Sender);
    void BitBtn1Click(platform::TObject* Sender);
    void BitBtn2Click(platform::TObject* Sender);

private:
    // Builds the window from its compiled layout and binds the controls
    // above to its widgets (Layout4.cpp).
    void BuildFromLayout();
    void ListRun();
    const TGrade* SetGrade();
    void ShowComment(const TGrade& grade);
    void KeepInJournal();
    void ResetForNextRun();
};
// Built when first needed: the results show only at the end of a run.
extern platform::FormReference<TForm4> Form4;
