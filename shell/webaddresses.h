#pragma once

#include <QString>
#include <QUrl>

namespace shell {

// The publisher's two addresses, on the host that is the build's setting.
QUrl bannerAddress(const QString &host);
QString updateListAddress(const QString &host);

} // namespace shell
