// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <QWindow>
#include <QWidget>

#include <algorithm>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/layout.h"
#include "platform/textfile.h"

namespace platform {

namespace {

// The Qt window behind a form: hands the window system's close requests and
// activation reports to the layer, which decides what they mean.
class FormWindow : public QWidget {
public:
    explicit FormWindow(QWidget* owner) : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags()) {}
    std::function<void()> onCloseRequest;
    std::function<void()> onActivated;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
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

// Drops the input meant for a window that holds it: the pupil's presses and
// keys reach none of its controls.
class InputHold : public QObject {
public:
    static InputHold& Of() {
        static InputHold* hold = [] {
            auto* created = new InputHold;
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return *hold;
    }
    std::vector<QWidget*> held;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (held.empty() || !receiver->isWidgetType()) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: break;
        default: return false;
        }
        QWidget* window = static_cast<QWidget*>(receiver)->window();
        return std::find(held.begin(), held.end(), window) != held.end();
    }
};

QPlainTextEdit* MemoWidget(const TMemo& memo) { return static_cast<QPlainTextEdit*>(memo.Widget()); }

// A line break inside one line of a memo: shown within that line.
QString OneLine(QString line) {
    line.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    line.replace(QLatin1Char('\r'), QChar::LineSeparator);
    line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return line;
}

// A memo line is held in pieces of at most kPieceLength characters, one
// paragraph each, the later ones marked as the line's continuation: the
// memo lays out only the paragraphs on screen, while laying out one
// paragraph costs time that grows with the square of its length (a comment
// file of one line of a mebibyte took minutes).  A piece ends after a blank
// near its end when there is one, so that a long line breaks where it would
// wrap anyway.
constexpr qsizetype kPieceLength = 2048;
constexpr qsizetype kBlankSearch = 128;
constexpr int kContinuation = 1;

std::vector<QString> Pieces(const QString& line) {
    std::vector<QString> pieces;
    qsizetype start = 0;
    while (line.size() - start > kPieceLength) {
        qsizetype end = start + kPieceLength;
        for (qsizetype i = end; i > end - kBlankSearch; --i)
            if (line.at(i - 1) == QLatin1Char(' ')) {
                end = i;
                break;
            }
        if (line.at(end - 1).isHighSurrogate()) --end;  // a character stays whole
        pieces.push_back(line.mid(start, end - start));
        start = end;
    }
    pieces.push_back(line.mid(start));
    return pieces;
}

bool Continues(const QTextBlock& block) { return block.userState() == kContinuation; }

// The first paragraph of memo line `index`, or an invalid block.
QTextBlock FirstPiece(const QTextDocument* document, int index) {
    int line = -1;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (!Continues(block) && ++line == index) return block;
    return {};
}

QTextBlock LastPiece(QTextBlock block) {
    while (block.next().isValid() && Continues(block.next())) block = block.next();
    return block;
}

// Writes `line` at the cursor, its pieces after the first as continuation
// paragraphs.
void InsertPieces(QTextCursor& cursor, const QString& line) {
    bool first = true;
    for (const QString& piece : Pieces(line)) {
        if (!first) {
            cursor.insertBlock();
            cursor.block().setUserState(kContinuation);
        }
        first = false;
        cursor.insertText(piece);
    }
}

}  // namespace

// ---------------------------------------------------------------- controls

TControl::TControl(QWidget* widget) : widget_(widget), name_(widget->objectName().toStdString()) {}

bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::Show() {
    if (concealed_) {
        concealed_ = false;
        Reveal();
    }
    widget_->setVisible(true);
}

void TControl::Hide() {
    widget_->setVisible(false);
    if (!concealed_) {
        concealed_ = true;
        Conceal();
    }
}

void TControl::ConcealIfHidden() {
    if (widget_->isHidden() && !concealed_) {
        concealed_ = true;
        Conceal();
    }
}
void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
bool TControl::Focused() const { return widget_->hasFocus(); }

TLabel::TLabel(QLabel* widget) : TControl(widget), text_(FromQString(widget->text())) { ConcealIfHidden(); }

AnsiString TLabel::Caption() const { return FromUnicode(ToQString(text_)); }

void TLabel::Conceal() { static_cast<QLabel*>(Widget())->setText(QString()); }
void TLabel::Reveal() { ShowText(ToQString(text_)); }

