// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_windows.h"

#include "platform/designed.h"
#include "ui_BrokenPicture.h"
#include "ui_Dialog.h"
#include "ui_MainWindow.h"

namespace layertest {

// The ui object lasts only for this constructor. SetUpLayout comes before BIND_CONTROLS because a
// generated Ui class has no controls until it is set up.
MainWindow::MainWindow() {
    Ui::MainWindow ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Prompt, Field, Button);
}

Dialog::Dialog() {
    Ui::Dialog ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Caption, List, Comment, Button);
}

BrokenPicture::BrokenPicture() {
    Ui::BrokenPicture ui;
    SetUpLayout(ui);
    BIND_CONTROLS(ui, Image1);
}

}  // namespace layertest
