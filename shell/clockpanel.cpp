/*
 * Paints the frame and background first, then lets QLabel draw the text over them.
 */
#include "clockpanel.h"

#include "theme.h"

#include <QPainter>

namespace shell {

ClockPanel::ClockPanel(QWidget *parent) : QLabel(parent) {
    setContentsMargins(2, 2, 2, 2);
    // Holds because paintEvent fills the whole rectangle itself; Qt then skips erasing it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Outside: white above and left, cream below and right; inside: white all round.
void ClockPanel::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, palette().color(QPalette::Light));
        // Moving the bottom up by height - 2 leaves the top two rows, outer and inner white
        // together.
        painter.fillRect(r.adjusted(0, 0, 0, -(r.height() - 2)), Qt::white);
        painter.fillRect(r.adjusted(0, 0, -(r.width() - 2), 0), Qt::white);
        painter.fillRect(QRect(r.right(), 1, 1, r.height() - 1), kCream);
        painter.fillRect(QRect(1, r.bottom(), r.width() - 1, 1), kCream);
        painter.fillRect(QRect(r.right() - 1, 1, 1, r.height() - 2), Qt::white);
        painter.fillRect(QRect(1, r.bottom() - 1, r.width() - 2, 1), Qt::white);
    }
    // The painter's block has ended by now, as QLabel opens its own painter on this widget.
    QLabel::paintEvent(event);
}

} // namespace shell
