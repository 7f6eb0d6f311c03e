/*
 * Builds http addresses from a host name and makes the web view that loads a given page. The load
 * handler is connected before loading starts, so no completion can be missed.
 */
#include "banner.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace shell {

QUrl bannerAddress(const QString &host) {
    return QUrl(QStringLiteral("http://") + host + QStringLiteral("/gg/250-60.html"));
}

QString updateListAddress(const QString &host) {
    return QStringLiteral("http://") + host + QStringLiteral("/softs/quorvel/Update.txt");
}

QWebEngineView *createBanner(QWidget *area, const QUrl &address) {
    auto *view = new QWebEngineView(area);
    view->setObjectName(QStringLiteral("WebBrowser1"));
    view->setGeometry(0, 0, 250, 60);
    view->setFocusPolicy(Qt::ClickFocus); // no tab stop
    view->setAccessibleName(QStringLiteral("Banner"));
    // With the view as context object, the connection ends when the view is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(view, &QWebEngineView::loadFinished, view,
                     [view](bool) { WebBrowser1DocumentComplete(view); });
    view->load(address);
    view->show();
    return view;
}

void WebBrowser1DocumentComplete(QWebEngineView *view) {
    // Runs again after each load, since a new document starts without these styles.
    view->page()->runJavaScript(QStringLiteral(
        "document.documentElement.style.overflow = 'hidden';"
        "if (document.body) document.body.style.overflow = 'hidden';"));
}

} // namespace shell
