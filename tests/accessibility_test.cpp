// What a screen reader finds in the windows, and a whole run with the
// keyboard alone.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QAccessibleInterface>
#include <QLabel>
#include <QWidget>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

// Asks Qt's accessibility interfaces what they give a screen reader for the controls of the three
// forms and compares it with the expected Russian texts. Name reads a control's accessible name
// and Contents the text it holds; both need the windows, which the fixture creates before each
// test. The second test first queues its steps in script, and they act only once Application->Run
// is going. The steps copy what they read into locals of the test, and most of those are checked
// after the run has ended.
QString Name(TControl* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->Widget());
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// A control with a text interface gives its text from 0 to characterCount, so a memo is read
// whole. One without it falls back to its accessible name. With no interface at all the result is
// empty, so a comparison fails instead of a null pointer being followed.
QString Contents(TControl* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->Widget());
    if (!accessible) return QString();
    if (QAccessibleTextInterface* text = accessible->textInterface()) return text->text(0, text->characterCount());
    return accessible->text(QAccessible::Name);
}

class AccessibilityTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    Script script;
};

}  // namespace

TEST_F(AccessibilityTest, EveryFieldAndButtonHasAName) {
    EXPECT_EQ(Name(Form1->MaskEdit1), QStringLiteral(u"Имя"));
    EXPECT_EQ(Name(Form1->MaskEdit2), QStringLiteral(u"Фамилия"));
    EXPECT_EQ(Name(Form1->MaskEdit3), QStringLiteral(u"Класс"));
    // Qt can take a field's accessible name from a label that has the field as its buddy, so the
    // link itself is checked besides the name.
    EXPECT_EQ(static_cast<QLabel*>(Form1->Label2->Widget())->buddy(), Form1->MaskEdit1->Widget());
    EXPECT_EQ(Name(Form1->BitBtn1), QStringLiteral(u"Начать тест"));
    EXPECT_EQ(Name(Form2->MaskEdit1), QStringLiteral(u"Ответ"));
    EXPECT_EQ(Name(Form2->BitBtn1), QStringLiteral(u"Далее"));
    EXPECT_EQ(Name(Form4->Memo1), QStringLiteral(u"Правильные ответы"));
    EXPECT_EQ(Name(Form4->Memo2), QStringLiteral(u"Ваши ответы"));
    EXPECT_EQ(Name(Form4->Memo3), QStringLiteral(u"Комментарий учителя"));
    EXPECT_EQ(Name(Form4->BitBtn1), QStringLiteral(u"Пройти тест заново"));
    EXPECT_EQ(Name(Form4->BitBtn2), QStringLiteral(u"Закрыть тест"));
}

TEST_F(AccessibilityTest, AWholeRunWithTheKeyboardAloneAndWhatAScreenReaderReads) {
    QString question;
    QString grade;
    QString typed;
    QString comment;
    script.When("the registration window waits", [] { return Waiting(Form1); }, [] {
        Type(QStringLiteral(u"Вася"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Пупкин"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("2"));
        PressKey(Qt::Key_Tab);  // to "Начать тест"
        PressKey(Qt::Key_Space, QStringLiteral(" "));
    });
    AnswerRun(script, {.answer = [&](int k, int a, int b) {
                           if (k == 1) question = Contents(Form2->Label1);
                           // Question 5 alone is answered with 0. That one mistake is what the
                           // grade 4 and the error mark checked after the run come from.
                           return QString::number(k == 5 ? 0 : a * b);
                       },
                       .keyboard = true});
    script.When("the results window waits", [] { return Waiting(Form4); }, [&] {
        grade = Contents(Form4->Label1);
        typed = Contents(Form4->Memo2);
        comment = Contents(Form4->Memo3);
        // Tab order of the results: the three lists, then the two buttons;
        // the window opens with the focus in the first list.
        const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : ""; };
        std::vector<std::string> order{focused()};
        // The right order needs four presses from Memo1 to BitBtn2. The limit of five ends the
        // loop if the focus goes astray, and the comparison then shows the path it took.
        for (int tab = 0; tab < 5 && !Form4->BitBtn2->Focused(); ++tab) {
            PressKey(Qt::Key_Tab);
            order.push_back(focused());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"Memo1", "Memo2", "Memo3", "BitBtn1", "BitBtn2"}));
        // Space presses the button that has the focus, BitBtn2, so the run ends without the mouse.
        PressKey(Qt::Key_Space, QStringLiteral(" "));
    });
    script.Start();
    Application->Run();
    // Stops here if the script did not finish, since the texts below might then never have been
    // filled in.
    ASSERT_TRUE(script.Done());
    EXPECT_TRUE(question.endsWith(QStringLiteral(" = "))) << question.toStdString();
    EXPECT_EQ(grade, QStringLiteral(u"Оценка: 4"));
    EXPECT_TRUE(typed.contains(QStringLiteral(u"Ошибка!")));
    EXPECT_TRUE(comment.startsWith(U(A("Хорошо!")))) << comment.toStdString();
}
