// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the layer that the program relies on: modal display and
// deferred close, the activation event, memo lines, text files, change and
// key press events, focus requests and the handling of errors.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <QTextDocument>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/application.h"
#include "platform/controls.h"
#include "tests/support/layer_test.h"
#include "tests/support/test_windows.h"

using namespace platform;
using namespace layertest;

namespace {

using layertest::Dialog;
using layertest::MainWindow;

// The fixture for tests that need live windows. A typical test sets handlers, queues steps in the
// script, calls Start and then Run. Run blocks until the main window closes, so the steps act from
// inside the loop, and a test whose last step never comes does not end.
class WindowsTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // The order matters: the first window created becomes the main window, whose closing ends
        // Run.
        Application->CreateForm(main);
        Application->CreateForm(dialog);
    }
    // CreateForm fills these through a reference, and DestroyForms sets them back to null, so a
    // copy taken earlier would dangle after that.
    MainWindow* main = nullptr;
    Dialog* dialog = nullptr;
    // When waits for its condition before it acts, Do has no condition. The steps run in the order
    // they are queued; the names tell them apart.
    Script script;
};

}  // namespace

TEST_F(WindowsTest, TheFirstWindowCreatedIsTheMainWindow) {
    EXPECT_EQ(Application->MainForm(), main);
    EXPECT_EQ(Application->CreationOrder(), (std::vector<std::string>{"MainWindow", "Dialog"}));
}

// With the main window on the taskbar (as at start-up and in every test) a
// later window belongs to the main window: no taskbar entry of its own.
// Without, every window stands alone.
TEST_F(WindowsTest, LaterWindowsBelongToTheMainWindowOnTheTaskbar) {
    EXPECT_EQ(dialog->Window()->parentWidget(), main->Window());
    // A Qt widget with a parent is normally drawn inside it. The dialog must have the parent and
    // still be a top-level window.
    EXPECT_TRUE(dialog->Window()->isWindow());
    EXPECT_EQ(main->Window()->parentWidget(), nullptr);
    Application->MainFormOnTaskBar = false;
    Dialog* alone = nullptr;
    Application->CreateForm(alone);
    // The flag counts at the moment of creation: it is back on before the parent is checked, and
    // the window still stands alone. It belongs to the application, so it must not stay off for
    // other tests.
    Application->MainFormOnTaskBar = true;
    EXPECT_EQ(alone->Window()->parentWidget(), nullptr);
    Application->DestroyForms();  // while `alone`, which it clears, exists
    EXPECT_EQ(alone, nullptr);
}

