// SPDX-License-Identifier: GPL-3.0-or-later
// The registration window with the class list of the pupil's computer: its
// classes and names offered under the fields as the pupil types, chosen
// with the arrow keys or the mouse; without a list, or with a broken one,
// the window is as it always was.

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "forms/ClassList.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "journal/settings.h"
#include "tests/support/quiz_test.h"

using namespace platform;
using namespace quiztest;

namespace {

// Types into the registration window as a pupil would and checks what its three fields offer, what
// a choice puts into them and what ends up in PupilRecord. A test writes its files, queues steps
// in script and then calls Run, which starts the event loop and returns the program's own error
// lines. Steps that depend on the list wait for ClassListSettled, since nothing can be offered
// before the list has been read. EndAtQuestionOne is queued last and lets the loop end. The final
// test needs no windows and checks only how the settings files give the path.
std::vector<QString> Offered(TCustomEdit* field) {
    std::vector<QString> offered;
    for (const UnicodeString& entry : field->OfferedCompletions()) offered.push_back(ToQString(entry));
    return offered;
}

// False for a field that has no list at all as well as for one whose list is hidden. Tests that
// must tell the two apart look at CompletionList itself.
bool ListOpen(TCustomEdit* field) { return field->CompletionList() && field->CompletionList()->isVisible(); }

class ClassListTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        CreateWindows();
    }
    // The pupils' settings name `list` as the class list: the user's file,
    // or the administrator's.
    void SetList(const std::string& list, const char* file = "user.conf") {
        WriteFile(file, "[pupils]\nroster=" + list + "\n");
    }
    // The program ends from question 1.
    void EndAtQuestionOne() {
        script.When(
            "question 1 waits", [] { return Waiting(Form2); }, [] { CloseBox(Form2); });
    }
    // Runs the script; returns the program's lines on standard error (not
    // the offscreen platform's notes).
    std::string Run() {
        ::testing::internal::CaptureStderr();
        script.Start();
        Application->Run();
        EXPECT_TRUE(script.Done());
        std::string lines;
        for (const QString& line : QString::fromStdString(::testing::internal::GetCapturedStderr()).split(u'\n'))
            if (line.startsWith(QStringLiteral("school-quiz:"))) lines += line.toStdString() + "\n";
        return lines;
    }
    Script script;
};

// Two pupils of 3Б, one of 3А and two of 10А, one of whose names Windows-1251
// lacks a letter of; the register writes with a byte-order mark,
// semicolons and CR LF.
const char* kList = "\xEF\xBB\xBF"
                    "Класс;Фамилия;Имя\r\n"
                    "3Б;Иванова;Маша\r\n"
                    "3Б;Ёлкин;Пётр\r\n"
                    "3А;Иванов;Марат\r\n"
                    "10А;Петрова;Мария\r\n"
                    "10А;Сафина;Гөлнара\r\n";

