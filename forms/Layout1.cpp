// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the window of Unit1 to its layout, compiled by uic from
// resources/layouts/Unit1.ui: a control that the layout lacks, or holds as
// another kind, is a build error.

#include "forms/Unit1.h"
#include "platform/designed.h"
#include "forms/ui_Unit1.h"

void TForm1::BuildFromLayout() {
    Ui::TForm1 ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Image1, Label1, Label2, Label3, Label4, BitBtn1, MaskEdit1, MaskEdit2, MaskEdit3);
}
