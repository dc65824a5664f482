// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the four windows in their order, the main window, the error
// path and the exit codes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/support/quiz_test.h"
#include "app/startup.h"
#include "tests/support/test_windows.h"

using namespace platform;
using namespace quiztest;

namespace {

// Runs the whole program under a script. Steps have to be queued before Start is called, because
// StartUp returns only when the program has ended, and its result is the exit code.
class StartUpTest : public QuizTest {
protected:
    int Start(const std::vector<app::WindowCreator>& windows) {
        int argc = 1;
        // A writable array and a closing null pointer, as main receives them.
        char name[] = "school-quiz";
        char* argv[] = {name, nullptr};
        script.Start();
        return app::StartUp(argc, argv, windows);
    }
    Script script;
};


}  // namespace

TEST_F(StartUpTest, CreatesTheFourWindowsInOrderAndEndsWithZero) {
    std::vector<std::string> order;
    bool form3Shown = true;
    script.When(
        "the registration window waits", [] { return Waiting(Form1); },
        [&] {
        order = Application->CreationOrder();
        EXPECT_EQ(Application->MainForm(), Form2);
        form3Shown = Form3->Visible();
        EXPECT_FALSE(Form4->Visible());
        // Every window carries the program's icon, the picture of 256 pixels.
        for (TForm* form : std::initializer_list<TForm*>{Form1, Form2, Form3, Form4})
            EXPECT_EQ(form->Window()->windowIcon().pixmap(QSize(256, 256)).size(), QSize(256, 256)) << form->ClassName();
        // The window system is offered the small sizes, each the icon drawn
        // for that size: at 48 pixels, the very picture a desktop's menus
        // show.
        const QIcon icon = Form1->Window()->windowIcon();
        EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
        const QImage menus(QStringLiteral(SCHOOL_QUIZ_COMMENTS_DIR "/../icon/school-quiz-48.png"));
        EXPECT_EQ(menus.size(), QSize(48, 48));
        EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage(), QPixmap::fromImage(menus).toImage()) << "both as a window shows them";
        for (const int size : {16, 32, 64}) EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
        // Form3's create handler ran: its root fields are empty.
        EXPECT_EQ(Form3->MaskEdit1->Text(), "");
        EXPECT_EQ(Form3->MaskEdit2->Text(), "");
        Form1->Close();
        });
    script.When(
        "the main window waits", [] { return Waiting(Form2); },
        [] {
        // Closed without its start button: nothing stored, nothing drawn.
        EXPECT_EQ(Form2->Label1->Caption(), "0 * 0 = ");
        EXPECT_EQ(Form2->MaskEdit1->Text(), "0");
        CloseBox(Form2);
        });
    EXPECT_EQ(Start(app::StandardWindows()), 0);
    // The windows are gone, and so are the references to them.
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form2, nullptr);
    EXPECT_EQ(Form3, nullptr);
    EXPECT_EQ(Form4, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"TForm2", "TForm3", "TForm1", "TForm4"}));
    EXPECT_FALSE(form3Shown);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(script.Done());
}

// Counts the windows that the window system is asked to show.
struct ShowCounter : QObject {
    int shown = 0;
    // Installed on the application object, the filter sees the events of all objects of the main
    // thread. Child widgets get show events as well, so only top-level windows are counted.
    // Returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) ++shown;
        return false;
    }
};

TEST_F(StartUpTest, AWindowThatCannotBeBuiltIsReportedAndEndsWithOne) {
    ShowCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    auto windows = app::StandardWindows();
    // Placed second, so the failure comes when one window already exists and three are still to be
    // made.
    windows.insert(windows.begin() + 1, [] {
        layertest::BrokenPicture* broken = nullptr;
        Application->CreateForm(broken);
    });
    EXPECT_EQ(Start(windows), 1);
    // Stops the test if no error was reported, since the next line reads the first one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Не удается загрузить окно BrokenPicture: рисунок :/pictures/no-such-picture.gif: файл не найден");
    QCoreApplication::instance()->removeEventFilter(&counter);
    // Not even the window built before the failure may have been shown.
    EXPECT_EQ(counter.shown, 0);
}

TEST_F(StartUpTest, AnErrorOfAnotherKindIsShownWithAnEmptyMessageAndEndsWithOne) {
    auto windows = app::StandardWindows();
    // Thrown after the four standard windows are built. The text of the exception is not passed
    // on: the message reported is empty.
    windows.push_back([] { throw std::bad_alloc(); });
    EXPECT_EQ(Start(windows), 1);
    EXPECT_EQ(errors, std::vector<std::string>{""});
}

TEST_F(StartUpTest, TheCloseBoxOfTheMainWindowEndsTheProgramInTheMiddleOfARun) {
    Register(script, "", "", "");
    script.When(
        "question 1", [] { return Waiting(Form2); },
        [] {
        Type("3");
        Click(Form2->BitBtn1);
        });
    script.When(
        "question 2", [] { return Waiting(Form2) && MultiplicationState.inr == 2; }, [] { CloseBox(Form2); });
    EXPECT_EQ(Start(app::StandardWindows()), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errors.empty());
}
