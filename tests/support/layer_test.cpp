// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/layer_test.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/clock.h"

namespace layertest {

// Lets a test play the pupil inside the process: it swaps the platform's clocks for ones moved by
// hand, gives each case its own working directory, and turns typing, clicks and close requests
// into window system events. A script polls itself through zero-time timers of the running event
// loop and runs one step per poll once that step is ready. The clock hooks and the error display
// installed in SetUp capture the fixture or its members by address, so TearDown has to replace
// them before the fixture goes away.
void FakeClock::Install() {
    platform::ReplaceClock(
        [this] {
        ++reads;
        return second;
        },
        [this] {
        ++pauses;
        if (onPause) onPause();
        // The test's hook has already run, so it still saw the old second. With pausesPerTick at
        // 3, pauses 1 and 2 change nothing and pause 3 moves the second on. The value must not be
        // zero, as it is a divisor.
        if (pauses % pausesPerTick == 0) ++second;
    });
    // Built on the same second, so the two readings agree: second 1700000000 with milliseconds 250
    // reads 1700000000250. This reading does not count in `reads`.
    platform::ReplaceMillisecondClock([this] { return std::int64_t(second) * 1000 + milliseconds; });
}

QString U(const platform::AnsiString& text) { return platform::ToUnicode(text); }
platform::AnsiString A(const QString& text) { return platform::FromUnicode(text); }
platform::AnsiString A(const char* utf8) { return platform::FromUtf8(std::string(utf8)); }
std::string Utf8(const platform::AnsiString& text) { return platform::ToUtf8(text); }
std::vector<std::string> Utf8(const std::vector<platform::AnsiString>& lines) {
    std::vector<std::string> result;
    for (const platform::AnsiString& line : lines) result.push_back(platform::ToUtf8(line));
    return result;
}

void LayerTest::SetUp() {
    clock = FakeClock();
    clock.Install();
    errors.clear();
    platform::Application->SetErrorDisplay([this](const platform::AnsiString& message) {
        errors.push_back(platform::ToUtf8(message));
    });
    previousDirectory_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised tests carry slashes in their names, which would turn the one folder into
    // nested ones.
    for (char& c : name)
        if (c == '/') c = '-';
    directory = std::filesystem::temp_directory_path() / ("school-quiz-test-" + std::to_string(::getpid()) + "-" + name);
    // A folder left by an earlier process with the same id would hand its files to this case.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
}

void LayerTest::TearDown() {
    // The forms go first, while the fake clock and the error collector are still there for code
    // that runs during their destruction.
    platform::Application->DestroyForms();
    platform::ReplaceClock({}, {});
    platform::ReplaceMillisecondClock({});
    platform::Application->SetErrorDisplay({});
    platform::SetDecimalSeparator(platform::SystemDecimalSeparator());
    // The process leaves the folder before it is deleted. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    std::filesystem::current_path(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void LayerTest::WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void LayerTest::RemoveFile(const std::string& name) { std::filesystem::remove(directory / name); }

Script& Script::When(std::string what, std::function<bool()> ready, std::function<void()> action) {
    steps_.push_back({std::move(what), std::move(ready), std::move(action)});
    return *this;
}

Script::Script() : context_(std::make_unique<QObject>()) {}
Script::~Script() = default;

void Script::Reset() {
    steps_.clear();
    ran_ = 0;
    idlePolls_ = 0;
    // Destroying the old context cancels the timers bound to it, so no poll of the earlier run
    // reaches the new steps.
    context_ = std::make_unique<QObject>();
}

void Script::Start() {
    QTimer::singleShot(0, context_.get(), [this] { Poll(); });
}

void Script::Poll() {
    // The next poll is queued before the action, so that it also runs inside
    // a modal display that the action opens.
    QTimer::singleShot(0, context_.get(), [this] { Poll(); });
    if (steps_.empty()) {
        // Done, yet the program goes on: the script expected it to end.
        if (++idlePolls_ > 20000) {
            std::fprintf(stderr, "the program still runs after the last step of the script\n");
            std::fflush(stderr);
            // _Exit runs no destructors or exit handlers, so it ends the process even from deep
            // inside nested event loops. That is also why the stream is flushed by hand.
            std::_Exit(3);
        }
        return;
    }
    Step& step = steps_.front();
    if (!step.ready()) {
        // Stalled: many polls, and for long enough that no commit of the
        // journal's own thread (which the results wait for) is still under way.
        if (++idlePolls_ == 1) stallSince_ = std::chrono::steady_clock::now();
        // Both bounds must be passed, since a fast loop can make 20000 polls well within the ten
        // seconds.
        if (idlePolls_ > 20000 && std::chrono::steady_clock::now() - stallSince_ > kStallBound) {
            std::fprintf(stderr, "script stalled at step %zu: %s\n", ran_ + 1, step.what.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
        return;
    }
    idlePolls_ = 0;
    ++ran_;
    // Taken off the list first: the action may add steps.
    const std::function<void()> action = std::move(step.action);
    // `step` dangles from here on, which is why the action was moved into a local first. The local
    // also survives a Reset() made by the action itself.
    steps_.pop_front();
    action();
}

bool HasFocus(platform::TForm* form) {
    // A widget has no window handle before its native window exists. Without the middle test, a
    // missing handle would equal a missing focus window and count as focus.
    return form && form->Window()->windowHandle() && QGuiApplication::focusWindow() == form->Window()->windowHandle();
}

bool Waiting(platform::TForm* form) { return form && form->Visible() && HasFocus(form) && form->TakesInput(); }

namespace {

QWindow* FocusWindow() {
    QWindow* window = QGuiApplication::focusWindow();
    // ADD_FAILURE records the failure but does not leave the function, so callers must still test
    // for null.
    if (!window) ADD_FAILURE() << "no window holds the focus";
    return window;
}

ulong gTimestamp = 1000000;

void SendKey(QWindow* window, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Timestamps only rise: after a press at 1000050 comes its release at 1000060 and the next
    // press at 1000100.
    gTimestamp += 50;
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, gTimestamp, QEvent::KeyPress,
                                                                                        key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, gTimestamp + 10,
                                                                                        QEvent::KeyRelease, key, modifiers,
                                                                                        text);
}

// A left click in the middle of a widget, delivered at once
// (SynchronousDelivery) or queued for the event loop (AsynchronousDelivery).
// Clicks lie a second apart: never a double click.
template <typename Delivery>
void SendClick(QWidget* widget) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window) {
        ADD_FAILURE() << "the window of " << widget->objectName().toStdString() << " is not shown";
        return;
    }
    gTimestamp += 1000;
    // The window system speaks in device pixels: scaled windows too.
    const QPointF local = QHighDpi::toNativeLocalPosition(QPointF(widget->mapTo(top, widget->rect().center())), window);
    const QPointF global =
        QHighDpi::toNativeGlobalPosition(QPointF(window->mapToGlobal(widget->mapTo(top, widget->rect().center()))), window);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, gTimestamp, local, global, Qt::LeftButton, Qt::LeftButton,
                                                       QEvent::MouseButtonPress);
    // No button is held after the release, hence NoButton as the state, while LeftButton still
    // names the button that changed.
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, gTimestamp + 80, local, global, Qt::NoButton, Qt::LeftButton,
                                                       QEvent::MouseButtonRelease);
}

}  // namespace

