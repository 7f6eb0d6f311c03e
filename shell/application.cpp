/*
 * Wraps event delivery in a try block: an event whose handler throws a std::exception is reported
 * and then counts as not handled.
 */
#include "application.h"

#include "errorreport.h"
#include "fixedsizewindows.h"

namespace shell {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    installEventFilter(new FixedSizeWindows(this));
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    }
    return false;
}

} // namespace shell
