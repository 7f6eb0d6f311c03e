#include "remotebanner.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace shell {

QString bannerBlockedReason() {
    const bool sandboxOff =
        !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
    if (geteuid() == 0 && !sandboxOff)
        return QStringLiteral(
            "tessarin: no web banner: running as root, where the web engine needs its "
            "sandbox switched off (set QTWEBENGINE_DISABLE_SANDBOX=1 to show it)");
    return QString();
}

RemoteBanner::RemoteBanner(QWidget *area, const QString &program, const QUrl &address)
    : QWidget(area), process_(new QProcess) {
    setObjectName(QStringLiteral("WebBrowser1"));
    setAccessibleName(area->accessibleName());
    setGeometry(area->rect());
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    process_->setProcessChannelMode(
        QProcess::ForwardedErrorChannel); // its messages are the program's
    connect(process_, &QProcess::readyReadStandardOutput, this, &RemoteBanner::readMessages);
    connect(process_, &QProcess::finished, this, &QObject::deleteLater);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "tessarin: no web banner: %s\n",
                         qPrintable(process_->errorString()));
            deleteLater();
        }
    });
    // Behind the calculator for the processor from its first instruction: on a busy machine
    // the web engine's loading and start wait, not the keys. Runs in the child before exec.
    process_->setChildProcessModifier([] {
        if (getpriority(PRIO_PROCESS, 0) < 10) // never raised: a calculator started at nice 19 stays there
            setpriority(PRIO_PROCESS, 0, 10);
    });
    process_->start(program, {address.toString(QUrl::FullyEncoded)});
}

// The banner's process is killed, but not waited for: a busy machine may take a while to
// tear down a web engine, and closing the window must not wait on it. The process object
// goes once the process has ended, or with the program.
RemoteBanner::~RemoteBanner() {
    process_->disconnect(this);
    if (process_->state() == QProcess::NotRunning) {
        delete process_;
        return;
    }
    static auto *ending = new QList<QProcess *>; // reachable until they end: no leak
    ending->append(process_);
    QProcess *process = process_;
    QObject::connect(process, &QProcess::finished, process, [process] {
        ending->removeOne(process);
        process->deleteLater();
    });
    process->kill();
}

void RemoteBanner::readMessages() {
    reader_.feed(process_->readAllStandardOutput());
    while (auto message = reader_.next())
        act(*message);
    if (reader_.broken())
        process_->kill();
}

void RemoteBanner::act(const banner::Message &message) {
    if (message.kind == "fram") {
        const QImage frame = banner::frameFrom(message.payload);
        if (frame.isNull())
            return;
        frame_ = frame;
        show();
        update();
    } else if (message.kind == "load") {
        emit loadFinished(message.payload == "1");
    } else if (message.kind == "open") {
        openInBrowser(QUrl(QString::fromUtf8(message.payload), QUrl::StrictMode));
    }
}

// The banner's process lets only the user's clicks on web links through; checked here
// again, as this process is the one that starts other programs.
void RemoteBanner::openInBrowser(const QUrl &url) {
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    if (sinceLastOpen_.isValid() && sinceLastOpen_.elapsed() < 1000)
        return;
    sinceLastOpen_.start();
    QDesktopServices::openUrl(url);
}

void RemoteBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
}

void RemoteBanner::sendPointer(const char kind[4], QMouseEvent *event) {
    const banner::Pointer pointer{event->position().toPoint(), int(event->button()), 0};
    process_->write(banner::encode(kind, banner::pointerPayload(pointer)));
}

void RemoteBanner::mousePressEvent(QMouseEvent *event) {
    sendPointer("prss", event);
}
void RemoteBanner::mouseReleaseEvent(QMouseEvent *event) {
    sendPointer("rels", event);
}
void RemoteBanner::mouseMoveEvent(QMouseEvent *event) {
    sendPointer("move", event);
}

void RemoteBanner::leaveEvent(QEvent *) {
    process_->write(banner::encode("leav", banner::pointerPayload({})));
}

} // namespace shell
