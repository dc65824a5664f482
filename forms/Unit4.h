#pragma once
// The results window: the run listed with its mistakes, the grade, the
// comment of the grade and the pupil.

#include <cstdint>

#include "controls.h"

struct TGrade;

struct TResultsCounters {
    std::int32_t HeadLine = 0;   // line of the headings; always 0
    std::int32_t ListIndex = 0;  // question being listed
};
extern TResultsCounters ResultsCounters;

class TForm4 : public platform::TForm {
public:
    TForm4();

    platform::TMemo* Memo1;
    platform::TMemo* Memo2;
    platform::TMemo* Memo3;
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TBitBtn* BitBtn1;
    platform::TImage* Image1;
    platform::TBitBtn* BitBtn2;
    platform::TLabel* Label3;
    platform::TLabel* Label4;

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
extern TForm4* Form4;
