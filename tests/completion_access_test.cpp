// SPDX-License-Identifier: GPL-3.0-or-later
// The registration window's completion lists as a screen reader finds them:
// the open list and its entries in the window's accessibility tree, its
// opening and closing announced, and the entry the pupil moves to with the
// arrow keys followed as the focus.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <string>
#include <vector>

#include "forms/ClassList.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "tests/support/quiz_test.h"

// Failure messages show the texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

using namespace platform;
using namespace quiztest;

namespace {

// What a screen reader was told: each event with the object it names.
struct Told {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
std::vector<Told> gTold;

void Listen(QAccessibleEvent* event) {
    QAccessibleInterface* about = event->accessibleInterface();
    if (!about) return;
    gTold.push_back({event->type(), about->role(), about->text(QAccessible::Name)});
}

std::vector<Told> ToldOf(QAccessible::Event type, QAccessible::Role role) {
    std::vector<Told> told;
    for (const Told& t : gTold)
        if (t.type == type && t.role == role) told.push_back(t);
    return told;
}

QAccessibleInterface* RegistrationWindow() {
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < application->childCount(); ++i)
        if (application->child(i)->object() == Form1->Window()) return application->child(i);
    return nullptr;
}

// The lists in the registration window's tree, reached from the
// application as a screen reader walks it.
std::vector<QAccessibleInterface*> ListsInTheTree() {
    std::vector<QAccessibleInterface*> lists;
    QAccessibleInterface* window = RegistrationWindow();
    if (!window) return lists;
    for (int i = 0; i < window->childCount(); ++i)
        if (QAccessibleInterface* child = window->child(i); child && child->role() == QAccessible::List) {
            EXPECT_EQ(window->indexOfChild(child), i);
            EXPECT_EQ(child->parent() ? child->parent()->object() : nullptr, Form1->Window())
                << "the list's parent is the window";
            lists.push_back(child);
        }
    return lists;
}

// The names of a list's items, each an item of the list.
std::vector<QString> Items(QAccessibleInterface* list) {
    std::vector<QString> items;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->parent() ? item->parent()->object() : nullptr, list->object());
        items.push_back(item->text(QAccessible::Name));
    }
    return items;
}

// The entry the screen reader was last told the focus is on.
QString FocusedItem() {
    const std::vector<Told> focus = ToldOf(QAccessible::Focus, QAccessible::ListItem);
    return focus.empty() ? QString() : focus.back().name;
}

// Two Sidorovs and a Smirnov of 3Б and 3А, as in the class register.
const char* kList = "Класс;Фамилия;Имя\n"
                    "3Б;Сидорова;Маша\n"
                    "3Б;Сидоров;Пётр\n"
                    "3А;Смирнов;Марат\n";

class CompletionAccessTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        // As when a screen reader listens: Qt sends its events only then.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler(Listen);
        gTold.clear();
        CreateWindows();
        WriteFile("list.csv", kList);
        WriteFile("user.conf", "[pupils]\nroster=list.csv\n");
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QuizTest::TearDown();
    }
    // Adds to the script: `check` once the list is offered and the
    // registration window waits, then the program ends from question 1.
    void WhenOffered(std::function<void()> check) {
        script.When(
            "the list is offered", [] { return Waiting(Form1) && ClassListSettled() && Form1->MaskEdit3->CompletionList(); },
            std::move(check));
        script.When(
            "question 1 waits", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
        script.Start();
        Application->Run();
        EXPECT_TRUE(script.Done());
    }
    Script script;
};

