#pragma once

#include "device.h"
#include "outage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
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

// The device on a PulseAudio daemon, through libpulse. Each prompt is written into the
// one stream (most of it at once, the rest kept well ahead of the time played), drained,
// and reported stopped once the sink's latency after the drain has passed. A cut asks the
// server where it is reading, then overwrites the old prompt from just ahead of there with
// its own samples fading out, so that the splice makes no click; the next prompt starts
// there too, over the fade.
class PulseDevice final : public Device {
public:
    explicit PulseDevice(Notify notify);
    ~PulseDevice() override;

    void cut() override;
    void play(std::unique_ptr<PromptSource> source, uint64_t id, const std::string &name) override;
    bool stopped() const override { return playing_.load() == 0; }
    bool connected() const override { return connected_.load(); }
    bool lost() const override { return outage_.lost(); }
    StreamFormat format() const override;
    PlayTiming lastTiming() const override { return {playNs_.load(), firstWriteNs_.load()}; }

private:
    enum class State {
        Connecting, // context or stream not ready; a prompt may wait for it
        Idle,       // ready and running, no prompt
        Sleeping,   // corked after a while without prompts, so that the sink may sleep
        Writing,    // a prompt is being written
        Draining,   // all of it written; waiting for the server's drain answer
        Ending,     // drained; the sink's latency still to play
        Cutting,    // asked where the server reads, to fade the old prompt out there
        Broken,     // the server went away; connecting again soon
    };
    friend struct PulseCallbacks;

    void setStateLocked(State state);
    void connectLocked();
    void dropContextLocked();
    void askForSinkLocked();
    void createStreamLocked(StreamFormat format);
    void dropStreamLocked();
    bool streamReadyLocked() const;
    void startPromptLocked();
    void writeLocked(std::size_t frames);
    void drainLocked();
    void keepHistoryLocked(std::size_t frames);
    bool fadeOutLocked();
    void writeFadeLocked();
    void forgetFadeLocked();
    void flushLocked();
    void endAfterLatencyLocked(bool timingValid);
    void finishLocked();
    void breakLocked(const char *why);
    void cancelTimersLocked();
    void cancelOperationsLocked();
    pa_time_event *timerLocked(pa_time_event *&timer, uint64_t inUs, void (*fire)(PulseDevice *));

    // Callbacks, on the mainloop's thread with its lock held.
    void onContextState();
    void onServerInfo(const pa_server_info *info);
    void onSinkInfo(const pa_sink_info *info, int eol);
    void onStreamState();
    void onWritable(std::size_t bytes);
    void onStarted();
    void onUnderflow();
    void onDrained(int success);
    void onTiming(int success);
    void onRefill();
    void onLastSamplePlayed();
    void onIdle();
    void onRetry();

    Notify notify_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    StreamFormat format_;
    State state_ = State::Connecting;
    pa_operation *drainOp_ = nullptr;
    pa_operation *timingOp_ = nullptr;
    pa_time_event *endTimer_ = nullptr;
    pa_time_event *refillTimer_ = nullptr;
    pa_time_event *idleTimer_ = nullptr;
    pa_time_event *retryTimer_ = nullptr;
    Outage outage_;

    std::unique_ptr<PromptSource> source_;
    std::string name_;
    uint64_t prompt_ = 0;        // the prompt being written or played, 0 for none
    bool promptStarted_ = false; // its Started has been told
    std::size_t writtenFrames_ = 0;
    std::vector<float> writeBuffer_;
    // The last second or two written of the prompt, for a fade from wherever it is cut;
    // historyStart_ is the stream's frame index of its first frame, -1 if not known.
    std::vector<float> history_;
    int64_t historyStart_ = -1;
    uint64_t sinkLatencyUs_ = 0; // the sink's configured latency, as last asked
    // A cut's fade: the old prompt's samples fading out, and the stream frame they go at
    // (-1 for none). The next prompt's first write carries it, also when the fade was
    // already written alone (at fadeWrittenNs_, 0 if not) a moment before.
    std::vector<float> fade_;
    int64_t fadeAt_ = -1;
    int64_t fadeWrittenNs_ = 0;

    std::atomic<uint64_t> playing_{0};
    std::atomic<bool> connected_{false};
    std::atomic<int64_t> playNs_{0};
    std::atomic<int64_t> firstWriteNs_{0};
    std::thread realtime_; // asks for real-time priority for the mainloop's thread, once
};

} // namespace voice
