#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace shell {

// Why the web engine may not start here, or empty: as root, Chromium aborts the whole
// program unless its sandbox is switched off, which only the user may do.
QString bannerBlockedReason();

// Qt::AA_ShareOpenGLContexts would give the web engine its shared OpenGL context, but it
// makes the application start OpenGL at once (some 100 ms and 60 MB with Mesa). The
// context is made only for a banner that will show: here, on the calling thread (loading
// the GL driver takes that 100 ms off the GUI thread) and handed to the GUI thread; or
// failing that by loadBanner itself.
void prepareSharedContext();

// The module's entry point: creates the banner view in `area`, navigated to `url`.
using BannerFactory = QWidget *(*)(QWidget *area, const char *url);

// Loads libtessarin-banner.so from `folder` (and the shared context, if not there yet);
// nullptr, with a line on stderr, when the module cannot be loaded.
BannerFactory loadBannerModule(const QString &folder);

} // namespace shell
