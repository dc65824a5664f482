#include "controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "application.h"
#include "layout.h"
#include "textfile.h"

namespace platform {

using namespace platform::literals;

namespace {

// The Qt window behind a form: hands the window system's close requests and
// activation reports to the layer, which decides what they mean.
class FormWindow : public QWidget {
public:
    explicit FormWindow(QWidget* parent) : QWidget(parent, parent ? Qt::Window : Qt::WindowFlags()) {}
    std::function<void()> onCloseRequest;
    std::function<void()> onActivated;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();  // the layer closes the window itself
        if (onCloseRequest) onCloseRequest();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        detail::AlignClientControls(this);
    }
    bool event(QEvent* event) override {
        const bool result = QWidget::event(event);
        if (event->type() == QEvent::WindowActivate && onActivated) onActivated();
        return result;
    }
};

template <class Widget>
Widget* As(QWidget* widget, const char* kind) {
    auto* typed = qobject_cast<Widget*>(widget);
    if (!typed) throw Error("Элемент "_a + widget->objectName().toStdString() + " не является элементом вида "_a + kind);
    return typed;
}

}  // namespace

// ---------------------------------------------------------------- controls

TControl::TControl(TForm& owner, QWidget* widget)
    : owner_(&owner), widget_(widget), name_(widget->objectName().toStdString()) {}

bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::Show() { widget_->setVisible(true); }
void TControl::Hide() { widget_->setVisible(false); }
void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
bool TControl::Focused() const { return widget_->hasFocus(); }

TLabel::TLabel(TForm& owner, QWidget* widget) : TControl(owner, As<QLabel>(widget, "label")) {}

AnsiString TLabel::Caption() const { return FromUnicode(static_cast<QLabel*>(Widget())->text()); }

void TLabel::SetCaption(const AnsiString& caption) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setText(ToUnicode(caption));
    if (label->property("autoSize").toBool()) label->adjustSize();
}

void TLabel::SetTransparent(bool transparent) { Widget()->setAutoFillBackground(!transparent); }
bool TLabel::Transparent() const { return !Widget()->autoFillBackground(); }

struct TCustomEdit::Hooks : QObject {
    explicit Hooks(TCustomEdit& edit) : edit_(edit) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QString text = keyEvent->text();
        if (text.size() != 1 || keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab) return false;
        if (!edit_.OnKeyPress) return false;
        char key = FromUnicode(text)[0];
        const char typed = key;
        bool failed = true;
        Application->Dispatch([&] {
            edit_.OnKeyPress(key);
            failed = false;
        });
        if (failed || key == 0) return true;  // the character is dropped
        if (key != typed) {
            static_cast<QLineEdit*>(edit_.Widget())->insert(ToUnicode(AnsiString(1, key)));
            return true;
        }
        return false;
    }
    TCustomEdit& edit_;
};

TCustomEdit::TCustomEdit(TForm& owner, QWidget* widget)
    : TControl(owner, As<QLineEdit>(widget, "edit")), hooks_(std::make_unique<Hooks>(*this)) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    edit->installEventFilter(hooks_.get());
    QObject::connect(edit, &QLineEdit::textChanged, hooks_.get(), [this] {
        if (OnChange) Application->Dispatch([this] { OnChange(); });
    });
}

TCustomEdit::~TCustomEdit() {
    if (Widget()) Widget()->removeEventFilter(hooks_.get());
}

AnsiString TCustomEdit::Text() const { return FromUnicode(static_cast<QLineEdit*>(Widget())->text()); }
void TCustomEdit::SetText(const AnsiString& text) { static_cast<QLineEdit*>(Widget())->setText(ToUnicode(text)); }
void TCustomEdit::Clear() { SetText(AnsiString()); }

void TEdit::SetPasswordChar(char passwordChar) {
    passwordChar_ = passwordChar;
    auto* edit = static_cast<QLineEdit*>(Widget());
    if (passwordChar == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyleSheet(QString());
        return;
    }
    const QChar shown = ToUnicode(AnsiString(1, passwordChar)).at(0);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(shown.unicode()));
    edit->setEchoMode(QLineEdit::Password);
}

TMemo::TMemo(TForm& owner, QWidget* widget) : TControl(owner, As<QPlainTextEdit>(widget, "memo")) {
    lines_ = SplitLines(FromUnicode(widget->property("designText").toString()) + "\n");
}

void TMemo::EnsureShown() {
    if (!rendered_) Render();
}

AnsiString TMemo::Line(int index) const {
    return index >= 0 && index < LineCount() ? lines_[static_cast<std::size_t>(index)] : AnsiString();
}

void TMemo::SetLine(int index, const AnsiString& text) {
    if (index < 0 || index >= LineCount()) return;
    lines_[static_cast<std::size_t>(index)] = text;
    // Only the line that changed is laid out again.
    auto* memo = static_cast<QPlainTextEdit*>(Widget());
    QTextDocument* document = memo->document();
    const bool oneLine = text.find_first_of("\r\n") == AnsiString::npos;
    if (!rendered_ || !oneLine || document->blockCount() != LineCount()) {
        Render();
        return;
    }
    QTextCursor cursor(document->findBlockByNumber(index));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(ToUnicode(text));
}

void TMemo::LoadFromFile(const AnsiString& fileName) {
    lines_ = SplitLines(ReadTextFile(fileName));
    Render();
}

