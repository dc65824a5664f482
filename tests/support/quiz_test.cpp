#include "quiz_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "clock.h"
#include "journal.h"
#include "startup.h"

#ifndef SCHOOL_QUIZ_COMMENTS_DIR
#error "SCHOOL_QUIZ_COMMENTS_DIR must name the folder of the comment files"
#endif

namespace quiztest {

void FakeClock::Install() {
    platform::ReplaceClock(
        [this] {
            ++reads;
            return second;
        },
        [this] {
            ++pauses;
            if (pauses % pausesPerTick == 0) ++second;
        });
}

QString U(const platform::AnsiString& text) { return platform::ToUnicode(text); }
platform::AnsiString A(const QString& text) { return platform::FromUnicode(text); }
platform::AnsiString A(const char* utf8) { return platform::FromUtf8(std::string(utf8)); }

void QuizTest::SetUp() {
    PupilRecord = {};
    MultiplicationState = {};
    QuadraticState = {};
    ResultsCounters = {};
    clock = FakeClock();
    clock.Install();
    errors.clear();
    platform::Application->SetErrorDisplay([this](const platform::AnsiString& message) {
        errors.push_back(platform::ToUtf8(message));
    });
    previousDirectory_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    directory = std::filesystem::temp_directory_path() /
                ("school-quiz-test-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    for (const char* name : {"a2.txn", "a3.txn", "a4.txn", "a5.txn"})
        std::filesystem::copy_file(std::filesystem::path(SCHOOL_QUIZ_COMMENTS_DIR) / name, directory / name);
    std::filesystem::current_path(directory);
    // The journal keeps its runs and reads its settings inside the test's
    // folder, never the user's or the administrator's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((directory / "data").string())));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString((directory / "config").string())));
    journal::UseSettingsFiles((directory / "admin.conf").string(), (directory / "user.conf").string());
}

void QuizTest::TearDown() {
    journal::Stop();
    platform::Application->DestroyForms();
    platform::ReplaceClock({}, {});
    platform::Application->SetErrorDisplay({});
    platform::SetDecimalSeparator(platform::SystemDecimalSeparator());
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    std::filesystem::current_path(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void QuizTest::CreateWindows() {
    for (const auto& create : app::StandardWindows()) create();
}

void QuizTest::WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void QuizTest::RemoveFile(const std::string& name) { std::filesystem::remove(directory / name); }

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
    context_ = std::make_unique<QObject>();
}

void Script::Start() { QTimer::singleShot(0, context_.get(), [this] { Poll(); }); }

void Script::Poll() {
    // The next poll is queued before the action, so that it also runs inside
    // a modal display that the action opens.
    QTimer::singleShot(0, context_.get(), [this] { Poll(); });
    if (steps_.empty()) {
        // Done, yet the program goes on: the script expected it to end.
        if (++idlePolls_ > 20000) {
            std::fprintf(stderr, "the program still runs after the last step of the script\n");
            std::fflush(stderr);
            std::_Exit(3);
        }
        return;
    }
    Step& step = steps_.front();
    if (!step.ready()) {
        if (++idlePolls_ > 20000) {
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
    steps_.pop_front();
    action();
}

bool HasFocus(platform::TForm* form) {
    return form && form->Window()->windowHandle() && QGuiApplication::focusWindow() == form->Window()->windowHandle();
}

bool Waiting(platform::TForm* form) { return form && form->Visible() && HasFocus(form); }

namespace {
QWindow* FocusWindow() {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) ADD_FAILURE() << "no window holds the focus";
    return window;
}
}  // namespace

// Input goes through the window system's queue-less path, as the platform
// plugin delivers it: to the focus window's focus widget, blocked where a
// modal window is up.  Nothing else is processed meanwhile.
namespace {
ulong gTimestamp = 1000000;

void SendKey(QWindow* window, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    gTimestamp += 50;
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, gTimestamp, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, gTimestamp + 10, QEvent::KeyRelease, key, modifiers, text);
}
}  // namespace

void Type(const QString& text) {
    for (const char32_t code : text.toUcs4()) {  // one key per character, surrogate pairs whole
        QWindow* window = FocusWindow();
        if (!window) return;
        const int key = code < 0x80 ? int(QChar(char16_t(code)).toUpper().unicode()) : int(Qt::Key_unknown);
        SendKey(window, key, QString::fromUcs4(&code, 1));
    }
}

void PressKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QWindow* window = FocusWindow();
    if (!window) return;
    SendKey(window, key, text, modifiers);
}

namespace {
// A left click in the middle of a widget, through the window system's input:
// delivered at once (SynchronousDelivery) or queued for the event loop
// (AsynchronousDelivery).  Clicks lie a second apart: never a double click.
template <typename Delivery>
void SendClick(QWidget* widget) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window) {
        ADD_FAILURE() << "the window of " << widget->objectName().toStdString() << " is not shown";
        return;
    }
    gTimestamp += 1000;
    const QPointF local = widget->mapTo(top, widget->rect().center());
    const QPointF global = window->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, gTimestamp, local, global, Qt::LeftButton,
                                                       Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, gTimestamp + 80, local, global, Qt::NoButton,
                                                       Qt::LeftButton, QEvent::MouseButtonRelease);
}
}  // namespace

