#pragma once

#include <QString>
#include <QUrl>

class QWebEngineView;
class QWidget;

namespace shell {

QUrl bannerAddress(const QString &host);
QString updateListAddress(const QString &host);

// The 250 x 60 web view, navigated once; every completed load has its scroll bars hidden.
QWebEngineView *createBanner(QWidget *area, const QUrl &address);

// Hides the page's scroll bars (the view is far smaller than most pages).
void WebBrowser1DocumentComplete(QWebEngineView *view);

} // namespace shell