// The references that CreateForm filled point at no destroyed window.
TEST_F(WindowsTest, TheWindowReferencesAreClearedWithTheWindows) {
    // Without this check the test would pass even if CreateForm had never filled the pointer,
    // since it starts as null.
    ASSERT_NE(main, nullptr);
    Application->DestroyForms();
    EXPECT_EQ(main, nullptr);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Two loops are nested here: Run activates the main window, whose handler sits in ShowModal until
// the dialog closes. The click runs inside that inner loop. Close only asks for the end; the
// dialog is hidden and ShowModal returns once the click handler is through, and then the second
// step can close the main window.
TEST_F(WindowsTest, CloseOfAModalWindowTakesEffectWhenTheHandlerReturns) {
    bool visibleAfterClose = false;
    bool restOfHandlerRan = false;
    bool returnedFromModal = false;
    dialog->Button->OnClick = [&] {
        dialog->Close();
        // Read straight after Close, while the handler is still running, so it must still be true.
        visibleAfterClose = dialog->Visible();
        restOfHandlerRan = true;
    };
    main->OnActivate = [&] {
        dialog->ShowModal();
        returnedFromModal = true;
    };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); }, [&] { Click(dialog->Button); })
        .When(
            "dialog closed", [&] { return returnedFromModal; }, [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(restOfHandlerRan);
    EXPECT_TRUE(returnedFromModal);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(script.Done());
}

// The request to close comes from inside ShowModal, before its wait begins. ShowModal has to
// notice it then. No script runs here, so if it waited after all, nothing would close the dialog
// and the test would hang.
TEST_F(WindowsTest, CloseDuringTheActivationOfAModalWindowEndsItBeforeItWaits) {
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

// The handler of the main window opens the dialog, so a repeated activation would not merely be
// counted twice: it would bring the dialog up again each time the user closed it.
TEST_F(WindowsTest, ActivationFiresOnceAndNotWhenTheWindowSystemReportsItAgain) {
    int mainActivations = 0;
    int dialogActivations = 0;
    main->OnActivate = [&] {
        ++mainActivations;
        dialog->ShowModal();
    };
    dialog->OnActivate = [&] { ++dialogActivations; };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); }, [&] { dialog->Close(); })
        .When(
            "main has the focus back", [&] { return HasFocus(main); },
            [&] {
        // What Qt reports when a modal window hands the focus back,
        // and when the program comes back from another application.
        QEvent deactivate(QEvent::WindowDeactivate);
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack and the same one can be sent twice.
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

// The same click and the same close box are tried twice, under the dialog and after it. The count
// of 1 shows that the first click was lost and the second arrived, so the helpers do work on an
// enabled window.
TEST_F(WindowsTest, TheMainWindowTakesNoInputWhileAModalWindowIsUp) {
    int clicks = 0;
    main->Button->OnClick = [&] { ++clicks; };
    main->OnActivate = [&] { dialog->ShowModal(); };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); },
            [&] {
        Click(main->Button);
        // Had this closed the main window, Run would have ended early and the remaining steps,
        // which Done checks, would not have run.
        CloseBox(main);
            })
        .Do("close the dialog", [&] { dialog->Close(); })
        .When(
            "main has the focus", [&] { return HasFocus(main); }, [&] { Click(main->Button); })
        .Do("close box of the main window", [&] { CloseBox(main); });
    script.Start();
    Application->Run();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(script.Done());
}

// By default a QDialog closes on Escape and presses its default button on Enter. The program's
// windows must do neither, even with the focus on the button.
TEST_F(WindowsTest, EscapeClosesNoWindowAndEnterPressesNoButton) {
    int clicks = 0;
    auto* retake = dialog->Button;
    retake->OnClick = [&] { ++clicks; };
    main->OnActivate = [&] { dialog->ShowModal(); };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); },
            [&] {
        retake->SetFocus();
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        PressKey(Qt::Key_Enter, QStringLiteral("\r"));
        PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
            })
        .Do(
            "check",
            [&] {
        // Checked in a step of its own, because a close takes effect later than the request for it
        // and could be missed right after the key press.
        EXPECT_TRUE(dialog->Visible());
        EXPECT_TRUE(retake->Focused());
        PressKey(Qt::Key_Space, QStringLiteral(" "));  // a focused button takes the space bar
        dialog->Close();
            })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    // The one click comes from the space bar. It shows that keys do reach the button, so the
    // silence after Return, Enter and Escape is not for want of focus.
    EXPECT_EQ(clicks, 1);
}

// A request made while the window is disabled is neither an error nor lost: it is remembered,
// Focused stays false, and the focus moves when the window becomes active. The last request before
// the dialog closes is for the field, and the field is what ends up focused.
TEST_F(WindowsTest, AFocusRequestOnAnInactiveWindowTakesEffectWhenItIsActiveAgain) {
    auto* field = main->Field;
    main->OnActivate = [&] { dialog->ShowModal(); };
    dialog->OnActivate = [&] {
        field->SetFocus();  // the main window is disabled behind the dialog
        main->Prompt->SetFocus();
    };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); },
            [&] {
        EXPECT_FALSE(field->Focused());
        field->SetFocus();
        dialog->Close();
            })
        .When(
            "main has the focus", [&] { return HasFocus(main); },
            [&] {
        EXPECT_TRUE(field->Focused());
        main->Close();
            });
    script.Start();
    Application->Run();
    EXPECT_TRUE(script.Done());
}

