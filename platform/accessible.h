// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader finds of the windows beyond Qt's own tree: the
// completion lists that the fields open.  Such a list is a popup window of
// its own, which Qt's tree leaves out (it lists no popup under the
// application, and a window lists no other window under it), so that a
// pupil who listens hears nothing offered.

class QWidget;

namespace platform::detail {

// From now on the accessibility tree of `window` holds, after its
// controls, every completion list of its fields while the list is open.
// Called once the window exists, before anything asks for its tree.
void ExposeCompletionLists(QWidget* window);

// Makes `list` (a completion list's popup) a list of `field`'s window in
// the accessibility tree, named as the field is.
void AttachCompletionList(QWidget* list, QWidget* field);

// The list has closed: a field that holds the keyboard focus is announced
// as focused again, as a screen reader last heard of an entry of the list.
void CompletionListClosed(QWidget* field);

}  // namespace platform::detail
