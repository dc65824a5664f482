#pragma once
// Windows and their controls, as the forms of the program use them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error.h"
#include "text.h"

class QWidget;
class QEventLoop;

namespace platform {

class TForm;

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
    TForm& Owner() const { return *owner_; }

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
    TControl(TForm& owner, QWidget* widget);

private:
    TForm* owner_;
    QWidget* widget_;
    std::string name_;
};

class TLabel : public TControl {
public:
    TLabel(TForm& owner, QWidget* widget);
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);
    // A transparent label lets the window's picture show around its text; an
    // opaque one is drawn on the window colour.
    void SetTransparent(bool transparent);
    bool Transparent() const;
};

// A single-line edit.  The change event fires on every change of the text,
// also on changes the program makes; the key press event receives each
// typed character by reference before the field takes it (0 drops it).
class TCustomEdit : public TControl {
public:
    TCustomEdit(TForm& owner, QWidget* widget);
    ~TCustomEdit() override;
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    void Clear();

    std::function<void()> OnChange;
    std::function<void(char& key)> OnKeyPress;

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
    char PasswordChar() const { return passwordChar_; }

private:
    char passwordChar_ = 0;
};

// A multi-line memo.  Lines are replaced by index and never added: a line
// index outside the lines the memo holds changes nothing.
class TMemo : public TControl {
public:
    TMemo(TForm& owner, QWidget* widget);
    int LineCount() const { return static_cast<int>(lines_.size()); }
    AnsiString Line(int index) const;
    const std::vector<AnsiString>& Lines() const { return lines_; }
    void SetLine(int index, const AnsiString& text);
    // Replaces all lines with those of an 8-bit text file; raises Error
    // when the file cannot be opened.
    void LoadFromFile(const AnsiString& fileName);
    // Puts the lines into the widget, if that has not happened yet (the
    // widget is filled when first needed, not when the window is built).
    void EnsureShown();

private:
    void Render();
    std::vector<AnsiString> lines_;
    bool rendered_ = false;
};

class TBitBtn : public TControl {
public:
    TBitBtn(TForm& owner, QWidget* widget);
    AnsiString Caption() const;
    std::function<void()> OnClick;
};

// A picture box: the first frame of its picture, as a still picture.
class TImage : public TControl {
public:
    TImage(TForm& owner, QWidget* widget);
    bool HasPicture() const;
};

// A top-level window built from its layout.  The events of the window are
// create (once, right after construction) and activate (when the window
// takes the focus from another window of the program or from none).
class TForm : public TObject {
public:
    // Builds the window from the layout ":/layouts/<layoutName>.ui"; raises
    // Error when the layout or its picture cannot be loaded.
    explicit TForm(const std::string& layoutName);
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
    bool Modal() const { return modal_; }

    // On a modal window, ends the modal display once the running handler has
    // returned; on the main window, ends the program once the running
    // handlers have returned; any other window is hidden.
    void Close();

    std::function<void()> OnCreate;
    std::function<void()> OnActivate;

    // The control of that name, of that kind; raises Error when the layout
    // holds no such control.
    template <class T>
    T* Find(const std::string& name) {
        auto found = controls_.find(name);
        if (found == controls_.end()) {
            found = controls_.emplace(name, std::make_unique<T>(*this, ChildWidget(name))).first;
        }
        T* control = dynamic_cast<T*>(found->second.get());
        if (!control) throw Error(KindMismatch(name));
        return control;
    }

    QWidget* Window() const { return window_; }

    // Readies the window for showing (done at the latest when it is first
    // shown): its picture decoded, its self-sizing labels sized.  With
    // `render`, it is also drawn once off screen, so that its first showing
    // finds fonts and styles loaded.
    void Prepare(bool render = false);

private:
    friend class TApplication;

    QWidget* ChildWidget(const std::string& name) const;
    AnsiString KindMismatch(const std::string& name) const;
    void Place();
    // Places the window when it is hidden, shows it, raises it and asks for
    // the focus for it.
    void PutOnScreen();

    std::string className_;
    QWidget* window_ = nullptr;
    std::map<std::string, std::unique_ptr<TControl>> controls_;
    bool prepared_ = false;
    bool rendered_ = false;
    bool modal_ = false;
    bool closeRequested_ = false;
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace platform
