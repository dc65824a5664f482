// What an accessibility inspector finds: every window named for what it is,
// whatever its caption, and no text in a control that is hidden.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QWidget>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "quiz_test.h"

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
    script.When("question 1 waits", [] { return Waiting(Form2) && MultiplicationState.inr == 1; }, [] {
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
