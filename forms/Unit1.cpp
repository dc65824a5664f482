// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Unit1.h"

#include "forms/ClassList.h"
#include "forms/Unit2.h"
#include "journal/journal.h"

using namespace platform;

TPupilRecord PupilRecord;
TForm1* Form1 = nullptr;

TForm1::TForm1() {
    BuildFromLayout();
    // The picture shows through the heading and the prompts.
    Label1->SetTransparent(true);
    Label2->SetTransparent(true);
    Label3->SetTransparent(true);
    Label4->SetTransparent(true);

    OnCreate = [this] { FormCreate(this); };
    OnActivate = [this] { FormActivate(this); };
    MaskEdit3->OnChange = [this] { MaskEdit3Change(MaskEdit3); };
    BitBtn1->OnClick = [this] { BitBtn1Click(BitBtn1); };
}

void TForm1::FormCreate(TObject*) {}

void TForm1::FormActivate(TObject*) {
    BitBtn1->Hide();
    MaskEdit1->SetFocus();
    journal::StartWhenWaiting();
    // With a class list, the fields offer its names and classes.
    OfferClassListWhenWaiting([this](const TClassListOffer& offer) {
        MaskEdit1->SetCompletions(offer.FirstNames, offer.NameKey);
        MaskEdit2->SetCompletions(offer.Surnames, offer.NameKey);
        MaskEdit3->SetCompletions(offer.Classes, offer.ClassKey);
    });
}

// Any change of the class field, a deletion included, offers the start.
void TForm1::MaskEdit3Change(TObject*) { BitBtn1->Show(); }

void TForm1::BitBtn1Click(TObject*) {
    // The texts are kept exactly as typed.
    PupilRecord.UserName = MaskEdit1->UnicodeText();
    PupilRecord.UserSurname = MaskEdit2->UnicodeText();
    PupilRecord.UserClass = MaskEdit3->UnicodeText();
    // The modal display ends once this handler has returned: question 1 is
    // drawn while this window is still on screen.
    Close();
    if (AfterRegistration)
        AfterRegistration();
    else
        Form2->BitBtn1Click(Form1);
}
