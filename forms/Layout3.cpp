// SPDX-License-Identifier: GPL-3.0-or-later
// Binds the window of Unit3 to its layout, compiled by uic from
// resources/layouts/Unit3.ui: a control that the layout lacks, or holds as
// another kind, is a build error.

#include "forms/Unit3.h"
#include "platform/designed.h"
#include "forms/ui_Unit3.h"

void TForm3::BuildFromLayout() {
    Ui::TForm3 ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Image1, Label1, Label2, Label3, Label4, Label5, Label6, Label7, BitBtn1, MaskEdit1, MaskEdit2, Memo1,
                  Memo2, Memo3, BitBtn2, Edit1, BitBtn3);
}