void TLabel::SetCaption(const AnsiString& caption) { ShowText(ToUnicode(caption)); }
void TLabel::SetCaption(const UnicodeString& caption) { ShowText(ToQString(caption)); }

// The label keeps the whole caption; the widget may show it cut (layout.cpp).
void TLabel::ShowText(const QString& text) {
    text_ = FromQString(text);
    if (!Concealed()) detail::ShowLabelText(static_cast<QLabel*>(Widget()), text);
}

void TLabel::SetTransparent(bool transparent) { Widget()->setAutoFillBackground(!transparent); }
bool TLabel::Transparent() const { return !Widget()->autoFillBackground(); }

// A single-line field holds one line: a line break pasted into it becomes a
// blank.  Qt lets a validator mend the text of every change, pastes included.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override {
        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}\\x{0085}]"));
        if (!input.contains(lineBreak)) return Acceptable;
        const QString before = input.left(position);
        input.replace(lineBreak, QStringLiteral(" "));
        position = static_cast<int>(QString(before).replace(lineBreak, QStringLiteral(" ")).size());
        return Acceptable;
    }
};

struct TCustomEdit::Hooks : QObject {
    explicit Hooks(TCustomEdit& edit) : edit_(edit) {}
    // Sees the field's keys, and those of its completion list while that is
    // open (which hands the keys it does not use on to the field directly).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && completer && watched == completer->popup()) {
            GiveFocusBack();
            detail::CompletionListClosed(edit_.Widget());
        }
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
            Offer();
            return true;
        }
        return false;
    }

    // The entries for the text typed so far, in the list under the field.
    void Offer() {
        if (!completer) return;
        auto* field = static_cast<QLineEdit*>(edit_.Widget());
        const QString typed = KeyOf(field->text());
        QStringList offered;
        if (!typed.isEmpty())
            for (qsizetype i = 0; i < entries.size(); ++i)
                if (keys[i].startsWith(typed)) offered << entries[i];
        // The one entry that is typed already needs no list.
        if (offered.size() == 1 && offered.front() == field->text()) offered.clear();
        model->setStringList(offered);
        if (offered.isEmpty() || !field->hasFocus()) {
            completer->popup()->hide();
            return;
        }
        // The list is as wide as its longest entry, also under a narrow
        // field (the class field is three letters wide).
        QAbstractItemView* list = completer->popup();
        const int rows = std::min(int(offered.size()), completer->maxVisibleItems());
        const int scrollBar = int(offered.size()) > rows ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                              scrollBar + 4);
        completer->complete();
        // Nothing is chosen until the pupil moves into the list: Enter
        // alone keeps the typed text.
        completer->popup()->setCurrentIndex(QModelIndex());
    }

    // A window system that gave the list the focus while it was open (the
    // offscreen one does) gets it back to the field's window when it closes,
    // as a desktop's window system never moves it.
    void GiveFocusBack() {
        QWindow* list = completer->popup()->windowHandle();
        QWidget* window = edit_.Widget()->window();
        if (list && QGuiApplication::focusWindow() == list && window->isVisible()) window->activateWindow();
    }

    QString KeyOf(const QString& text) const {
        return completionKey ? ToQString(completionKey(FromQString(text))) : text.toCaseFolded();
    }

    TCustomEdit& edit_;
    QCompleter* completer = nullptr;
    QStringListModel* model = nullptr;
    QStringList entries;
    QStringList keys;
    CompletionKey completionKey;
};

void TCustomEdit::SetCompletions(std::vector<UnicodeString> entries, CompletionKey key) {
    Hooks& hooks = *hooks_;
    hooks.completionKey = std::move(key);
    hooks.entries.clear();
    hooks.keys.clear();
    for (const UnicodeString& entry : entries) {
        hooks.entries << ToQString(entry);
        hooks.keys << hooks.KeyOf(hooks.entries.back());
    }
    auto* field = static_cast<QLineEdit*>(Widget());
    if (!hooks.completer && !hooks.entries.isEmpty()) {
        hooks.model = new QStringListModel(hooks_.get());
        hooks.completer = new QCompleter(hooks.model, hooks_.get());
        // The layer chooses the entries itself; the completer shows them:
        // with no completion prefix its filter lets every entry through.
        // (Unfiltered, it would make the first entry current as the list
        // opens, which a screen reader announces as chosen.)
        hooks.completer->setCompletionMode(QCompleter::PopupCompletion);
        hooks.completer->setWidget(field);
        hooks.completer->popup()->installEventFilter(hooks_.get());
        detail::AttachCompletionList(hooks.completer->popup(), field);
        QObject::connect(field, &QLineEdit::textEdited, hooks_.get(), [this] { hooks_->Offer(); });
        QObject::connect(hooks.completer, qOverload<const QString&>(&QCompleter::activated), hooks_.get(),
                         [this](const QString& entry) {
            auto* edit = static_cast<QLineEdit*>(Widget());
            edit->setText(entry);
            hooks_->completer->popup()->hide();
        });
    }
    if (hooks.completer) hooks.Offer();
}

