#include "bannermodule.h"
#include "bannerprobe.h"
#include "webaddresses.h"
#include "clockformat.h"
#include "loopbackserver.h"
#include "pumpingvoice.h"
#include "tform1.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetrics>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace shell;

namespace {

struct ClockCase {
    TimeFormat format;
    QTime time;
    const char *text;
};

TimeFormat format(bool twelveHour, bool leadingZero, bool markerFirst, const char *separator = ":",
                  const char *am = "AM", const char *pm = "PM") {
    return {twelveHour, leadingZero, markerFirst, QString::fromUtf8(separator),
            QString::fromUtf8(am), QString::fromUtf8(pm)};
}

TEST(ClockFormat, RendersTheLongTimeFormat) {
    const ClockCase cases[] = {
        {format(false, false, false), {9, 5, 7}, "9:05:07"},
        {format(false, false, false), {21, 5, 7}, "21:05:07"},
        {format(false, true, false), {9, 5, 7}, "09:05:07"},
        {format(false, false, false), {0, 0, 0}, "0:00:00"},
        {format(true, true, false), {21, 5, 7}, "09:05:07 PM"},
        {format(true, false, false), {0, 30, 0}, "12:30:00 AM"},
        {format(true, false, false), {12, 0, 59}, "12:00:59 PM"},
        {format(true, false, false), {11, 59, 59}, "11:59:59 AM"},
        {format(true, false, true), {13, 1, 2}, "PM 1:01:02"},
        {format(false, false, false, "."), {9, 5, 7}, "9.05.07"},
    };
    for (const ClockCase &c : cases)
        EXPECT_EQ(formatLongTime(c.time, c.format).toStdString(), c.text) << c.text;
}

TEST(ClockFormat, FollowsRealLocales) {
    const struct {
        const char *locale;
        QTime time;
        const char *text;
    } cases[] = {
        {"en_US", {21, 5, 7}, "9:05:07 PM"}, {"en_US", {9, 5, 7}, "9:05:07 AM"},
        {"de_DE", {21, 5, 7}, "21:05:07"},   {"de_DE", {9, 5, 7}, "09:05:07"},
        {"zh_CN", {21, 5, 7}, "21:05:07"},   {"zh_CN", {9, 5, 7}, "09:05:07"},
        {"ko_KR", {21, 5, 7}, "오후 9:05:07"}, {"ko_KR", {0, 5, 7}, "오전 12:05:07"},
        // "Bh:mm:ss [t]": a 12-hour clock whose day period is CLDR's B, placed first
        {"zh_TW", {21, 5, 7}, "下午 9:05:07"}, {"zh_TW", {11, 5, 7}, "上午 11:05:07"},
        {"zh_TW", {12, 0, 0}, "下午 12:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatLongTime(c.time, timeFormatOf(QLocale(c.locale))).toStdString(), c.text)
            << c.locale;
}

TEST(ClockFormat, FallsBackToLowerCaseMarkers) {
    const TimeFormat plain;
    EXPECT_EQ(plain.am, "am");
    EXPECT_EQ(plain.pm, "pm");
}

// Records the calls that the window makes to the update library.
struct UpdateCalls {
    static inline std::vector<std::pair<std::string, int>> calls;
    static inline QElapsedTimer sinceStart;
    static inline qint64 firstCallMs = -1;
    static void record(const char *url, int mode) {
        if (calls.empty())
            firstCallMs = sinceStart.elapsed();
        calls.emplace_back(url, mode);
    }
};

TForm1Options testOptions(const QString &host, bool banner) {
    TForm1Options options;
    options.webHost = host;
    options.banner = banner;
    options.beginUpdate = &UpdateCalls::record;
    options.now = [] { return QTime(21, 5, 7); };
    options.timeFormat = format(true, true, false);
    return options;
}

TEST(UpdateLibrary, LoadsOnlyTheCopyBesideTheProgram) {
    // The tests run from the build's bin/, where libupdate.so is built.
    EXPECT_NE(shell::loadBeginUpdate(QCoreApplication::applicationDirPath()), nullptr);
    QTemporaryDir empty;
    EXPECT_EQ(shell::loadBeginUpdate(empty.path()), nullptr);
}

// The panel keeps its size; a 12-hour time with its marker must still show whole.
TEST(MainWindowTimers, TheClockShowsTheWholeTimeInItsPanel) {
    const std::pair<TimeFormat, const char *> cases[] = {
        {format(true, false, true, ":", "上午", "下午"), "下午 9:05:07"}, // zh_TW
        {format(true, false, false), "9:05:07 PM"},                       // en_US
        {format(false, true, false), "21:05:07"},
    };
    for (const auto &[timeFormat, shown] : cases) {
        PumpingVoice voice;
        TForm1Options options = testOptions("updates.test:8080", false);
        options.timeFormat = timeFormat;
        TForm1 form(voice, options);
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.rzpnl1->text().isEmpty(); }, 3000));
        EXPECT_EQ(form.rzpnl1->text(), QString::fromUtf8(shown));
        EXPECT_EQ(form.rzpnl1->geometry(), QRect(153, 192, 92, 33));
        EXPECT_LE(QFontMetrics(form.rzpnl1->font()).horizontalAdvance(form.rzpnl1->text()),
                  form.rzpnl1->contentsRect().width())
            << shown;
    }
}

