#include "controls.h"

#include <QApplication>
#include <QCloseEvent>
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

namespace {

// The Qt window behind a form: hands the window system's close requests and
// activation reports to the layer, which decides what they mean.
class FormWindow : public QWidget {
public:
    explicit FormWindow(QWidget* owner) : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags()) {}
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

QPlainTextEdit* MemoWidget(const TMemo& memo) { return static_cast<QPlainTextEdit*>(memo.Widget()); }

// A line break inside one line of a memo: shown within that line.
QString OneLine(const AnsiString& text) {
    QString line = ToUnicode(text);
    line.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    line.replace(QLatin1Char('\r'), QChar::LineSeparator);
    line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return line;
}

}  // namespace

// ---------------------------------------------------------------- controls

TControl::TControl(QWidget* widget) : widget_(widget), name_(widget->objectName().toStdString()) {}

bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::Show() { widget_->setVisible(true); }
void TControl::Hide() { widget_->setVisible(false); }
void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
bool TControl::Focused() const { return widget_->hasFocus(); }

TLabel::TLabel(QLabel* widget) : TControl(widget) {}

AnsiString TLabel::Caption() const { return FromUnicode(static_cast<QLabel*>(Widget())->text()); }

void TLabel::SetCaption(const AnsiString& caption) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setText(ToUnicode(caption));
    if (detail::SizesItself(label)) label->adjustSize();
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

TCustomEdit::TCustomEdit(QLineEdit* widget) : TControl(widget), hooks_(std::make_unique<Hooks>(*this)) {
    widget->installEventFilter(hooks_.get());
    QObject::connect(widget, &QLineEdit::textChanged, hooks_.get(), [this] {
        if (OnChange) Application->Dispatch([this] { OnChange(); });
    });
}

TCustomEdit::~TCustomEdit() { Widget()->removeEventFilter(hooks_.get()); }

AnsiString TCustomEdit::Text() const { return FromUnicode(static_cast<QLineEdit*>(Widget())->text()); }
void TCustomEdit::SetText(const AnsiString& text) { static_cast<QLineEdit*>(Widget())->setText(ToUnicode(text)); }
void TCustomEdit::Clear() { SetText(AnsiString()); }

void TEdit::SetPasswordChar(char passwordChar) {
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

TMemo::TMemo(QPlainTextEdit* widget) : TControl(widget) {
    widget->document()->setUndoRedoEnabled(false);  // the program's lines are no edit history
}

int TMemo::LineCount() const { return MemoWidget(*this)->document()->blockCount(); }

AnsiString TMemo::Line(int index) const {
    if (index < 0 || index >= LineCount()) return AnsiString();
    QString line = MemoWidget(*this)->document()->findBlockByNumber(index).text();
    return FromUnicode(line.replace(QChar::LineSeparator, QLatin1Char('\n')));
}

std::vector<AnsiString> TMemo::Lines() const {
    std::vector<AnsiString> lines;
    for (int i = 0; i < LineCount(); ++i) lines.push_back(Line(i));
    return lines;
}

void TMemo::SetLine(int index, const AnsiString& text) {
    if (index < 0 || index >= LineCount()) return;
    // Only the line that changed is laid out again.
    QTextCursor cursor(MemoWidget(*this)->document()->findBlockByNumber(index));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(OneLine(text));
}

void TMemo::Clear() { MemoWidget(*this)->setPlainText(QString()); }

void TMemo::LoadFromFile(const AnsiString& fileName) {
    QString text;
    bool first = true;
    for (const AnsiString& line : SplitLines(ReadTextFile(fileName))) {
        if (!first) text.append(QLatin1Char('\n'));
        first = false;
        text.append(ToUnicode(line));
    }
    MemoWidget(*this)->setPlainText(text);
}

TBitBtn::TBitBtn(QPushButton* widget) : TControl(widget) {
    QObject::connect(widget, &QPushButton::clicked, widget, [this] {
        if (OnClick) Application->Dispatch([this] { OnClick(); });
    });
}

AnsiString TBitBtn::Caption() const { return FromUnicode(static_cast<QPushButton*>(Widget())->text()); }

TImage::TImage(QLabel* widget) : TControl(widget) {}

// ---------------------------------------------------------------- windows

TForm::TForm() {
    TForm* main = Application->MainForm();
    auto* window = new FormWindow(main && Application->MainFormOnTaskBar ? main->Window() : nullptr);
    window_ = window;
    window->onCloseRequest = [this] { Application->Dispatch([this] { Close(); }); };
    window->onActivated = [this] { Application->WindowSystemActivated(*this); };
}

TForm::~TForm() {
    controls_.clear();
    delete window_;
}

void TForm::FinishLayout() {
    className_ = window_->objectName().toStdString();
    detail::FinishLayout(window_);
}

void TForm::Adopt(std::unique_ptr<TControl> control) { controls_.push_back(std::move(control)); }

AnsiString TForm::Caption() const { return FromUnicode(window_->windowTitle()); }
bool TForm::Visible() const { return window_->isVisible(); }

void TForm::Show() { Application->ShowForm(*this); }
void TForm::Hide() { Application->HideForm(*this); }
void TForm::ShowModal() { Application->RunModal(*this); }
bool TForm::Modal() const { return Application->IsModal(*this); }
void TForm::Close() { Application->CloseForm(*this); }

void TForm::Prepare(bool render) {
    if (!prepared_) {
        detail::PrepareLayout(window_);
        prepared_ = true;
    }
    if (render && !rendered_) {
        rendered_ = true;
        window_->ensurePolished();
        (void)window_->grab();
    }
}

void TForm::PutOnScreen() {
    if (!window_->isVisible()) {
        Prepare();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        if (detail::FillsWorkArea(window_)) {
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
    window_->setEnabled(true);  // a closed modal window took no input while hidden
    window_->show();
    if (QGuiApplication::platformName() != u"offscreen") window_->raise();  // offscreen cannot raise
    window_->activateWindow();
}

}  // namespace platform
