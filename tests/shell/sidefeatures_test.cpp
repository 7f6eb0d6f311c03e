#include "bannerprobe.h"
#include "webaddresses.h"
#include "clockformat.h"
#include "clockpanel.h"
#include "theme.h"
#include "loopbackserver.h"
#include "pumpingvoice.h"
#include "remotebanner.h"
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
#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <sys/resource.h>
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

bool mapped(const char *library) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The check asks the server, but libcurl and TLS stay out of the calling process.
TEST(UpdateLibrary, ChecksWithoutLoadingTheNetworkLibrariesIntoTheProgram) {
    LoopbackServer server;
    server.route("/softs/quorvel/Update.txt", {200, "version=0.1\n"});
    const BeginUpdateFunction beginUpdate = shell::loadBeginUpdate(QCoreApplication::applicationDirPath());
    ASSERT_NE(beginUpdate, nullptr);
    beginUpdate(server.url("/softs/quorvel/Update.txt").c_str(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 10000));
    EXPECT_FALSE(mapped("libcurl"));
    EXPECT_FALSE(mapped("libssl"));
}

// A stand-in for a helper program: it writes the nice value it was started with, its first
// act, to the file given in its environment.
QString niceReporter(const QTemporaryDir &dir, const QString &name) {
    const QString path = dir.filePath(name);
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nnice > \"$TESSARIN_TEST_NICE_FILE.tmp\"\n"
                 "mv \"$TESSARIN_TEST_NICE_FILE.tmp\" \"$TESSARIN_TEST_NICE_FILE\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

int reportedNice(const QString &file) {
    if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 10000))
        return -100;
    QFile report(file);
    report.open(QIODevice::ReadOnly);
    return report.readAll().trimmed().toInt();
}

// The helpers wait behind the calculator for the processor from their start on, their
// loading included: the banner's process and the update checker are started at nice 10.
TEST(Helpers, StartBehindTheCalculatorForTheProcessor) {
    QTemporaryDir dir;
    const QString niceFile = dir.filePath("nice");
    qputenv("TESSARIN_TEST_NICE_FILE", QFile::encodeName(niceFile));
    const int own = getpriority(PRIO_PROCESS, 0);

    QWidget area;
    new RemoteBanner(&area, niceReporter(dir, "banner"), QUrl("http://127.0.0.1:9/"));
    EXPECT_EQ(reportedNice(niceFile), std::max(own, 10));
    QFile::remove(niceFile);

    // libupdate.so starts the tessarin-update beside it: a copy of it beside the stand-in.
    QFile::copy(QCoreApplication::applicationDirPath() + "/libupdate.so", dir.filePath("libupdate.so"));
    niceReporter(dir, "tessarin-update");
    void *library = dlopen(QFile::encodeName(dir.filePath("libupdate.so")).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto beginUpdate = reinterpret_cast<BeginUpdateFunction>(dlsym(library, "BeginUpdate"));
    ASSERT_NE(beginUpdate, nullptr);
    beginUpdate("http://127.0.0.1:9/softs/quorvel/Update.txt", 1);
    EXPECT_EQ(reportedNice(niceFile), std::max(own, 10));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own); // the calculator's own thread is as it was
    qunsetenv("TESSARIN_TEST_NICE_FILE");
}

// The window's icon comes at every size it ships, read without loading Qt's image plugins
// (nor the SVG and JPEG libraries they bring) on the way to the first paint.
TEST(ProgramIcon, HasEverySizeAndLoadsNoImagePlugin) {
    const QIcon icon = shell::programIcon();
    QList<int> sizes;
    for (const QSize &size : icon.availableSizes())
        sizes << size.width();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256}));
    EXPECT_EQ(icon.pixmap(48).toImage().pixelColor(24, 24).alpha(), 255);
    EXPECT_FALSE(mapped("imageformats/libq"));
    EXPECT_FALSE(mapped("libQt6Svg"));
}

