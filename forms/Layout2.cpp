// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the window of Unit2 to its layout, compiled by uic from
// resources/layouts/Unit2.ui: a control that the layout lacks, or holds as
// another kind, is a build error.

#include "forms/Unit2.h"
#include "platform/designed.h"
#include "forms/ui_Unit2.h"

void TForm2::BuildFromLayout() {
    Ui::TForm2 ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Image1, Label1, Label2, Label3, Label4, BitBtn1, MaskEdit1, Memo1);
}
