// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "platform/error.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

using namespace platform::literals;

// Gives the dynamic properties of a window and its direct child controls their effect on frame,
// places, texts and pictures. FinishLayout comes first and checks the pictures without decoding
// them. ScaleLayout then resizes the window and leaves its factor in a property of the window,
// where PrepareLayout finds it when it decodes the pictures, so scaling is meant to precede
// preparing. AlignClientControls follows each change of size, and ShowLabelText fits self-sizing
// labels to the room beside them. What must be remembered between calls is kept on the widgets
// themselves.
const char* const kPicture = "picture";

// Qt's reasons are English; the pupil reads Russian.
AnsiString Reason(QImageReader::ImageReaderError error) {
    switch (error) {
    case QImageReader::FileNotFoundError: return "файл не найден"_a;
    case QImageReader::DeviceError: return "ошибка чтения"_a;
    case QImageReader::UnsupportedFormatError: return "формат не поддерживается"_a;
    case QImageReader::InvalidDataError: return "данные повреждены"_a;
    case QImageReader::UnknownError: break;
    }
    return "неизвестная ошибка"_a;
}

// The memo's text from the layout, then empty lines up to its line count.
void FillLines(QPlainTextEdit* memo, int lineCount) {
    QString text = memo->toPlainText();
    // A text has one line more than it has line breaks, hence the 1 taken off. "a\nb" with a
    // lineCount of 5 has one break, so 5 - 1 - 1 = 3 breaks are added and five lines result. A
    // text that is already long enough is not cut.
    const int missing = lineCount - static_cast<int>(text.count(QLatin1Char('\n'))) - 1;
    if (missing > 0) text.append(QString(missing, QLatin1Char('\n')));
    memo->setPlainText(text);
}

}  // namespace

// A picture that cannot be read refuses the window at once; its pixels are
// decoded when the window is prepared for showing.
void CheckPicture(const QWidget* window, const QString& picture) {
    QImageReader reader(picture);
    // Both tests look only at the start of the file. A picture whose size cannot be told before
    // decoding is refused too.
    if (!reader.canRead() || !reader.size().isValid())
        throw Error("Не удается загрузить окно "_a + FromUnicode(window->objectName()) + ": рисунок "_a +
                    FromUnicode(picture) + ": "_a + Reason(reader.error()));
}

void ApplyBorderStyle(QWidget* window) {
    // Qt hides a window whose flags change, so this belongs before the window is shown. Other
    // values of the property leave the flags as they are.
    if (window->property("borderStyle").toString() == u"none") window->setWindowFlag(Qt::FramelessWindowHint, true);
}

void FinishLayout(QWidget* window) {
    ApplyBorderStyle(window);
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString picture = control->property(kPicture).toString();
        if (!picture.isEmpty()) CheckPicture(window, picture);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            // An absent property gives an invalid QVariant, which keeps a memo without "lineCount"
            // apart from one that asks for 0 lines.
            const QVariant lineCount = memo->property("lineCount");
            if (lineCount.isValid()) FillLines(memo, lineCount.toInt());
        }
    }
    AlignClientControls(window);
}

