#pragma once

#include "device.h"
#include "outage.h"
#include "promptmixer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;
struct spa_source;

namespace voice {

// The device on a PipeWire server, through PipeWire's own stream API. The stream's data
// thread (real-time where the server's RT module allows it) fills each buffer as the graph
// asks for it, so nothing is queued ahead: a cut takes effect at the next quantum, with a
// short fade, and a prompt's end is known the moment its last sample is handed over.
class PipeWireDevice final : public Device {
public:
    explicit PipeWireDevice(Notify notify);
    ~PipeWireDevice() override;

    void cut() override;
    void play(std::unique_ptr<PromptSource> source, uint64_t id, const std::string &name) override;
    bool stopped() const override { return playing_.load() == 0; }
    bool connected() const override;
    bool lost() const override;
    StreamFormat format() const override { return kFormat; }
    PlayTiming lastTiming() const override { return {playNs_.load(), firstWriteNs_.load()}; }

    // Whether a PipeWire server's socket is there to connect to.
    static bool serverPresent();

    // Mono, as the prompts are: PipeWire copies it to every channel of the sink, unchanged.
    static constexpr StreamFormat kFormat{48000, 1};

private:
    enum class State {
        Connecting, // no stream yet, or not yet running
        Running,    // the graph calls for buffers
        Sleeping,   // set inactive after a while without prompts, so the sink may sleep
        Broken,     // the server went away; connecting again soon
    };
    struct RtMessage {
        uint64_t started;
        uint64_t finished;
        int64_t atNs;
    };
    friend struct PipeWireCallbacks;

    void connectLocked();
    void createStreamLocked();
    void teardownLocked();
    void breakLocked(const char *why);
    void setStateLocked(State state);
    void publishLocked(Clip *clip);
    void finishLocked(uint64_t id);
    void freeRetiredLocked();
    void armTimerLocked(spa_source *timer, int64_t ns);
    void disarmLocked(spa_source *timer);

    // Data thread.
    void process();
    // Loop thread, from the data thread's messages.
    void onRtMessage(const RtMessage &message);
    void refill();
    void idleLongEnough();
    void lastSamplePlayed();
    void retry();
    void onStreamState(int state, const char *error);
    void onCoreError(uint32_t id, int res, const char *message);

    Notify notify_;
    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_stream *stream_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    spa_source *refillTimer_ = nullptr;
    spa_source *idleTimer_ = nullptr;
    spa_source *retryTimer_ = nullptr;
    spa_source *endTimer_ = nullptr;
    uint64_t endingId_ = 0; // the prompt whose last sample the graph is about to reach
    State state_ = State::Connecting;
    std::atomic<bool> connected_{false};
    Outage outage_;

    // Prompts: the newest is fed by the loop thread; the data thread plays from `next_`.
    std::deque<std::unique_ptr<Clip>> clips_;
    Clip *feeding_ = nullptr;
    // Published with a new count; the data thread answers with the count it has taken up
    // and the oldest prompt it still reads, so that nothing is freed under it.
    std::atomic<Clip *> next_{nullptr};
    std::atomic<uint64_t> publishSeq_{0};
    std::atomic<uint64_t> seenSeq_{0};
    std::atomic<uint64_t> oldestHeld_{UINT64_MAX};
    uint64_t rtSeenSeq_ = 0; // data thread only
    PromptMixer mixer_;

    std::atomic<uint64_t> playing_{0};
    std::atomic<int64_t> playNs_{0};
    std::atomic<int64_t> firstWriteNs_{0};
};

} // namespace voice