TEST(MainWindowTimers, ClockTicksAndUpdateCheckRunsOnceEvenUnderTheModalWindow) {
    UpdateCalls::calls.clear();
    UpdateCalls::sinceStart.start();
    PumpingVoice voice;
    TForm1 form(voice, testOptions("updates.test:8080", false));
    form.show();
    EXPECT_EQ(form.rzpnl1->text(), ""); // empty for the first second
    EXPECT_TRUE(form.tmr1->isActive());
    EXPECT_TRUE(form.tmr3->isActive());

    // The expression window is open when the update tick comes.
    QString clockDuringModal;
    QTimer::singleShot(100, [&] {
        (void)QTest::qWaitFor([] { return !UpdateCalls::calls.empty(); }, 8000);
        clockDuringModal = form.rzpnl1->text();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);

    ASSERT_EQ(UpdateCalls::calls.size(), 1u);
    EXPECT_EQ(UpdateCalls::calls[0].first, "http://updates.test:8080/softs/quorvel/Update.txt");
    EXPECT_EQ(UpdateCalls::calls[0].second, 1);
    EXPECT_GE(UpdateCalls::firstCallMs, 4900);
    EXPECT_FALSE(form.tmr3->isActive());
    EXPECT_EQ(clockDuringModal, "09:05:07 PM");
    QTest::qWait(5200);
    EXPECT_EQ(UpdateCalls::calls.size(), 1u); // once per run
    EXPECT_TRUE(form.tmr1->isActive());
}

TEST(BannerAddresses, AreBuiltFromTheHost) {
    EXPECT_EQ(bannerAddress("ads.example").toString(), "http://ads.example/gg/250-60.html");
    EXPECT_EQ(updateListAddress("ads.example"), "http://ads.example/softs/quorvel/Update.txt");
}

QVariant runScript(QWebEngineView *view, const QString &script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// Whether the page's scroll bars are hidden: no overflow shown, no width taken by a bar.
bool scrollBarsHidden(QWebEngineView *view) {
    return runScript(view, "getComputedStyle(document.documentElement).overflow == 'hidden' &&"
                           " getComputedStyle(document.body).overflow == 'hidden' &&"
                           " window.innerWidth == document.documentElement.clientWidth")
        .toBool();
}

struct ProbeCase {
    const char *what;
    LoopbackServer::Answer answer;
    bool answers;
};

TEST(BannerProbe, AcceptsOnlyASmallPageDirectlyOrThroughRedirects) {
    const ProbeCase cases[] = {
        {"page", {200, "<html></html>"}, true},
        {"redirect", {302, "", "Location: /gg/small.html\r\n"}, true},
        {"redirect to a large page", {302, "", "location:  /gg/large.html \r\n"}, false},
        {"redirect nowhere", {302, "", ""}, false},
        {"redirect loop", {302, "", "Location: /gg/250-60.html\r\n"}, false},
        {"redirect to TLS", {301, "", "Location: https://127.0.0.1:9/x\r\n"}, true},
        {"missing", {404, "no"}, false},
        {"server error", {500, "no"}, false},
        {"too slow", {200, "late", "", 1500}, false},
        {"1 MB page", {200, std::string(1000000, 'x')}, true},
        {"100 MB page", {200, std::string(100 << 20, 'x')}, false}, // the web engine would take GBs
    };
    for (const ProbeCase &c : cases) {
        LoopbackServer server;
        server.route("/gg/250-60.html", c.answer);
        server.route("/gg/small.html", {200, "<html></html>"});
        server.route("/gg/large.html", {200, std::string(4 << 20, 'x')});
        const QUrl url = shell::bannerAddress(QString::fromStdString(server.host()));
        EXPECT_EQ(shell::pageAnswers(url, 800), c.answers) << c.what;
    }
    int closedPort;
    {
        LoopbackServer gone;
        closedPort = std::stoi(gone.host().substr(gone.host().find(':') + 1));
    }
    EXPECT_FALSE(shell::pageAnswers(QUrl(QStringLiteral("http://127.0.0.1:%1/gg/250-60.html").arg(closedPort)), 800));
    EXPECT_FALSE(shell::pageAnswers(QUrl("http://tessarin.invalid/gg/250-60.html"), 800));
    EXPECT_FALSE(shell::pageAnswers(QUrl("ftp://127.0.0.1/gg/250-60.html"), 800));
}

LoopbackServer::Answer slowAnswer(long long declaredLength, std::size_t filler, int bytesPerSecond,
                                  std::string body = "<html>") {
    LoopbackServer::Answer answer{200, std::move(body)};
    answer.declaredLength = declaredLength;
    answer.filler = filler;
    answer.bytesPerSecond = bytesPerSecond;
    return answer;
}

// Pages that come slowly: only one that has come whole, within the limit and before the
// deadline, passes; one that declares more than the limit is refused without waiting.
TEST(BannerProbe, RefusesWhatIsTooLargeOrStillComingAtTheDeadline) {
    const struct {
        const char *what;
        LoopbackServer::Answer answer;
        bool answers;
    } cases[] = {
        {"declares 100 MB, sends 256 KiB/s", slowAnswer(100 << 20, 100 << 20, 256 << 10), false},
        {"declares nothing, sends 100 KiB/s", slowAnswer(-2, 1 << 20, 100 << 10), false},
        {"declares 600 KiB, sends 100 KiB/s", slowAnswer(600 << 10, 600 << 10, 100 << 10), false},
        {"2 KiB at 10 KiB/s", slowAnswer(-1, 2 << 10, 10 << 10), true},
        {"ends at its length, the connection stays", slowAnswer(6, 1 << 20, 10 << 10), true},
    };
    constexpr int kTimeoutMs = 2000;
    for (const auto &c : cases) {
        LoopbackServer server;
        server.route("/gg/250-60.html", c.answer);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(shell::pageAnswers(shell::bannerAddress(QString::fromStdString(server.host())), kTimeoutMs),
                  c.answers)
            << c.what;
        if (c.answer.declaredLength > (long long)shell::kMaxBannerPageBytes) {
            EXPECT_LT(took.elapsed(), kTimeoutMs / 2) << c.what << ": refused only at the deadline";
        }
    }
}

TEST(BannerProbe, KeepsTheQueryOfARedirectAndNeverSendsTheUserInfo) {
    LoopbackServer server;
    server.route("/gg/250-60.html", {302, "", "Location: /gg/page.html?size=250x60&b=%20x#top\r\n"});
    server.route("/gg/page.html?size=250x60&b=%20x", {200, "<html></html>"});
    EXPECT_TRUE(shell::pageAnswers(shell::bannerAddress(QString::fromStdString(server.host())), 2000));
    EXPECT_EQ(server.lastRequest().rfind("GET /gg/page.html?size=250x60&b=%20x HTTP/1.0\r\n", 0), 0u)
        << server.lastRequest();

    server.route("/gg/250-60.html?x=1", {200, "<html></html>"});
    EXPECT_TRUE(shell::pageAnswers(QUrl(QString::fromStdString("http://reader:s3cret@" + server.host() +
                                                               "/gg/250-60.html?x=1")),
                                   2000));
    const std::string request = server.lastRequest();
    EXPECT_NE(request.find("\r\nHost: " + server.host() + "\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("reader"), std::string::npos) << request;
    EXPECT_EQ(request.find("s3cret"), std::string::npos) << request;
    EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
}

TEST(Banner, IsLeftOutAsRootUnlessTheUserTurnedTheSandboxOff) {
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const bool root = geteuid() == 0;
    EXPECT_EQ(!shell::bannerBlockedReason().isEmpty(), root);
    if (root) {
        EXPECT_TRUE(shell::bannerBlockedReason().contains("QTWEBENGINE_DISABLE_SANDBOX=1"));
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_TRUE(shell::bannerBlockedReason().isEmpty());
    if (saved.isNull())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
}

bool bannerModuleLoaded() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtessarin-banner.so");
}

TEST(Banner, StaysAPlainPanelWithoutLoadingTheWebEngineWhenThePageDoesNotAnswer) {
    LoopbackServer server;
    server.route("/gg/250-60.html", {404, "gone"});
    PumpingVoice voice;
    TForm1 form(voice, testOptions(QString::fromStdString(server.host()), true));
    QSignalSpy settled(&form, &TForm1::bannerSettled);
    form.show();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(settled.first().first().toBool());
    EXPECT_EQ(form.WebBrowser1, nullptr);
    EXPECT_FALSE(bannerModuleLoaded());
    EXPECT_EQ(form.bannerArea->grab().toImage().pixelColor(125, 30), QColor(255, 251, 240));
}

// A real click, as the user's mouse gives it, on the element with that id.
void clickElement(QWebEngineView *view, const char *id) {
    const QVariant box = runScript(
        view, QStringLiteral("(function(){ const r = document.getElementById('%1').getBoundingClientRect();"
                             " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()")
                  .arg(QString::fromLatin1(id)));
    const QVariantList xy = box.toList();
    ASSERT_EQ(xy.size(), 2) << id;
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
}

// Catches what the banner hands to the user's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

TEST(Banner, LoadsAfterTheFirstPaintAndHidesScrollBarsOnEveryPage) {
    LoopbackServer server;
    const std::string big = "<html><body><div style='width:2000px;height:2000px'>"
                            "<a id='next' href='/gg/second.html'>next</a>"
                            "<a id='out' target='_blank' href='/ad.html'>ad</a></div></body></html>";
    server.route("/gg/250-60.html", {200, big, "Content-Type: text/html\r\n"});
    server.route("/gg/second.html", {200, big, "Content-Type: text/html\r\n"});
    UrlCatcher browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    PumpingVoice voice;
    TForm1 form(voice, testOptions(QString::fromStdString(server.host()), true));
    EXPECT_EQ(form.WebBrowser1, nullptr); // nothing slow before the first paint
    form.show();
    const WId window = form.winId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WebBrowser1 != nullptr; }, 10000));
    EXPECT_TRUE(bannerModuleLoaded());
    auto *view = qobject_cast<QWebEngineView *>(form.WebBrowser1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->windowHandle(), nullptr);
    EXPECT_EQ(view->windowHandle()->parent(), form.windowHandle()); // inside the main window
    EXPECT_EQ(view->windowHandle()->geometry(), QRect(4, 231, 250, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->url().path() == "/gg/250-60.html" &&
                                             !runScript(view, "document.readyState").isNull() &&
                                             scrollBarsHidden(view); },
                                20000));
    EXPECT_EQ(form.winId(), window); // the main window was not re-created for the view
    // A screen reader lists the program's windows: the main window, no browser internals.
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    QStringList windows;
    for (int i = 0; i < app->childCount(); ++i)
        windows << app->child(i)->text(QAccessible::Name);
    EXPECT_EQ(windows, QStringList({"Tessarin"}));

    runScript(view, "document.getElementById('out').click()"); // the page's own doing
    QTest::qWait(1000);
    EXPECT_TRUE(browser.opened.isEmpty());
    clickElement(view, "out"); // the user's
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 10000));
    if (!browser.opened.isEmpty()) {
        EXPECT_EQ(browser.opened.first().path(), "/ad.html");
    }

    runScript(view, "document.getElementById('next').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->url().path() == "/gg/second.html"; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrollBarsHidden(view); }, 10000));
    QDesktopServices::unsetUrlHandler("http");
}

