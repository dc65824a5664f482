// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows and their controls, as the forms of the program use them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"

class QWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QString;
class QTextDocument;
class QSize;

namespace platform {

// Everything that can be the sender of an event.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

class TControl : public TObject {
public:
    const std::string& Name() const { return name_; }

    // The control's own visibility, whatever its window's.
    bool Visible() const;
    void Show();
    void Hide();

    // Moves the input focus here.  On a window that is not active, or on a
    // hidden control, the request does not fail: the control receives the
    // focus when its window becomes active.
    void SetFocus();
    // Whether the control holds the input focus of the active window.
    bool Focused() const;

    // The widget behind the control, for the layer and for tests.
    QWidget* Widget() const { return widget_; }

protected:
    explicit TControl(QWidget* widget);
    // A hidden control shows no text to anyone, an accessibility inspector
    // included: a control that holds text keeps it aside while hidden
    // (Conceal) and gives it back to its widget when shown (Reveal).  The
    // control's own text operations work on what it keeps either way.
    virtual void Conceal() {}
    virtual void Reveal() {}
    bool Concealed() const { return concealed_; }
    // For the constructors of controls that hold text: a control that its
    // layout hides starts concealed.
    void ConcealIfHidden();

private:
    QWidget* widget_;
    std::string name_;
    bool concealed_ = false;
};

class TLabel : public TControl {
public:
    explicit TLabel(QLabel* widget);
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);
    void SetCaption(const UnicodeString& caption);
    // A transparent label lets the window's picture show around its text; an
    // opaque one is drawn on the window colour.
    void SetTransparent(bool transparent);
    bool Transparent() const;

private:
    void ShowText(const QString& text);
    void Conceal() override;
    void Reveal() override;
    UnicodeString text_;  // the whole caption, whatever the widget shows
};

// A single-line edit.  The change event fires on every change of the text,
// also on changes the program makes; the key press event receives each
// typed character by reference before the field takes it (0 drops it).
class TCustomEdit : public TControl {
public:
    explicit TCustomEdit(QLineEdit* widget);
    ~TCustomEdit() override;
    AnsiString Text() const;
    // The text with every character as typed, also those that Windows-1251
    // lacks.
    UnicodeString UnicodeText() const;
    void SetText(const AnsiString& text);
    void Clear();

    std::function<void()> OnChange;
    std::function<void(char& key)> OnKeyPress;

    // A completion list: as the pupil types, the entries that begin with the
    // typed text are offered in a list under the field, chosen with the
    // arrow keys and Enter or with the mouse; anything else can still be
    // typed, and the list goes away.  The entries are compared through
    // `key` (of the entry and of the typed text: an entry is offered when
    // its key begins with the typed text's key); without one, letter case
    // does not count.  The entries are offered in the order given; no
    // entries, no list.  Choosing an entry sets the field's text to it,
    // which is a change.
    using CompletionKey = std::function<UnicodeString(const UnicodeString&)>;
    void SetCompletions(std::vector<UnicodeString> entries, CompletionKey key = {});
    // The entries offered now; empty while no completion list is open.
    std::vector<UnicodeString> OfferedCompletions() const;
    // The list's widget, once there are entries (for tests).
    QWidget* CompletionList() const;

private:
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
};

// An edit with an input mask; the program uses it without one.
class TMaskEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    // Every typed character is displayed as `passwordChar`; the text keeps
    // what was typed.  0 shows the text again.
    void SetPasswordChar(char passwordChar);
};

// A multi-line memo.  Its lines are the lines it shows: as many as its
// layout gives, replaced by index and never added (a line index outside
// them changes nothing).  A memo always holds at least one line, as an
// empty one shows an empty line.
class TMemo : public TControl {
public:
    explicit TMemo(QPlainTextEdit* widget);
    int LineCount() const;
    AnsiString Line(int index) const;
    std::vector<AnsiString> Lines() const;
    // Replaces the text of one line; a line break in `text` is shown inside
    // that line, so that the lines below keep their indices.
    void SetLine(int index, const AnsiString& text);
    void SetLine(int index, const UnicodeString& text);
    // Leaves one empty line.
    void Clear();
    // Replaces all lines with those of a text file, read as UTF-8 when it
    // is valid UTF-8 beyond plain ASCII and as Windows-1251 otherwise;
    // raises Error when the file cannot be opened.
    void LoadFromFile(const AnsiString& fileName);

private:
    void ShowLine(int index, const QString& text);
    void Conceal() override;
    void Reveal() override;
    QTextDocument* lines_;            // the memo's lines, shown or kept aside
    QTextDocument* empty_ = nullptr;  // what the widget shows while hidden
};

class TBitBtn : public TControl {
public:
    explicit TBitBtn(QPushButton* widget);
    AnsiString Caption() const;
    std::function<void()> OnClick;
};

// A picture box: the first frame of its picture, as a still picture.
class TImage : public TControl {
public:
    explicit TImage(QLabel* widget);
};