namespace {

const char* const kScale = "layoutScale";

double LayoutScale(const QWidget* window) {
    const QVariant scale = window->property(kScale);
    // ScaleLayout stores nothing for a scale of 1.0, so an absent property means full size.
    return scale.isValid() ? scale.toDouble() : 1.0;
}

// The first frame only, a still picture, at the window's scale.
QPixmap Picture(const QString& picture, double scale) {
    const QImage frame = QImageReader(picture).read();
    // A failed read gives a null image and so a null pixmap, which PrepareLayout takes as not yet
    // decoded and tries again on its next call.
    if (frame.isNull() || scale == 1.0) return QPixmap::fromImage(frame);
    return QPixmap::fromImage(frame.scaled(frame.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QFont Scaled(QFont font, double scale) {
    // A QFont holds its size either in points or in pixels, and the unused one reads as -1. Pixel
    // sizes are whole and must stay above 0, hence the floor of 1; 12 pixels at 0.75 become 9.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * scale)));
    return font;
}

}  // namespace

void ScaleLayout(QWidget* window, double scale) {
    // The stored property also marks the window as done: a second call would otherwise multiply
    // sizes that are already scaled.
    if (scale == 1.0 || window->property(kScale).isValid()) return;
    window->setProperty(kScale, scale);
    auto scaled = [scale](const QRect& r) {
        // Each number is rounded by itself, so edges may move by a pixel: at 0.5, x = 3 and width
        // = 3 both become 2 and the right edge lands at 4, not 3.
        return QRect(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale), qRound(r.height() * scale));
    };
    const QList<QWidget*> controls = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The controls' own fonts are read before the window's changes theirs.
    std::vector<std::pair<QWidget*, QFont>> ownFonts;
    // Only fonts set on the control itself are kept here. The other controls inherit the window's
    // font and follow it when it is scaled, so scaling them as well would shrink them twice.
    for (QWidget* control : controls)
        if (!control->isWindow() && control->testAttribute(Qt::WA_SetFont)) ownFonts.emplace_back(control, control->font());
    window->setFont(Scaled(window->font(), scale));
    window->resize(scaled(window->rect()).size());
    for (auto& [control, font] : ownFonts) control->setFont(Scaled(font, scale));
    for (QWidget* control : controls) {
        if (control->isWindow()) continue;
        control->setGeometry(scaled(control->geometry()));
        auto* label = qobject_cast<QLabel*>(control);
        const QString picture = control->property(kPicture).toString();
        // The picture is read again from its source, not resampled from the pixmap on show. One
        // not decoded yet is left to PrepareLayout.
        if (label && !picture.isEmpty() && !label->pixmap().isNull()) label->setPixmap(Picture(picture, scale));
        if (label && SizesItself(label)) {
            // In a label that was cut, text() holds only the shortened text and the description
            // holds the whole one. An empty description means that nothing was cut.
            const QString whole = label->accessibleDescription();
            ShowLabelText(label, whole.isEmpty() ? label->text() : whole);
        }
    }
    AlignClientControls(window);
}

void PrepareLayout(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString picture = label->property(kPicture).toString();
        if (!picture.isEmpty() && label->pixmap().isNull()) {
            label->setPixmap(Picture(picture, LayoutScale(window)));
        } else if (SizesItself(label)) {
            ShowLabelText(label, label->text());
        }
    }
}

void AlignClientControls(QWidget* window) {
    // The geometry is set once and not tied to the window, so this must be called again whenever
    // the window's size changes.
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control->property("align").toString() == u"client") control->setGeometry(window->rect());
}

namespace {

// Where a label starting at `label`'s left edge must end: its window's edge
// or the nearest control to its right on the same height.
int RoomToTheRight(const QLabel* label) {
    const QWidget* window = label->parentWidget();
    int right = window->width();
    const QRect own = label->geometry();
    for (const QWidget* other : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isHidden is true for controls hidden on purpose, while isVisible would be false for
        // every control until the window is shown. A client control lies behind the whole window
        // and would leave no room.
        if (other == label || other->isWindow() || other->isHidden() || other->property("align").toString() == u"client")
            continue;
        const QRect place = other->geometry();
        // Only controls that start further right and overlap in height count. For a label at x =
        // 20 in a window 300 wide, a button at x = 200 beside it leaves 180.
        if (place.left() > own.left() && place.top() < own.bottom() && place.bottom() > own.top())
            right = std::min(right, place.left());
    }
    return right - own.left();
}

}  // namespace

void ShowLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    if (!SizesItself(label)) return;
    // The natural size comes first, because RoomToTheRight uses the label's height to find its
    // neighbours.
    label->adjustSize();
    const int room = RoomToTheRight(label);
    if (label->width() <= room) {
        // Drops the whole text that an earlier, longer text may have left here.
        label->setAccessibleDescription(QString());
        return;
    }
    QString shown = text;
    // Eliding works on a single line, so line breaks become spaces.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    label->setText(label->fontMetrics().elidedText(shown, Qt::ElideRight, room - label->margin() * 2));
    label->setAccessibleDescription(text);
    // The height is taken anew from the cut text, which is now one line even if the full text had
    // several.
    label->resize(room, label->sizeHint().height());
}

bool FillsWorkArea(const QWidget* window) { return window->property("placement").toString() == u"workArea"; }

bool SizesItself(const QLabel* label) { return label->property("autoSize").toBool(); }

}  // namespace platform::detail