// The clock's panel looks as the style sheet it replaces drew it: a bump frame, 2 px wide,
// on the light colour, with the time in the middle; its contents leave the frame free.
TEST(ClockPanel, LooksAsTheStyleSheetDrewIt) {
    for (const char *time : {"", "21:05:07", "下午 9:05:07"}) {
        QLabel sheet;
        sheet.setObjectName("rzpnl1");
        sheet.setStyleSheet("QLabel#rzpnl1 { background: palette(light); color: palette(window-text);"
                            " border-style: ridge; border-width: 2px; border-color: white rgb(255,251,240)"
                            " rgb(255,251,240) white; }");
        shell::ClockPanel panel;
        for (QLabel *label : {&sheet, static_cast<QLabel *>(&panel)}) {
            label->resize(92, 33);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(shell::clockFontFitting(QString::fromUtf8(time), 88));
            label->setText(QString::fromUtf8(time));
        }
        sheet.ensurePolished();
        EXPECT_EQ(panel.contentsRect(), sheet.contentsRect()) << time;
        const QImage want = sheet.grab().toImage(), got = panel.grab().toImage();
        ASSERT_EQ(got.size(), want.size());
        int differ = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y) && ++differ <= 12)
                    ADD_FAILURE() << time << " (" << x << "," << y << "): " << std::hex << got.pixel(x, y)
                                  << " instead of " << want.pixel(x, y);
        EXPECT_EQ(differ, 0) << time;
    }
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
    // The page that declares too much would take a minute to pass the limit, and the probe
    // half a minute to give up on it: refused in less, it was refused on its head.
    constexpr int kTimeoutMs = 2000, kLongTimeoutMs = 30000;
    const struct {
        const char *what;
        LoopbackServer::Answer answer;
        bool answers;
        int timeoutMs;
    } cases[] = {
        {"declares 100 MB, sends 16 KiB/s", slowAnswer(100 << 20, 100 << 20, 16 << 10), false, kLongTimeoutMs},
        {"declares nothing, sends 100 KiB/s", slowAnswer(-2, 1 << 20, 100 << 10), false, kTimeoutMs},
        {"declares 600 KiB, sends 100 KiB/s", slowAnswer(600 << 10, 600 << 10, 100 << 10), false, kTimeoutMs},
        {"2 KiB at 10 KiB/s", slowAnswer(-1, 2 << 10, 10 << 10), true, kTimeoutMs},
        {"ends at its length, the connection stays", slowAnswer(6, 1 << 20, 10 << 10), true, kTimeoutMs},
    };
    for (const auto &c : cases) {
        LoopbackServer server;
        server.route("/gg/250-60.html", c.answer);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(shell::pageAnswers(shell::bannerAddress(QString::fromStdString(server.host())), c.timeoutMs),
                  c.answers)
            << c.what;
        if (c.answer.declaredLength > (long long)shell::kMaxBannerPageBytes) {
            EXPECT_LT(took.elapsed(), c.timeoutMs / 2) << c.what << ": refused only at the deadline";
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

// The processes started from `pid` and from theirs, with their command lines.
QList<QPair<qint64, QByteArray>> descendants(qint64 pid) {
    QList<QPair<qint64, QByteArray>> found;
    QList<qint64> todo{pid};
    while (!todo.isEmpty()) {
        const qint64 parent = todo.takeFirst();
        for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(parent)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(parent).arg(task));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                if (child.trimmed().isEmpty())
                    continue;
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child.trimmed())));
                command.open(QIODevice::ReadOnly);
                found.append({child.trimmed().toLongLong(), command.readAll().replace('\0', ' ')});
                todo.append(child.trimmed().toLongLong());
            }
        }
    }
    return found;
}

qint64 parentOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = status.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

bool bannerProcessStarted() {
    for (const auto &process : descendants(getpid()))
        if (process.second.contains("tessarin-banner"))
            return true;
    return false;
}

TEST(Banner, StaysAPlainPanelWithoutStartingTheWebEngineWhenThePageDoesNotAnswer) {
    LoopbackServer server;
    server.route("/gg/250-60.html", {404, "gone"});
    PumpingVoice voice;
    TForm1 form(voice, testOptions(QString::fromStdString(server.host()), true));
    QSignalSpy settled(&form, &TForm1::bannerSettled);
    form.show();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(settled.first().first().toBool());
    EXPECT_EQ(form.WebBrowser1, nullptr);
    EXPECT_FALSE(bannerProcessStarted());
    EXPECT_EQ(form.bannerArea->grab().toImage().pixelColor(125, 30), QColor(255, 251, 240));
}

