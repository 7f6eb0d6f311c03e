#include "bannermodule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

#include <unistd.h>

#include <cstdio>

// Qt's own (exported, not in a public header): the context that Qt WebEngine shares with.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace shell {
namespace {

// Qt::AA_ShareOpenGLContexts would give the web engine its shared context, but it makes
// the application start OpenGL at once (some 100 ms and 60 MB with Mesa). The context is
// made here instead, just before the module is loaded, and only if a banner is shown.
void ensureSharedContext() {
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    if (context->create())
        qt_gl_set_global_share_context(context);
}

} // namespace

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
    ensureSharedContext();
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
