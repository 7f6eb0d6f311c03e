#include "displayedit.h"

#include <QKeyEvent>

namespace shell {

DisplayEdit::DisplayEdit(QWidget *parent) : QLineEdit(parent) {
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The physical key where the platform names it; Qt's key code otherwise.
quint64 DisplayEdit::identity(const QKeyEvent *event) {
    if (event->nativeScanCode() != 0)
        return (quint64(1) << 32) | event->nativeScanCode();
    return quint64(quint32(event->key()));
}

void DisplayEdit::keyPressEvent(QKeyEvent *event) {
    pressed_.insert(identity(event));
    QLineEdit::keyPressEvent(event);
}

void DisplayEdit::keyReleaseEvent(QKeyEvent *event) {
    QLineEdit::keyReleaseEvent(event);
    if (event->isAutoRepeat() || !pressed_.remove(identity(event)))
        return;
    emit keyReleased({event->key(), event->modifiers(), event->nativeVirtualKey(),
                      event->nativeScanCode()});
}

// A key still down when the focus leaves belongs to whatever gets the focus.
void DisplayEdit::focusOutEvent(QFocusEvent *event) {
    pressed_.clear();
    QLineEdit::focusOutEvent(event);
}

} // namespace shell
