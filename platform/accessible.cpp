// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace platform::detail {

namespace {

// The properties that mark a window whose tree holds its open lists, and
// such a list.
constexpr char kExposesLists[] = "schoolQuizExposesCompletionLists";
constexpr char kCompletionList[] = "schoolQuizCompletionList";

// The completion lists of `window` that are open now, in the order they
// were attached.
std::vector<QWidget*> OpenLists(const QWidget* window) {
    std::vector<QWidget*> open;
    for (QObject* child : window->children()) {
        auto* list = qobject_cast<QWidget*>(child);
        if (list && list->isWindow() && list->property(kCompletionList).toBool() && list->isVisible()) open.push_back(list);
    }
    return open;
}

// A window of the program: Qt's own interface of a widget, its children
// followed by the open completion lists.  Each list's own interface is
// Qt's list of a view (role list, an item per entry, the current entry
// announced as the focus moves), whose parent is the view's parent object:
// this window.
class WindowWithLists : public QAccessibleWidget {
public:
    explicit WindowWithLists(QWidget* window) : QAccessibleWidget(window) {}

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(OpenLists(widget()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const std::vector<QWidget*> lists = OpenLists(widget());
        const auto at = static_cast<std::size_t>(index - own);
        return at < lists.size() ? QAccessible::queryAccessibleInterface(lists[at]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int index = QAccessibleWidget::indexOfChild(child);
        if (index >= 0 || !child) return index;
        const std::vector<QWidget*> lists = OpenLists(widget());
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (lists[i] == child->object()) return QAccessibleWidget::childCount() + static_cast<int>(i);
        return -1;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // The program's windows are plain widgets to Qt's meta-object system.
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow() || !widget->property(kExposesLists).toBool()) return nullptr;
    return new WindowWithLists(widget);
}

}  // namespace

void ExposeCompletionLists(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    window->setProperty(kExposesLists, true);
}

void AttachCompletionList(QWidget* list, QWidget* field) {
    // A popup with a parent is still a window of its own, placed on the
    // screen as before; the parent makes it the window's in the tree (and
    // its transient window to the window system).
    list->setParent(field->window(), list->windowFlags());
    list->setProperty(kCompletionList, true);
    if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(field))
        list->setAccessibleName(named->text(QAccessible::Name));
}

void CompletionListClosed(QWidget* field) {
    if (!QAccessible::isActive() || !field->hasFocus()) return;
    QAccessibleEvent focus(field, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

}  // namespace platform::detail
