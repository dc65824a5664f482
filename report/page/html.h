// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page's markup, built one element at a time.  Text and attribute
// values always go in escaped; the only markup written as it is comes from
// the program's own constants (tag and attribute names, the style sheet),
// which the compiler checks are constants: no journal text can open,
// close or leave an element.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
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

// Numbers put together with the program's own signs, for the values a
// picture needs many of ("rotate(-90 12 86)", "30,16 44,32"): no text is
// made for each number on the way.
class Composed {
public:
    Composed& operator<<(Fixed signs);
    Composed& operator<<(double number);  // as a Value of a double
    Composed& operator<<(int number);
    // The number with leading zeros to `width` figures: "05".
    Composed& Padded(int number, int width);
    std::string_view Text() const { return text_; }

private:
    std::string text_;
};

// What an attribute holds or an element's text: a text, escaped when it is
// written, or a number.  It refers to what it was made from, which lives to
// the end of the statement that writes it.
class Value {
public:
    Value(const QString& text) : kind_(Kind::Text), text_(&text) {}                   // NOLINT(google-explicit-constructor)
    Value(Fixed text) : kind_(Kind::Fixed), fixed_(text.Text()) {}                    // NOLINT(google-explicit-constructor)
    Value(const Composed& composed) : kind_(Kind::Composed), composed_(&composed) {}  // NOLINT(google-explicit-constructor)
    Value(int number) : kind_(Kind::Integer), integer_(number) {}                     // NOLINT(google-explicit-constructor)
    Value(qint64 number) : kind_(Kind::Integer), integer_(number) {}                  // NOLINT(google-explicit-constructor)
    // At most one decimal, no trailing zero: 12, 12.5.
    Value(double number) : kind_(Kind::Decimal), decimal_(number) {}  // NOLINT(google-explicit-constructor)

    void AppendTo(std::string& out) const;

private:
    enum class Kind { Text, Fixed, Composed, Integer, Decimal };
    Kind kind_;
    union {
        const QString* text_;
        const char* fixed_;
        const Composed* composed_;
        std::int64_t integer_;
        double decimal_;
    };
};

struct Attribute {
    Fixed name;
    Value value;
};
using Attributes = std::initializer_list<Attribute>;

// Writes the markup, in UTF-8, into a buffer, which `take` receives in
// pieces: at Flush() once it holds a piece's worth, and at Finish().
class Writer {
public:
    using Take = std::function<bool(QByteArrayView)>;
    explicit Writer(Take take);

    // <!DOCTYPE html>, then <html> open with these attributes.
    void Document(Attributes attributes);
    // An element left open until the matching Close(); `more` follows
    // `attributes`.
    void Open(Fixed tag, Attributes attributes = {}, Attributes more = {});
    void Close();
    // An element holding only this text.
    void Element(Fixed tag, Attributes attributes, const Value& text);
    void Element(Fixed tag, const Value& text) { Element(tag, {}, text); }
    // An element with nothing inside: <meta ...> in HTML, <rect .../> in SVG.
    void Empty(Fixed tag, Attributes attributes);
    void Text(const Value& text);
    // A <style> element holding the program's own style sheet.
    void Style(Fixed css);

    // Hands over what is written when it has grown to a piece; false once
    // `take` refused one (nothing more is handed over then).
    bool Flush();
    // Closes what is open and hands over the rest.
    bool Finish();

private:
    void Tag(Fixed tag, Attributes attributes, Attributes more = {});
    Take take_;
    std::string buffer_;
    std::vector<const char*> open_;
    bool taken_ = true;
};

// A picture of the page opened, `width` × `height` in its own units, for
// the eye (role img); `more` such as its label follows.
void Svg(Writer& out, Fixed className, double width, double height, Attributes more = {});

}  // namespace report::html
