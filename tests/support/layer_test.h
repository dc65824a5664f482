// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every test of the layer and of the program needs: a clock that tests
// move by hand, a script of actions that runs inside whichever event loop is
// running, input through the window system's path as a pupil gives it, and
// a fixture that collects error messages and gives each case a folder of
// its own.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/text.h"

class QWidget;

namespace layertest {

// The clock that the draws read.  It stands still until the draw pauses in
// its wait for the next second; every `pausesPerTick`-th pause moves it on
// by one second.  `onPause` runs at every pause before that (for what a
// pupil does while the draw waits).
struct FakeClock {
    std::time_t second = 1700000000;
    int reads = 0;
    int pauses = 0;
    int pausesPerTick = 1;
    std::function<void()> onPause;
    // The millisecond reading: the second above and these milliseconds,
    // which only a test moves on.
    std::int64_t milliseconds = 0;
    void Install();
};

// Unicode text of an 8-bit string, and back, for readable expectations.
QString U(const platform::AnsiString& text);
platform::AnsiString A(const QString& text);
platform::AnsiString A(const char* utf8);
std::string Utf8(const platform::AnsiString& text);
std::vector<std::string> Utf8(const std::vector<platform::AnsiString>& lines);

// The fixture of the layer's tests: the fake clock, error messages
// collected instead of shown, and a current directory of its own.  The
// windows a case creates are destroyed after it.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the current directory, or removes it.
    void WriteFile(const std::string& name, const std::string& bytes);
    void RemoveFile(const std::string& name);

    FakeClock clock;
    std::vector<std::string> errors;  // messages of the error display, UTF-8
    std::filesystem::path directory;

private:
    std::filesystem::path previousDirectory_;
};

// A script of actions, each run once its condition holds, from a zero-time
// timer of whichever event loop is running (nested modal loops included).
// A step that stays unready, or a program that goes on after the last step,
// ends the test process with a message naming the step.
class Script {
public:
    Script();
    ~Script();
    Script& When(std::string what, std::function<bool()> ready, std::function<void()> action);
    Script& Do(std::string what, std::function<void()> action) {
        return When(
            std::move(what), [] { return true; }, std::move(action));
    }
    void Start();
    // Drops the steps left and any poll still queued, for a script used again.
    void Reset();
    bool Done() const { return steps_.empty(); }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> action;
    };
    void Poll();
    std::deque<Step> steps_;  // a step is dropped once it has run
    std::size_t ran_ = 0;
    long idlePolls_ = 0;
    std::chrono::steady_clock::time_point stallSince_;
    static constexpr std::chrono::seconds kStallBound{10};
    std::unique_ptr<QObject> context_;  // pending polls end with the script
};

// The window that holds the keyboard focus now.
bool HasFocus(platform::TForm* form);
// The form is up, holds the focus and waits for input (takes it).
bool Waiting(platform::TForm* form);

// Pupil actions, through the window system's input path: delivered at once
// to the focus window, blocked where a modal window is up.
void Type(const QString& text);
void PressKey(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Click(platform::TControl* control);
void Click(QWidget* widget);
void CloseBox(platform::TForm* form);
// A click queued in the window system's queue, handled when the loop runs
// (a double click, or a click made while a handler is busy).
void QueueClick(platform::TControl* control);
// A press of a button through the layer's click path, whether the button is
// shown or not (for the quadratic window, which no code path shows).
void Press(platform::TBitBtn* button);

}  // namespace layertest
