// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page's markup, built one element at a time.  Text and attribute
// values always go in escaped; the only markup written as it is comes from
// the program's own constants (tag and attribute names, the style sheet),
// which the compiler checks are constants: no journal text can open,
// close or leave an element.

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

namespace report::html {

// Text of the program itself, fixed when it is compiled.
class Fixed {
public:
    consteval Fixed(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor): literals only
    const char* Text() const { return text_; }

private:
    const char* text_;
};

struct Attribute {
    Fixed name;
    QString value;  // escaped when written
};
using Attributes = std::initializer_list<Attribute>;

// Writes the markup into a buffer, which `take` receives in pieces: at
// Flush() once it holds a piece's worth, and at Finish().
class Writer {
public:
    using Take = std::function<bool(const QString&)>;
    explicit Writer(Take take);

    // <!DOCTYPE html>, then <html> open with these attributes.
    void Document(Attributes attributes);
    // An element left open until the matching Close().
    void Open(Fixed tag, Attributes attributes = {});
    void Close();
    // An element holding only this text.
    void Element(Fixed tag, Attributes attributes, const QString& text);
    void Element(Fixed tag, const QString& text) { Element(tag, {}, text); }
    // An element with nothing inside: <meta ...> in HTML, <rect .../> in SVG.
    void Empty(Fixed tag, Attributes attributes);
    void Text(const QString& text);
    // A <style> element holding the program's own style sheet.
    void Style(Fixed css);

    // Hands over what is written when it has grown to a piece; false once
    // `take` refused one (nothing more is handed over then).
    bool Flush();
    // Closes what is open and hands over the rest.
    bool Finish();

private:
    void Tag(Fixed tag, Attributes attributes);
    Take take_;
    QString buffer_;
    std::vector<const char*> open_;
    bool taken_ = true;
};

// A number as an attribute value: at most one decimal, no trailing zero.
QString Number(double value);

}  // namespace report::html