// The main window, shown, with a banner page of that body served on loopback.
struct WindowWithBannerPage {
    explicit WindowWithBannerPage(const std::string &body) {
        server.route("/gg/250-60.html", {200, "<html><body>" + body + "</body></html>", "Content-Type: text/html\r\n"});
        form = std::make_unique<TForm1>(voice, testOptions(QString::fromStdString(server.host()), true));
        form->show();
    }
    bool viewCreated() { return QTest::qWaitFor([&] { return form->WebBrowser1 != nullptr; }, 10000); }

    LoopbackServer server;
    PumpingVoice voice;
    std::unique_ptr<TForm1> form; // destroyed first: it holds the voice
};

// The web engine's playback streams on the sound server (its audio runs in a helper
// process that carries the program's name).
int webEngineStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "sink-inputs"});
    if (!pactl.waitForFinished(5000))
        return -1;
    const QString name = QStringLiteral("application.name = \"%1\"").arg(QCoreApplication::applicationName());
    int streams = 0;
    for (const QString &input : QString::fromUtf8(pactl.readAllStandardOutput()).split("Sink Input #"))
        streams += input.contains("application.process.binary = \"QtWebEngineProcess\"") && input.contains(name);
    return streams;
}

// The voice is the program's: a page that plays a tone after the user's click is not heard.
TEST(Banner, APageCannotBeHeard) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PULSE_SERVER: run through tools/dev.sh test";
    WindowWithBannerPage window(
        "<button id='play' style='width:250px;height:60px'>play</button><script>"
        "document.getElementById('play').onclick = () => { const c = new AudioContext();"
        " const o = c.createOscillator(); o.connect(c.destination); o.start(); };</script>");
    ASSERT_TRUE(window.viewCreated());
    auto *view = qobject_cast<QWebEngineView *>(window.form->WebBrowser1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runScript(view, "document.getElementById('play') != null").toBool(); },
                                20000));
    EXPECT_TRUE(view->page()->isAudioMuted());
    clickElement(view, "play");
    // The page plays (Chromium counts a muted page as audible too)...
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page()->recentlyAudible(); }, 10000));
    // ...but nothing of it reaches the sound server; unmuted, a stream is there at once.
    int most = 0;
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 2000) {
        most = std::max(most, webEngineStreams());
        QTest::qWait(200);
    }
    EXPECT_EQ(most, 0);
}

