#include "promptplayer.h"

#include <QCoreApplication>
#include <QFile>

namespace voice {

PromptPlayer::PromptPlayer(QString promptFolder, QObject *parent)
    : QObject(parent), folder_(std::move(promptFolder)),
      device_([this](DeviceEvent event) {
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
    if (!device_.open(QFile::encodeName(promptFile(name)).toStdString(), name.toStdString()))
        return;
    device_.play();
    deadline_.start(kStartAllowanceMs + int(device_.clipMs()) + kStopMarginMs);
}

// The device's events arrive as queued calls, which also wake the blocking dispatch. Only
// those about the prompt started last count.
void PromptPlayer::onDeviceEvent(DeviceEvent event) {
    if (event.prompt != device_.currentPrompt())
        return;
    if (event.kind == DeviceEvent::Kind::Started && !device_.stopped())
        deadline_.start(int(device_.clipMs()) + kStopMarginMs);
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
