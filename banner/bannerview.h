#pragma once

#include <QUrl>

class QWebEngineView;
class QWidget;

// The web banner's view, in a process of its own (tessarin-banner): the web engine, its
// memory and its crashes stay out of the calculator's process.
namespace banner {

// The view, navigated once; every completed load has its scroll bars hidden, and a link
// that the user clicks to open a new window goes to the user's browser. The page shows no
// dialogs and opens nothing by itself.
QWebEngineView *createBanner(QWidget *area, const QUrl &address);

// Hides the page's scroll bars (the view is far smaller than most pages).
void WebBrowser1DocumentComplete(QWebEngineView *view);

} // namespace banner