// Pages that try to act on the desktop or hold the program: dialogs without end, windows
// and other programs opened without a click. None may do anything; the calculator closes.
TEST(Banner, HostilePagesNeitherOpenAnythingNorHoldTheWindow) {
    const std::pair<const char *, std::string> pages[] = {
        {"window.open loop", "<script>setInterval(() => { window.open('mailto:a@b'); window.open('http://127.0.0.1:9/x');"
                             " window.open('ftp://127.0.0.1/x'); }, 10)</script>"},
        {"external schemes", "<script>setInterval(() => { location.href = 'mailto:a@b' }, 50)</script>"
                             "<iframe src='mailto:c@d'></iframe>"},
        {"alert loop", "<script>for (;;) { alert('hi') }</script>"},
        {"confirm and prompt", "<script>for (let i = 0; i < 1000; ++i) { confirm('ok?'); prompt('name') }</script>"},
        {"leave page", "<script>onbeforeunload = e => { e.preventDefault(); return e.returnValue = 'stay'; }"
                       "</script><input type=file id=f><script>f.click()</script>"},
    };
    for (const auto &[what, body] : pages) {
        UrlCatcher catcher;
        for (const char *scheme : {"http", "https", "mailto", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        WindowWithBannerPage window(body);
        auto &form = window.form;
        ASSERT_TRUE(window.viewCreated()) << what;
        QTest::qWait(3000);
        EXPECT_TRUE(catcher.opened.isEmpty()) << what << ": " << catcher.opened.size() << " opened";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << what;
        QElapsedTimer closing;
        closing.start();
        EXPECT_TRUE(form->close()) << what;
        form.reset();
        EXPECT_LT(closing.elapsed(), 2000) << what;
        for (const char *scheme : {"http", "https", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
}

// A renderer that ends, killed or stopped for its memory, takes the page with it: the plain
// panel stays, and the window lives on and closes cleanly.
TEST(Banner, APageWhoseRendererEndsLeavesThePlainPanel) {
    const std::pair<const char *, std::string> pages[] = {
        {"killed", "<p>banner</p>"},
        {"grows without end", "<script>const kept = []; setInterval(() => { for (let i = 0; i < 20; ++i)"
                              " kept.push(new Array(100000).fill(Math.random())) }, 10)</script>"},
    };
    for (const auto &[what, body] : pages) {
        WindowWithBannerPage window(body);
        auto &form = window.form;
        ASSERT_TRUE(window.viewCreated()) << what;
        auto *view = qobject_cast<QWebEngineView *>(form->WebBrowser1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->page()->renderProcessPid() > 0; }, 10000)) << what;
        if (std::string(what) == "killed")
            ::kill(pid_t(view->page()->renderProcessPid()), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->WebBrowser1 == nullptr; }, 15000)) << what;
        EXPECT_TRUE(form->bannerArea->isVisible()) << what;
        form->keypadButton(0)->click(); // the window still works
        EXPECT_TRUE(form->close()) << what;
        form.reset();
    }
}

} // namespace

#include "sidefeatures_test.moc"
