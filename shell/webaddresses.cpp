/*
 * Puts the host, which may include a port, between an HTTP scheme and a fixed path.
 */
#include "webaddresses.h"

namespace shell {

QUrl bannerAddress(const QString &host) {
    return QUrl(QStringLiteral("http://") + host + QStringLiteral("/gg/250-60.html"));
}

QString updateListAddress(const QString &host) {
    return QStringLiteral("http://") + host + QStringLiteral("/softs/quorvel/Update.txt");
}

} // namespace shell
