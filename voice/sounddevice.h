#pragma once

#include "device.h"

#include <cstdint>
#include <memory>
#include <string>

namespace voice {

// The multimedia device: close, open a WAV file, play without waiting, and a stopped
// state. It talks to the sound server in the server's own terms: PipeWire's stream API
// where PipeWire is the server, libpulse on a PulseAudio daemon. Which one is chosen when
// connecting, and again when the server it had has gone away.
class SoundDevice {
public:
    enum class Server { PulseAudio, PipeWire };

    // Runs on a backend's own thread.
    explicit SoundDevice(Device::Notify notify);
    ~SoundDevice();

    void close();                                           // silences the prompt
    bool open(const std::string &path, const std::string &name); // false if unusable
    void play();                                            // from the beginning, at once
    bool stopped() const { return device_->stopped(); }
    bool connected() const { return device_->connected(); }
    int64_t clipMs() const { return clipMs_; }
    // The prompt that the last play() started; events about any other are stale.
    uint64_t currentPrompt() const { return current_; }
    PlayTiming lastTiming() const { return device_->lastTiming(); }
    StreamFormat streamFormat() const { return device_->format(); }
    Server server() const { return server_; }

    static Server serverHere();

private:
    void chooseDevice();

    Device::Notify notify_;
    Server server_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<PromptSource> source_;
    std::string name_;
    int64_t clipMs_ = 0;
    uint64_t lastId_ = 0;
    uint64_t current_ = 0;
};

} // namespace voice
