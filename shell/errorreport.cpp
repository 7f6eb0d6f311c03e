/*
 * Shows the message in a modal box over the active window and returns only once it is closed, so a
 * guarded handler's catch block waits here meanwhile.
 */
#include "errorreport.h"

#include <QApplication>
#include <QMessageBox>

namespace shell {

void reportError(const QString &message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessarin"), message + QLatin1Char('.'),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("errorBox"));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    box.exec();
}

} // namespace shell
