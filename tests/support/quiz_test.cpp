// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/quiz_test.h"

#include <QFile>
#include <QRegularExpression>

#include "forms/ClassList.h"
#include "tests/support/module_state.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "journal/testing.h"
#include "app/startup.h"

#ifndef SCHOOL_QUIZ_COMMENTS_DIR
#error "SCHOOL_QUIZ_COMMENTS_DIR must name the folder of the comment files"
#endif

namespace quiztest {

// Gives each test a clean folder and fresh state, and puts together the scripted pupil. Register
// and AnswerRun type nothing themselves: they add steps to a Script, each a condition to wait for
// and an action to take then. The steps act on the global forms, so the windows must exist by the
// time they run. The base SetUp comes first, since the copies and settings paths below need its
// `directory`.
void QuizTest::SetUp() {
    LayerTest::SetUp();
    ResetModuleState();
    registrations = 0;
    for (const char* name : {"a2.txn", "a3.txn", "a4.txn", "a5.txn"})
        std::filesystem::copy_file(std::filesystem::path(SCHOOL_QUIZ_COMMENTS_DIR) / name, directory / name);
    // The journal keeps its runs and reads its settings inside the test's
    // folder, never the user's or the administrator's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((directory / "data").string())));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString((directory / "config").string())));
    // Both modules are pointed at the same two files, which are not created here.
    journal::UseSettingsFiles((directory / "admin.conf").string(), (directory / "user.conf").string());
    UseClassListSettingsFiles((directory / "admin.conf").string(), (directory / "user.conf").string());
}

// The sender ends before the windows go.
void QuizTest::TearDown() {
    journal::Stop();
    StopClassList();
    LayerTest::TearDown();
}

void QuizTest::CreateWindows() {
    for (const auto& create : app::StandardWindows()) create();
}

void QuizTest::CountRegistrations() {
    // Wraps the handler already in place, so the window still does its own work after the count. A
    // second call would wrap the wrapper and count each showing twice.
    auto activate = Form1->OnActivate;
    Form1->OnActivate = [this, activate] {
        ++registrations;
        activate();
    };
}

void Register(Script& script, const QString& name, const QString& surname, const QString& className) {
    script
        .When(
            "the registration window waits", [] { return Waiting(Form1) && Form1->MaskEdit1->Focused(); },
            [=] {
        // Typing goes to the focused field, hence the condition on MaskEdit1. The strings are
        // captured by copy because the step outlives this call.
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
        .When(
            "the start button is offered", [] { return Form1->BitBtn1->Visible(); }, [] { Click(Form1->BitBtn1); });
}

// One step is added for each question, so `first` = 18 adds three. Each step copies `answers`, but
// `asked` stays a pointer to the caller's vector, which must outlive the script.
void AnswerRun(Script& script, RunAnswers answers) {
    for (int k = answers.first; k <= 20; ++k) {
        const QString number = QStringLiteral(u"Вопрос № %1").arg(k);
        // The number in the caption keeps this step from answering the previous question while
        // that is still on screen.
        script.When(
            "question " + std::to_string(k) + " waits",
            [number] { return Waiting(Form2) && Form2->MaskEdit1->Focused() && U(Form2->Label2->Caption()) == number; },
            [answers, k] {
            int a = 0;
            int b = 0;
            EXPECT_TRUE(ReadQuestion(a, b)) << U(Form2->Label1->Caption()).toStdString();
            EXPECT_EQ(Form2->MaskEdit1->Text(), "") << "question " << k;
            if (answers.asked) answers.asked->push_back({k, a, b});
            Type(answers.answer(k, a, b));
            if (answers.keyboard) {
                PressKey(Qt::Key_Tab);  // from the answer field to "Далее"
                PressKey(Qt::Key_Space, QStringLiteral(" "));
            } else {
                Click(Form2->BitBtn1);
            }
            });
    }
}

// Has the signature of RunAnswers::answer, so it can be passed there as it is.
QString RightAnswer(int, int a, int b) { return QString::number(a * b); }

bool ReadQuestion(int& a, int& b) {
    // Takes one-digit factors only: "7 * 8 = " gives 7 and 8. Without a match `a` and `b` keep
    // their values.
    static const QRegularExpression question(QStringLiteral("^([0-9]) \\* ([0-9]) = $"));
    const auto match = question.match(U(Form2->Label1->Caption()));
    if (!match.hasMatch()) return false;
    a = match.captured(1).toInt();
    b = match.captured(2).toInt();
    return true;
}

// The first term of an equation is the square: for "4x+3x-1 = 0" the root 0,25 gives 0,25 + 0,75 -
// 1 = 0.
const Roots& RootsOf(const std::string& equationUtf8) {
    // The rows 1 to 8 of the bank, the only ones the draw accepts.
    static const Roots kRoots[] = {
        {"1x+6x+8 = 0", "-2", "-4"},   {"1x-3x-18 = 0", "6", "-3"},   {"4x+3x-1 = 0", "0,25", "-1"},
        {"4x+10x-6 = 0", "0,5", "-3"}, {"1x-1x-6 = 0", "3", "-2"},    {"1x-6x+8 = 0", "4", "2"},
        {"4x-3x-1 = 0", "1", "-0,25"}, {"4x-10x-6 = 0", "3", "-0,5"},
    };
    for (const Roots& roots : kRoots)
        if (equationUtf8 == roots.equation) return roots;
    // Fails the test but still returns a valid reference, to empty roots, so the script can go on.
    ADD_FAILURE() << "no such equation in the bank: " << equationUtf8;
    static const Roots kNone{"", "", ""};
    return kNone;
}

}  // namespace quiztest
