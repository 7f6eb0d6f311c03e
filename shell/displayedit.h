#pragma once

#include "keymap.h"

#include <QLineEdit>
#include <QSet>

namespace shell {

// The calculator's display: read-only, right-aligned, no caret. Reports each final key
// release whose press it received too; the releases of auto-repeat are dropped, so a held
// key acts once. A release whose press went elsewhere (a screen reader's command, Enter
// on a message box) is not the calculator's.
class DisplayEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DisplayEdit(QWidget *parent = nullptr);

signals:
    void keyReleased(const engine::KeyRelease &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static quint64 identity(const QKeyEvent *event);
    QSet<quint64> pressed_;
};

} // namespace shell
