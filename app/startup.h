// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start-up: the four windows in their order, the event loop,
// and the display of an error that escapes them.

#include <functional>
#include <vector>

namespace app {

// Creates one window through the application object.
using WindowCreator = std::function<void()>;

// Form2 (the main window), Form3, Form1, Form4.
std::vector<WindowCreator> StandardWindows();

// school-quiz --practice: the practice window (the main window), then the
// registration, which hands over to it.
bool AsksForPractice(int argc, char** argv);
std::vector<WindowCreator> PracticeWindows();

// Initialises the application, creates the windows in order and runs the
// event loop until the main window has closed.  Returns 0 after a normal
// end, 1 after an error that escaped start-up (its message is shown first).
int StartUp(int& argc, char** argv, const std::vector<WindowCreator>& windows);

}  // namespace app
