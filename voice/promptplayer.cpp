#include "promptplayer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace voice {

PromptPlayer::PromptPlayer(QString promptFolder, QObject *parent, Start start)
    : QObject(parent), folder_(std::move(promptFolder)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &PromptPlayer::wake);
    if (start == Start::Now) {
        device_ = std::make_unique<SoundDevice>([this](DeviceEvent event) {
            QMetaObject::invokeMethod(this, [this, event] { onDeviceEvent(event); }, Qt::QueuedConnection);
        });
        ready_.store(true, std::memory_order_release);
    }
}

PromptPlayer::~PromptPlayer() {
    if (starter_.joinable())
        starter_.join();
}

// The sound libraries' set-up (configuration, modules, the server's socket) runs on a
// thread of its own; the device is handed over to this thread's queue when it is there.
void PromptPlayer::startDevice() {
    if (deviceReady() || starter_.joinable())
        return;
    starter_ = std::thread([this] {
        device_ = std::make_unique<SoundDevice>([this](DeviceEvent event) {
            QMetaObject::invokeMethod(this, [this, event] { onDeviceEvent(event); }, Qt::QueuedConnection);
        });
        ready_.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, [this] { onDeviceReady(); }, Qt::QueuedConnection);
    });
}

void PromptPlayer::onDeviceReady() {
    if (pending_.isEmpty())
        return;
    const QString name = pending_;
    pending_.clear();
    play(name);
}

QString PromptPlayer::defaultPromptFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/play/");
}

// Rebuilt on every call: a file replaced while the program runs is used at the next key.
QString PromptPlayer::promptFile(const QString &name) const {
    return folder_ + name + QStringLiteral(".WAV");
}

void PromptPlayer::CloseDevice() {
    if (deviceReady())
        device_->close();
    pending_.clear();
    deadline_.stop();
}

// Before the device is there, only the latest prompt is kept: each key's prompt cuts the
// one before anyway.
void PromptPlayer::OpenAndPlay(const QString &name) {
    if (!deviceReady()) {
        pending_ = name;
        deadline_.start(2 * kStartAllowanceMs + kStopMarginMs);
        return;
    }
    play(name);
}

void PromptPlayer::play(const QString &name) {
    if (!device_->open(QFile::encodeName(promptFile(name)).toStdString(), name.toStdString()))
        return;
    device_->play();
    deadline_.start(kStartAllowanceMs + int(device_->clipMs()) + kStopMarginMs);
}

// The device's events arrive as queued calls, which also wake the blocking dispatch. Of
// a prompt's events only those about the prompt started last count.
void PromptPlayer::onDeviceEvent(DeviceEvent event) {
    if (event.kind == DeviceEvent::Kind::Reached || event.kind == DeviceEvent::Kind::Unreachable) {
        tellWhetherHeard(event.kind == DeviceEvent::Kind::Reached);
        return;
    }
    if (!deviceReady() || event.prompt != device_->currentPrompt())
        return;
    if (event.kind == DeviceEvent::Kind::Started && !device_->stopped())
        deadline_.start(int(device_->clipMs()) + kStopMarginMs);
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
    while (!aborted_ && !stopped() && deadline_.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (aborted_)
        throw WaitAborted();
}

} // namespace voice
