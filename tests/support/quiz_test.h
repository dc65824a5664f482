#pragma once
// What the tests share: the offscreen application, a clock that tests move
// by hand, the windows of the program, and a scripted pupil that acts with
// real key and mouse events inside the event loops as they really run.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "controls.h"
#include "text.h"

class QObject;
class QWidget;

namespace quiztest {

// A clock that stands still until the draw pauses: every pause of the wait
// for the next second moves it on by `secondsPerPause`, or after
// `pausesPerTick` pauses.
struct FakeClock {
    std::time_t second = 1700000000;
    int reads = 0;
    int pauses = 0;
    int pausesPerTick = 1;
    void Install();
};

// Unicode text of an 8-bit string, and back, for readable expectations.
QString U(const platform::AnsiString& text);
platform::AnsiString A(const QString& text);
platform::AnsiString A(const char* utf8);

// The test case's fixture: fresh module state, the fake clock, error
// messages collected instead of shown, and a current directory of its own
// holding the four comment files.  The journal reads its settings from
// admin.conf and user.conf there and keeps its runs in data/school-quiz/.
class QuizTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the four windows as start-up does.
    void CreateWindows();
    // Writes (or removes, with remove = true) a comment file of the current
    // directory.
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
class Script {
public:
    Script();
    ~Script();
    Script& When(std::string what, std::function<bool()> ready, std::function<void()> action);
    Script& Do(std::string what, std::function<void()> action) { return When(std::move(what), [] { return true; }, std::move(action)); }
    void Start();
    // Forgets every step, for the next case of a table.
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
    std::unique_ptr<QObject> context_;  // pending polls end with the script
};

// The window that holds the keyboard focus now.
bool HasFocus(platform::TForm* form);
// The form is up, holds the focus and waits for input.
bool Waiting(platform::TForm* form);

// Pupil actions, through the window system's input path.
void Type(const QString& text);
void PressKey(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A click queued in the window system's queue, handled when the loop runs.
void QueueClick(platform::TControl* control);
// A press of a button through the layer's click path, whether the button is
// shown or not (for the quadratic window, which no code path shows).
void Press(platform::TBitBtn* button);
void Click(platform::TControl* control);
void Click(QWidget* widget);
void CloseBox(platform::TForm* form);

// The question on screen, read from the main window: its factors.
bool ReadQuestion(int& a, int& b);

}  // namespace quiztest

namespace quiztest {

// One question as the pupil saw it.
struct Asked {
    int number;  // 1..20, as "Вопрос № " showed it
    int a;
    int b;
};

// Adds to the script: the registration window is filled in with the keyboard
// (Tab between the fields) and its start button pressed with the mouse.
void Register(Script& script, const QString& name, const QString& surname, const QString& className);

// Adds to the script the twenty questions of one run: each is read from the
// main window, answered with answer(k, a, b) typed into the answer field, and
// "Далее" is pressed with the mouse.  What was asked is appended to `asked`.
void AnswerRun(Script& script, std::function<QString(int k, int a, int b)> answer, std::vector<Asked>* asked);

// The answer a pupil who knows the table types.
QString RightAnswer(int k, int a, int b);

}  // namespace quiztest
