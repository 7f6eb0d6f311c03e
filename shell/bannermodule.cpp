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

// On the GUI thread: the context becomes the application's and the one shared, unless
// another came first.
void adoptSharedContext(QOpenGLContext *context) {
    if (qt_gl_global_share_context()) {
        delete context;
        return;
    }
    context->setParent(QCoreApplication::instance());
    qt_gl_set_global_share_context(context);
}

// A created context, or nullptr where none can be made on this thread.
QOpenGLContext *createdContext() {
    auto *context = new QOpenGLContext;
    if (context->create())
        return context;
    delete context;
    return nullptr;
}

void ensureSharedContext() {
    if (qt_gl_global_share_context())
        return;
    if (QOpenGLContext *context = createdContext())
        adoptSharedContext(context);
}

} // namespace

void prepareSharedContext() {
    if (qt_gl_global_share_context())
        return;
    QOpenGLContext *context = createdContext(); // none without threaded OpenGL: see loadBannerModule
    if (!context)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    context->moveToThread(app->thread());
    QMetaObject::invokeMethod(app, [context] { adoptSharedContext(context); }, Qt::QueuedConnection);
}

QString bannerBlockedReason() {
    const bool sandboxOff = !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
                            qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
    if (geteuid() == 0 && !sandboxOff)
        return QStringLiteral("tessarin: no web banner: running as root, where the web engine needs its "
                              "sandbox switched off (set QTWEBENGINE_DISABLE_SANDBOX=1 to show it)");
    return QString();
}

BannerFactory loadBannerModule(const QString &folder) {
    ensureSharedContext();
    static QLibrary module;
    module.setFileName(folder + QStringLiteral("/libtessarin-banner.so"));
    const auto create = reinterpret_cast<BannerFactory>(module.resolve("tessarinCreateBanner"));
    if (!create)
        std::fprintf(stderr, "tessarin: no web banner: %s\n", qPrintable(module.errorString()));
    return create;
}

} // namespace shell
