// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registration window: first name, surname and class of the pupil.

#include <functional>
#include <string>

#include "platform/controls.h"

// The pupil's texts keep every character as typed (platform::ToUtf8 gives
// each as UTF-8).
struct TPupilRecord {
    platform::UnicodeString UserName;
    platform::UnicodeString UserSurname;
    platform::UnicodeString UserClass;
};
extern TPupilRecord PupilRecord;

class TForm1 : public platform::TForm {
public:
    TForm1();

    platform::TImage* Image1;        // the background picture
    platform::TLabel* Label1;        // the heading «Регистрация пользователя»
    platform::TLabel* Label2;        // «Имя ->», the caption of the first name
    platform::TLabel* Label3;        // «Фамилия ->», the caption of the surname
    platform::TLabel* Label4;        // «Класс ->», the caption of the class
    platform::TBitBtn* BitBtn1;      // «Начать тест»
    platform::TMaskEdit* MaskEdit1;  // the first name
    platform::TMaskEdit* MaskEdit2;  // the surname
    platform::TMaskEdit* MaskEdit3;  // the class

    void FormCreate(platform::TObject* Sender);
    void FormActivate(platform::TObject* Sender);
    void MaskEdit3Change(platform::TObject* Sender);
    void BitBtn1Click(platform::TObject* Sender);

    // What follows the registration in place of the test's first question
    // (the practice window, in practice mode); none: the test.
    std::function<void()> AfterRegistration;

private:
    // Builds the window from its compiled layout and binds the controls
    // above to its widgets (Layout1.cpp).
    void BuildFromLayout();
};
extern TForm1* Form1;
