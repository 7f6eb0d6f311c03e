#pragma once

#include "ports.h"
#include "sounddevice.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace voice {

// Thrown out of a wait that was abandoned because the program is closing.
class WaitAborted : public std::runtime_error {
public:
    WaitAborted() : std::runtime_error("prompt wait abandoned") {}
};

// Plays the prompt files from the "play" folder beside the executable and lets the
// readout wait for a prompt to end while events keep being dispatched.
class PromptPlayer : public QObject, public engine::Voice {
    Q_OBJECT
public:
    // When the sound server is first reached: while constructing, or only once
    // startDevice() is called, and then from a thread of its own.
    enum class Start { Now, OnRequest };

    explicit PromptPlayer(QString promptFolder = defaultPromptFolder(), QObject *parent = nullptr,
                          Start start = Start::Now);
    ~PromptPlayer() override;

    // Reaches the sound server without holding the caller. A prompt asked for before the
    // device is there plays as soon as it is, and a wait for it lasts until then.
    void startDevice();
    bool deviceReady() const { return ready_.load(std::memory_order_acquire); }

    void CloseDevice() override;
    void OpenAndPlay(const QString &name) override;
    void WaitPromptEnd() override;

    // Makes every current and later wait end at once with WaitAborted.
    void abortWaits() override { aborted_ = true; }

    QString promptFile(const QString &name) const;
    static QString defaultPromptFolder();
    bool stopped() const { return deviceReady() ? device_->stopped() : pending_.isEmpty(); }
    bool connected() const { return deviceReady() && device_->connected(); }
    PlayTiming lastTiming() const { return deviceReady() ? device_->lastTiming() : PlayTiming{}; }
    SoundDevice::Server server() const { return deviceReady() ? device_->server() : SoundDevice::serverHere(); }

    // How long past a clip's end, counted from the moment the sink starts playing it, a
    // wait gives up on the device.
    static constexpr int kStopMarginMs = 500;
    // How long a sink may take to wake up and start playing (Bluetooth takes seconds); a
    // device still being started gets as long again.
    static constexpr int kStartAllowanceMs = 4000;

private:
    void wake();
    void onDeviceEvent(DeviceEvent event);
    void onDeviceReady();
    void play(const QString &name);
    void tellWhetherHeard(bool reached);

    QString folder_;
    QTimer deadline_; // wakes a wait whose device never reports stopped
    std::unique_ptr<SoundDevice> device_; // written by the starting thread until ready_
    std::atomic<bool> ready_{false};
    std::thread starter_;
    QString pending_; // the prompt asked for while the device was not yet there
    bool aborted_ = false;
    enum class Heard { NotYetKnown, Yes, No } heard_ = Heard::NotYetKnown;
};

} // namespace voice
