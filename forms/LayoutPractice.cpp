// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the practice window to its layout, compiled by uic from
// resources/layouts/Practice.ui: a control that the layout lacks, or holds
// as another kind, is a build error.

#include "forms/Practice.h"
#include "platform/designed.h"
#include "forms/ui_Practice.h"

void TFormPractice::BuildFromLayout() {
    Ui::TFormPractice ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Label1, Label2, Label3, Label4, MaskEdit1, Picture1, BitBtn1);
}
