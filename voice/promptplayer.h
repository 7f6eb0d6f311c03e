#pragma once

#include "ports.h"
#include "pulsedevice.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <stdexcept>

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
    explicit PromptPlayer(QString promptFolder = defaultPromptFolder(), QObject *parent = nullptr);

    void CloseDevice() override;
    void OpenAndPlay(const QString &name) override;
    void WaitPromptEnd() override;

    // Makes every current and later wait end at once with WaitAborted.
    void abortWaits() override { aborted_ = true; }

    QString promptFile(const QString &name) const;
    static QString defaultPromptFolder();
    bool stopped() const { return device_.stopped(); }
    bool connected() const { return device_.connected(); }
    PulseDevice::Timing lastTiming() const { return device_.lastTiming(); }

    // How long past a clip's end, counted from the moment the sink starts playing it, a
    // wait gives up on the device.
    static constexpr int kStopMarginMs = 500;
    // How long a sink may take to wake up and start playing (Bluetooth takes seconds).
    static constexpr int kStartAllowanceMs = 4000;

private:
    void wake();
    void onDeviceEvent(PulseDevice::Event event);
    void tellWhetherHeard(bool reached);

    QString folder_;
    QTimer deadline_; // wakes a wait whose device never reports stopped
    PulseDevice device_;
    bool aborted_ = false;
    enum class Heard { NotYetKnown, Yes, No } heard_ = Heard::NotYetKnown;
};

} // namespace voice
