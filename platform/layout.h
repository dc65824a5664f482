#pragma once
// Window layouts in Qt Designer's .ui form, loaded at run time.

#include <QSize>
#include <QString>

class QWidget;

namespace platform::detail {

struct WindowLayout {
    QString className;
    QString placement;    // "workArea" or "centerOverMain"
    QString borderStyle;  // "sizeable" or "none"
    QSize clientSize;
};

// Builds the controls of the layout at `path` into `window` and applies the
// window's own properties; raises Error when the layout or a picture it
// names cannot be read.
WindowLayout BuildLayout(const QString& path, QWidget* window);

// Readies the controls for showing: decodes the pictures and lets the
// self-sizing labels take the size of their text.
void PrepareLayout(QWidget* window);

// Keeps every "align = client" control of `window` filling its client area.
void AlignClientControls(QWidget* window);

}  // namespace platform::detail