// Catches what the banner hands to the user's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// A page far bigger than the banner, all of one colour, with a link that opens a window
// (left half) and one that leads on (right half); it clicks the first one itself.
std::string bigPage(const char *colour) {
    return std::string("<html><body style='margin:0;background:") + colour +
           "'><div style='width:2000px;height:2000px'></div>"
           "<a id='out' target='_blank' href='/ad.html' style='position:absolute;left:0;top:0;width:100px;height:60px'></a>"
           "<a id='next' href='/gg/second.html' style='position:absolute;left:150px;top:0;width:100px;height:60px'></a>"
           "<script>document.getElementById('out').click()</script></body></html>";
}

// The banner's picture, as the main window shows it, is all of one colour: the page shows,
// without scroll bars.
bool bannerShowsOnly(TForm1 &form, const QColor &colour) {
    const QImage window = form.grab().toImage();
    for (const QPoint &at : {QPoint(2, 2), QPoint(125, 30), QPoint(247, 30), QPoint(125, 57), QPoint(247, 57)})
        if (window.pixelColor(form.bannerArea->mapTo(&form, at)) != colour)
            return false;
    return true;
}

TEST(Banner, ShowsThePageFromItsOwnProcessAfterTheFirstPaintWithoutScrollBars) {
    LoopbackServer server;
    server.route("/gg/250-60.html", {200, bigPage("rgb(20,180,20)"), "Content-Type: text/html\r\n"});
    server.route("/gg/second.html", {200, bigPage("rgb(20,20,180)"), "Content-Type: text/html\r\n"});
    UrlCatcher browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    PumpingVoice voice;
    TForm1 form(voice, testOptions(QString::fromStdString(server.host()), true));
    EXPECT_EQ(form.WebBrowser1, nullptr); // nothing slow before the first paint
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WebBrowser1 != nullptr; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(&bannerProcessStarted, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bannerShowsOnly(form, QColor(20, 180, 20)); }, 30000));
    EXPECT_FALSE(mapped("libQt6WebEngineCore")); // the web engine is the banner process's alone
    EXPECT_EQ(form.WebBrowser1->geometry(), form.bannerArea->rect());
    // A screen reader lists the program's windows: the main window, no browser internals.
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    QStringList windows;
    for (int i = 0; i < app->childCount(); ++i)
        windows << app->child(i)->text(QAccessible::Name);
    EXPECT_EQ(windows, QStringList({"Tessarin"}));

    QTest::qWait(1000);
    EXPECT_TRUE(browser.opened.isEmpty()); // the page's own click opens nothing
    QTest::mouseClick(form.WebBrowser1, Qt::LeftButton, {}, QPoint(50, 30)); // the user's does
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 10000));
    if (!browser.opened.isEmpty()) {
        EXPECT_EQ(browser.opened.first().path(), "/ad.html");
    }
    QTest::qWait(1100); // one window per click, at most one a second
    QTest::mouseClick(form.WebBrowser1, Qt::LeftButton, {}, QPoint(200, 30)); // on to the next page
    EXPECT_TRUE(QTest::qWaitFor([&] { return bannerShowsOnly(form, QColor(20, 20, 180)); }, 20000));
    EXPECT_EQ(browser.opened.size(), 1);
    QDesktopServices::unsetUrlHandler("http");
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// While the banner's web engine starts and the update check runs, the GUI thread never
// works long at a stretch: a 5 ms timer's ticks come with little of the thread's own
// processor time between them. Processor time, not the clock: a busy machine delays the
// ticks, but does not lengthen the work between them.
TEST(Banner, TheWindowKeepsAnsweringWhileTheBannerStartsAndTheUpdateCheckRuns) {
    LoopbackServer server;
    server.route("/gg/250-60.html", {200, bigPage("rgb(20,180,20)"), "Content-Type: text/html\r\n"});
    server.route("/softs/quorvel/Update.txt", {200, "version=0.1\n"});
    PumpingVoice voice;
    TForm1Options options = testOptions(QString::fromStdString(server.host()), true);
    options.beginUpdate = nullptr; // libupdate.so's own
    TForm1 form(voice, options);
    double longestWorkMs = 0, cpuAtTick = threadCpuMs();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longestWorkMs = std::max(longestWorkMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
    });
    ticker.start(5);
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bannerShowsOnly(form, QColor(20, 180, 20)); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.tmr3->isActive(); }, 10000)); // the update tick
    const int before = server.requests();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() > before; }, 10000)); // the update list asked for
    QTest::qWait(500);
    std::printf("longest GUI-thread work between two ticks: %.1f ms\n", longestWorkMs);
    EXPECT_LT(longestWorkMs, 100);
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

