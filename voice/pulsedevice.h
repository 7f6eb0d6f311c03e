#pragma once

#include "wavclip.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct pa_context;
struct pa_mainloop_api;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace voice {

// The multimedia device: close, open a WAV file, play without waiting, and a stopped
// state that means the server has played the last sample. Keeps one connection to the
// sound server for the whole run; without a server it stays silent and never blocks.
class PulseDevice {
public:
    // onStopped runs on the device's own thread whenever playback ends.
    explicit PulseDevice(std::function<void()> onStopped);
    ~PulseDevice();
    PulseDevice(const PulseDevice &) = delete;
    PulseDevice &operator=(const PulseDevice &) = delete;

    void close();                        // stops and discards what is queued
    bool open(const std::string &path);  // reads the file afresh; false if unusable
    void play();                         // from the beginning, returns at once
    bool stopped() const { return !playing_.load(); }
    int64_t clipMs() const { return clipMs_.load(); }
    bool connected() const;

    // For measurements: when play() was called and when the first audio of that play was
    // handed to the server (steady clock, nanoseconds; 0 if not yet).
    struct Timing {
        int64_t playNs = 0;
        int64_t firstWriteNs = 0;
    };
    Timing lastTiming() const { return {playNs_.load(), firstWriteNs_.load()}; }

private:
    static void contextState(pa_context *context, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamWrite(pa_stream *stream, std::size_t bytes, void *self);
    static void drained(pa_stream *stream, int success, void *self);
    static void timingUpdated(pa_stream *stream, int success, void *self);
    static void lastSamplePlayed(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                 void *self);

    void connectLocked();
    void startStreamLocked();
    void dropStreamLocked();
    void finishLocked();
    void writeLocked(std::size_t bytes);

    std::function<void()> onStopped_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    pa_time_event *endTimer_ = nullptr;
    WavClip clip_;
    bool haveClip_ = false;
    bool playWhenReady_ = false;
    bool draining_ = false;
    std::size_t written_ = 0;
    std::atomic<bool> playing_{false};
    std::atomic<int64_t> clipMs_{0};
    std::atomic<int64_t> playNs_{0};
    std::atomic<int64_t> firstWriteNs_{0};
};

} // namespace voice
