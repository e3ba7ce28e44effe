/*
 * Redirects wheel turns from a combo box to the scroll area around it. An event filter on the box
 * finds the nearest enclosing area and sends its viewport a copy of the event; scrollByWheel is
 * the separate step that moves an area's vertical bar.
 */
#include "ui/wheel_to_area.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

class TWheelToArea : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto *box = qobject_cast<QComboBox *>(watched);
        QAbstractScrollArea *area = nullptr;
        for (QWidget *w = box ? box->parentWidget() : nullptr; w && !area; w = w->parentWidget())
            area = qobject_cast<QAbstractScrollArea *>(w);
        // Outside a scroll area the box handles the wheel itself.
        if (!area) return false;
        // The area's viewport sees the turn as if the list were not there.
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *viewport = area->viewport();
        // The position is converted to viewport coordinates; the global one stays.
        QWheelEvent forwarded(viewport->mapFromGlobal(box->mapToGlobal(wheel->position())), wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source());
        QApplication::sendEvent(viewport, &forwarded);
        return true;
    }
};

}  // namespace

void passWheelToArea(QComboBox *box) {
    if (!box) return;
    // The box is the filter's parent and deletes it.
    box->installEventFilter(new TWheelToArea(box));
    // Nor does a turn of the wheel give it the focus.
    box->setFocusPolicy(Qt::StrongFocus);
}

void scrollByWheel(QAbstractScrollArea *area, const QWheelEvent *wheel) {
    QScrollBar *bar = area->verticalScrollBar();
    // A delta of 120 lowers the value by 120; the bar clamps it to its range.
    bar->setValue(bar->value() - wheel->angleDelta().y());
}