// An error ends the handler at the throw but undoes nothing: the label keeps "1", and "after" is
// written only by the second click, which does not throw.
TEST_F(WindowsTest, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
    auto* button = main->Button;
    auto* label = main->Prompt;
    int presses = 0;
    button->OnClick = [&] {
        ++presses;
        label->SetCaption(IntToStr(presses));
        if (presses == 1) throw Error(A("Файл не найден"));
        label->SetCaption("after");
    };
    script
        .When(
            "main has the focus", [&] { return HasFocus(main); }, [&] { Click(button); })
        .Do(
            "written before the error stays",
            [&] {
        EXPECT_EQ(label->Caption(), "1");
        // An ASSERT leaves just this lambda, not the test. It protects errors[0] from an empty
        // list; the next step would still close the window.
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

// Only the program's own Error type carries a text to the user. The text of another exception is
// dropped, yet the error is still reported and the loop lives on to run the closing step.
TEST_F(WindowsTest, AnErrorOfAnotherKindIsShownWithAnEmptyMessage) {
    main->OnActivate = [] { throw std::runtime_error("not the program's error"); };
    script.Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(errors, std::vector<std::string>{""});
}

// A handler that sets its own field's text will therefore be called again from within. What ends
// such a chain is that setting the text already there, like the second Clear, fires nothing.
TEST_F(WindowsTest, ChangeEventsFireAlsoOnTheProgramsOwnChanges) {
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

// The handler sees each character as one Windows-1251 byte, so Ж arrives as \xC6. What it leaves
// in key is what gets typed, and 0 means nothing does. From "1xaЖ" the field keeps "1bЖ". Return
// arrives as \r and adds no text.
TEST_F(WindowsTest, KeyPressReceivesTheCharacterByReference) {
    auto* field = main->Field;
    std::string seen;
    field->OnKeyPress = [&](char& key) {
        // Noted before the changes below, so seen holds what was typed and not what was entered.
        seen.push_back(key);
        if (key == 'x') key = 0;    // dropped
        if (key == 'a') key = 'b';  // replaced
    };
    script
        .When(
            "main has the focus", [&] { return HasFocus(main); },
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

// The completion list of a field: the key press event still sees every
// character while the list is open, the program's own changes open no list,
// and new entries replace the old.
TEST_F(WindowsTest, ACompletionListLeavesTheFieldsEventsAsTheyWere) {
    auto* field = main->Field;
    std::string seen;
    int changes = 0;
    field->OnKeyPress = [&](char& key) {
        seen.push_back(key);
        if (key == '0') key = 0;    // dropped
        if (key == 'a') key = 'b';  // replaced
    };
    field->OnChange = [&] { ++changes; };
    // Gives the entries on offer as UTF-8, in list order; the result is empty while no list is
    // open.
    const auto offered = [&] {
        std::vector<std::string> texts;
        for (const UnicodeString& entry : field->OfferedCompletions()) texts.push_back(ToUtf8(entry));
        return texts;
    };
    // The list widget does not exist until the field is first given entries.
    EXPECT_EQ(field->CompletionList(), nullptr);
    field->SetCompletions({u"Abc", u"abd", u"Bbx", u"Жук"});  // no key: letter case does not count
    script
        .When(
            "main has the focus", [&] { return HasFocus(main); },
            [&] {
        field->SetFocus();
        field->SetText("A");
        EXPECT_TRUE(offered().empty()) << "the program's own text opens no list";
        field->Clear();
        Type(QStringLiteral("A"));
        EXPECT_EQ(offered(), (std::vector<std::string>{"Abc", "abd"}));
        Type(QStringLiteral("0a"));  // while the list is open
        // The 0 was dropped and the a became b, so "A" grew to "Ab". The offer follows the text as
        // it stands after the handler, and both entries still begin with it.
        EXPECT_EQ(U(field->Text()), QStringLiteral("Ab"));
        EXPECT_EQ(offered(), (std::vector<std::string>{"Abc", "abd"})) << "a replaced key offers too";
        // The first Down goes to "Abc", the second to "abd". Return then takes that entry whole,
        // replacing "Ab" and its letter case, and closes the list.
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(field->Text(), "abd");
        EXPECT_TRUE(offered().empty());
        EXPECT_TRUE(HasFocus(main)) << "the focus is back in the field's window";
        // The list shows an entry wider than the field whole.
        const QString wide = QStringLiteral("Bbx, an entry far wider than the field that it is offered under");
        field->SetCompletions({wide.toStdU16String()});
        field->Clear();
        Type(QStringLiteral("b"));
        // One entry, not two: the earlier "Bbx" also begins with b and would be offered here if
        // new entries were added to the old ones.
        ASSERT_EQ(offered().size(), 1u);
        QWidget* list = field->CompletionList();
        EXPECT_GT(list->width(), list->fontMetrics().horizontalAdvance(wide));
        // The two checks work as a pair. The text is wider than the field and the list is wider
        // than the text, so the list cannot be taking its width from the field.
        EXPECT_GT(list->fontMetrics().horizontalAdvance(wide), field->Widget()->width());
        field->SetCompletions({u"Жаба"});
        field->Clear();
        // A small ж finds "Жаба", so ignoring letter case has to work beyond ASCII.
        Type(QStringLiteral(u"ж"));
        EXPECT_EQ(offered(), (std::vector<std::string>{"Жаба"}));
        // The list is open at this point. Taking the entries away must close it at once, without
        // waiting for the next key.
        field->SetCompletions({});
        EXPECT_TRUE(offered().empty()) << "no entries, no list";
        Type(QStringLiteral(u"у"));
        EXPECT_TRUE(offered().empty());
        EXPECT_EQ(U(field->Text()), QStringLiteral(u"жу"));
            })
        .Do("end", [&] { main->Close(); });
    script.Start();
    Application->Run();
    // Return appears here though the open list used it to take an entry, and so do the dropped 0
    // and the replaced a. The Down keys carry no character and leave no trace.
    EXPECT_EQ(seen, std::string("A0a\rb\xE6\xF3"));
    // A lower bound: the exact number of events that taking an entry fires is left open.
    EXPECT_GE(changes, 6);
}

// Reads the text from the Qt widget itself, so a test can compare what is on screen with what the
// memo reports. The cast is unchecked and relies on a memo being built on QPlainTextEdit.
QString Shown(const TMemo* memo) { return static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText(); }

// The number of lines is fixed by the layout, and SetLine has no way to change it. An index
// outside 0 to 4, negative ones included, is ignored without an error. Five empty lines show as
// four line breaks, since the breaks stand between the lines.
TEST_F(WindowsTest, MemoLinesAreReplacedByIndexAndNeverAdded) {
    auto* memo = dialog->List;
    ASSERT_EQ(memo->LineCount(), 5);  // the line count of the layout
    EXPECT_EQ(Shown(memo), QStringLiteral("\n\n\n\n"));
    memo->SetLine(0, "zero");
    memo->SetLine(4, "last");
    memo->SetLine(2, "first text of line 2");
    memo->SetLine(2, "two");  // replaces the whole line
    memo->SetLine(5, "past the end");
    memo->SetLine(1000, "far past the end");
    memo->SetLine(-1, "before the start");
    EXPECT_EQ(memo->LineCount(), 5);
    EXPECT_EQ(Shown(memo), QStringLiteral("zero\n\ntwo\n\nlast"));
    EXPECT_EQ(Utf8(memo->Lines()), (std::vector<std::string>{"zero", "", "two", "", "last"}));
}

// Each kind of break becomes a single \n inside the line, CR LF counting as one. Were the text
// split into real lines, "below" at index 2 would overwrite a part of it and all later indexes
// would shift.
TEST_F(WindowsTest, ALineBreakInALineStaysInThatLine) {
    auto* memo = dialog->List;
    memo->SetLine(1, "a\r\nb\nc\rd");
    memo->SetLine(2, "below");
    EXPECT_EQ(memo->LineCount(), 5);
    EXPECT_EQ(memo->Line(1), "a\nb\nc\nd");
    EXPECT_EQ(memo->Line(2), "below");
    // Shown on rows of their own, within one line of the memo.
    EXPECT_EQ(Shown(memo), QStringLiteral("\na\nb\nc\nd\nbelow\n\n"));
    // toPlainText writes the breaks inside a line and those between lines alike, so the text above
    // looks like eight rows. Only the block count proves that there are still five lines.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo->Widget())->document()->blockCount(), 5);
}

// Unlike SetLine, loading sets the number of lines anew, and each case replaces what the last one
// left. Lines gives back the Windows-1251 bytes of the file, while the widget shows them decoded.
TEST_F(WindowsTest, AMemoLoadsATextFileWithAnyLineEnd) {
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
    EXPECT_EQ(Shown(memo), QStringLiteral(u"Привет"));
}

// An empty file leaves one empty line, so a line written afterwards shows.
TEST_F(WindowsTest, AfterAnEmptyFileTheFirstLineCanStillBeWritten) {
    auto* memo = dialog->Comment;
    WriteFile("empty.txt", "");
    memo->LoadFromFile("empty.txt");
    EXPECT_EQ(Shown(memo), QString());
    // SetLine adds no lines, so this works only because index 0 exists after the empty file. A
    // memo with no lines at all would swallow the notice.
    memo->SetLine(0, "notice");
    EXPECT_EQ(Shown(memo), QStringLiteral("notice"));
}

// The memo must not be touched until the whole file has been read, or a failure would cost the
// user the old text. The message has to name the file, whatever the cause.
TEST_F(WindowsTest, AFileThatCannotBeReadRaisesTheErrorAndLeavesTheMemo) {
    auto* memo = dialog->Comment;
    memo->SetLine(0, "kept");
    std::filesystem::create_directory(directory / "folder.txn");
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
    // loader that simply opened it would hang.
    ASSERT_EQ(::mkfifo((directory / "fifo.txn").c_str(), 0600), 0);
    WriteFile("big.txn", std::string(1024 * 1024 + 1, 'x'));
    // The limit is inclusive: 1048576 bytes still load, one more is refused. /dev/zero, which
    // never ends, has to be refused as well.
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
    // The file has no line break, so its million characters make a single line.
    EXPECT_EQ(memo->LineCount(), 1);
}

// The cause is Russian whatever the locale says (the C library's own texts
// follow the locale); CTest runs this under LC_ALL=C too.
TEST_F(WindowsTest, TheCauseOfAFileErrorIsRussian) {
    std::filesystem::create_directory(directory / "folder.txn");
    // A link to itself cannot be resolved, and Linux reports error 40 (ELOOP). It stands for the
    // causes without a Russian sentence of their own, for which the message gives the number.
    std::filesystem::create_symlink("loop.txn", directory / "loop.txn");
    WriteFile("big.txn", std::string(1024 * 1024 + 1, 'x'));
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.txn", "Не удается открыть файл \"missing.txn\". Файл не найден."},
        {"folder.txn", "Не удается открыть файл \"folder.txn\". Это не обычный файл."},
        {"big.txn", "Не удается открыть файл \"big.txn\". Файл слишком велик."},
        {"loop.txn", "Не удается открыть файл \"loop.txn\". Ошибка открытия, код 40."},
    };
    for (const auto& c : cases) {
        try {
            dialog->Comment->LoadFromFile(c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const Error& error) {
            EXPECT_EQ(Utf8(error.Message()), c.message);
        }
    }
}

// CreateForm fails as a whole: the error names the window and the picture, and the window does not
// enter the creation order, which still holds just the two from the fixture.
TEST_F(WindowsTest, AWindowWhosePictureCannotBeReadIsRefused) {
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

TEST_F(WindowsTest, LabelsAreOpaqueUntilMadeTransparentAndSizeThemselves) {
    auto* label = dialog->Caption;
    EXPECT_FALSE(label->Transparent());
    label->SetTransparent(true);
    EXPECT_TRUE(label->Transparent());
    label->SetCaption("x");
    // Read right after SetCaption, with no loop running, so the label must resize within the call
    // and not at some later layout.
    const int narrow = label->Widget()->width();
    label->SetCaption(A("Иван Петров-Водкин"));
    EXPECT_GT(label->Widget()->width(), narrow);
    // Shown as typed, never as markup: the label is as wide as the whole
    // text with its signs, not as the bold words alone.
    label->SetCaption("<b>not bold</b>");
    EXPECT_GE(label->Widget()->width(), label->Widget()->fontMetrics().horizontalAdvance(QStringLiteral("<b>not bold</b>")));
}

// While a modal window is up, showing another window gives it neither the
// focus nor its activation event.
TEST_F(WindowsTest, AWindowShownUnderAModalWindowIsNotActivated) {
    int mainActivations = 0;
    main->OnActivate = [&] {
        ++mainActivations;
        dialog->ShowModal();
    };
    script
        .When(
            "dialog waits", [&] { return Waiting(dialog); },
            [&] {
        main->Show();
        EXPECT_TRUE(Waiting(dialog));
        dialog->Close();
            })
        .When(
            "main has the focus", [&] { return HasFocus(main); }, [&] { main->Close(); });
    script.Start();
    Application->Run();
    EXPECT_EQ(mainActivations, 1);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

// A hidden window has lost the focus: shown again, it takes it from none and
// is activated again.
TEST_F(WindowsTest, AWindowHiddenAndShownAgainIsActivatedAgain) {
    int dialogActivations = 0;
    dialog->OnActivate = [&] { ++dialogActivations; };
    script
        .When(
            "main has the focus", [&] { return HasFocus(main); }, [&] { dialog->Show(); })
        .When(
            "dialog has the focus", [&] { return HasFocus(dialog); },
            [&] {
        EXPECT_EQ(dialogActivations, 1);
        dialog->Hide();
        dialog->Show();
        EXPECT_EQ(dialogActivations, 2);
        main->Close();
            });
    script.Start();
    Application->Run();
    EXPECT_EQ(dialogActivations, 2);
    EXPECT_TRUE(script.Done());
}

// The window icon: the window system is offered the pre-sized pictures,
// each read only when asked for; the large picture is read only for a size
// above them, so that it costs nothing as the windows are created.
TEST_F(WindowsTest, TheIconOffersItsSmallPicturesAndReadsTheLargeOneOnlyWhenAskedForIt) {
    // A small picture as raw RGBA bytes; the large one as a PNG file.
    const auto raw = [this](const char* name, int size, Qt::GlobalColor colour) {
        QImage image(size, size, QImage::Format_RGBA8888);
        image.fill(colour);
        WriteFile(name, std::string(reinterpret_cast<const char*>(image.constBits()), std::size_t(image.sizeInBytes())));
        return (directory / name).string();
    };
    const std::string large = (directory / "large.png").string();  // not there yet
    // The sizes are passed out of order on purpose of the next check, which expects them sorted.
    // The large file does not exist yet, and SetIcon must not fail over that.
    Application->SetIcon(
        large, {{32, raw("32.rgba", 32, Qt::green)}, {16, raw("16.rgba", 16, Qt::red)}, {64, raw("64.rgba", 64, Qt::blue)}});
    const QIcon icon = main->Window()->windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    struct Asked {
        int size;
        QColor colour;  // of the picture drawn
    };
    // Each picture has its own colour, so the middle pixel tells which file was used. A size
    // between two pictures takes the larger one and shrinks it: 24 comes from the green 32, not
    // from the red 16.
    for (const Asked& asked : {Asked{16, Qt::red}, Asked{24, Qt::green}, Asked{32, Qt::green}, Asked{64, Qt::blue}}) {
        const QImage drawn = icon.pixmap(QSize(asked.size, asked.size)).toImage();
        EXPECT_EQ(drawn.size(), QSize(asked.size, asked.size));
        EXPECT_EQ(drawn.pixelColor(asked.size / 2, asked.size / 2), asked.colour) << asked.size;
    }
    EXPECT_EQ(dialog->Window()->windowIcon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red))
        << "every window carries the icon";
    // The 64 picture is not stretched to fill the gap: with the large file absent, the answer is a
    // null pixmap.
    EXPECT_TRUE(icon.pixmap(QSize(128, 128)).isNull()) << "above the small pictures, the large one";

    QImage yellow(256, 256, QImage::Format_ARGB32);
    yellow.fill(Qt::yellow);
    ASSERT_TRUE(yellow.save(QString::fromStdString(large), "PNG"));
    // A fresh icon is set now that the large file exists. The 128 picture asked for next must be
    // the yellow 256 one scaled down, not the red 16 scaled up.
    Application->SetIcon(large, {{16, raw("16.rgba", 16, Qt::red)}});
    const QImage big = main->Window()->windowIcon().pixmap(QSize(128, 128)).toImage();
    EXPECT_EQ(big.size(), QSize(128, 128));
    EXPECT_EQ(big.pixelColor(64, 64), QColor(Qt::yellow));
    // The icon belongs to the application and not to these windows, so it would otherwise stay on
    // for later tests and point at this test's files.
    QApplication::setWindowIcon(QIcon());
}