TEST_F(ClassListTest, TheFieldsOfferTheListAsThePupilTypesChosenWithTheKeys) {
    WriteFile("list.csv", kList);
    SetList("list.csv", "admin.conf");
    script.When(
        "the list is offered", [] { return Waiting(Form1) && ClassListSettled() && Form1->MaskEdit3->CompletionList(); },
        [] {
        EXPECT_TRUE(Form1->MaskEdit1->Focused());
        EXPECT_FALSE(ListOpen(Form1->MaskEdit1)) << "nothing is offered before the pupil types";
        Type(QStringLiteral(u"ма"));
        EXPECT_EQ(Offered(Form1->MaskEdit1),
                  (std::vector<QString>{QStringLiteral(u"Марат"), QStringLiteral(u"Мария"), QStringLiteral(u"Маша")}));
        Type(QStringLiteral(u"р"));
        EXPECT_EQ(Offered(Form1->MaskEdit1), (std::vector<QString>{QStringLiteral(u"Марат"), QStringLiteral(u"Мария")}));
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        EXPECT_EQ(Offered(Form1->MaskEdit1).size(), 3u) << "a deletion offers again";
        // Down to the third entry, up to the second, Enter.
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Up);
        EXPECT_EQ(U(Form1->MaskEdit1->Text()), QStringLiteral(u"ма")) << "moving in the list changes nothing yet";
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(U(Form1->MaskEdit1->Text()), QStringLiteral(u"Мария"));
        EXPECT_FALSE(ListOpen(Form1->MaskEdit1));
        EXPECT_TRUE(Form1->MaskEdit1->Focused());
        EXPECT_TRUE(Form1->Visible()) << "Enter in the list only chooses";

        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Form1->MaskEdit2->Focused());
        // «е» typed for «ё», a Latin look-alike: the list still finds Ёлкин.
        Type(QStringLiteral(u"Eлк"));
        EXPECT_EQ(Offered(Form1->MaskEdit2), (std::vector<QString>{QStringLiteral(u"Ёлкин")}));
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Enter, QStringLiteral("\r"));
        EXPECT_EQ(U(Form1->MaskEdit2->Text()), QStringLiteral(u"Ёлкин"));

        PressKey(Qt::Key_Tab);
        EXPECT_FALSE(Form1->BitBtn1->Visible());
        Type(QStringLiteral("3"));
        EXPECT_EQ(Offered(Form1->MaskEdit3), (std::vector<QString>{QStringLiteral(u"3А"), QStringLiteral(u"3Б")}));
        Type(QStringLiteral("-b"));  // the Latin layout, a hyphen
        EXPECT_EQ(Offered(Form1->MaskEdit3), (std::vector<QString>{QStringLiteral(u"3Б")}));
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(U(Form1->MaskEdit3->Text()), QStringLiteral(u"3Б"));
        EXPECT_TRUE(Form1->BitBtn1->Visible());
        Click(Form1->BitBtn1);
        });
    EndAtQuestionOne();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(ToQString(PupilRecord.UserName), QStringLiteral(u"Мария"));
    EXPECT_EQ(ToQString(PupilRecord.UserSurname), QStringLiteral(u"Ёлкин"));
    EXPECT_EQ(ToQString(PupilRecord.UserClass), QStringLiteral(u"3Б"));
}

// The register writes «Дмитрий»; the pupil is Дима to everyone, and the
// field offers that too.  A school's own names file beside the settings
// adds a name the installed one lacks.
TEST_F(ClassListTest, TheFirstNameFieldOffersTheEverydayFormOfAListedName) {
    WriteFile("list.csv", "Класс;Фамилия;Имя\r\n3Б;Кузнецов;Дмитрий\r\n3Б;Зуев;Ярополк\r\n");
    WriteFile("given-names.txt", "# the school's own\nЯрополк Ярик Яроша\n");
    SetList("list.csv");
    script.When(
        "the list is offered", [] { return Waiting(Form1) && ClassListSettled() && Form1->MaskEdit3->CompletionList(); },
        [] {
        Type(QStringLiteral(u"д"));
        EXPECT_EQ(Offered(Form1->MaskEdit1), (std::vector<QString>{QStringLiteral(u"Дима"), QStringLiteral(u"Дмитрий")}));
        Type(QStringLiteral(u"и"));
        EXPECT_EQ(Offered(Form1->MaskEdit1), (std::vector<QString>{QStringLiteral(u"Дима")}));
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(U(Form1->MaskEdit1->Text()), QStringLiteral(u"Дима"));
        for (int i = 0; i < 4; ++i) PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        Type(QStringLiteral(u"яр"));
        EXPECT_EQ(Offered(Form1->MaskEdit1), (std::vector<QString>{QStringLiteral(u"Ярик"), QStringLiteral(u"Ярополк")}));
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"Зуев"));
        PressKey(Qt::Key_Tab);
        Type(QStringLiteral(u"3Б"));
        Click(Form1->BitBtn1);
        });
    EndAtQuestionOne();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(ToQString(PupilRecord.UserName), QStringLiteral(u"Ярик"));
}

