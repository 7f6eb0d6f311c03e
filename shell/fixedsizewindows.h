#pragma once

#include <QObject>

namespace shell {

// Keeps the program's fixed-size windows out of the maximised state. Where Qt draws the
// title bar itself (Wayland without server-side decorations) it offers a maximise button
// whatever the window's flags; maximising a window that cannot grow would only move it to
// the corner, so the request is undone.
class FixedSizeWindows : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace shell
