// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layouts' own properties, which Qt Designer shows as dynamic
// properties and uic sets without giving them a meaning:
//   on the window: "placement" ("workArea" fills the screen's work area,
//     "centerOverMain" centres the window over the main window) and
//     "borderStyle" ("none" for a window without frame and title bar);
//   on a picture box: "picture", the GIF whose first frame it shows, and
//     "align" ("client" keeps it filling the window);
//   on a label: "autoSize", which makes it take the size of its text;
//   on a memo: "lineCount", the lines it holds from the start: its text,
//     then empty lines.

class QLabel;
class QString;
class QWidget;

namespace platform::detail {

// Gives the properties above their effect once uic has built `window`;
// raises Error when a picture cannot be read.  Pictures are decoded later.
void FinishLayout(QWidget* window);
// The window's frame as its "borderStyle" property says.
void ApplyBorderStyle(QWidget* window);
// Raises Error when the picture that a control of `window` names cannot be
// read; decodes nothing.
void CheckPicture(const QWidget* window, const QString& picture);

// Scales a window built from its layout, when it is first prepared: its
// size, its controls' places and sizes, its fonts and its pictures.
void ScaleLayout(QWidget* window, double scale);

// Readies the controls for showing: decodes the pictures and lets the
// self-sizing labels take the size of their text.
void PrepareLayout(QWidget* window);

// Keeps every "align = client" control of `window` filling its client area.
void AlignClientControls(QWidget* window);

// Shows `text` in `label`.  A self-sizing label takes the size of its text
// but never runs past its window or into a control to its right: a text too
// long is cut with an ellipsis, and the whole text becomes the label's
// accessible description.
void ShowLabelText(QLabel* label, const QString& text);

bool FillsWorkArea(const QWidget* window);
bool SizesItself(const QLabel* label);

}  // namespace platform::detail
