/*
 * Exposes a line edit to assistive technology as read-only, selectable text. The accessible object
 * keeps no copy: each query reads the widget's current text, selection or cursor, so answers
 * follow the display without any update call. Questions about the character, word or sentence at,
 * before or after an offset go to three free functions, which list the edges of such pieces and
 * search that sorted list. Offsets are QString positions, ranges exclude their end, and a start
 * and end of -1 mean that there is no such piece.
 */
#include "displayaccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace shell {

namespace {

// Where Qt's items of one kind (characters, words, sentences) begin or end, in order,
// with the text's start; with its end too when `withEnd`, even where no item ends there.
QList<int> itemEdges(const QString &text, QTextBoundaryFinder::BoundaryType type, bool withEnd) {
    QList<int> edges{0};
    QTextBoundaryFinder finder(type, text);
    // The finder returns -1 once past the end, which stops the loop. For words, "ab cd" gives the
    // edges 0, 2, 3 and 5, so the space between words is a piece too.
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        if (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))
            edges << int(p);
    // Callers that look for an edge beyond an offset inside the text rely on this last one being
    // there.
    if (withEnd && edges.last() != text.size())
        edges << int(text.size());
    return edges;
}

// A text's single line: nothing lies before or after it.
bool wholeLine(QAccessible::TextBoundaryType boundary) {
    return boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
           boundary == QAccessible::NoBoundary;
}

QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType boundary) {
    switch (boundary) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

QString piece(const QString &text, int from, int to, int *start, int *end) {
    *start = from;
    *end = to;
    return text.mid(from, to - from);
}

} // namespace

QString pieceAt(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) {
    *start = *end = -1;
    if (offset < 0 || offset > text.size() || text.isEmpty())
        return {};
    if (wholeLine(boundary))
        return piece(text, 0, int(text.size()), start, end);
    // Edge 0 is never above the offset and the text's end always is, so both neighbours of the
    // search result exist. In "ab cd", offset 4 finds edge 5 and yields 3 to 5, "cd".
    const QList<int> edges = itemEdges(text, finderType(boundary), true);
    // At the end: the last piece, where Qt's line edit gives no character and loops for
    // ever on a word or sentence.
    const int at = qMin(offset, int(text.size()) - 1);
    const auto next = std::upper_bound(edges.begin(), edges.end(), at);
    return piece(text, *(next - 1), *next, start, end);
}

// As Qt's line edit: the piece that ends at the last edge at or before `offset`.
QString pieceBefore(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) {
    *start = *end = -1;
    if (offset <= 0 || offset > text.size() || wholeLine(boundary))
        return {};
    // For the words of "ab " the edges are 0 and 2, so offset 3 yields "ab"; with the end added it
    // would yield the trailing space.
    const QList<int> edges = itemEdges(text, finderType(boundary), false); // the end only where an item ends
    const auto last = std::upper_bound(edges.begin(), edges.end(), offset) - 1;
    // No piece ends at the start of the text, and stepping back from edge 0 would leave the list.
    if (*last == 0)
        return {};
    return piece(text, *(last - 1), *last, start, end);
}

// As Qt's line edit: the piece that begins at the first edge after `offset`.
QString pieceAfter(const QString &text, int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) {
    *start = *end = -1;
    if (offset < 0 || offset >= text.size() || wholeLine(boundary))
        return {};
    const QList<int> edges = itemEdges(text, finderType(boundary), true);
    const auto first = std::upper_bound(edges.begin(), edges.end(), offset);
    // The text's end begins no piece and has no edge after it to read. Otherwise there is one: in
    // "ab cd", offset 1 finds edge 2 and yields the space, 2 to 3.
    if (*first == text.size())
        return {};
    return piece(text, *first, *(first + 1), start, end);
}

DisplayAccessible::DisplayAccessible(QLineEdit *display) : QAccessibleWidget(display, QAccessible::EditableText) {}

