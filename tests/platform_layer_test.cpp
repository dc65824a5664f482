// The rules of the layer that the program relies on: modal display and
// deferred close, the activation event, memo lines, text files, change and
// key press events, focus requests and the handling of errors.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include "application.h"
#include "controls.h"
#include "quiz_test.h"
#include "test_windows.h"

using namespace platform;
using namespace quiztest;

namespace {

using layertest::Dialog;
using layertest::MainWindow;

class LayerTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        Application->CreateForm(main);
        Application->CreateForm(dialog);
    }
    MainWindow* main = nullptr;
    Dialog* dialog = nullptr;
    Script script;
};

}  // namespace

TEST_F(LayerTest, TheFirstWindowCreatedIsTheMainWindow) {
    EXPECT_EQ(Application->MainForm(), main);
    EXPECT_EQ(Application->CreationOrder(), (std::vector<std::string>{"MainWindow", "Dialog"}));
}

TEST_F(LayerTest, CloseOfAModalWindowTakesEffectWhenTheHandlerReturns) {
    bool visibleAfterClose = false;
    bool restOfHandlerRan = false;
    bool returnedFromModal = false;
    dialog->Button->OnClick = [&] {
        dialog->Close();
        visibleAfterClose = dialog->Visible();
        restOfHandlerRan = true;
    };
    main->OnActivate = [&] {
        dialog->ShowModal();
        returnedFromModal = true;
    };
    script.When("dialog waits", [&] { return Waiting(dialog); }, [&] { Click(dialog->Button); })
        .When("dialog closed", [&] { return returnedFromModal; }, [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(restOfHandlerRan);
    EXPECT_TRUE(returnedFromModal);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(script.Done());
}

TEST_F(LayerTest, CloseDuringTheActivationOfAModalWindowEndsItBeforeItWaits) {
    int activations = 0;
    dialog->OnActivate = [&] {
        ++activations;
        dialog->Close();
    };
    main->OnActivate = [&] {
        dialog->ShowModal();
        main->Close();
    };
    Application->Run();
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(LayerTest, ActivationFiresOnceAndNotWhenTheWindowSystemReportsItAgain) {
    int mainActivations = 0;
    int dialogActivations = 0;
    main->OnActivate = [&] {
        ++mainActivations;
        dialog->ShowModal();
    };
    dialog->OnActivate = [&] { ++dialogActivations; };
    script.When("dialog waits", [&] { return Waiting(dialog); }, [&] { dialog->Close(); })
        .When("main has the focus back", [&] { return HasFocus(main); },
              [&] {
                  // What Qt reports when a modal window hands the focus back,
                  // and when the program comes back from another application.
                  QEvent deactivate(QEvent::WindowDeactivate);
                  QEvent activate(QEvent::WindowActivate);
                  QCoreApplication::sendEvent(main->Window(), &activate);
                  QCoreApplication::sendEvent(main->Window(), &deactivate);
                  QCoreApplication::sendEvent(main->Window(), &activate);
                  main->Window()->activateWindow();
              })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(mainActivations, 1);
    EXPECT_EQ(dialogActivations, 1);
}

TEST_F(LayerTest, TheMainWindowTakesNoInputWhileAModalWindowIsUp) {
    int clicks = 0;
    main->Button->OnClick = [&] { ++clicks; };
    main->OnActivate = [&] { dialog->ShowModal(); };
    script.When("dialog waits", [&] { return Waiting(dialog); },
                [&] {
                    Click(main->Button);
                    CloseBox(main);
                })
        .Do("close the dialog", [&] { dialog->Close(); })
        .When("main has the focus", [&] { return HasFocus(main); }, [&] { Click(main->Button); })
        .Do("close box of the main window", [&] { CloseBox(main); });
    script.Start();
    Application->Run();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(script.Done());
}

TEST_F(LayerTest, EscapeClosesNoWindowAndEnterPressesNoButton) {
    int clicks = 0;
    auto* retake = dialog->Button;
    retake->OnClick = [&] { ++clicks; };
    main->OnActivate = [&] { dialog->ShowModal(); };
    script.When("dialog waits", [&] { return Waiting(dialog); },
                [&] {
                    retake->SetFocus();
                    PressKey(Qt::Key_Return, QStringLiteral("\r"));
                    PressKey(Qt::Key_Enter, QStringLiteral("\r"));
                    PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
                })
        .Do("check", [&] {
            EXPECT_TRUE(dialog->Visible());
            EXPECT_TRUE(retake->Focused());
            PressKey(Qt::Key_Space, QStringLiteral(" "));  // a focused button takes the space bar
            dialog->Close();
        })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(clicks, 1);
}

TEST_F(LayerTest, AFocusRequestOnAnInactiveWindowTakesEffectWhenItIsActiveAgain) {
    auto* field = main->Field;
    main->OnActivate = [&] { dialog->ShowModal(); };
    dialog->OnActivate = [&] {
        field->SetFocus();  // the main window is disabled behind the dialog
        main->Prompt->SetFocus();
    };
    script.When("dialog waits", [&] { return Waiting(dialog); },
                [&] {
                    EXPECT_FALSE(field->Focused());
                    field->SetFocus();
                    dialog->Close();
                })
        .When("main has the focus", [&] { return HasFocus(main); },
              [&] {
                  EXPECT_TRUE(field->Focused());
                  main->Close();
              });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

TEST_F(LayerTest, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
    auto* button = main->Button;
    auto* label = main->Prompt;
    int presses = 0;
    button->OnClick = [&] {
        ++presses;
        label->SetCaption(IntToStr(presses));
        if (presses == 1) throw Error(A("Файл не найден"));
        label->SetCaption("after");
    };
    script.When("main has the focus", [&] { return HasFocus(main); }, [&] { Click(button); })
        .Do("written before the error stays", [&] {
            EXPECT_EQ(label->Caption(), "1");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Файл не найден");
            Click(button);
        })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(label->Caption(), "after");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LayerTest, AnErrorOfAnotherKindIsShownWithAnEmptyMessage) {
    main->OnActivate = [] { throw std::runtime_error("not the program's error"); };
    script.Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(errors, std::vector<std::string>{""});
}

TEST_F(LayerTest, ChangeEventsFireAlsoOnTheProgramsOwnChanges) {
    auto* field = main->Field;
    int changes = 0;
    field->OnChange = [&] { ++changes; };
    field->SetText("5");
    EXPECT_EQ(changes, 1);
    field->Clear();
    EXPECT_EQ(changes, 2);
    field->Clear();  // already empty: no change
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(field->Text(), "");
}

TEST_F(LayerTest, KeyPressReceivesTheCharacterByReference) {
    auto* field = main->Field;
    std::string seen;
    field->OnKeyPress = [&](char& key) {
        seen.push_back(key);
        if (key == 'x') key = 0;    // dropped
        if (key == 'a') key = 'b';  // replaced
    };
    script.When("main has the focus", [&] { return HasFocus(main); },
                [&] {
                    field->SetFocus();
                    field->Clear();
                    Type(QStringLiteral(u"1xaЖ"));
                    PressKey(Qt::Key_Return, QStringLiteral("\r"));
                })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(seen, std::string("1xa\xC6\r"));
    EXPECT_EQ(U(field->Text()), QStringLiteral(u"1bЖ"));
}

TEST_F(LayerTest, MemoLinesAreReplacedByIndexAndNeverAdded) {
    auto* memo = dialog->List;
    ASSERT_EQ(memo->LineCount(), 5);  // the line count of the layout
    memo->SetLine(0, "zero");
    memo->SetLine(4, "last");
    memo->SetLine(5, "past the end");
    memo->SetLine(1000, "far past the end");
    memo->SetLine(-1, "before the start");
    EXPECT_EQ(memo->LineCount(), 5);
    const QString shown = static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("zero\n\n\n\nlast"));
}

TEST_F(LayerTest, AMemoLoadsATextFileWithAnyLineEnd) {
    auto* memo = dialog->Comment;
    const struct {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"\xCF\xF0\xE8\xE2\xE5\xF2\r\nline two\r\n", {"\xCF\xF0\xE8\xE2\xE5\xF2", "line two"}},
        {"one\ntwo\nthree", {"one", "two", "three"}},
        {"one\rtwo\r", {"one", "two"}},
        {"", {""}},  // an empty memo shows one empty line
    };
    for (const auto& c : cases) {
        WriteFile("comment.txt", c.bytes);
        memo->LoadFromFile("comment.txt");
        EXPECT_EQ(memo->Lines(), c.lines) << c.bytes;
    }
    WriteFile("comment.txt", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    memo->LoadFromFile("comment.txt");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText(), QStringLiteral(u"Привет"));
}

TEST_F(LayerTest, AFileThatCannotBeReadRaisesTheErrorAndLeavesTheMemo) {
    auto* memo = dialog->Comment;
    memo->SetLine(0, "kept");
    std::filesystem::create_directory(directory / "folder.txn");
    ASSERT_EQ(::mkfifo((directory / "fifo.txn").c_str(), 0600), 0);
    WriteFile("big.txn", std::string(1024 * 1024 + 1, 'x'));
    WriteFile("limit.txn", std::string(1024 * 1024, 'y'));
    for (const char* name : {"missing.txn", "folder.txn", "fifo.txn", "big.txn", "/dev/zero"}) {
        try {
            memo->LoadFromFile(name);
            ADD_FAILURE() << name << " was read";
        } catch (const Error& error) {
            EXPECT_NE(ToUtf8(error.Message()).find(name), std::string::npos) << ToUtf8(error.Message());
        }
        EXPECT_EQ(memo->Line(0), "kept") << name;
    }
    memo->LoadFromFile("limit.txn");
    EXPECT_EQ(memo->LineCount(), 1);
}

TEST_F(LayerTest, AWindowWhosePictureCannotBeReadIsRefused) {
    layertest::BrokenPicture* broken = nullptr;
    try {
        Application->CreateForm(broken);
        ADD_FAILURE() << "a window without its picture was built";
    } catch (const Error& error) {
        EXPECT_EQ(ToUtf8(error.Message()),
                  "Не удается загрузить окно BrokenPicture: рисунок :/pictures/no-such-picture.gif: файл не найден");
    }
    EXPECT_EQ(Application->CreationOrder().size(), 2u);
}

TEST_F(LayerTest, LabelsAreOpaqueUntilMadeTransparentAndSizeThemselves) {
    auto* label = dialog->Caption;
    EXPECT_FALSE(label->Transparent());
    label->SetTransparent(true);
    EXPECT_TRUE(label->Transparent());
    label->SetCaption("x");
    const int narrow = label->Widget()->width();
    label->SetCaption(A("Иван Петров-Водкин"));
    EXPECT_GT(label->Widget()->width(), narrow);
    label->SetCaption("<b>not bold</b>");  // shown as typed, never as markup
    EXPECT_EQ(label->Caption(), "<b>not bold</b>");
}