// The web engine's playback streams on the (private) sound server: its audio runs in a
// process of the web engine's own, whatever name the banner's process gives it.
int webEngineStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "sink-inputs"});
    if (!pactl.waitForFinished(5000))
        return -1;
    int streams = 0;
    for (const QString &input : QString::fromUtf8(pactl.readAllStandardOutput()).split("Sink Input #"))
        streams += input.contains("application.process.binary = \"QtWebEngineProcess\"");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.form->WebBrowser1 && window.form->WebBrowser1->isVisible(); },
                                30000)); // the page's picture is shown
    QTest::qWait(500);
    QTest::mouseClick(window.form->WebBrowser1, Qt::LeftButton, {}, QPoint(125, 30)); // the user's click
    // Nothing of it reaches the sound server; unmuted, a stream is there at once.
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
        {"plain page", "<p>plain</p>"},
        {"window.open loop", "<script>setInterval(() => { window.open('mailto:a@b'); window.open('http://127.0.0.1:9/x');"
                             " window.open('ftp://127.0.0.1/x'); }, 10)</script>"},
        {"external schemes", "<script>setInterval(() => { location.href = 'mailto:a@b' }, 50)</script>"
                             "<iframe src='mailto:c@d'></iframe>"},
        {"alert loop", "<script>for (;;) { alert('hi') }</script>"},
        {"confirm and prompt", "<script>for (let i = 0; i < 1000; ++i) { confirm('ok?'); prompt('name') }</script>"},
        {"leave page", "<script>onbeforeunload = e => { e.preventDefault(); return e.returnValue = 'stay'; }"
                       "</script><input type=file id=f><script>f.click()</script>"},
    };
    // The close of a window whose page is a plain one, first: a busy machine slows both alike.
    qint64 plainCloseMs = -1;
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
        const qint64 closeMs = closing.elapsed();
        if (plainCloseMs < 0)
            plainCloseMs = closeMs;
        EXPECT_LE(closeMs, std::max<qint64>(2000, 4 * plainCloseMs))
            << what << ": closed in " << closeMs << " ms, the plain page's in " << plainCloseMs << " ms";
        EXPECT_TRUE(QTest::qWaitFor([] { return !bannerProcessStarted(); }, 10000)) << what; // ended with the window
        for (const char *scheme : {"http", "https", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
}

// The page's renderer: forked by the web engine's zygote, a child of the banner's process.
// (Its command line may still read as the zygote's.)
qint64 rendererOf(qint64 bannerProcess) {
    QList<qint64> zygotes;
    for (const auto &process : descendants(bannerProcess))
        if (process.second.contains("--type=zygote"))
            zygotes << process.first;
    for (const auto &process : descendants(bannerProcess))
        if (process.second.contains("--type=renderer") || (process.second.contains("--type=zygote") &&
                                                            zygotes.contains(parentOf(process.first))))
            return process.first;
    return 0;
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
        const qint64 banner = qobject_cast<RemoteBanner *>(form->WebBrowser1)->processId();
        qint64 renderer = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (renderer = rendererOf(banner)) > 0; }, 20000)) << what;
        if (std::string(what) == "killed")
            ::kill(pid_t(renderer), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->WebBrowser1 == nullptr; }, 20000)) << what;
        EXPECT_TRUE(form->bannerArea->isVisible()) << what;
        EXPECT_EQ(form->grab().toImage().pixelColor(form->bannerArea->mapTo(form.get(), QPoint(125, 30))),
                  QColor(255, 251, 240)) << what;
        form->keypadButton(0)->click(); // the window still works
        EXPECT_TRUE(form->close()) << what;
        form.reset();
    }
}

} // namespace

#include "sidefeatures_test.moc"
