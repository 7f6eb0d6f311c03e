#pragma once

#include "promptsource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_server_info;
struct pa_sink_info;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace voice {

// The multimedia device: close, open a WAV file, play without waiting, and a stopped
// state that means the server has played the last sample. One connection and one
// playback stream serve the whole run; each prompt is written into that stream. Without
// a server it stays silent and never blocks.
class PulseDevice {
public:
    // Reached and Unreachable: the server answered, or failed or went away.
    enum class Event { Started, Stopped, Reached, Unreachable };
    // Runs on the device's own thread.
    explicit PulseDevice(std::function<void(Event)> notify);
    ~PulseDevice();
    PulseDevice(const PulseDevice &) = delete;
    PulseDevice &operator=(const PulseDevice &) = delete;

    void close();                        // silences the prompt and drops what is queued
    bool open(const std::string &path);  // reads the header afresh; false if unusable
    void play();                         // from the beginning, returns at once
    bool stopped() const { return !playing_.load(); }
    bool started() const { return started_.load(); }
    int64_t clipMs() const { return clipMs_.load(); }
    bool connected() const;
    StreamFormat streamFormat() const;

    // For measurements: when play() was called and when the first audio of that play was
    // handed to the server (steady clock, nanoseconds; 0 if not yet).
    struct Timing {
        int64_t playNs = 0;
        int64_t firstWriteNs = 0;
    };
    Timing lastTiming() const { return {playNs_.load(), firstWriteNs_.load()}; }

private:
    static void contextState(pa_context *context, void *self);
    static void serverInfo(pa_context *context, const pa_server_info *info, void *self);
    static void sinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *self);
    static void streamState(pa_stream *stream, void *self);
    static void streamWrite(pa_stream *stream, std::size_t bytes, void *self);
    static void streamStarted(pa_stream *stream, void *self);
    static void drained(pa_stream *stream, int success, void *self);
    static void timingUpdated(pa_stream *stream, int success, void *self);
    static void lastSamplePlayed(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                 void *self);
    static void refill(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void lookAgain(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void idleLongEnough(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                               void *self);

    void connectLocked();
    void dropContextLocked();
    void createStreamLocked(StreamFormat format);
    void dropStreamLocked();
    bool streamReadyLocked() const;
    void startPromptLocked();
    void writeLocked(std::size_t bytes);
    void writeSilenceLocked(std::size_t frames);
    void requestTimingLocked();
    void watchPipeWireEndLocked(bool timingValid);
    void cancelRefillLocked();
    void cancelEndLocked();
    void cancelIdleLocked();
    void finishLocked();

    std::function<void(Event)> notify_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    StreamFormat format_;
    pa_operation *drainOp_ = nullptr;
    pa_operation *timingOp_ = nullptr;
    pa_time_event *endTimer_ = nullptr;
    pa_time_event *refillTimer_ = nullptr;
    pa_time_event *idleTimer_ = nullptr;
    bool corked_ = true; // paused: idle for a while, or new
    bool pipeWire_ = false; // the server is pipewire-pulse
    std::unique_ptr<PromptSource> source_;
    std::vector<float> writeBuffer_; // decoded samples on their way to the server
    bool active_ = false; // a prompt is being written or played
    bool playWhenReady_ = false;
    bool draining_ = false;
    std::size_t writtenFrames_ = 0;
    std::atomic<bool> playing_{false};
    std::atomic<bool> started_{false};
    std::atomic<int64_t> clipMs_{0};
    std::atomic<int64_t> playNs_{0};
    std::atomic<int64_t> firstWriteNs_{0};
};

} // namespace voice
