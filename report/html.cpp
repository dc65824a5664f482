// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/html.h"

#include <cmath>

#include "report/escaping.h"

using namespace Qt::StringLiterals;

namespace report::html {

namespace {

// What is handed over at a time: large enough for few writes, small enough
// that a page of many classes is never held whole.
constexpr qsizetype kPiece = 1 << 18;

}  // namespace

Writer::Writer(Take take) : take_(std::move(take)) {}

// Each piece appended as it is: a page has hundreds of thousands of tags.
void Writer::Tag(Fixed tag, Attributes attributes) {
    buffer_ += u'<';
    buffer_ += QLatin1StringView(tag.Text());
    for (const Attribute& attribute : attributes) {
        buffer_ += u' ';
        buffer_ += QLatin1StringView(attribute.name.Text());
        buffer_ += QLatin1StringView("=\"");
        AppendHtmlEscaped(buffer_, attribute.value);
        buffer_ += u'"';
    }
}

void Writer::Document(Attributes attributes) {
    buffer_ += u"<!DOCTYPE html>\n"_s;
    Open("html", attributes);
}

void Writer::Open(Fixed tag, Attributes attributes) {
    Tag(tag, attributes);
    buffer_ += u'>';
    open_.push_back(tag.Text());
}

void Writer::Close() {
    if (open_.empty()) return;
    buffer_ += QLatin1StringView("</");
    buffer_ += QLatin1StringView(open_.back());
    buffer_ += u'>';
    open_.pop_back();
}

void Writer::Element(Fixed tag, Attributes attributes, const QString& text) {
    Open(tag, attributes);
    Text(text);
    Close();
}

void Writer::Empty(Fixed tag, Attributes attributes) {
    Tag(tag, attributes);
    buffer_ += QLatin1StringView("/>");
}

void Writer::Text(const QString& text) { AppendHtmlEscaped(buffer_, text); }

void Writer::Style(Fixed css) {
    Open("style");
    buffer_ += QString::fromUtf8(css.Text());
    Close();
}

bool Writer::Flush() {
    if (taken_ && buffer_.size() >= kPiece) {
        taken_ = take_(buffer_);
        buffer_.clear();
    }
    return taken_;
}

bool Writer::Finish() {
    while (!open_.empty()) Close();
    buffer_ += u'\n';
    if (taken_) taken_ = take_(buffer_);
    buffer_.clear();
    return taken_;
}

QString Number(double value) {
    const double rounded = std::round(value * 10) / 10;
    if (rounded == std::floor(rounded)) return QString::number(qint64(rounded));
    return QString::number(rounded, 'f', 1);
}

}  // namespace report::html
