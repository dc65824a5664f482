// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <csignal>

#include "platform/screen.h"
#include "platform/text.h"

namespace platform {

using namespace platform::literals;

namespace {

TApplication gApplication;

// An icon whose pictures are read when first asked for: a desktop asks
// when it shows a window, the offscreen platform never does.  (Qt's own
// icon from a file decodes the picture at once.)  The window system is
// offered the small pictures: X11's asks for every size offered as each
// window is created, and decoding the 256-pixel PNG there cost 12.5
// million instructions of start-up under callgrind, about half of what the
// program adds to Qt's own start-up.  The small pictures are raw pixels:
// as four small PNGs the icon still cost 4.2 million (a decoder looked up
// and set up for each file, then the decoding), as raw pixels 1.1 million.
// A size above them is drawn from the large picture.
class IconOnDemand : public QIconEngine {
public:
    struct Picture {
        int size;  // 0: the large picture, for every other size
        QString file;
        QIcon icon;  // once read
    };
    explicit IconOnDemand(std::vector<Picture> pictures) : pictures_(std::move(pictures)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        For(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return For(size).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return For(size).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return For(size * scale).pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        for (const Picture& picture : pictures_)
            if (picture.size > 0) sizes << QSize(picture.size, picture.size);
        return sizes.isEmpty() ? For(QSize()).availableSizes(mode, state) : sizes;
    }
    bool isNull() override { return false; }
    QIconEngine* clone() const override {
        std::vector<Picture> pictures;
        for (const Picture& picture : pictures_) pictures.push_back({picture.size, picture.file, {}});
        return new IconOnDemand(std::move(pictures));
    }

private:
    // The smallest pre-sized picture at least as large as `size`, else the
    // large one (the pictures are ordered by size, the large one last).
    const QIcon& For(const QSize& size) {
        const int edge = std::max(size.width(), size.height());
        auto picture = std::find_if(pictures_.begin(), pictures_.end(),
                                    [edge](const Picture& p) { return p.size == 0 || (edge > 0 && p.size >= edge); });
        if (picture->icon.isNull()) picture->icon = picture->size ? RawIcon(*picture) : QIcon(picture->file);
        return picture->icon;
    }
    // A small picture: size × size pixels as RGBA bytes, row by row; none
    // when the file does not hold exactly that.
    static QIcon RawIcon(const Picture& picture) {
        QFile file(picture.file);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        if (bytes.size() != qsizetype(picture.size) * picture.size * 4) return {};
        const QImage image(reinterpret_cast<const uchar*>(bytes.constData()), picture.size, picture.size, picture.size * 4,
                           QImage::Format_RGBA8888);
        return QIcon(QPixmap::fromImage(image.copy()));
    }
    std::vector<Picture> pictures_;
};

}  // namespace

TApplication* const Application = &gApplication;

// A modal display in progress: its window, the window that was active
// before it, and its nested event loop once it waits for input.
struct TApplication::ModalDisplay {
    TForm* form;
    TForm* previous;
    QEventLoop* loop = nullptr;
    bool closeRequested = false;
};

// What the program leaves to an ending process; of external linkage, so that
// the store to it stays.
void* gLeftToTheProcess = nullptr;

TApplication::TApplication() = default;
// Reached with windows still alive only when the process ends through
// exit() from inside the event loop: Qt does so when its display goes away.
// By then Qt's own storage is gone, so the windows and the toolkit are left
// to the ending process instead of being destroyed (held from a global, so
// that a leak checker sees them as kept, not lost).
TApplication::~TApplication() {
    if (forms_.empty() && !ownedQt_) return;
    struct LeftToTheProcess {
        std::vector<std::unique_ptr<TForm>> forms;
        std::unique_ptr<QApplication> qt;
    };
    gLeftToTheProcess = new LeftToTheProcess{std::move(forms_), std::move(ownedQt_)};
}

void TApplication::Initialize(int& argc, char** argv) {
#ifdef SIGPIPE
    // A closed or broken standard output loses the trace, not the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    detail::IgnoreUnusableScaleFactor();
    if (!QApplication::instance()) ownedQt_ = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(nullptr);  // the window system is reached: Qt's own messages again
    QApplication::setQuitOnLastWindowClosed(false);
    // Fonts of the layouts that Linux does not have: the closest with Cyrillic.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")});
    QFont::insertSubstitutions(QStringLiteral("Symbol"), {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
    SetDecimalSeparator(SystemDecimalSeparator());
}

void TApplication::SetIcon(const std::string& picture, std::vector<IconPicture> presized) {
    std::sort(presized.begin(), presized.end(), [](const IconPicture& a, const IconPicture& b) { return a.size < b.size; });
    std::vector<IconOnDemand::Picture> pictures;
    for (const IconPicture& small : presized)
        if (small.size > 0) pictures.push_back({small.size, QString::fromStdString(small.file), {}});
    pictures.push_back({0, QString::fromStdString(picture), {}});
    QApplication::setWindowIcon(QIcon(new IconOnDemand(std::move(pictures))));
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference) {
    TForm& adopted = *form;
    forms_.push_back(std::move(form));
    clearReferences_.push_back(std::move(clearReference));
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
    std::vector<QSize> sizes;
    for (const auto& form : forms_) sizes.push_back(form->SizeOnScreen());
    const double layoutScale = detail::FitScreen(sizes);
    for (const auto& form : forms_) form->ScaleToScreen(layoutScale);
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
    if (!modalStack_.empty() && modalStack_.back()->form != &form) return;  // input goes to the modal window only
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

void TApplication::ShowForm(TForm& form) {
    form.PutOnScreen();
    FocusTaken(form);
}

void TApplication::HideForm(TForm& form) {
    form.Window()->hide();
    // The focus leaves with the window: showing it again activates it again.
    if (active_ == &form) active_ = nullptr;
}

void TApplication::RunModal(TForm& form) {
    if (IsModal(form) || form.Visible()) throw Error("Нельзя показать модально окно, которое уже видно"_a);
    QWidget* window = form.Window();
    ModalDisplay display{&form, active_};
    modalStack_.push_back(&display);
    window->setWindowModality(Qt::ApplicationModal);
    form.PutOnScreen();

    // The focus passes to the modal window: its activation event, then input.
    active_ = &form;
    Dispatch([&form] {
        if (form.OnActivate) form.OnActivate();
    });
    if (!display.closeRequested) {
        QEventLoop loop;
        display.loop = &loop;
        PrepareWindowsWhenIdle();
        loop.exec();
        display.loop = nullptr;
    }

    // The window stays disabled while hidden: clicks that the window system
    // still delivers to it (a bouncing button, a slow machine) run nothing.
    // Putting it on screen again enables it.
    window->hide();
    window->setWindowModality(Qt::NonModal);
    modalStack_.pop_back();
    // The focus goes back without an activation event.
    active_ = display.previous;
    if (active_ && active_->Visible()) active_->Window()->activateWindow();
}

TApplication::ModalDisplay* TApplication::ModalDisplayOf(const TForm& form) const {
    for (ModalDisplay* display : modalStack_)
        if (display->form == &form) return display;
    return nullptr;
}

bool TApplication::IsModal(const TForm& form) const { return ModalDisplayOf(form) != nullptr; }

void TApplication::CloseForm(TForm& form) {
    if (ModalDisplay* display = ModalDisplayOf(form)) {
        display->closeRequested = true;
        // The window takes no more input: a second click already queued
        // behind the one being handled must not run its handler again.
        form.Window()->setEnabled(false);
        if (display->loop) display->loop->quit();  // takes effect when the running handler returns
        return;
    }
    if (&form == main_) {
        Terminate();
        return;
    }
    HideForm(form);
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

void TApplication::Dispatch(const std::function<void()>& handler, TForm& form) {
    AnsiString message;
    try {
        handler();
        return;
    } catch (const Error& error) {
        message = error.Message();
    } catch (...) {
    }
    form.WhenTakingInput([this, message] { ShowMessageText(message); });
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

// Once a window waits for input, the windows not shown yet are built and
// readied one step at a time from the event loop, so that their first
// showing is quick and no step keeps the pupil's input waiting long.
void TApplication::PrepareWindowsWhenIdle() {
    if (preparing_) return;
    preparing_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        for (auto& form : forms_) {
            TForm& next = *form;
            if (!next.Built() || (!next.Rendered() && !next.Visible())) {
                Dispatch([&next] {
                    if (next.Built())
                        next.Prepare(true);
                    else
                        next.Build();
                });
                preparing_ = false;
                PrepareWindowsWhenIdle();
                return;
            }
        }
    });
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) forms_.pop_back();
    for (const auto& clear : clearReferences_) clear();
    clearReferences_.clear();
    creationOrder_.clear();
    modalStack_.clear();
    main_ = nullptr;
    active_ = nullptr;
    terminated_ = false;
    preparing_ = false;
}

}  // namespace platform
