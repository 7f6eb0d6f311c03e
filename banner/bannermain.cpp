// tessarin-banner URL: the web banner in a process of its own. It renders the page where
// nobody sees it and hands each new picture to the calculator's window over stdout; the
// window gives back the user's mouse over stdin. The web engine's start, its memory and
// its crashes thus never touch the calculator's process.
#include "bannerview.h"
#include "bannerwire.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineView>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool writeAll(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void send(const char kind[4], const QByteArray &payload = {}) {
    if (!writeAll(banner::encode(kind, payload)))
        QCoreApplication::exit(0); // the window is gone
}

// Links the user clicked go to the window, which hands them to the user's browser.
class LinkForwarder : public QObject {
    Q_OBJECT
  public slots:
    void open(const QUrl &url) { send("open", url.toString(QUrl::FullyEncoded).toUtf8()); }
};

class BannerHost : public QObject {
  public:
    explicit BannerHost(const QUrl &address) : input_(STDIN_FILENO, QSocketNotifier::Read) {
        area_.resize(250, 60);
        view_ = banner::createBanner(&area_, address);
        area_.show();
        // Its page ended (renderer stopped or crashed): the window keeps its plain panel.
        connect(view_, &QObject::destroyed, qApp, &QCoreApplication::quit);
        connect(view_, &QWebEngineView::loadFinished, this,
                [](bool ok) { send("load", QByteArray(1, ok ? '1' : '0')); });
        connect(&input_, &QSocketNotifier::activated, this, &BannerHost::readInput);
        connect(&frames_, &QTimer::timeout, this, &BannerHost::sendFrameIfChanged);
        frames_.start(kFrameMs);
    }

  private:
    static constexpr int kFrameMs = 40;

    void sendFrameIfChanged() {
        if (!view_)
            return;
        const QImage frame = view_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (frame == last_)
            return;
        last_ = frame;
        send("fram", banner::framePayload(frame));
    }

    void readInput() {
        char bytes[4096];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            QCoreApplication::quit(); // the window is gone
            return;
        }
        if (n < 0)
            return;
        reader_.feed(QByteArray(bytes, int(n)));
        while (auto message = reader_.next())
            act(*message);
        if (reader_.broken())
            QCoreApplication::quit();
    }

    void act(const banner::Message &message) {
        const auto pointer = banner::pointerFrom(message.payload);
        if (!view_ || !pointer)
            return;
        QWidget *target = view_->focusProxy() ? view_->focusProxy() : view_.data();
        const Qt::MouseButton button = Qt::MouseButton(pointer->button & Qt::AllButtons);
        if (message.kind == "prss") {
            buttons_ |= button;
            mouse(target, QEvent::MouseButtonPress, pointer->position, button);
        } else if (message.kind == "rels") {
            buttons_ &= ~button;
            mouse(target, QEvent::MouseButtonRelease, pointer->position, button);
        } else if (message.kind == "move") {
            mouse(target, QEvent::MouseMove, pointer->position, Qt::NoButton);
        } else if (message.kind == "leav") {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(target, &leave);
        }
    }

    void mouse(QWidget *target, QEvent::Type type, QPoint position, Qt::MouseButton button) {
        const QPointF local = target->mapFrom(view_, position);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons_,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    QWidget area_;
    QPointer<QWebEngineView> view_;
    QSocketNotifier input_;
    QTimer frames_;
    QImage last_;
    banner::WireReader reader_;
    Qt::MouseButtons buttons_;
};

} // namespace

int main(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the calculator
    if (argc != 2 || getppid() == 1)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    // Behind the calculator for the processor: on a busy machine the web engine's start
    // (its zygote and renderer inherit this) waits, not the keys. The calculator starts it
    // so already; this is for a start by hand.
    errno = 0;
    if (const int now = getpriority(PRIO_PROCESS, 0); errno == 0 && now < 10)
        setpriority(PRIO_PROCESS, 0, 10);
    // Drawn in memory only, without a display, a GPU or a screen reader's bus.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    LinkForwarder links;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &links, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    BannerHost host(QUrl(QString::fromUtf8(argv[1])));
    return QApplication::exec();
}

#include "bannermain.moc"
