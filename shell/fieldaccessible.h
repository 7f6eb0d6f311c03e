#pragma once

#include "displayaccessible.h"

namespace shell {

// Any other plain line edit of the program (the expression window's fields) as screen
// readers read it. Qt's own line-edit interface never returns when asked for the word or
// sentence at the end of the text, which a screen reader moving by word asks: that would
// hang the window. This one gives the pieces as the display does, and is editable where
// the field is.
class FieldAccessible : public DisplayAccessible, public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(QLineEdit *field);

    // For QLineEdit itself, echoing its text as typed; Qt's own for the rest.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QRect characterRect(int offset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QLineEdit *field() const;
};

} // namespace shell