TEST_F(ClassListTest, AnEntryIsChosenWithTheMouseAndAnythingElseCanBeTyped) {
    WriteFile("list.csv", kList);
    SetList("list.csv");
    script
        .When(
            "the list is offered", [] { return Waiting(Form1) && ClassListSettled() && Form1->MaskEdit1->CompletionList(); },
            [] {
        Type(QStringLiteral(u"г"));
        ASSERT_EQ(Offered(Form1->MaskEdit1), (std::vector<QString>{QStringLiteral(u"Гөлнара")}));
            })
        .When(
            "the first name is offered", [] { return ListOpen(Form1->MaskEdit1); },
            [] {
        Click(Form1->MaskEdit1->CompletionList());
        EXPECT_EQ(ToQString(Form1->MaskEdit1->UnicodeText()), QStringLiteral(u"Гөлнара")) << "every letter kept";
        EXPECT_FALSE(ListOpen(Form1->MaskEdit1));
        EXPECT_TRUE(Form1->MaskEdit1->Focused());
            })
        .When(
            "the registration window waits again", [] { return Waiting(Form1); },
            [] {
        PressKey(Qt::Key_Tab);
        // A surname the list lacks: typed on, letter by letter.
        Type(QStringLiteral(u"Петр"));
        EXPECT_EQ(Offered(Form1->MaskEdit2), (std::vector<QString>{QStringLiteral(u"Петрова")}));
        Type(QStringLiteral(u"енко"));
        EXPECT_FALSE(ListOpen(Form1->MaskEdit2));
        Type(QStringLiteral(u" Ив"));
        EXPECT_FALSE(ListOpen(Form1->MaskEdit2));
        EXPECT_EQ(U(Form1->MaskEdit2->Text()), QStringLiteral(u"Петренко Ив"));
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        PressKey(Qt::Key_Backspace, QStringLiteral("\b"));
        // Tab leaves the field with its text, the list closed.
        Type(QStringLiteral(u"ё"));
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Form1->MaskEdit3->Focused());
        EXPECT_FALSE(ListOpen(Form1->MaskEdit2));
        EXPECT_EQ(U(Form1->MaskEdit2->Text()), QStringLiteral(u"Петренкоё"));
        // Escape closes the list and keeps what was typed; Enter
        // with no entry chosen keeps it too.
        Type(QStringLiteral("1"));
        EXPECT_EQ(Offered(Form1->MaskEdit3), (std::vector<QString>{QStringLiteral(u"10А")}));
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
        EXPECT_FALSE(ListOpen(Form1->MaskEdit3));
        EXPECT_TRUE(Form1->Visible());
        Type(QStringLiteral("0"));
        EXPECT_EQ(Offered(Form1->MaskEdit3), (std::vector<QString>{QStringLiteral(u"10А")}));
        QWidget* list = Form1->MaskEdit3->CompletionList();
        EXPECT_GT(list->width(), list->fontMetrics().horizontalAdvance(QStringLiteral(u"10А")) + 8)
            << "the entry is shown whole under the narrow class field";
        QWidget* field = Form1->MaskEdit3->Widget();
        EXPECT_GT(list->geometry().top(), field->mapToGlobal(field->rect().center()).y()) << "under the field";
        EXPECT_EQ(list->geometry().left(), field->mapToGlobal(QPoint(0, 0)).x());
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_FALSE(ListOpen(Form1->MaskEdit3));
        EXPECT_EQ(U(Form1->MaskEdit3->Text()), QStringLiteral("10"));
        EXPECT_TRUE(Form1->Visible());
        Click(Form1->BitBtn1);
            });
    EndAtQuestionOne();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(ToQString(PupilRecord.UserName), QStringLiteral(u"Гөлнара"));
    EXPECT_EQ(ToQString(PupilRecord.UserSurname), QStringLiteral(u"Петренкоё"));
    EXPECT_EQ(ToQString(PupilRecord.UserClass), QStringLiteral("10"));
}

// Without a usable list nothing is offered and nothing else changes; a list
// that is set but unusable is one line on standard error.
struct Unusable {
    const char* label;
    const char* settings;  // user.conf; null: none
    const char* file;      // list.csv; null: none
    std::string error;
};
void PrintTo(const Unusable& c, std::ostream* out) { *out << c.label; }

