/*
 * Watches window state changes and, when a window with equal minimum and maximum sizes is
 * maximised, queues a call that clears that flag. The event itself always passes on.
 */
#include "fixedsizewindows.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace shell {

bool FixedSizeWindows::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (window->isWindow() && window->minimumSize() == window->maximumSize() &&
        (window->windowState() & Qt::WindowMaximized)) {
        // Not from inside the state change that is being reported.
        QMetaObject::invokeMethod(
            window,
            [window = QPointer<QWidget>(window)] {
                // The state is read afresh, so other flags set in the meantime, such as minimised,
                // survive.
                if (window)
                    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
            },
            Qt::QueuedConnection);
    }
    return false;
}

} // namespace shell
