// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: owns the windows from start-up to exit, runs the
// event loop, and is the one owner of activation and modal display: it
// decides which window is active, which windows are modal, and when a
// window's activation event fires.  It also shows errors.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/error.h"

class QApplication;
class QEventLoop;

namespace platform {

class TApplication : public TObject {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the toolkit.  Creates the Qt application object unless one
    // exists already (as in tests).  From here on Qt's own messages are
    // printed again (see RefuseToStartWithoutDisplay).
    void Initialize(int& argc, char** argv);

    // The icon of every window of the program, from a picture file, and
    // the same icon drawn at smaller sizes: each the raw pixels of a square
    // picture of the size given (size × size RGBA bytes, row by row, not
    // premultiplied), which need no decoder.  The window system is offered
    // the smaller ones; the large picture is read only for a size above
    // them.  Nothing is read before a window asks.
    struct IconPicture {
        int size;
        std::string file;
    };
    void SetIcon(const std::string& picture, std::vector<IconPicture> presized = {});

    // Set before the windows are created.  When true, the main window
    // carries the program's taskbar entry and every later window belongs to
    // it: no taskbar entry of its own, kept above the main window.  When
    // false, every window is a top-level window of its own.
    bool MainFormOnTaskBar = false;

    // Creates a window, fills `reference` and runs its create event.  The
    // first window created becomes the main window.  DestroyForms sets
    // `reference` back to null, so it must live as long as the windows (the
    // program's are globals).
    template <class T>
    void CreateForm(T*& reference) {
        reference = nullptr;
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form), [&reference] { reference = nullptr; });
        RunCreateEvent(*reference);
    }
    // The same for a form built when first needed: its create event fires
    // when it is built.
    template <class T>
    void CreateForm(FormReference<T>& reference) {
        reference = nullptr;
        auto form = std::make_unique<T>();
        T* created = form.get();
        reference = created;
        Adopt(std::move(form), [&reference] { reference = nullptr; });
        RunCreateEvent(*created);
    }

    // Shows the main window and processes events until it has closed.
    void Run();
    // Ends the event loop once the running handlers have returned.
    void Terminate();

    // The standard error display: shows the error's message text.
    void ShowException(const Error& error);

    TForm* MainForm() const { return main_; }
    // Class names of the windows in the order they were created.
    const std::vector<std::string>& CreationOrder() const { return creationOrder_; }

    // Runs an event handler: an error it raises is shown, and the event loop
    // goes on with the next event.
    void Dispatch(const std::function<void()>& handler);
    // The same, the error shown only once `form` takes input (see
    // TForm::HoldInput).
    void Dispatch(const std::function<void()>& handler, TForm& form);

    // Where error messages go: a modal message box unless replaced (tests).
    using ErrorDisplay = std::function<void(const AnsiString& message)>;
    void SetErrorDisplay(ErrorDisplay display) { errorDisplay_ = std::move(display); }

    // What the windows' Show, Hide, ShowModal, Modal and Close do.
    void ShowForm(TForm& form);
    void HideForm(TForm& form);
    void RunModal(TForm& form);
    bool IsModal(const TForm& form) const;
    void CloseForm(TForm& form);
    // The window system reports that the window of `form` became active.
    void WindowSystemActivated(TForm& form);

    // Readies every window for its first showing (see TForm::Prepare).
    void PrepareWindows();

    // Destroys every window, last created first, and sets the references
    // that CreateForm filled back to null.
    void DestroyForms();
    // At the end of the program: the windows, then the toolkit, while the
    // program's own state still exists.
    void Finalize();

private:
    struct ModalDisplay;

    void Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference);
    void RunCreateEvent(TForm& form);
    void FocusTaken(TForm& form);
    ModalDisplay* ModalDisplayOf(const TForm& form) const;
    void ShowMessageText(const AnsiString& message);
    void PrepareWindowsWhenIdle();

    std::unique_ptr<QApplication> ownedQt_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<std::function<void()>> clearReferences_;
    std::vector<std::string> creationOrder_;
    std::vector<ModalDisplay*> modalStack_;  // innermost last
    TForm* main_ = nullptr;
    TForm* active_ = nullptr;
    QEventLoop* mainLoop_ = nullptr;
    bool running_ = false;
    bool terminated_ = false;
    bool preparing_ = false;
    ErrorDisplay errorDisplay_;
};

extern TApplication* const Application;

// When no window can be opened at all (no display), says so in one line on
// the standard error stream and ends the program with exit code 1.  Called
// before Initialize.
void RefuseToStartWithoutDisplay();

}  // namespace platform
