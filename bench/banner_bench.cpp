// The banner with a page that answers (a loopback server): time from the first paint to
// the page shown, and the longest stall of the GUI thread meanwhile (a key pressed then
// would wait that long), over several starts.
#include "application.h"
#include "loopbackserver.h"
#include "tform1.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class SilentVoice : public engine::Voice {
public:
    void CloseDevice() override {}
    void OpenAndPlay(const QString &) override {}
    void WaitPromptEnd() override {}
};

struct Run {
    double shownMs = -1;
    double longestStallMs = 0;
};

Run once(const std::string &host) {
    SilentVoice voice;
    shell::TForm1Options options;
    options.webHost = QString::fromStdString(host);
    options.beginUpdate = [](const char *, int) {};
    shell::TForm1 form(voice, options);
    Run run;
    QElapsedTimer sincePaint, sinceTick;
    QEventLoop loop;
    QTimer ticker; // the GUI thread's pulse: a stall shows as a long gap between ticks
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QObject::connect(&form, &shell::TForm1::bannerSettled, [&](bool shown) {
        if (!shown)
            loop.quit();
        else
            QObject::connect(form.WebBrowser1, SIGNAL(loadFinished(bool)), &loop, SLOT(quit()));
    });
    form.show();
    sincePaint.start(); // the banner starts from the first paint's event, right after show
    sinceTick.start();
    ticker.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    if (form.WebBrowser1)
        run.shownMs = sincePaint.nsecsElapsed() / 1e6;
    return run;
}

} // namespace

int main(int argc, char **argv) {
    shell::Application app(argc, argv);
    LoopbackServer server;
    server.route("/gg/250-60.html", {200, "<html><body>banner</body></html>", "Content-Type: text/html\r\n"});
    std::vector<double> shown, stalls;
    for (int i = 0; i < 3; ++i) {
        const Run run = once(server.host());
        shown.push_back(run.shownMs);
        stalls.push_back(run.longestStallMs);
        std::printf("start %d: page shown %.0f ms after the first paint; longest GUI stall %.0f ms\n",
                    i + 1, run.shownMs, run.longestStallMs);
    }
    return 0;
}
