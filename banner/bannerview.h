#pragma once

#include <QUrl>

class QWebEngineView;
class QWidget;

// The web banner, a module of its own (libtessarin-banner.so) so that Qt WebEngine is
// loaded only when the banner page answers. The program reaches it through the one C
// entry point below, resolved at run time.
extern "C" {
// Creates the 250 x 60 web view in `area` and navigates it once to `url`.
__attribute__((visibility("default"))) QWidget *tessarinCreateBanner(QWidget *area, const char *url);
}

namespace banner {

// The view, navigated once; every completed load has its scroll bars hidden, and a link
// that the user clicks to open a new window goes to the user's browser. The page shows no
// dialogs and opens nothing by itself.
QWebEngineView *createBanner(QWidget *area, const QUrl &address);

// Hides the page's scroll bars (the view is far smaller than most pages).
void WebBrowser1DocumentComplete(QWebEngineView *view);

} // namespace banner