// What the program needs of a window's layout before the window is built:
// read from the layout by the build (see forms/CMakeLists.txt).
struct LayoutFacts {
    const char* name;  // the window's object name, its class name
    int width;         // the layout's size
    int height;
    const char* borderStyle;
    std::vector<const char*> pictures;  // the pictures its controls name
};

// A top-level window built from its compiled layout.  The events of the
// window are create (once, right after construction) and activate (when the
// window takes the focus from another window of the program or from none).
// Showing, hiding, modal display and closing are decided by the application
// object, which keeps which window is active and which are modal.
class TForm : public TObject {
public:
    ~TForm() override;

    const std::string& ClassName() const { return className_; }
    AnsiString Caption() const;
    bool Visible() const;
    void Show();
    void Hide();

    // Shows the window modally: the program's other windows take no input
    // until it has closed.  Its activation event fires before it waits for
    // input.
    void ShowModal();
    bool Modal() const;

    // On a modal window, ends the modal display once the running handler has
    // returned; on the main window, ends the program once the running
    // handlers have returned; any other window is hidden.
    void Close();

    // Until ReleaseInput(), the window is drawn as usual but takes no input:
    // presses, keys and its close box do nothing (a window whose work goes
    // on elsewhere, shown at once).
    void HoldInput();
    // The window takes input again, and what waited for it runs.
    void ReleaseInput();
    bool TakesInput() const { return !inputHeld_; }
    // Runs `action` once the window takes input: at once when it does.
    void WhenTakingInput(std::function<void()> action);

    std::function<void()> OnCreate;
    std::function<void()> OnActivate;
    // Runs when the window is asked to close (Close, its close box), before
    // it closes: what it holds is kept first.
    std::function<void()> OnClose;
    // The Escape key pressed in the window where no control took it.
    std::function<void()> OnEscape;

    QWidget* Window() const { return window_; }

    // Readies the window for showing (done at the latest when it is first
    // shown): its picture decoded, its self-sizing labels sized.  With
    // `render`, it is also drawn once off screen, so that its first showing
    // finds fonts and styles loaded.
    void Prepare(bool render = false);
    bool Rendered() const { return rendered_; }
    // Scales the window's layout to fit the screen (see ScaleLayout in
    // layout.h): at once when the window is prepared already, else when it
    // is prepared, so that a window not shown yet costs nothing at start-up.
    void ScaleToScreen(double scale);

    // Builds a window that is built when first needed (BuildWhenFirstNeeded);
    // nothing for any other.
    void Build();
    bool Built() const { return !build_; }

    // Places the window when it is hidden (filling the work area or centred
    // over the main window, as its layout says), shows it, raises it and
    // asks for the focus for it.  The application object's part of showing.
    void PutOnScreen();
    // What the window needs of the screen at least, in logical pixels: its
    // layout's size with room for the window system's frame.
    QSize SizeOnScreen() const;

protected:
    // An empty window, owned by the main window when the main window
    // carries the program's taskbar entry.  The form's constructor builds
    // its compiled layout into it (designed.h).
    TForm();

    // Builds the window from the class that uic compiled from its layout
    // and applies the layout's own properties; raises Error when a picture
    // it names cannot be read.  Defined in designed.h.
    template <class Ui>
    void SetUpLayout(Ui& ui);
    // Binds a widget of the compiled layout to the layer's control of its
    // kind: a control missing from the layout, or of another kind, does not
    // compile.  Defined in designed.h.
    template <class Control, class Widget>
    void Bind(Control*& control, Widget* widget);
    // For a window that no one sees before the registration waits: `build`
    // builds it (from its layout, with its handlers) when it is first
    // needed, and its create event fires then; until then the layout's
    // facts stand for it: its name, its size on screen, and its pictures,
    // which are checked now, so that one that cannot be read refuses the
    // start-up as before.  The form is reached through a FormReference,
    // which builds it first.
    void BuildWhenFirstNeeded(const LayoutFacts& layout, std::function<void()> build);

private:
    void FinishLayout();
    void Adopt(std::unique_ptr<TControl> control);

    std::string className_;
    QWidget* window_ = nullptr;
    int layoutWidth_ = 0;  // the layout's size, before the window fills the work area
    int layoutHeight_ = 0;
    std::vector<std::unique_ptr<TControl>> controls_;
    bool prepared_ = false;
    bool rendered_ = false;
    double scaleWhenPrepared_ = 1.0;
    std::function<void()> build_;  // until the window is built when first needed
    bool inputHeld_ = false;
    std::vector<std::function<void()>> whenTakingInput_;
};

// The program's global reference to a form built when first needed: the
// form is built before anything reaches it through the reference.
template <class T>
class FormReference {
public:
    constexpr FormReference() = default;
    FormReference& operator=(T* form) {
        form_ = form;
        return *this;
    }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }
    // The form, built; null before it is created and after it is destroyed.
    T* Get() const {
        if (form_) form_->Build();
        return form_;
    }

private:
    T* form_ = nullptr;
};

}  // namespace platform
