// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the window of Unit4 to its layout, compiled by uic from
// resources/layouts/Unit4.ui: a control that the layout lacks, or holds as
// another kind, is a build error.

#include "forms/Unit4.h"
#include "platform/designed.h"
#include "forms/ui_Unit4.h"

void TForm4::BuildFromLayout() {
    Ui::TForm4 ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Memo1, Memo2, Memo3, Label1, Label2, BitBtn1, Image1, BitBtn2, Label3, Label4);
}
