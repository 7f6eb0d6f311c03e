#include "bannerview.h"
#include "memoryguard.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

QWidget *tessarinCreateBanner(QWidget *area, const char *url) {
    return banner::createBanner(area, QUrl(QString::fromUtf8(url)));
}

namespace banner {
namespace {

// The view renders its page through a QQuickWidget, whose offscreen scene window is never
// shown but counts as one of the program's windows: a screen reader would list a stray
// "Offscreen" frame. Marked as a popup, it is left out of that list (the page stays
// reachable through the view's own accessible interface).
class OffscreenUnlister : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded)
            if (auto *scene = qobject_cast<QQuickWidget *>(static_cast<QChildEvent *>(event)->child()))
                scene->quickWindow()->setFlags(Qt::Popup);
        return false;
    }
};

class WindowPlacer : public QObject {
public:
    WindowPlacer(QWidget *view, QWidget *area) : QObject(view), view_(view), area_(area) { place(); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            place();
        return false;
    }

private:
    void place() {
        QWindow *own = view_->windowHandle();
        QWindow *main = area_->window()->windowHandle();
        if (!own || !main)
            return;
        if (own->parent() != main)
            own->setParent(main);
        own->setPosition(area_->mapTo(area_->window(), QPoint(0, 0)));
    }
    QWidget *view_;
    QWidget *area_;
};

// What a page from outside may not do: make sounds, show dialogs (an endless alert() would hold the
// program), choose files, navigate to schemes that the desktop would hand to another
// program, or open windows by itself. A window opens only for the user's own click on an
// http or https link, one per click, in the user's browser.
class BannerPage : public QWebEnginePage {
public:
    explicit BannerPage(QObject *parent) : QWebEnginePage(parent) {
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        setAudioMuted(true); // the voice is the program's: a page never talks over it
        connect(this, &QWebEnginePage::newWindowRequested, this, &BannerPage::openInBrowser);
    }

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; } // beforeunload too
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
        static const QStringList kept = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                         QStringLiteral("data"), QStringLiteral("blob")};
        return kept.contains(url.scheme());
    }

private:
    static bool webScheme(const QUrl &url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    }
    void openInBrowser(QWebEngineNewWindowRequest &request) {
        if (!request.isUserInitiated() || !webScheme(request.requestedUrl()))
            return;
        if (sinceLastOpen_.isValid() && sinceLastOpen_.elapsed() < kOneClickMs)
            return;
        sinceLastOpen_.start();
        QDesktopServices::openUrl(request.requestedUrl());
    }

    static constexpr int kOneClickMs = 1000;
    QElapsedTimer sinceLastOpen_;
};

// A page whose renderer ends, killed for its memory or crashed, leaves the plain panel for
// good: loaded again, it would most likely do the same.
void holdToMemoryBudget(QWebEngineView *view, QWebEnginePage *page) {
    auto *guard = new MemoryGuard(page);
    QObject::connect(guard, &MemoryGuard::overrun, view, [](std::int64_t bytes) {
        qWarning("The banner page took %lld MB, more than its %lld MB: it was stopped.",
                 static_cast<long long>((bytes + (1 << 20) - 1) >> 20),
                 static_cast<long long>(MemoryGuard::kBudgetBytes >> 20));
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view, &QObject::deleteLater);
}

} // namespace

// The view is a window of its own, placed as a child window over the banner area: were it
// a child widget, its OpenGL surface would make Qt re-create the main window (which a
// window manager and a screen reader see vanish and come back).
QWebEngineView *createBanner(QWidget *area, const QUrl &address) {
    auto *view = new QWebEngineView;
    auto *page = new BannerPage(view);
    view->setPage(page);
    holdToMemoryBudget(view, page);
    view->installEventFilter(new OffscreenUnlister(view));
    QObject::connect(area, &QObject::destroyed, view, [view] { delete view; });
    view->setObjectName(QStringLiteral("WebBrowser1"));
    view->setWindowFlags(Qt::FramelessWindowHint);
    view->resize(area->size());
    // Qt re-creates the view's own window once it turns to OpenGL: place each new one.
    view->installEventFilter(new WindowPlacer(view, area));
    view->winId();
    view->setFocusPolicy(Qt::ClickFocus); // no tab stop
    view->setAccessibleName(area->accessibleName());
    QObject::connect(view, &QWebEngineView::loadFinished, view,
                     [view](bool) { WebBrowser1DocumentComplete(view); });
    view->load(address);
    view->show();
    return view;
}

void WebBrowser1DocumentComplete(QWebEngineView *view) {
    view->page()->runJavaScript(QStringLiteral(
        "document.documentElement.style.overflow = 'hidden';"
        "if (document.body) document.body.style.overflow = 'hidden';"));
}

} // namespace banner
