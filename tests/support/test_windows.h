// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small windows of the layer's own tests, built from layouts of their own
// (tests/layouts/), without the program's behaviour.

#include "platform/controls.h"

namespace layertest {

// The first window created: a prompt, a field and a button.
struct MainWindow : platform::TForm {
    MainWindow();
    platform::TLabel* Prompt;
    platform::TMaskEdit* Field;
    platform::TBitBtn* Button;
};

// A window shown over it: a self-sizing label, a memo of five empty lines,
// a memo holding the line "Comment", and a button.
struct Dialog : platform::TForm {
    Dialog();
    platform::TLabel* Caption;
    platform::TMemo* List;
    platform::TMemo* Comment;
    platform::TBitBtn* Button;
};

// A window whose picture cannot be read.
struct BrokenPicture : platform::TForm {
    BrokenPicture();
    platform::TImage* Image1;
};

}  // namespace layertest
