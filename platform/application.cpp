#include "application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <csignal>

#include "text.h"

namespace platform {

using namespace platform::literals;

namespace {
TApplication gApplication;
}  // namespace

TApplication* const Application = &gApplication;

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

void TApplication::Initialize(int& argc, char** argv) {
#ifdef SIGPIPE
    // A closed or broken standard output loses the trace, not the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (!QApplication::instance()) ownedQt_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Fonts of the layouts that Linux does not have: the closest with Cyrillic.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")});
    QFont::insertSubstitutions(QStringLiteral("Symbol"),
                               {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
    SetDecimalSeparator(SystemDecimalSeparator());
}

void TApplication::SetIcon(const std::string& picture) {
    QApplication::setWindowIcon(QIcon(QString::fromStdString(picture)));
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    TForm& adopted = *form;
    forms_.push_back(std::move(form));
    creationOrder_.push_back(adopted.ClassName());
    if (!main_) main_ = &adopted;
}

void TApplication::RunCreateEvent(TForm& form) {
    if (form.OnCreate) form.OnCreate();
}

void TApplication::Run() {
    if (!main_ || terminated_) return;
    QEventLoop loop;
    mainLoop_ = &loop;
    running_ = true;
    main_->PutOnScreen();
    // The main window takes the focus from none once the loop runs.
    QTimer::singleShot(0, &loop, [this] { FocusTaken(*main_); });
    loop.exec();
    mainLoop_ = nullptr;
    running_ = false;
    for (auto& form : forms_) form->Window()->hide();
}

void TApplication::Terminate() {
    terminated_ = true;
    if (mainLoop_) mainLoop_->quit();
}

void TApplication::FocusTaken(TForm& form) {
    if (!modalStack_.empty() && modalStack_.back() != &form) return;  // input goes to the modal window only
    if (active_ == &form) return;
    active_ = &form;
    Dispatch([&form] {
        if (form.OnActivate) form.OnActivate();
    });
}

void TApplication::WindowSystemActivated(TForm& form) {
    // The window system reports activation also when a modal window hands the
    // focus back and when the program comes back from another application;
    // the layer counts only a change between windows of the program.
    if (!running_ || !modalStack_.empty() || active_ == nullptr || active_ == &form || !form.Visible()) return;
    FocusTaken(form);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Error& error) {
        ShowMessageText(error.Message());
    } catch (...) {
        ShowMessageText(AnsiString());
    }
}

void TApplication::ShowException(const Error& error) { ShowMessageText(error.Message()); }

void TApplication::ShowMessageText(const AnsiString& message) {
    if (errorDisplay_) {
        errorDisplay_(message);
        return;
    }
    QWidget* parent = active_ ? active_->Window() : nullptr;
    QMessageBox box(QMessageBox::Critical, ToUnicode("Ошибка"_a), ToUnicode(message), QMessageBox::Ok, parent);
    box.exec();
}

void TApplication::Finalize() {
    DestroyForms();
    ownedQt_.reset();
}

void TApplication::PrepareWindows() {
    for (auto& form : forms_) form->Prepare(true);
}

// Once a window waits for input, the windows not shown yet are readied one at
// a time from the event loop, so that their first showing is quick.
void TApplication::PrepareWindowsWhenIdle() {
    if (preparing_) return;
    preparing_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        for (auto& form : forms_) {
            if (!form->rendered_ && !form->Visible()) {
                form->Prepare(true);
                preparing_ = false;
                PrepareWindowsWhenIdle();
                return;
            }
        }
    });
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) forms_.pop_back();
    creationOrder_.clear();
    modalStack_.clear();
    main_ = nullptr;
    active_ = nullptr;
    terminated_ = false;
    preparing_ = false;
}

}  // namespace platform