// Adds only the parameter to the fixture. TestWithParam would bring in a second copy of
// GoogleTest's Test base class beside the one from ClassListTest.
class WithoutAUsableList : public ClassListTest, public ::testing::WithParamInterface<Unusable> {};

TEST_P(WithoutAUsableList, TheWindowIsAsAlways) {
    const Unusable& c = GetParam();
    if (c.settings) WriteFile("user.conf", c.settings);
    if (c.file) WriteFile("list.csv", c.file);
    script.When(
        "the read has ended", [] { return Waiting(Form1) && ClassListSettled(); },
        [] {
        for (TCustomEdit* field : {Form1->MaskEdit1, Form1->MaskEdit2, Form1->MaskEdit3})
            EXPECT_EQ(field->CompletionList(), nullptr);
        });
    Register(script, QStringLiteral(u"Маша"), QStringLiteral(u"Иванова"), QStringLiteral(u"3Б"));
    EndAtQuestionOne();
    EXPECT_EQ(Run(), c.error);
    EXPECT_EQ(ToQString(PupilRecord.UserName), QStringLiteral(u"Маша"));
    EXPECT_EQ(ToQString(PupilRecord.UserSurname), QStringLiteral(u"Иванова"));
    EXPECT_EQ(ToQString(PupilRecord.UserClass), QStringLiteral(u"3Б"));
}

INSTANTIATE_TEST_SUITE_P(ClassList, WithoutAUsableList,
                         ::testing::Values(Unusable{"NoSettings", nullptr, nullptr, ""},
                                           Unusable{"NoListSet", "[journal]\npath=journal.sqlite\n", nullptr, ""},
                                           Unusable{"ALineMissingAName", "[pupils]\nroster=list.csv\n",
                                                    "3Б;Иванова;Маша\n3Б;Ёлкин\n",
                                                    "school-quiz: class list: list.csv, строка 2: нет имени\n"},
                                           Unusable{"AMissingList", "[pupils]\nroster=absent.csv\n", nullptr,
                                                    "school-quiz: class list: absent.csv: нет такого файла\n"}),
                         [](const ::testing::TestParamInfo<Unusable>& param) { return std::string(param.param.label); });

// The list's setting, in the same files as the journal's: the user's over
// the administrator's.
TEST(ClassListSetting, IsTheRosterKeyOfThePupilsSection) {
    struct Case {
        const char* label;
        const char* admin;
        const char* user;
        const char* roster;
    };
    // The administrator's path holds although the user's file exists, because that file does not
    // set the key. Spaces around the key and at the end of the value are dropped, but the one
    // inside 3 b.csv stays. The comma stays too, though QSettings would by itself split such a
    // value into a list.
    const std::vector<Case> cases = {
        {"none", "", "", ""},
        {"the administrator's", "[pupils]\nroster=/srv/3b.csv\n", "[journal]\nbackend=off\n", "/srv/3b.csv"},
        {"the user's wins", "[pupils]\nroster=/srv/3b.csv\n", "[pupils]\nroster = /home/t/3 b.csv \n", "/home/t/3 b.csv"},
        {"a comma in the name", "", "[pupils]\nroster=/srv/3a,3b.csv\n", "/srv/3a,3b.csv"},
        {"not in the journal's section", "[journal]\nroster=/srv/3b.csv\n", "", ""},
    };
    // The process number keeps test programs that run at the same time out of each other's files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("class-list-setting-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // trunc clears what the case before wrote. The unnamed stream is closed at the end of the
        // statement, so the text is complete when ReadSettings opens the file.
        std::ofstream(folder / "admin.conf", std::ios::trunc) << c.admin;
        std::ofstream(folder / "user.conf", std::ios::trunc) << c.user;
        const journal::Settings settings = journal::ReadSettings(QString::fromStdString((folder / "admin.conf").string()),
                                                                 QString::fromStdString((folder / "user.conf").string()));
        EXPECT_EQ(settings.roster.toStdString(), c.roster);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