void Type(const QString& text) {
    for (const char32_t code : text.toUcs4()) {  // one key per character, surrogate pairs whole
        // Looked up again for each character, because a key may have moved the focus to another
        // window.
        QWindow* window = FocusWindow();
        if (!window) return;
        // Qt's key codes for ASCII letters are those of the capitals, so 'a' is sent as 0x41.
        // Other characters, Cyrillic among them, have no code here and travel in the event's text
        // alone.
        const int key = code < 0x80 ? int(QChar(char16_t(code)).toUpper().unicode()) : int(Qt::Key_unknown);
        SendKey(window, key, QString::fromUcs4(&code, 1));
    }
}

void PressKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QWindow* window = FocusWindow();
    if (!window) return;
    SendKey(window, key, text, modifiers);
}

void Click(QWidget* widget) { SendClick<QWindowSystemInterface::SynchronousDelivery>(widget); }
void Click(platform::TControl* control) { Click(control->Widget()); }
void QueueClick(platform::TControl* control) { SendClick<QWindowSystemInterface::AsynchronousDelivery>(control->Widget()); }
// Bypasses focus and mouse events, but Qt still ignores click() on a disabled button. The
// control's widget must really be a QPushButton for the cast to hold.
void Press(platform::TBitBtn* button) { static_cast<QPushButton*>(button->Widget())->click(); }

void CloseBox(platform::TForm* form) {
    // What the window system sends when the close box of the title bar is
    // clicked.
    QWindow* window = form->Window()->windowHandle();
    // ASSERT_NE leaves only this function; the calling test goes on after the recorded failure.
    ASSERT_NE(window, nullptr);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window);
}

}  // namespace layertest
