#include "layout.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <QXmlStreamReader>

#include <limits>
#include <vector>

#include "error.h"
#include "gif.h"
#include "text.h"

namespace platform::detail {
namespace {

using namespace platform::literals;

struct Property {
    QString name;
    QVariant value;
};

[[noreturn]] void Fail(const QString& path, const QString& what) {
    throw Error("Не удается загрузить макет окна "_a + FromUnicode(path) + ": "_a + FromUnicode(what));
}

// Reads the value element of a <property>; the reader stands on its start.
QVariant ReadValue(QXmlStreamReader& xml) {
    const QString kind = xml.name().toString();
    if (kind == u"string") return xml.readElementText();
    if (kind == u"bool") return xml.readElementText().trimmed() == u"true";
    if (kind == u"number") return xml.readElementText().trimmed().toInt();
    if (kind == u"rect" || kind == u"font" || kind == u"color") {
        QRect rect;
        QFont font;
        int red = 0, green = 0, blue = 0;
        while (xml.readNextStartElement()) {
            const QString part = xml.name().toString();
            const QString text = xml.readElementText().trimmed();
            if (part == u"x") rect.moveLeft(text.toInt());
            else if (part == u"y") rect.moveTop(text.toInt());
            else if (part == u"width") rect.setWidth(text.toInt());
            else if (part == u"height") rect.setHeight(text.toInt());
            else if (part == u"family") font.setFamily(text);
            else if (part == u"pointsize") font.setPointSize(text.toInt());
            else if (part == u"bold") font.setBold(text == u"true");
            else if (part == u"italic") font.setItalic(text == u"true");
            else if (part == u"red") red = text.toInt();
            else if (part == u"green") green = text.toInt();
            else if (part == u"blue") blue = text.toInt();
        }
        if (kind == u"rect") return rect;
        if (kind == u"font") return font;
        return QColor(red, green, blue);
    }
    xml.skipCurrentElement();
    return {};
}

Property ReadProperty(QXmlStreamReader& xml) {
    Property property{xml.attributes().value(QStringLiteral("name")).toString(), {}};
    while (xml.readNextStartElement()) property.value = ReadValue(xml);
    return property;
}

// A picture that cannot be read refuses the window at once; its pixels are
// decoded when the window is prepared for showing.
void CheckPicture(QLabel* image, const QString& picture, const QString& path) {
    QImageReader reader(picture);
    if (!reader.canRead() || !reader.size().isValid())
        Fail(path, QStringLiteral("рисунок %1: %2").arg(picture, reader.errorString()));
    image->setProperty("pictureSource", picture);
}

void ApplyProperty(QWidget* widget, const Property& property, const QString& path) {
    const QString& name = property.name;
    const QVariant& value = property.value;
    if (name == u"geometry") {
        widget->setGeometry(value.toRect());
    } else if (name == u"font") {
        widget->setFont(value.value<QFont>());
    } else if (name == u"visible") {
        widget->setVisible(value.toBool());
    } else if (name == u"text") {
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value.toString());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value.toString());
        else if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(value.toString());
    } else if (name == u"plainText") {
        widget->setProperty("designText", value);
    } else if (name == u"readOnly") {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) memo->setReadOnly(value.toBool());
    } else if (name == u"windowTitle") {
        widget->setWindowTitle(value.toString());
    } else if (name == u"textColor") {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, value.value<QColor>());
        palette.setColor(QPalette::Text, value.value<QColor>());
        widget->setPalette(palette);
    } else if (name == u"picture") {
        CheckPicture(qobject_cast<QLabel*>(widget), value.toString(), path);
    } else {
        widget->setProperty(name.toUtf8().constData(), value);
    }
}

QWidget* CreateControl(const QString& qtClass, QWidget* window) {
    if (qtClass == u"QLabel") {
        auto* label = new QLabel(window);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);  // opaque until made transparent
        return label;
    }
    if (qtClass == u"QLineEdit") {
        auto* edit = new QLineEdit(window);
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    }
    if (qtClass == u"QPlainTextEdit") {
        auto* memo = new QPlainTextEdit(window);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setTabChangesFocus(true);
        return memo;
    }
    if (qtClass == u"QPushButton") {
        auto* button = new QPushButton(window);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    return nullptr;
}

