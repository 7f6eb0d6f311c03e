#include "bannermodule.h"

#include <QLibrary>

#include <unistd.h>

#include <cstdio>

namespace shell {

QString bannerBlockedReason() {
    const bool sandboxOff = !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
                            qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
    if (geteuid() == 0 && !sandboxOff)
        return QStringLiteral("tessarin: no web banner: running as root, where the web engine needs its "
                              "sandbox switched off (set QTWEBENGINE_DISABLE_SANDBOX=1 to show it)");
    return QString();
}

QWidget *loadBanner(const QString &folder, QWidget *area, const QUrl &url) {
    using Create = QWidget *(*)(QWidget *, const char *);
    static QLibrary module;
    module.setFileName(folder + QStringLiteral("/libtessarin-banner.so"));
    const auto create = reinterpret_cast<Create>(module.resolve("tessarinCreateBanner"));
    if (!create) {
        std::fprintf(stderr, "tessarin: no web banner: %s\n", qPrintable(module.errorString()));
        return nullptr;
    }
    return create(area, url.toString(QUrl::FullyEncoded).toUtf8().constData());
}

} // namespace shell
