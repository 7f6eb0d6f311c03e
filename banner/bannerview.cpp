#include "bannerview.h"

#include <QDesktopServices>
#include <QEvent>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

QWidget *tessarinCreateBanner(QWidget *area, const char *url) {
    return banner::createBanner(area, QUrl(QString::fromUtf8(url)));
}

namespace banner {
namespace {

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

} // namespace

// The view is a window of its own, placed as a child window over the banner area: were it
// a child widget, its OpenGL surface would make Qt re-create the main window (which a
// window manager and a screen reader see vanish and come back).
QWebEngineView *createBanner(QWidget *area, const QUrl &address) {
    auto *view = new QWebEngineView;
    QObject::connect(area, &QObject::destroyed, [view] { delete view; });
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
    // target=_blank and window.open: the user's own browser, not a window of ours.
    QObject::connect(view->page(), &QWebEnginePage::newWindowRequested, view,
                     [](QWebEngineNewWindowRequest &request) {
                         QDesktopServices::openUrl(request.requestedUrl());
                     });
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
