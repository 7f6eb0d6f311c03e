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

// Tab and Shift+Tab would select the whole value, as in any line edit: a screen reader then
// says "selected" with it, and "unselected" over the first key's prompt. Nothing is ever
// typed over here, so the focus comes without a selection.
void DisplayEdit::focusInEvent(QFocusEvent *event) {
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        QFocusEvent plain(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&plain);
        return;
    }
    QLineEdit::focusInEvent(event);
}

// A key still down when the focus leaves belongs to whatever gets the focus.
void DisplayEdit::focusOutEvent(QFocusEvent *event) {
    pressed_.clear();
    QLineEdit::focusOutEvent(event);
}

} // namespace shell
