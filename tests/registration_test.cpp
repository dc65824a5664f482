// SPDX-License-Identifier: GPL-3.0-or-later
// The registration window, as the pupil meets it at the start of the program.

#include <gtest/gtest.h>

#include <QWidget>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

// Fixture for the tests that start at the registration window. Each one queues its steps there,
// then a step that closes the main window, since Run() returns only when the program has ended.
class RegistrationTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
        CountRegistrations();
    }
    // The program ends from question 1.
    void EndAtQuestionOne() {
        // Has to be queued after the steps that press the start button, as the main window waits
        // for the pupil only once the registration window is gone.
        script.When(
            "question 1 waits", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    }
    Script script;
};

}  // namespace

TEST_F(RegistrationTest, OpensBorderlessOverTheMainWindowWithTheStartHiddenAndTheCaretInTheFirstName) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        EXPECT_FALSE(Form1->BitBtn1->Visible());
        EXPECT_TRUE(Form1->MaskEdit1->Focused());
        // Tests the one flag with a bitwise and, because the window carries other flags as well.
        EXPECT_TRUE(Form1->Window()->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(Form1->Modal());
        EXPECT_EQ(Form1->Window()->size(), QSize(344, 187));
        const QPoint centre = Form1->Window()->frameGeometry().center();
        const QPoint mainCentre = Form2->Window()->frameGeometry().center();
        // The horizontal and vertical offsets are added: 5 and 3 pixels give 8 and pass, 5 and 4
        // give 9 and fail. The margin leaves room for rounding of the centres.
        EXPECT_LE((centre - mainCentre).manhattanLength(), 8);
        EXPECT_EQ(U(Form1->Label1->Caption()), QStringLiteral(u"Регистрация пользователя"));
        EXPECT_TRUE(Form1->Label1->Transparent());
        EXPECT_EQ(U(Form1->BitBtn1->Caption()), QStringLiteral(u"Начать тест"));
        // Tab moves through first name, surname and class; the hidden
        // button is skipped.
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Form1->MaskEdit2->Focused());
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Form1->MaskEdit3->Focused());
        PressKey(Qt::Key_Tab);
        // Focus wraps round to the first field, which shows that the hidden button takes no place
        // in the tab order.
        EXPECT_TRUE(Form1->MaskEdit1->Focused());
        Form1->Close();
        });
    script.When(
        "back in the main window", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(RegistrationTest, TheStartButtonAppearsOnlyOnceTheClassFieldHasChanged) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        Type(QStringLiteral(u"Пётр"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Сидоров"));
        // Takes the last letter off the surname, so the record must hold «Сидоро» at the end. It
        // also shows that a deletion in this field does not reveal the button.
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        EXPECT_FALSE(Form1->BitBtn1->Visible()) << "editing the names offers no start";
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("4"));
        EXPECT_TRUE(Form1->BitBtn1->Visible());
        // Empties the class field again. The button depends on the field having changed, not on
        // what it holds, so a pupil can start with no class, as the last check of this test
        // confirms.
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        EXPECT_TRUE(Form1->BitBtn1->Visible()) << "a deletion is a change too";
        EXPECT_EQ(Form1->MaskEdit3->Text(), "");
        // The button now stands in the tab order after the class field.
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Form1->BitBtn1->Focused());
        // Space presses the focused button and so registers the pupil; Enter would not, as
        // EscapeAndEnterDoNothingThere shows.
        PressKey(Qt::Key_Space, QStringLiteral(" "));
        });
    EndAtQuestionOne();
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(ToQString(PupilRecord.UserName), QStringLiteral(u"Пётр"));
    EXPECT_EQ(ToQString(PupilRecord.UserSurname), QStringLiteral(u"Сидоро"));
    EXPECT_EQ(PupilRecord.UserClass, u"");
}

struct Typed {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* label;
    QString name, surname, className;
};
// Test names and failure messages show the case's label.
void PrintTo(const Typed& c, std::ostream* out) { *out << c.label; }

// Takes the windows and the script from the fixture and the case from GoogleTest's parameter
// interface, which is what makes GetParam() available.
class TypedTextsTest : public RegistrationTest, public ::testing::WithParamInterface<Typed> {};

TEST_P(TypedTextsTest, AreStoredExactlyAsTyped) {
    const Typed& typed = GetParam();
    Register(script, typed.name, typed.surname, typed.className);
    EndAtQuestionOne();
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(ToQString(PupilRecord.UserName), typed.name);
    EXPECT_EQ(ToQString(PupilRecord.UserSurname), typed.surname);
    EXPECT_EQ(ToQString(PupilRecord.UserClass), typed.className);
}

// The cases cover blanks at both ends, which must not be trimmed, empty names, and letter case
// with signs that must not be altered or escaped. A null QString compares equal to an empty one,
// so EmptyNames passes whichever of the two is read back.
INSTANTIATE_TEST_SUITE_P(
    Registration, TypedTextsTest,
    ::testing::Values(Typed{"BlanksKept", QStringLiteral(u"  Маша "), QStringLiteral(u"Иванова  "), QStringLiteral(u" 3Б ")},
                      Typed{"EmptyNames", QString(), QString(), QStringLiteral("x")},
                      Typed{"CaseAndSigns", QStringLiteral(u"ЁЖИК ёжик"), QStringLiteral("O'Brien-<b>"), QStringLiteral("11A")}),
    [](const ::testing::TestParamInfo<Typed>& test) { return std::string(test.param.label); });

TEST_F(RegistrationTest, EscapeAndEnterDoNothingThere) {
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        Type(QStringLiteral("5"));
        // Two tabs pass over the surname to the class field. Typing there reveals the start
        // button, so Enter has something it could wrongly press.
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("5"));
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_TRUE(Form1->Visible());
        // The main window still shows its start text, so no question has been drawn.
        EXPECT_EQ(Form2->Label1->Caption(), "0 * 0 = ");
        PressKey(Qt::Key_Tab);  // to the start button
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        // Qt reports Return and the keypad's Enter as different keys, so both are tried on the
        // focused button.
        PressKey(Qt::Key_Enter, QStringLiteral("\r"));
        EXPECT_TRUE(Form1->Visible());
        // The record is filled by the button and not while typing: it is still empty here,
        // although the field holds 5, and gets its value from the click below.
        EXPECT_EQ(PupilRecord.UserName, u"");
        Click(Form1->BitBtn1);
        });
    EndAtQuestionOne();
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(PupilRecord.UserName, u"5");
}

TEST_F(RegistrationTest, TheStartButtonDrawsQuestionOneWithTheCaretInTheAnswerField) {
    Register(script, QStringLiteral(u"Оля"), QStringLiteral(u"Петрова"), QStringLiteral(u"2В"));
    script.When(
        "question 1 waits", [] { return Waiting(Form2); },
        [this] {
        EXPECT_FALSE(Form1->Visible());
        EXPECT_EQ(U(Form2->Label2->Caption()), QStringLiteral(u"Вопрос № 1"));
        int a = 0, b = 0;
        EXPECT_TRUE(ReadQuestion(a, b));
        EXPECT_EQ(Form2->MaskEdit1->Text(), "");
        EXPECT_TRUE(Form2->MaskEdit1->Focused());
        EXPECT_EQ(MultiplicationState.inr, 1);
        EXPECT_EQ(registrations, 1);
        CloseBox(Form2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
    // Checked again after the program has ended, because closing the main window must not register
    // the pupil a second time.
    EXPECT_EQ(registrations, 1);
}
