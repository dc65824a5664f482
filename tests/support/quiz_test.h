// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of the program's tests: the four windows of the program over
// the layer's test support, fresh module state, the comment files, and a
// scripted pupil who registers and answers whole runs.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/layer_test.h"

namespace quiztest {

using namespace layertest;

// One question as the pupil saw it.
struct Asked {
    int number;  // 1..20, as "Вопрос № " showed it
    int a;
    int b;
};

// The fresh state of a program start, the fake clock, error messages
// collected, and a current directory of its own holding the four comment
// files.  The journal reads its settings from admin.conf and user.conf there
// and keeps its runs in data/school-quiz/.
class QuizTest : public LayerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the four windows as start-up does.
    void CreateWindows();
    // From now on `registrations` counts the showings of the registration
    // window (the windows must exist).
    void CountRegistrations();

    int registrations = 0;
};

// Adds to the script: the registration window is filled in with the keyboard
// (Tab between the fields) and its start button pressed with the mouse.
void Register(Script& script, const QString& name, const QString& surname, const QString& className);

// How AnswerRun answers.
struct RunAnswers {
    std::function<QString(int k, int a, int b)> answer;  // what is typed for question k, a * b
    std::vector<Asked>* asked = nullptr;                 // what was asked is appended here
    int first = 1;                                       // the questions from `first` to 20
    bool keyboard = false;                               // "Далее" pressed with Tab and space, not the mouse
};

// Adds to the script the questions of one run: each is read from the main
// window once it waits with its number, answered by typing into the empty
// answer field, and "Далее" is pressed.
void AnswerRun(Script& script, RunAnswers answers);

// The answer a pupil who knows the table types.
QString RightAnswer(int k, int a, int b);

// The question on screen, read from the main window: its factors.
bool ReadQuestion(int& a, int& b);

// The two roots that the quadratic window expects for the equation it
// shows, written as a pupil types them under Russian settings (comma).
struct Roots {
    const char* equation;
    const char* x1;
    const char* x2;
};
const Roots& RootsOf(const std::string& equationUtf8);

}  // namespace quiztest