void FinishControl(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (control->property("kind").toString() == u"image") {
            label->setAutoFillBackground(false);
            label->setScaledContents(control->property("stretch").toBool());
            label->setFocusPolicy(Qt::NoFocus);
        }
    }
}

}  // namespace

WindowLayout BuildLayout(const QString& path, QWidget* window) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail(path, file.errorString());
    QXmlStreamReader xml(&file);
    WindowLayout layout;
    std::vector<QWidget*> focusOrder;
    bool windowSeen = false;

    if (!xml.readNextStartElement() || xml.name() != u"ui") Fail(path, QStringLiteral("нет элемента ui"));
    while (xml.readNextStartElement()) {
        if (xml.name() == u"class") {
            layout.className = xml.readElementText().trimmed();
        } else if (xml.name() == u"widget" && !windowSeen) {
            windowSeen = true;
            window->setObjectName(xml.attributes().value(QStringLiteral("name")).toString());
            while (xml.readNextStartElement()) {
                if (xml.name() == u"property") {
                    const Property property = ReadProperty(xml);
                    if (property.name == u"geometry") layout.clientSize = property.value.toRect().size();
                    else if (property.name == u"placement") layout.placement = property.value.toString();
                    else if (property.name == u"borderStyle") layout.borderStyle = property.value.toString();
                    else ApplyProperty(window, property, path);
                } else if (xml.name() == u"widget") {
                    const QString qtClass = xml.attributes().value(QStringLiteral("class")).toString();
                    const QString name = xml.attributes().value(QStringLiteral("name")).toString();
                    QWidget* control = CreateControl(qtClass, window);
                    if (!control) Fail(path, QStringLiteral("неизвестный элемент %1 (%2)").arg(name, qtClass));
                    control->setObjectName(name);
                    while (xml.readNextStartElement()) {
                        if (xml.name() == u"property") ApplyProperty(control, ReadProperty(xml), path);
                        else xml.skipCurrentElement();
                    }
                    FinishControl(control);
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else if (xml.name() == u"tabstops") {
            while (xml.readNextStartElement()) {
                const QString name = xml.readElementText().trimmed();
                QWidget* control = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
                if (!control) Fail(path, QStringLiteral("нет элемента %1 для порядка обхода").arg(name));
                focusOrder.push_back(control);
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) Fail(path, xml.errorString());
    if (!windowSeen || layout.className.isEmpty()) Fail(path, QStringLiteral("нет описания окна"));

    for (std::size_t i = 1; i < focusOrder.size(); ++i) QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);
    // A prompt names its field for screen readers.
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString buddy = label->property("buddy").toString();
        if (buddy.isEmpty()) continue;
        QWidget* field = window->findChild<QWidget*>(buddy, Qt::FindDirectChildrenOnly);
        if (!field) Fail(path, QStringLiteral("нет поля %1 для подписи %2").arg(buddy, label->objectName()));
        label->setBuddy(field);
    }
    window->resize(layout.clientSize);
    AlignClientControls(window);
    return layout;
}

void PrepareLayout(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString picture = label->property("pictureSource").toString();
        if (!picture.isEmpty() && label->pixmap().isNull()) {
            // The first frame only: a still picture.
            QFile file(picture);
            QImage frame = file.open(QIODevice::ReadOnly) ? DecodeFirstGifFrame(file.readAll()) : QImage();
            if (frame.isNull()) frame = QImageReader(picture).read();
            if (!frame.isNull()) label->setPixmap(QPixmap::fromImage(frame));
        } else if (label->property("autoSize").toBool()) {
            label->adjustSize();
        }
    }
}

void AlignClientControls(QWidget* window) {
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control->property("align").toString() == u"client") control->setGeometry(window->rect());
}

}  // namespace platform::detail
