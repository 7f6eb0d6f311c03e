#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace shell {

// Why the web engine may not start here, or empty: as root, Chromium aborts the whole
// program unless its sandbox is switched off, which only the user may do.
QString bannerBlockedReason();

// Loads libtessarin-banner.so from `folder` and creates the banner view in `area`;
// nullptr, with a line on stderr, when the module cannot be loaded.
QWidget *loadBanner(const QString &folder, QWidget *area, const QUrl &url);

} // namespace shell
