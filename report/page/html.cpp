// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/page/html.h"

#include <charconv>
#include <cmath>

#include "report/escaping.h"

namespace report::html {

namespace {

// What is handed over at a time: large enough for few writes, small enough
// that a page of many classes is never held whole.
constexpr std::size_t kPiece = 1 << 18;

// 24 characters hold any 64-bit number, at most 19 figures and a sign, so to_chars cannot run out
// of room. It writes no terminating zero; the length comes from the end it returns.
void AppendInteger(std::string& out, std::int64_t number) {
    char figures[24];
    const auto end = std::to_chars(figures, figures + sizeof figures, number).ptr;
    out.append(figures, std::size_t(end - figures));
}

// Rounded to tenths: "12" for 12.04, "12.5" for 12.46, "-0.5".
void AppendDecimal(std::string& out, double number) {
    const double tenths = std::round(number * 10);
    if (!(std::abs(tenths) < 1e15)) {  // no picture holds such a number; written all the same
        out += QString::number(tenths / 10, 'f', 1).toStdString();
        return;
    }
    const auto whole = std::int64_t(tenths);
    if (whole % 10 == 0) {
        AppendInteger(out, whole / 10);
        return;
    }
    // The sign is written by itself because the whole part can lose it: -0.5 gives -5 tenths, and
    // -5 / 10 is 0. What follows is the same figures without a sign.
    if (whole < 0) out += '-';
    AppendInteger(out, std::abs(whole) / 10);
    out += '.';
    out += char('0' + std::abs(whole) % 10);
}

}  // namespace

Composed& Composed::operator<<(Fixed signs) {
    text_ += signs.Text();
    return *this;
}

Composed& Composed::operator<<(double number) {
    AppendDecimal(text_, number);
    return *this;
}

Composed& Composed::operator<<(int number) {
    AppendInteger(text_, number);
    return *this;
}

Composed& Composed::Padded(int number, int width) {
    char figures[16];
    const auto end = std::to_chars(figures, figures + sizeof figures, number).ptr;
    const int length = int(end - figures);
    // A number longer than `width` is written in full, so 123 to width 2 stays "123". Negative
    // numbers get no zeros, which would stand before the minus.
    if (length < width && number >= 0) text_.append(std::size_t(width - length), '0');
    text_.append(figures, std::size_t(length));
    return *this;
}

void Value::AppendTo(std::string& out) const {
    switch (kind_) {
    case Kind::Text: AppendHtmlEscaped(out, QStringView(*text_)); break;
    case Kind::Fixed: AppendHtmlEscaped(out, std::string_view(fixed_)); break;
    case Kind::Composed: AppendHtmlEscaped(out, composed_->Text()); break;
    case Kind::Integer: AppendInteger(out, integer_); break;
    case Kind::Decimal: AppendDecimal(out, decimal_); break;
    }
}

// Flush() looks at the size between parts of the page, so the buffer runs past a piece before it
// is handed over; the spare quarter saves most growing.
Writer::Writer(Take take) : take_(std::move(take)) { buffer_.reserve(kPiece + kPiece / 4); }

// Each piece appended as it is: a page has millions of tags.
void Writer::Tag(Fixed tag, Attributes attributes, Attributes more) {
    buffer_ += '<';
    buffer_ += tag.Text();
    for (Attributes list : {attributes, more})
        for (const Attribute& attribute : list) {
            buffer_ += ' ';
            buffer_ += attribute.name.Text();
            buffer_ += "=\"";
            attribute.value.AppendTo(buffer_);
            buffer_ += '"';
        }
}

void Writer::Document(Attributes attributes) {
    buffer_ += "<!DOCTYPE html>\n";
    Open("html", attributes);
}

void Writer::Open(Fixed tag, Attributes attributes, Attributes more) {
    Tag(tag, attributes, more);
    buffer_ += '>';
    // Keeps the pointer and not a copy, which works because a Fixed is made from a constant that
    // outlives the writer.
    open_.push_back(tag.Text());
}

void Writer::Close() {
    // A Close() too many writes nothing.
    if (open_.empty()) return;
    buffer_ += "</";
    buffer_ += open_.back();
    buffer_ += '>';
    open_.pop_back();
}

// Open() and Close() go through the same stack as elements left open by callers, so the nesting
// stays right.
void Writer::Element(Fixed tag, Attributes attributes, const Value& text) {
    Open(tag, attributes);
    Text(text);
    Close();
}

void Writer::Empty(Fixed tag, Attributes attributes) {
    Tag(tag, attributes);
    buffer_ += "/>";
}

void Writer::Text(const Value& text) { text.AppendTo(buffer_); }

// The style sheet is the program's own and holds no markup: it goes in as it is.
void Writer::Style(Fixed css) {
    Open("style");
    buffer_ += css.Text();
    Close();
}

bool Writer::Flush() {
    // Asks for a full piece first, so callers may flush often at little cost. After a refusal the
    // answer stays false.
    if (taken_ && buffer_.size() >= kPiece) {
        taken_ = take_(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())));
        buffer_.clear();
    }
    return taken_;
}

// Closes the innermost element first and hands over the rest whatever its size. After a refusal
// the rest is dropped.
bool Writer::Finish() {
    while (!open_.empty()) Close();
    buffer_ += '\n';
    if (taken_) taken_ = take_(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())));
    buffer_.clear();
    return taken_;
}

// The viewBox repeats the size, so one unit is one CSS pixel until a style scales the picture. The
// caller closes it.
void Svg(Writer& out, Fixed className, double width, double height, Attributes more) {
    out.Open("svg",
             {{"class", className},
              {"xmlns", Fixed("http://www.w3.org/2000/svg")},
              {"width", width},
              {"height", height},
              {"viewBox", Composed() << "0 0 " << width << " " << height},
              {"role", Fixed("img")}},
             more);
}

}  // namespace report::html
