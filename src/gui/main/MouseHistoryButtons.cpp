/*
 * Turns presses of the mouse's back and forward buttons into triggers of two actions, through a
 * filter on the application object that is installed and removed together with this object.
 */
#include "gui/main/MouseHistoryButtons.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

TMouseHistoryButtons::TMouseHistoryButtons(const QWidget& window, QAction& back, QAction& forward)
    : FWindow(window), FBack(back), FForward(forward)
{
    qApp->installEventFilter(this);
}

TMouseHistoryButtons::~TMouseHistoryButtons()
{
    qApp->removeEventFilter(this);
}

bool TMouseHistoryButtons::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // A press passes here first for the native window object, which is no QWidget, and goes on
        // untouched; it counts once, when it reaches a widget.
        if (widget && widget->window() == &FWindow &&
            (button == Qt::BackButton || button == Qt::ForwardButton)) {
            // A quick second click arrives as a double click: one more step.
            if (type != QEvent::MouseButtonRelease)
                (button == Qt::BackButton ? FBack : FForward).trigger();
            // The release is swallowed as well, so no widget sees half a click.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
