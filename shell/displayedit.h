#pragma once

#include <QLineEdit>

namespace shell {

// The calculator's display: read-only, right-aligned, no caret. Reports each final key
// release; the releases of auto-repeat are dropped, so a held key acts once.
class DisplayEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DisplayEdit(QWidget *parent = nullptr);

signals:
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
};

} // namespace shell