std::vector<UnicodeString> TCustomEdit::OfferedCompletions() const {
    std::vector<UnicodeString> offered;
    if (!hooks_->completer || !hooks_->completer->popup()->isVisible()) return offered;
    for (const QString& entry : hooks_->model->stringList()) offered.push_back(FromQString(entry));
    return offered;
}

QWidget* TCustomEdit::CompletionList() const { return hooks_->completer ? hooks_->completer->popup() : nullptr; }

TCustomEdit::TCustomEdit(QLineEdit* widget) : TControl(widget), hooks_(std::make_unique<Hooks>(*this)) {
    widget->installEventFilter(hooks_.get());
    widget->setValidator(new OneLineValidator(widget));
    QObject::connect(widget, &QLineEdit::textChanged, hooks_.get(), [this] {
        if (OnChange) Application->Dispatch([this] { OnChange(); });
    });
}

TCustomEdit::~TCustomEdit() {
    Widget()->removeEventFilter(hooks_.get());
    if (hooks_->completer) hooks_->completer->popup()->removeEventFilter(hooks_.get());
}

AnsiString TCustomEdit::Text() const { return FromUnicode(static_cast<QLineEdit*>(Widget())->text()); }
UnicodeString TCustomEdit::UnicodeText() const { return FromQString(static_cast<QLineEdit*>(Widget())->text()); }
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

TMemo::TMemo(QPlainTextEdit* widget) : TControl(widget), lines_(widget->document()) {
    lines_->setUndoRedoEnabled(false);  // the program's lines are no edit history
    // Owned by the widget itself: the memo's text control deletes a document
    // of its own when another takes its place.
    lines_->setParent(widget);
    ConcealIfHidden();
}

void TMemo::Conceal() {
    if (!empty_) {
        empty_ = new QTextDocument(Widget());
        empty_->setDocumentLayout(new QPlainTextDocumentLayout(empty_));
    }
    MemoWidget(*this)->setDocument(empty_);
}

void TMemo::Reveal() { MemoWidget(*this)->setDocument(lines_); }

int TMemo::LineCount() const {
    int lines = 0;
    for (QTextBlock block = lines_->begin(); block.isValid(); block = block.next())
        if (!Continues(block)) ++lines;
    return lines;
}

AnsiString TMemo::Line(int index) const {
    QTextBlock block = FirstPiece(lines_, index);
    if (!block.isValid()) return AnsiString();
    QString line = block.text();
    for (block = block.next(); block.isValid() && Continues(block); block = block.next()) line += block.text();
    return FromUnicode(line.replace(QChar::LineSeparator, QLatin1Char('\n')));
}

std::vector<AnsiString> TMemo::Lines() const {
    std::vector<AnsiString> lines;
    for (int i = 0; i < LineCount(); ++i) lines.push_back(Line(i));
    return lines;
}

void TMemo::SetLine(int index, const AnsiString& text) { ShowLine(index, ToUnicode(text)); }
void TMemo::SetLine(int index, const UnicodeString& text) { ShowLine(index, ToQString(text)); }

