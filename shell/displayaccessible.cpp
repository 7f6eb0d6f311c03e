#include "displayaccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>

namespace shell {

QString pieceAt(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) {
    *start = *end = -1;
    if (offset < 0 || offset > text.size() || text.isEmpty())
        return {};
    if (offset == text.size())
        --offset; // at the end: the last piece, as toolkits answer there
    switch (boundary) {
    case QAccessible::CharBoundary:
        *start = offset;
        *end = offset + 1;
        break;
    case QAccessible::WordBoundary: {
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
        words.setPosition(offset);
        *start = words.isAtBoundary() ? offset : qMax(0, int(words.toPreviousBoundary()));
        words.setPosition(offset);
        const qsizetype next = words.toNextBoundary();
        *end = next < 0 ? int(text.size()) : int(next);
        break;
    }
    default: // sentence, paragraph, line, or no boundary: the display holds one line
        *start = 0;
        *end = int(text.size());
    }
    return text.mid(*start, *end - *start);
}

DisplayAccessible::DisplayAccessible(QLineEdit *display) : QAccessibleWidget(display, QAccessible::EditableText) {}

QAccessibleInterface *DisplayAccessible::factory(const QString &className, QObject *object) {
    if (className == QLatin1String("shell::DisplayEdit") && object && object->isWidgetType())
        return new DisplayAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

QLineEdit *DisplayAccessible::display() const { return static_cast<QLineEdit *>(widget()); }

void *DisplayAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString DisplayAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return display()->text();
    return QAccessibleWidget::text(kind);
}

QAccessible::State DisplayAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = false;
    return state;
}

void DisplayAccessible::selection(int index, int *start, int *end) const {
    *start = *end = 0;
    if (index == 0 && display()->hasSelectedText()) {
        *start = display()->selectionStart();
        *end = *start + int(display()->selectedText().size());
    }
}

int DisplayAccessible::selectionCount() const { return display()->hasSelectedText() ? 1 : 0; }

void DisplayAccessible::addSelection(int start, int end) { setSelection(0, start, end); }

void DisplayAccessible::removeSelection(int index) {
    if (index == 0)
        display()->deselect();
}

void DisplayAccessible::setSelection(int index, int start, int end) {
    if (index == 0)
        display()->setSelection(start, end - start);
}

int DisplayAccessible::cursorPosition() const { return display()->cursorPosition(); }

void DisplayAccessible::setCursorPosition(int position) { display()->setCursorPosition(position); }

QString DisplayAccessible::text(int start, int end) const {
    const QString all = display()->text();
    start = qBound(0, start, int(all.size()));
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
}

QString DisplayAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                        int *end) const {
    return pieceAt(display()->text(), offset, boundary, start, end);
}

QString DisplayAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                            int *end) const {
    int atStart = 0, atEnd = 0;
    pieceAt(display()->text(), offset, boundary, &atStart, &atEnd);
    if (atStart <= 0) {
        *start = *end = -1;
        return {};
    }
    return pieceAt(display()->text(), atStart - 1, boundary, start, end);
}

QString DisplayAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                           int *end) const {
    int atStart = 0, atEnd = 0;
    pieceAt(display()->text(), offset, boundary, &atStart, &atEnd);
    if (atEnd < 0 || atEnd >= characterCount()) {
        *start = *end = -1;
        return {};
    }
    return pieceAt(display()->text(), atEnd, boundary, start, end);
}

int DisplayAccessible::characterCount() const { return int(display()->text().size()); }

// The display is right-aligned in its contents: characters end at its right edge.
QRect DisplayAccessible::characterRect(int offset) const {
    const QString all = display()->text();
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics(display()->font());
    const QRect area = display()->contentsRect().adjusted(2, 0, -2, 0);
    const int textLeft = area.right() - metrics.horizontalAdvance(all);
    const int left = textLeft + metrics.horizontalAdvance(all.left(offset));
    const QRect local(left, area.top(), metrics.horizontalAdvance(all.at(offset)), area.height());
    return QRect(display()->mapToGlobal(local.topLeft()), local.size());
}

int DisplayAccessible::offsetAtPoint(const QPoint &point) const {
    for (int i = 0; i < characterCount(); ++i)
        if (characterRect(i).contains(point))
            return i;
    return -1;
}

QString DisplayAccessible::attributes(int offset, int *start, int *end) const {
    if (offset < 0 || offset > characterCount()) {
        *start = *end = -1;
        return {};
    }
    *start = 0;
    *end = characterCount();
    return {};
}

} // namespace shell