QAccessibleInterface *DisplayAccessible::factory(const QString &className, QObject *object) {
    // The name test is what justifies the cast to QLineEdit below. For other classes nullptr lets
    // Qt go on looking for an interface elsewhere.
    if (className == QLatin1String("shell::DisplayEdit") && object && object->isWidgetType())
        return new DisplayAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

QLineEdit *DisplayAccessible::display() const { return static_cast<QLineEdit *>(widget()); }

void *DisplayAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The result travels as void*, so the cast must first select the text interface's own base
    // subobject; a plain this could be a different address.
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
    // Set whatever the widget reports, since the role given to the base class is that of editable
    // text.
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = false;
    return state;
}

void DisplayAccessible::selection(int index, int *start, int *end) const {
    *start = *end = 0;
    // A line edit has at most one selection, so only index 0 can exist; any other index gets the
    // empty range 0 to 0.
    if (index == 0 && display()->hasSelectedText()) {
        *start = display()->selectionStart();
        *end = *start + int(display()->selectedText().size());
    }
}

int DisplayAccessible::selectionCount() const { return display()->hasSelectedText() ? 1 : 0; }

// Replaces the current selection, because there is room for one only.
void DisplayAccessible::addSelection(int start, int end) { setSelection(0, start, end); }

void DisplayAccessible::removeSelection(int index) {
    if (index == 0)
        display()->deselect();
}

void DisplayAccessible::setSelection(int index, int start, int end) {
    // QLineEdit takes a length, not an end: 2 to 5 becomes start 2, length 3.
    if (index == 0)
        display()->setSelection(start, end - start);
}

int DisplayAccessible::cursorPosition() const { return display()->cursorPosition(); }

void DisplayAccessible::setCursorPosition(int position) { display()->setCursorPosition(position); }

QString DisplayAccessible::text(int start, int end) const {
    const QString all = display()->text();
    start = qBound(0, start, int(all.size()));
    // A negative end means up to the end of the text. Bounding by the already bounded start keeps
    // the length from going negative: 3 to 1 in "12345" becomes 3 to 3, an empty string.
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
}

QString DisplayAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                        int *end) const {
    return pieceAt(display()->text(), offset, boundary, start, end);
}

QString DisplayAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                            int *end) const {
    return pieceBefore(display()->text(), offset, boundary, start, end);
}

QString DisplayAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                                           int *end) const {
    return pieceAfter(display()->text(), offset, boundary, start, end);
}

int DisplayAccessible::characterCount() const { return int(display()->text().size()); }

// The display is right-aligned in its contents: characters end at its right edge.
QRect DisplayAccessible::characterRect(int offset) const {
    const QString all = display()->text();
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics(display()->font());
    const QRect area = display()->contentsRect().adjusted(2, 0, -2, 0);
    // Works back from the right edge by the width of the whole text, then forward by the width of
    // the characters before the offset. With a right edge of 100 and three characters 8 wide, the
    // text starts at 76 and offset 1 at 84.
    const int textLeft = area.right() - metrics.horizontalAdvance(all);
    const int left = textLeft + metrics.horizontalAdvance(all.left(offset));
    const QRect local(left, area.top(), metrics.horizontalAdvance(all.at(offset)), area.height());
    // Only the corner needs mapping to screen coordinates; the size stays as it is.
    return QRect(display()->mapToGlobal(local.topLeft()), local.size());
}

int DisplayAccessible::offsetAtPoint(const QPoint &point) const {
    // The point must be in screen coordinates, as the rectangles are. A point beside the text
    // matches none and gives -1.
    for (int i = 0; i < characterCount(); ++i)
        if (characterRect(i).contains(point))
            return i;
    return -1;
}

QString DisplayAccessible::attributes(int offset, int *start, int *end) const {
    // The position just after the last character is accepted as well. The empty result then covers
    // the whole text as one run without attributes.
    if (offset < 0 || offset > characterCount()) {
        *start = *end = -1;
        return {};
    }
    *start = 0;
    *end = characterCount();
    return {};
}

} // namespace shell
