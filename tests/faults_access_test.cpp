// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and an accessibility inspector find: every window
// named for what it is, whatever its caption, no text in a control that is
// hidden, a name for every field and button; and a whole run with the
// keyboard alone.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

// Every text the interface of `widget` gives away: its name (a label's name
// is its text), its value and its whole text.
QString Exposed(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible) return QString();
    QString exposed = accessible->text(QAccessible::Value);
    if (qobject_cast<QLabel*>(widget)) exposed += accessible->text(QAccessible::Name);
    if (QAccessibleTextInterface* text = accessible->textInterface()) exposed += text->text(0, text->characterCount());
    return exposed;
}

// The hidden controls of a window that give away any text.
std::vector<std::string> HiddenTexts(TForm* form) {
    std::vector<std::string> found;
    for (QWidget* control : form->Window()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!control->isWindow() && control->isHidden() && !Exposed(control).isEmpty())
            found.push_back(control->objectName().toStdString() + ": " + Exposed(control).left(40).toStdString());
    return found;
}

class AccessTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    Script script;
};

QString WindowName(TForm* form) { return QAccessible::queryAccessibleInterface(form->Window())->text(QAccessible::Name); }

}  // namespace

TEST_F(AccessTest, EveryWindowIsNamedForWhatItIsAndKeepsItsCaption) {
    EXPECT_EQ(WindowName(Form1), QStringLiteral(u"Регистрация пользователя"));
    EXPECT_EQ(WindowName(Form2), QStringLiteral(u"Тест на умножение"));
    EXPECT_EQ(WindowName(Form3), QStringLiteral(u"Тест на квадратные уравнения"));
    EXPECT_EQ(WindowName(Form4), QStringLiteral(u"Результат теста"));
    EXPECT_EQ(ToUtf8(Form1->Caption()), "Квадратное уравнение Тест");
    EXPECT_EQ(ToUtf8(Form3->Caption()), "Тест на умножение");
}

TEST_F(AccessTest, HiddenControlsGiveAwayNoText) {
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    script.When(
        "question 1 waits", [] { return Waiting(Form2) && MultiplicationState.inr == 1; },
        [] {
        // The debug memo holds the product of the question on screen.
        EXPECT_NE(Form2->Memo1->Line(3), "");
        for (TForm* form : std::initializer_list<TForm*>{Form1, Form2, Form3, Form4})
            EXPECT_EQ(HiddenTexts(form), std::vector<std::string>{}) << form->ClassName();
        CloseBox(Form2);
        });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

// The answers of the quadratic test stay behind the code, also for an
// inspector; once shown, they are read as usual.
TEST_F(AccessTest, TheQuadraticAnswersAreReadOnlyOnceTheCodeShowsThem) {
    Register(script, QStringLiteral("Ivan"), QStringLiteral("Petrov"), QStringLiteral("3"));
    script.Start();
    Form3->Show();
    ASSERT_TRUE(script.Done());
    QuadraticState.EqNumber = 6;
    Press(Form3->BitBtn1);
    EXPECT_EQ(HiddenTexts(Form3), std::vector<std::string>{});
    Form3->Edit1->SetText(A("мост"));
    Press(Form3->BitBtn3);
    EXPECT_TRUE(Exposed(Form3->Memo3->Widget()).contains(QStringLiteral("Ivan Petrov 3")));
}

namespace {

QString Name(TControl* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control->Widget());
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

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
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [] {
        Type(QStringLiteral(u"Вася"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Пупкин"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral("2"));
        PressKey(Qt::Key_Tab);  // to "Начать тест"
        PressKey(Qt::Key_Space, QStringLiteral(" "));
        });
    AnswerRun(script, {.answer =
                           [&](int k, int a, int b) {
        if (k == 1) question = Contents(Form2->Label1);
        return QString::number(k == 5 ? 0 : a * b);
                       },
                       .keyboard = true});
    script.When(
        "the results window waits", [] { return Waiting(Form4); },
        [&] {
        grade = Contents(Form4->Label1);
        typed = Contents(Form4->Memo2);
        comment = Contents(Form4->Memo3);
        // Tab order of the results: the three lists, then the two buttons;
        // the window opens with the focus in the first list.
        const auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
        };
        std::vector<std::string> order{focused()};
        for (int tab = 0; tab < 5 && !Form4->BitBtn2->Focused(); ++tab) {
            PressKey(Qt::Key_Tab);
            order.push_back(focused());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"Memo1", "Memo2", "Memo3", "BitBtn1", "BitBtn2"}));
        PressKey(Qt::Key_Space, QStringLiteral(" "));
        });
    script.Start();
    Application->Run();
    ASSERT_TRUE(script.Done());
    EXPECT_TRUE(question.endsWith(QStringLiteral(" = "))) << question.toStdString();
    EXPECT_EQ(grade, QStringLiteral(u"Оценка: 4"));
    EXPECT_TRUE(typed.contains(QStringLiteral(u"Ошибка!")));
    EXPECT_TRUE(comment.startsWith(U(A("Хорошо!")))) << comment.toStdString();
}
