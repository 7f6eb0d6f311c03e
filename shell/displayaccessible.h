#pragma once

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class QLineEdit;

namespace shell {

// The display as screen readers read it: a read-only text whose value is its text. Qt's own
// line-edit interface reports an empty run of text attributes at the caret, and Orca,
// reading the text run by run, then says nothing of the value when the display takes the
// focus. Here the whole text is one run.
class DisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayAccessible(QLineEdit *display);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    void selection(int index, int *start, int *end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override;

private:
    QLineEdit *display() const;
};

// The piece of `text` at, before and after `offset` for a boundary: a character, a word,
// a sentence, or (one line as it is) the whole text, as Qt's own line edit gives them;
// [start, end) is where it lies, both -1 when there is none. At the end of the text,
// pieceAt gives the last piece.
QString pieceAt(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);
QString pieceBefore(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);
QString pieceAfter(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end);

} // namespace shell
