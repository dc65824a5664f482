// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building a form from the class that uic compiled from its layout.  Only
// the binding files of the forms include this header, with the compiled
// layout (both bring in Qt's headers).

#include <memory>

#include "platform/controls.h"

namespace platform {

template <class Ui>
void TForm::SetUpLayout(Ui& ui) {
    ui.setupUi(window_);
    FinishLayout();
}

template <class Control, class Widget>
void TForm::Bind(Control*& control, Widget* widget) {
    auto bound = std::make_unique<Control>(widget);
    control = bound.get();
    Adopt(std::move(bound));
}

}  // namespace platform

// BIND_CONTROLS(ui, Label1, Edit1, ...) binds each named control of the form
// to the widget of the same name in the compiled layout `ui`: the names
// stand once, and a name that the layout lacks does not compile.
#define BIND_CONTROLS(ui, ...) SCHOOL_QUIZ_EXPAND(SCHOOL_QUIZ_BIND_EACH(ui, __VA_ARGS__))

// The preprocessor rescans a macro's expansion a bounded number of times;
// these 64 rescans carry the list through up to 64 names.
#define SCHOOL_QUIZ_EXPAND(...) \
    SCHOOL_QUIZ_EXPAND16(SCHOOL_QUIZ_EXPAND16(SCHOOL_QUIZ_EXPAND16(SCHOOL_QUIZ_EXPAND16(__VA_ARGS__))))
#define SCHOOL_QUIZ_EXPAND16(...) \
    SCHOOL_QUIZ_EXPAND4(SCHOOL_QUIZ_EXPAND4(SCHOOL_QUIZ_EXPAND4(SCHOOL_QUIZ_EXPAND4(__VA_ARGS__))))
#define SCHOOL_QUIZ_EXPAND4(...) \
    SCHOOL_QUIZ_EXPAND1(SCHOOL_QUIZ_EXPAND1(SCHOOL_QUIZ_EXPAND1(SCHOOL_QUIZ_EXPAND1(__VA_ARGS__))))
#define SCHOOL_QUIZ_EXPAND1(...) __VA_ARGS__
#define SCHOOL_QUIZ_BIND_EACH(ui, name, ...) \
    Bind(name, ui.name);                     \
    __VA_OPT__(SCHOOL_QUIZ_BIND_AGAIN SCHOOL_QUIZ_PARENS(ui, __VA_ARGS__))
#define SCHOOL_QUIZ_PARENS ()
#define SCHOOL_QUIZ_BIND_AGAIN() SCHOOL_QUIZ_BIND_EACH