void Click(QWidget* widget) { SendClick<QWindowSystemInterface::SynchronousDelivery>(widget); }
void QueueClick(platform::TControl* control) {
    SendClick<QWindowSystemInterface::AsynchronousDelivery>(control->Widget());
}
void Press(platform::TBitBtn* button) { static_cast<QPushButton*>(button->Widget())->click(); }
void Click(platform::TControl* control) { Click(control->Widget()); }

void CloseBox(platform::TForm* form) {
    // What the window system sends when the close box of the title bar is
    // clicked, through the window system's input path.
    QWindow* window = form->Window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window);
}

bool ReadQuestion(int& a, int& b) {
    static const QRegularExpression question(QStringLiteral("^([0-9]) \\* ([0-9]) = $"));
    const auto match = question.match(U(Form2->Label1->Caption()));
    if (!match.hasMatch()) return false;
    a = match.captured(1).toInt();
    b = match.captured(2).toInt();
    return true;
}

}  // namespace quiztest

namespace quiztest {

void Register(Script& script, const QString& name, const QString& surname, const QString& className) {
    script.When("the registration window waits", [] { return Waiting(Form1) && Form1->MaskEdit1->Focused(); },
                [=] {
                    Type(name);
                    PressKey(Qt::Key_Tab);
                    Type(surname);
                    PressKey(Qt::Key_Tab);
                    Type(className);
                    if (className.isEmpty()) {
                        // The start button appears only once the class field
                        // has changed: type a character and take it back.
                        Type(QStringLiteral("1"));
                        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
                    }
                })
        .When("the start button is offered", [] { return Form1->BitBtn1->Visible(); },
              [] { Click(Form1->BitBtn1); });
}

void AnswerRun(Script& script, std::function<QString(int, int, int)> answer, std::vector<Asked>* asked) {
    for (int k = 1; k <= 20; ++k) {
        const QString number = QStringLiteral(u"Вопрос № %1").arg(k);
        script.When("question " + std::to_string(k) + " waits",
                    [number] { return Waiting(Form2) && Form2->MaskEdit1->Focused() && U(Form2->Label2->Caption()) == number; },
                    [=] {
                        int a = 0;
                        int b = 0;
                        EXPECT_TRUE(ReadQuestion(a, b)) << U(Form2->Label1->Caption()).toStdString();
                        EXPECT_EQ(Form2->MaskEdit1->Text(), "") << "question " << k;
                        if (asked) asked->push_back({k, a, b});
                        Type(answer(k, a, b));
                        Click(Form2->BitBtn1);
                    });
    }
}

QString RightAnswer(int, int a, int b) { return QString::number(a * b); }

}  // namespace quiztest