void TMemo::ShowLine(int index, const QString& text) {
    const QTextBlock first = FirstPiece(lines_, index);
    if (!first.isValid()) return;
    // Only the line that changed is laid out again.
    QTextCursor cursor(first);
    cursor.setPosition(LastPiece(first).position() + LastPiece(first).length() - 1, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    InsertPieces(cursor, OneLine(text));
    cursor.endEditBlock();
}

void TMemo::Clear() { lines_->setPlainText(QString()); }

// A file that is valid UTF-8 beyond plain ASCII is read as UTF-8 (as editors
// save today), without its byte-order mark; any other as Windows-1251.
void TMemo::LoadFromFile(const AnsiString& fileName) {
    std::string bytes = ReadTextFile(fileName);
    const bool utf8 = IsUtf8Text(bytes);
    if (utf8 && bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const std::vector<AnsiString> lines = SplitLines(bytes);
    lines_->setPlainText(QString());
    QTextCursor cursor(lines_);
    cursor.beginEditBlock();
    bool first = true;
    for (const AnsiString& line : lines) {
        if (!first) {
            cursor.insertBlock();
            cursor.block().setUserState(-1);
        }
        first = false;
        InsertPieces(cursor, utf8 ? QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())) : ToUnicode(line));
    }
    cursor.endEditBlock();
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
    detail::ExposeCompletionLists(window);
    window->onCloseRequest = [this] {
        if (inputHeld_) return;
        Application->Dispatch([this] { Close(); });
    };
    window->onActivated = [this] { Application->WindowSystemActivated(*this); };
    window->onEscape = [this] {
        if (OnEscape && !inputHeld_) Application->Dispatch([this] { OnEscape(); });
    };
}

TForm::~TForm() {
    if (inputHeld_) {
        auto& held = InputHold::Of().held;
        held.erase(std::remove(held.begin(), held.end(), window_), held.end());
    }
    controls_.clear();
    delete window_;
}

void TForm::FinishLayout() {
    className_ = window_->objectName().toStdString();
    layoutWidth_ = window_->width();
    layoutHeight_ = window_->height();
    detail::FinishLayout(window_);
}

void TForm::Adopt(std::unique_ptr<TControl> control) { controls_.push_back(std::move(control)); }

AnsiString TForm::Caption() const { return FromUnicode(window_->windowTitle()); }
bool TForm::Visible() const { return window_->isVisible(); }

void TForm::HoldInput() {
    if (inputHeld_) return;
    inputHeld_ = true;
    InputHold::Of().held.push_back(window_);
}

void TForm::ReleaseInput() {
    if (!inputHeld_) return;
    inputHeld_ = false;
    auto& held = InputHold::Of().held;
    held.erase(std::remove(held.begin(), held.end(), window_), held.end());
    std::vector<std::function<void()>> waiting;
    waiting.swap(whenTakingInput_);
    for (const auto& action : waiting) action();
}

void TForm::WhenTakingInput(std::function<void()> action) {
    if (!inputHeld_) {
        action();
        return;
    }
    whenTakingInput_.push_back(std::move(action));
}

void TForm::Show() { Application->ShowForm(*this); }
void TForm::Hide() { Application->HideForm(*this); }
void TForm::ShowModal() { Application->RunModal(*this); }
bool TForm::Modal() const { return Application->IsModal(*this); }
void TForm::Close() {
    if (OnClose) OnClose();
    Application->CloseForm(*this);
}

void TForm::BuildWhenFirstNeeded(const LayoutFacts& layout, std::function<void()> build) {
    window_->setObjectName(QString::fromUtf8(layout.name));
    window_->setProperty("borderStyle", QString::fromUtf8(layout.borderStyle));
    window_->resize(layout.width, layout.height);
    className_ = layout.name;
    layoutWidth_ = layout.width;
    layoutHeight_ = layout.height;
    detail::ApplyBorderStyle(window_);
    for (const char* picture : layout.pictures) detail::CheckPicture(window_, QString::fromUtf8(picture));
    build_ = std::move(build);
}

void TForm::Build() {
    if (!build_) return;
    const std::function<void()> build = std::move(build_);
    build_ = nullptr;
    build();
    if (OnCreate) OnCreate();
}

void TForm::Prepare(bool render) {
    Build();
    if (!prepared_) {
        // Scaled first, so that the picture is decoded at its scale once.
        detail::ScaleLayout(window_, scaleWhenPrepared_);
        detail::PrepareLayout(window_);
        prepared_ = true;
    }
    if (render && !rendered_) {
        rendered_ = true;
        window_->ensurePolished();
        (void)window_->grab();
    }
}

void TForm::ScaleToScreen(double scale) {
    if (prepared_)
        detail::ScaleLayout(window_, scale);
    else
        scaleWhenPrepared_ = scale;
}

// Room for a title bar and borders, which the window system draws.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 32;

QSize TForm::SizeOnScreen() const {
    const QSize layout(layoutWidth_, layoutHeight_);
    if (window_->windowFlags().testFlag(Qt::FramelessWindowHint)) return layout;
    return layout + QSize(kFrameWidth, kFrameHeight);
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
