// The GUI thread while the banner starts with a page that answers (a loopback server) and
// the update check runs, with one core kept busy by another process: the longest gap
// between ticks of a 5 ms timer (a key pressed then would wait that long) over the first
// 10 s after the first paint, which hold the banner's start and the update tick at 5 s.
// The baseline is the same window without its banner and update check, in the same run.
#include "application.h"
#include "loopbackserver.h"
#include "tform1.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <ctime>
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
    double shownMs = -1; // the banner's first picture, after the first paint
    double longestGapMs = 0;
    double busyInLongestMs = 0; // of it, the GUI thread on the processor (the rest it waited for one)
    double longestWorkMs = 0;   // the most the GUI thread worked between two ticks: a stall of its own
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Run once(const std::string &host, bool sideFeatures) {
    SilentVoice voice;
    shell::TForm1Options options;
    options.webHost = QString::fromStdString(host);
    options.banner = sideFeatures;
    if (!sideFeatures)
        options.beginUpdate = [](const char *, int) {};
    shell::TForm1 form(voice, options);
    Run run;
    QElapsedTimer sincePaint, sinceTick;
    QTimer ticker; // the GUI thread's pulse: a stall shows as a long gap between ticks
    ticker.setTimerType(Qt::PreciseTimer);
    double cpuAtTick = threadCpuMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6, cpu = threadCpuMs();
        if (gap > run.longestGapMs) {
            run.longestGapMs = gap;
            run.busyInLongestMs = cpu - cpuAtTick;
        }
        run.longestWorkMs = std::max(run.longestWorkMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
        if (run.shownMs < 0 && form.WebBrowser1 && form.WebBrowser1->isVisible())
            run.shownMs = sincePaint.nsecsElapsed() / 1e6;
    });
    form.show();
    sincePaint.start(); // the banner starts from the first paint's event, right after show
    sinceTick.start();
    ticker.start(5);
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One core kept busy by another process while it lives.
class BusyCore {
public:
    BusyCore() {
        busy_.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        busy_.waitForStarted();
    }
    ~BusyCore() {
        busy_.kill();
        busy_.waitForFinished();
    }

private:
    QProcess busy_;
};

} // namespace

int main(int argc, char **argv) {
    shell::Application app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    LoopbackServer server;
    server.route("/gg/250-60.html", {200, "<html><body>banner</body></html>", "Content-Type: text/html\r\n"});
    server.route("/softs/quorvel/Update.txt", {200, "version=0.1\n"});
    std::vector<double> with, without, idle, work;
    for (int i = 0; i < rounds; ++i) {
        const Run quiet = once(server.host(), false); // the idle baseline: no busy core, no side features
        BusyCore busy;
        const Run plain = once(server.host(), false);
        const Run full = once(server.host(), true);
        idle.push_back(quiet.longestGapMs);
        without.push_back(plain.longestGapMs);
        with.push_back(full.longestGapMs);
        work.push_back(full.longestWorkMs);
        std::printf("round %d: longest GUI gap %.0f ms (GUI thread on the processor %.0f ms of it) with banner and "
                    "update check, banner shown %.0f ms after the first paint, longest work between ticks %.1f ms; "
                    "%.0f ms (%.0f) without; %.0f ms idle\n",
                    i + 1, full.longestGapMs, full.busyInLongestMs, full.shownMs, full.longestWorkMs,
                    plain.longestGapMs, plain.busyInLongestMs, quiet.longestGapMs);
        std::fflush(stdout);
    }
    std::printf("longest GUI gap after the first paint, one core busy: median %.0f ms with banner and update "
                "check (target <= 100), %.0f ms without them, %.0f ms idle (no busy core, no banner, no update); "
                "ratio to idle %.2f, to without %.2f\n",
                median(with), median(without), median(idle), median(with) / median(idle),
                median(with) / median(without));
    std::printf("longest GUI-thread work between two ticks with banner and update check: median %.1f ms\n",
                median(work));
    return 0;
}
