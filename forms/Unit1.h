#pragma once
// The registration window: first name, surname and class of the pupil.

#include <string>

#include "controls.h"

struct TPupilRecord {
    platform::AnsiString UserName;
    platform::AnsiString UserSurname;
    platform::AnsiString UserClass;
};
extern TPupilRecord PupilRecord;

// One of the pupil's texts as the journal keeps it: UTF-8.
std::string PupilTextUtf8(const platform::AnsiString& text);

class TForm1 : public platform::TForm {
public:
    TForm1();

    platform::TImage* Image1;
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TLabel* Label3;
    platform::TLabel* Label4;
    platform::TBitBtn* BitBtn1;
    platform::TMaskEdit* MaskEdit1;
    platform::TMaskEdit* MaskEdit2;
    platform::TMaskEdit* MaskEdit3;

    void FormCreate(platform::TObject* Sender);
    void FormActivate(platform::TObject* Sender);
    void MaskEdit3Change(platform::TObject* Sender);
    void BitBtn1Click(platform::TObject* Sender);
};
extern TForm1* Form1;