TEST_F(CompletionAccessTest, TheOpenListAndItsEntriesAreInTheTreeAndTheArrowKeysMoveTheFocusThrough) {
    WhenOffered([] {
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(ListsInTheTree().empty()) << "no list before the pupil types";
        gTold.clear();
        Type(QStringLiteral(u"С"));
        std::vector<QAccessibleInterface*> lists = ListsInTheTree();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0]->text(QAccessible::Name), QStringLiteral(u"Фамилия")) << "named as its field";
        EXPECT_FALSE(lists[0]->state().invisible);
        EXPECT_EQ(Items(lists[0]),
                  (std::vector<QString>{QStringLiteral(u"Сидоров"), QStringLiteral(u"Сидорова"), QStringLiteral(u"Смирнов")}));
        EXPECT_EQ(ToldOf(QAccessible::ObjectShow, QAccessible::List).size(), 1u) << "the opening is announced";
        EXPECT_EQ(FocusedItem(), QString()) << "nothing is chosen until the pupil moves into the list";

        Type(QStringLiteral(u"и"));
        lists = ListsInTheTree();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(Items(lists[0]), (std::vector<QString>{QStringLiteral(u"Сидоров"), QStringLiteral(u"Сидорова")}))
            << "the tree follows the narrowed list";
        EXPECT_EQ(FocusedItem(), QString());

        PressKey(Qt::Key_Down);
        EXPECT_EQ(FocusedItem(), QStringLiteral(u"Сидоров"));
        EXPECT_TRUE(lists[0]->child(0)->state().focused);
        EXPECT_TRUE(lists[0]->child(0)->state().selected);
        PressKey(Qt::Key_Down);
        EXPECT_EQ(FocusedItem(), QStringLiteral(u"Сидорова"));
        EXPECT_TRUE(lists[0]->child(1)->state().selected);
        EXPECT_FALSE(lists[0]->child(0)->state().selected);
        PressKey(Qt::Key_Up);
        EXPECT_EQ(FocusedItem(), QStringLiteral(u"Сидоров"));
        EXPECT_EQ(ToldOf(QAccessible::Focus, QAccessible::ListItem).size(), 3u) << "each move once";
        EXPECT_EQ(U(Form1->MaskEdit2->Text()), QStringLiteral(u"Си"));

        gTold.clear();
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(U(Form1->MaskEdit2->Text()), QStringLiteral(u"Сидоров"));
        EXPECT_TRUE(ListsInTheTree().empty()) << "a closed list leaves the tree";
        EXPECT_EQ(ToldOf(QAccessible::ObjectHide, QAccessible::List).size(), 1u) << "the closing is announced";
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Form1->MaskEdit2->Widget());
        EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()), QStringLiteral(u"Сидоров"));
        EXPECT_TRUE(field->state().focused) << "the focus is back in the field";
        const std::vector<Told> focus = ToldOf(QAccessible::Focus, QAccessible::EditableText);
        ASSERT_EQ(focus.size(), 1u) << "and announced there";
        EXPECT_EQ(focus[0].name, QStringLiteral(u"Фамилия"));
        Form1->Close();
    });
}

// Each field's list, named after its field; Escape takes it out of the tree.
struct FieldCase {
    const char* label;
    int tabs;  // from the first name
    const char16_t* typed;
    const char16_t* name;
    std::vector<QString> entries;
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.label; }

class EachField : public CompletionAccessTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EachField, OffersItsListUnderItsOwnName) {
    WhenOffered([] {
        const FieldCase& c = GetParam();
        for (int i = 0; i < c.tabs; ++i) PressKey(Qt::Key_Tab);
        Type(QString::fromUtf16(c.typed));
        std::vector<QAccessibleInterface*> lists = ListsInTheTree();
        ASSERT_EQ(lists.size(), 1u) << "one list open, whatever the others' fields offered before";
        EXPECT_EQ(lists[0]->text(QAccessible::Name), QString::fromUtf16(c.name));
        EXPECT_EQ(Items(lists[0]), c.entries);
        PressKey(Qt::Key_Down);
        EXPECT_EQ(FocusedItem(), c.entries.front());
        gTold.clear();
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
        EXPECT_TRUE(ListsInTheTree().empty());
        EXPECT_EQ(ToldOf(QAccessible::ObjectHide, QAccessible::List).size(), 1u);
        EXPECT_EQ(ToldOf(QAccessible::Focus, QAccessible::EditableText).size(), 1u) << "the focus announced back at the field";
        Form1->Close();
    });
}

INSTANTIATE_TEST_SUITE_P(
    CompletionAccess, EachField,
    ::testing::Values(FieldCase{"FirstName", 0, u"М", u"Имя", {QStringLiteral(u"Марат"), QStringLiteral(u"Маша")}},
                      FieldCase{"Surname", 1, u"Сид", u"Фамилия", {QStringLiteral(u"Сидоров"), QStringLiteral(u"Сидорова")}},
                      FieldCase{"Class", 2, u"3", u"Класс", {QStringLiteral(u"3А"), QStringLiteral(u"3Б")}}),
    [](const ::testing::TestParamInfo<FieldCase>& param) { return std::string(param.param.label); });

}  // namespace
