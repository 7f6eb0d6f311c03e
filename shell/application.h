#pragma once

#include <QApplication>

namespace shell {

// The application object: the last line of defence, so that an exception out of any event
// handler becomes the error report instead of passing through Qt.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace shell
