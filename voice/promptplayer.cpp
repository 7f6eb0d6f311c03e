#include "promptplayer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace voice {

PromptPlayer::PromptPlayer(QString promptFolder, QObject *parent)
    : QObject(parent), folder_(std::move(promptFolder)),
      device_([this](PulseDevice::Event event) {
          QMetaObject::invokeMethod(this, [this, event] { onDeviceEvent(event); }, Qt::QueuedConnection);
      }) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &PromptPlayer::wake);
}

QString PromptPlayer::defaultPromptFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/play/");
}

// Rebuilt on every call: a file replaced while the program runs is used at the next key.
QString PromptPlayer::promptFile(const QString &name) const {
    return folder_ + name + QStringLiteral(".WAV");
}

void PromptPlayer::CloseDevice() {
    device_.close();
    deadline_.stop();
}

void PromptPlayer::OpenAndPlay(const QString &name) {
    if (!device_.open(QFile::encodeName(promptFile(name)).toStdString()))
        return;
    device_.play();
    deadline_.start(kStartAllowanceMs + int(device_.clipMs()) + kStopMarginMs);
}

// The device's events arrive as queued calls, which also wake the blocking dispatch.
void PromptPlayer::onDeviceEvent(PulseDevice::Event event) {
    if (event == PulseDevice::Event::Started && !device_.stopped())
        deadline_.start(int(device_.clipMs()) + kStopMarginMs);
    else if (event == PulseDevice::Event::Reached || event == PulseDevice::Event::Unreachable)
        tellWhetherHeard(event == PulseDevice::Event::Reached);
}

// A silent talking calculator needs a word of why: said once when sound goes, once when
// it comes back (each key tries the server again, and those tries say nothing more).
void PromptPlayer::tellWhetherHeard(bool reached) {
    const Heard now = reached ? Heard::Yes : Heard::No;
    if (now == heard_)
        return;
    if (!reached)
        std::fprintf(stderr, "tessarin: no sound server: the voice is silent until one starts\n");
    else if (heard_ == Heard::No)
        std::fprintf(stderr, "tessarin: sound server found: the voice speaks again\n");
    heard_ = now;
}

void PromptPlayer::wake() {}

void PromptPlayer::WaitPromptEnd() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!aborted_ && !device_.stopped() && deadline_.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (aborted_)
        throw WaitAborted();
}

} // namespace voice
