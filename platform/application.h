#pragma once
// The application object: owns the windows from start-up to exit, runs the
// event loop, decides the activation of windows and shows errors.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "error.h"

class QApplication;
class QEventLoop;

namespace platform {

class TApplication : public TObject {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the toolkit.  Creates the Qt application object unless one
    // exists already (as in tests).
    void Initialize(int& argc, char** argv);

    // The icon of every window of the program, from a picture file.
    void SetIcon(const std::string& picture);

    // The main window carries the program's own taskbar entry.
    bool MainFormOnTaskBar = false;

    // Creates a window, fills `reference` and runs its create event.  The
    // first window created becomes the main window.
    template <class T>
    void CreateForm(T*& reference) {
        reference = nullptr;
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
        RunCreateEvent(*reference);
    }

    // Shows the main window and processes events until it has closed.
    void Run();
    // Ends the event loop once the running handlers have returned.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The standard error display: shows the error's message text.
    void ShowException(const Error& error);

    TForm* MainForm() const { return main_; }
    // The window of the program that holds the focus, as the layer counts it.
    TForm* ActiveForm() const { return active_; }
    // Class names of the windows in the order they were created.
    const std::vector<std::string>& CreationOrder() const { return creationOrder_; }

    // Runs an event handler: an error it raises is shown, and the event loop
    // goes on with the next event.
    void Dispatch(const std::function<void()>& handler);

    // Where error messages go: a modal message box unless replaced (tests).
    using ErrorDisplay = std::function<void(const AnsiString& message)>;
    void SetErrorDisplay(ErrorDisplay display) { errorDisplay_ = std::move(display); }

    // Readies every window for its first showing (see TForm::Prepare).
    void PrepareWindows();

    // Destroys every window, last created first.
    void DestroyForms();
    // At the end of the program: the windows, then the toolkit, while the
    // program's own state still exists.
    void Finalize();

private:
    friend class TForm;
    void Adopt(std::unique_ptr<TForm> form);
    void RunCreateEvent(TForm& form);
    void FocusTaken(TForm& form);
    void WindowSystemActivated(TForm& form);
    void ShowMessageText(const AnsiString& message);
    void PrepareWindowsWhenIdle();

    std::unique_ptr<QApplication> ownedQt_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<std::string> creationOrder_;
    std::vector<TForm*> modalStack_;
    TForm* main_ = nullptr;
    TForm* active_ = nullptr;
    QEventLoop* mainLoop_ = nullptr;
    bool running_ = false;
    bool terminated_ = false;
    bool preparing_ = false;
    ErrorDisplay errorDisplay_;
};

extern TApplication* const Application;

}  // namespace platform