void TMemo::Render() {
    QString text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text.append(QLatin1Char('\n'));
        text.append(ToUnicode(lines_[i]));
    }
    auto* memo = static_cast<QPlainTextEdit*>(Widget());
    rendered_ = true;
    memo->setPlainText(text);
    memo->document()->setUndoRedoEnabled(false);  // the program's lines are no edit history
}

TBitBtn::TBitBtn(TForm& owner, QWidget* widget) : TControl(owner, As<QPushButton>(widget, "button")) {
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked, Widget(), [this] {
        if (OnClick) Application->Dispatch([this] { OnClick(); });
    });
}

AnsiString TBitBtn::Caption() const { return FromUnicode(static_cast<QPushButton*>(Widget())->text()); }

TImage::TImage(TForm& owner, QWidget* widget) : TControl(owner, As<QLabel>(widget, "picture")) {}

bool TImage::HasPicture() const {
    const QPixmap pixmap = static_cast<QLabel*>(Widget())->pixmap();
    return !pixmap.isNull();
}

// ---------------------------------------------------------------- windows

TForm::TForm(const std::string& layoutName) {
    TForm* main = Application->MainForm();
    auto* window = new FormWindow(main ? main->Window() : nullptr);
    window_ = window;
    try {
        const detail::WindowLayout layout =
            detail::BuildLayout(QStringLiteral(":/layouts/%1.ui").arg(QString::fromStdString(layoutName)), window);
        className_ = layout.className.toStdString();
        window->setProperty("placement", layout.placement);
        if (layout.borderStyle == u"none") window->setWindowFlag(Qt::FramelessWindowHint, true);
    } catch (...) {
        delete window;
        window_ = nullptr;
        throw;
    }
    window->onCloseRequest = [this] { Application->Dispatch([this] { Close(); }); };
    window->onActivated = [this] { Application->WindowSystemActivated(*this); };
}

TForm::~TForm() {
    controls_.clear();
    delete window_;
}

QWidget* TForm::ChildWidget(const std::string& name) const {
    auto* widget = window_->findChild<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
    if (!widget) throw Error("В окне "_a + className_ + " нет элемента "_a + name);
    return widget;
}

AnsiString TForm::KindMismatch(const std::string& name) const {
    return "Элемент "_a + name + " окна "_a + className_ + " другого вида"_a;
}

AnsiString TForm::Caption() const { return FromUnicode(window_->windowTitle()); }
bool TForm::Visible() const { return window_->isVisible(); }

void TForm::Prepare(bool render) {
    if (!prepared_) {
        for (auto& [name, control] : controls_)
            if (auto* memo = dynamic_cast<TMemo*>(control.get())) memo->EnsureShown();
        detail::PrepareLayout(window_);
        prepared_ = true;
    }
    if (render && !rendered_) {
        rendered_ = true;
        window_->ensurePolished();
        (void)window_->grab();
    }
}

void TForm::Place() {
    Prepare();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (window_->property("placement").toString() == u"workArea") {
        window_->setGeometry(workArea);
        window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
    } else {
        TForm* main = Application->MainForm();
        const QRect over = main && main != this && main->Visible() ? main->Window()->frameGeometry() : workArea;
        QRect frame(QPoint(0, 0), window_->size());
        frame.moveCenter(over.center());
        window_->move(frame.topLeft());
    }
}

void TForm::PutOnScreen() {
    if (!window_->isVisible()) Place();
    window_->show();
    if (QGuiApplication::platformName() != u"offscreen") window_->raise();  // offscreen cannot raise
    window_->activateWindow();
}

void TForm::Show() {
    PutOnScreen();
    Application->FocusTaken(*this);
}

void TForm::Hide() {
    window_->hide();
    if (Application->active_ == this) Application->active_ = nullptr;
}

void TForm::ShowModal() {
    if (modal_ || window_->isVisible()) throw Error("Нельзя показать модально окно, которое уже видно"_a);
    TApplication& app = *Application;
    TForm* previous = app.active_;
    modal_ = true;
    closeRequested_ = false;
    app.modalStack_.push_back(this);
    window_->setWindowModality(Qt::ApplicationModal);
    PutOnScreen();

    // The focus passes to the modal window: its activation event, then input.
    app.active_ = this;
    app.Dispatch([this] {
        if (OnActivate) OnActivate();
    });
    if (!closeRequested_) {
        QEventLoop loop;
        modalLoop_ = &loop;
        app.PrepareWindowsWhenIdle();
        loop.exec();
        modalLoop_ = nullptr;
    }

    window_->hide();
    window_->setEnabled(true);
    window_->setWindowModality(Qt::NonModal);
    app.modalStack_.pop_back();
    modal_ = false;
    // The focus goes back without an activation event.
    app.active_ = previous;
    if (previous && previous->Visible()) previous->Window()->activateWindow();
}

void TForm::Close() {
    if (modal_) {
        closeRequested_ = true;
        // The window takes no more input: a second click already queued
        // behind the one being handled must not run its handler again.
        window_->setEnabled(false);
        if (modalLoop_) modalLoop_->quit();  // takes effect when the running handler returns
        return;
    }
    if (this == Application->MainForm()) {
        Application->Terminate();
        return;
    }
    Hide();
}

}  // namespace platform
