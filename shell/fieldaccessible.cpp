/*
 * Lets assistive tools read and edit a plain line edit. The factory picks the fields that get this
 * interface; what is not overridden here comes from DisplayAccessible. Deletion and insertion both
 * end in replaceText, the one place that changes the field.
 */
#include "fieldaccessible.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace shell {

FieldAccessible::FieldAccessible(QLineEdit *field) : DisplayAccessible(field) {}

QAccessibleInterface *FieldAccessible::factory(const QString &className, QObject *object) {
    if (className != QLatin1String("QLineEdit") || !object || !object->isWidgetType())
        return nullptr;
    auto *field = static_cast<QLineEdit *>(object);
    // Null leaves a field that hides or masks its text to Qt's other factories.
    return field->echoMode() == QLineEdit::Normal ? new FieldAccessible(field) : nullptr;
}

QLineEdit *FieldAccessible::field() const { return static_cast<QLineEdit *>(widget()); }

void *FieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::EditableTextInterface && !field()->isReadOnly())
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return DisplayAccessible::interface_cast(type);
}

QAccessible::State FieldAccessible::state() const {
    QAccessible::State state = DisplayAccessible::state();
    state.readOnly = field()->isReadOnly();
    state.editable = !state.readOnly;
    return state;
}

// Where the text begins on screen follows from where the field draws its cursor: a long
// expression is scrolled sideways.
QRect FieldAccessible::characterRect(int offset) const {
    const QString all = field()->text();
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics(field()->font());
    const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // With 7-pixel characters and the cursor at position 20 drawn at x = 100, the text begins at
    // 100 - 140 = -40, so offset 10 lies at 30.
    const int textLeft = cursor.center().x() - metrics.horizontalAdvance(all.left(field()->cursorPosition()));
    const QRect local(textLeft + metrics.horizontalAdvance(all.left(offset)), cursor.top(),
                      metrics.horizontalAdvance(all.at(offset)), cursor.height());
    return QRect(field()->mapToGlobal(local.topLeft()), local.size());
}

void FieldAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void FieldAccessible::insertText(int offset, const QString &text) { replaceText(offset, offset, text); }

void FieldAccessible::replaceText(int startOffset, int endOffset, const QString &text) {
    if (field()->isReadOnly())
        return;
    const QString all = field()->text();
    // Offsets are clamped, and a reversed range becomes an insertion at start: on "12+3", (2, 3,
    // "*") gives "12*3", while (9, 1, "4") appends.
    const int start = qBound(0, startOffset, int(all.size()));
    const int end = qBound(start, endOffset, int(all.size()));
    field()->setText(all.left(start) + text + all.mid(end));
    // After setText, which moves the cursor to the end.
    field()->setCursorPosition(start + int(text.size()));
}

} // namespace shell
