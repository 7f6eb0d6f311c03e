#include "pulsedevice.h"
#include "realtime.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace voice {
namespace {

// What the server keeps queued ahead of the sink; it adds nothing to a prompt's start,
// which is triggered. PulseAudio sizes the sink's buffer from it, and a prompt is known
// to have ended only once that buffer has played: small keeps readouts tight.
constexpr pa_usec_t kTargetLatencyUs = 20000;
// Written at once when a prompt starts (all of most prompts); the rest as the server asks
// for it, and also kept kLeadMs ahead of the time played: the server asks only to keep
// its small target filled, and on a busy machine an answer that came late would leave a
// hole in the prompt.
constexpr int kFirstWriteMs = 500;
constexpr int kLeadMs = 300;
constexpr pa_usec_t kRefillEveryUs = 50000;
// The stream pauses (so that the sink may sleep) only after this long without a prompt.
constexpr pa_usec_t kIdleBeforePauseUs = 3000000;
constexpr pa_usec_t kRetryEveryUs = 100000;
// A cut's fade starts this far ahead of where the server was reading when it answered
// (after the time since then), on top of the sink's configured latency, which is how far
// the sink may read ahead in one go: room for the write to reach the server before the
// sink reads there. A fade that came too late would be cut off at the sink's read
// position, which is the click it is there to avoid.
constexpr pa_usec_t kCutMarginUs = 2000;
constexpr pa_usec_t kCutMarginMaxUs = 30000;
// A prompt that comes this soon after a fade was written alone is written over the fade
// from its start: the rest of the margin above still lets the write reach the server in
// time. The key's prompt nearly always comes this soon: the server answers before the
// key's file is open.
constexpr int64_t kJoinFadeWithinNs = int64_t(kCutMarginUs) * 1000 / 2;
// The history a fade can start in: more than is ever written ahead of the time played.
constexpr int kHistoryMs = 2000;
constexpr StreamFormat kFallbackFormat{48000, 2};
// For the mainloop's thread, which writes the prompts and makes the cuts: below the
// server's own threads (PulseAudio's default is 5).
constexpr int kRealtimePriority = 4;

class Lock {
public:
    explicit Lock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }

private:
    pa_threaded_mainloop *loop_;
};

void cancel(pa_operation *&op) {
    if (!op)
        return;
    pa_operation_cancel(op);
    pa_operation_unref(op);
    op = nullptr;
}

const char *errorText(pa_context *context) {
    return context ? pa_strerror(pa_context_errno(context)) : "no context";
}

} // namespace

// The C callbacks: each checks that it is about the current context or stream and passes
// on to the device.
struct PulseCallbacks {
    static PulseDevice *device(void *self) { return static_cast<PulseDevice *>(self); }
    static void contextState(pa_context *context, void *self) {
        if (context == device(self)->context_)
            device(self)->onContextState();
    }
    static void serverInfo(pa_context *context, const pa_server_info *info, void *self) {
        if (context == device(self)->context_)
            device(self)->onServerInfo(info);
    }
    static void sinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *self) {
        if (context == device(self)->context_)
            device(self)->onSinkInfo(info, eol);
    }
    static void streamState(pa_stream *stream, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onStreamState();
    }
    static void writable(pa_stream *stream, std::size_t bytes, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onWritable(bytes);
    }
    static void started(pa_stream *stream, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onStarted();
    }
    static void underflow(pa_stream *stream, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onUnderflow();
    }
    // Moved to another sink: the stream goes on as it is (the server converts for a sink
    // of another rate), so this is only told. A sink suspended or resumed needs nothing
    // either, and happens after every few idle seconds, so it is not even told.
    static void moved(pa_stream *stream, void *) {
        std::fprintf(stderr, "tessarin: voice stream moved to %s\n", pa_stream_get_device_name(stream));
    }
    static void event(pa_stream *, const char *name, pa_proplist *, void *) {
        std::fprintf(stderr, "tessarin: voice stream event %s\n", name ? name : "");
    }
    static void drained(pa_stream *stream, int success, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onDrained(success);
    }
    static void timing(pa_stream *stream, int success, void *self) {
        if (stream == device(self)->stream_)
            device(self)->onTiming(success);
    }
    static void sinkLatency(pa_context *context, const pa_sink_info *info, int, void *self) {
        if (context == device(self)->context_ && info)
            device(self)->sinkLatencyUs_ = info->configured_latency;
    }
    static void ignore(pa_stream *, int, void *) {}
    static void ignoreContext(pa_context *, int, void *) {}

    // A timer's event is ours only while it is still the one kept; it fires once.
    template <pa_time_event *PulseDevice::*Timer, void (PulseDevice::*Fire)()>
    static void fired(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self) {
        PulseDevice *d = device(self);
        if (d->*Timer != event)
            return;
        api->time_free(event);
        d->*Timer = nullptr;
        (d->*Fire)();
    }
};

namespace {

// Sets `timer` to fire `fire` in `inUs`, replacing what it was set to.
template <pa_time_event *PulseDevice::*Timer, void (PulseDevice::*Fire)()>
void arm(PulseDevice *device, pa_mainloop_api *api, pa_time_event *&timer, pa_usec_t inUs) {
    if (timer)
        api->time_free(timer);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), inUs);
    timer = api->time_new(api, &when, &PulseCallbacks::fired<Timer, Fire>, device);
}

void disarm(pa_mainloop_api *api, pa_time_event *&timer) {
    if (timer)
        api->time_free(timer);
    timer = nullptr;
}

} // namespace

#define ARM(timer, fire, us)                                                                         \
    arm<&PulseDevice::timer, &PulseDevice::fire>(this, pa_threaded_mainloop_get_api(loop_), timer, us)
#define DISARM(timer) disarm(pa_threaded_mainloop_get_api(loop_), timer)

PulseDevice::PulseDevice(Notify notify) : notify_(std::move(notify)) {
    loop_ = pa_threaded_mainloop_new();
    if (pa_threaded_mainloop_start(loop_) < 0)
        std::fprintf(stderr, "tessarin: the voice's PulseAudio thread did not start\n");
    Lock lock(loop_);
    connectLocked();
}

PulseDevice::~PulseDevice() {
    {
        Lock lock(loop_);
        DISARM(retryTimer_);
        dropContextLocked();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    if (realtime_.joinable())
        realtime_.join();
}

StreamFormat PulseDevice::format() const {
    Lock lock(loop_);
    return format_;
}

void PulseDevice::setStateLocked(State state) {
    state_ = state;
    connected_ = state != State::Connecting && state != State::Broken;
    if (state == State::Broken)
        outage_.begin();
    else if (state != State::Connecting)
        outage_.end();
}

void PulseDevice::connectLocked() {
    dropContextLocked();
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, StreamIdentity::kAppName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, StreamIdentity::kAppId);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, StreamIdentity::kIconName);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), StreamIdentity::kAppName, props);
    pa_proplist_free(props);
    if (!context_) {
        breakLocked("no PulseAudio context");
        return;
    }
    setStateLocked(State::Connecting);
    pa_context_set_state_callback(context_, &PulseCallbacks::contextState, this);
    // Asynchronous: a missing server fails the context without blocking the caller.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        breakLocked(errorText(context_));
}

void PulseDevice::dropContextLocked() {
    dropStreamLocked();
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

// The prompt playing will not be heard: its wait ends. Connecting again is tried from the
// loop, not from inside the callback that told of the failure.
void PulseDevice::breakLocked(const char *why) {
    if (!outage_.ongoing()) // once for each time the server goes
        std::fprintf(stderr, "tessarin: voice: %s\n", why);
    notify_({DeviceEvent::Kind::Unreachable, 0});
    cancelTimersLocked();
    cancelOperationsLocked();
    if (prompt_)
        finishLocked();
    setStateLocked(State::Broken);
    ARM(retryTimer_, onRetry, kRetryEveryUs);
}

void PulseDevice::onRetry() {
    if (state_ != State::Broken)
        return;
    outage_.checkLost();
    connectLocked();
}

void PulseDevice::onContextState() {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) {
        if (!realtime_.joinable()) // asked from a thread of its own: the answer may be slow
            realtime_ = std::thread([tid = pid_t(syscall(SYS_gettid))] { askForRealtime(tid, kRealtimePriority); });
        notify_({DeviceEvent::Kind::Reached, 0});
        askForSinkLocked();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        dropStreamLocked();
        breakLocked(errorText(context_));
    }
}

void PulseDevice::askForSinkLocked() {
    pa_operation *op = pa_context_get_server_info(context_, &PulseCallbacks::serverInfo, this);
    if (op)
        pa_operation_unref(op);
    else
        breakLocked(errorText(context_));
}

// The stream takes the default sink's rate and (up to two) channels, so that the server
// converts nothing; the prompts are converted as they are read.
void PulseDevice::onServerInfo(const pa_server_info *info) {
    pa_operation *op = nullptr;
    if (info && info->default_sink_name)
        op = pa_context_get_sink_info_by_name(context_, info->default_sink_name, &PulseCallbacks::sinkInfo, this);
    if (op)
        pa_operation_unref(op);
    else
        createStreamLocked(kFallbackFormat);
}

void PulseDevice::onSinkInfo(const pa_sink_info *info, int eol) {
    if (stream_)
        return;
    if (info)
        createStreamLocked({int(info->sample_spec.rate), std::min(int(info->sample_spec.channels), 2)});
    else if (eol != 0)
        createStreamLocked(kFallbackFormat);
}

void PulseDevice::createStreamLocked(StreamFormat format) {
    if (stream_)
        return;
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(format.rate), uint8_t(format.channels)};
    if (!pa_sample_spec_valid(&sampleFormat)) {
        format = kFallbackFormat;
        sampleFormat = {PA_SAMPLE_FLOAT32NE, uint32_t(format.rate), uint8_t(format.channels)};
    }
    format_ = format;
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "a11y");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, StreamIdentity::kAppId);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, StreamIdentity::kIconName);
    stream_ = pa_stream_new_with_proplist(context_, "Tessarin", &sampleFormat, nullptr, props);
    pa_proplist_free(props);
    if (!stream_) {
        breakLocked(errorText(context_));
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseCallbacks::streamState, this);
    pa_stream_set_write_callback(stream_, &PulseCallbacks::writable, this);
    pa_stream_set_started_callback(stream_, &PulseCallbacks::started, this);
    pa_stream_set_underflow_callback(stream_, &PulseCallbacks::underflow, this);
    pa_stream_set_moved_callback(stream_, &PulseCallbacks::moved, this);
    pa_stream_set_event_callback(stream_, &PulseCallbacks::event, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        const char *why = errorText(context_);
        dropStreamLocked();
        breakLocked(why);
    }
}

void PulseDevice::dropStreamLocked() {
    cancelTimersLocked();
    cancelOperationsLocked();
    forgetFadeLocked();
    history_.clear();
    historyStart_ = -1;
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_started_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_event_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool PulseDevice::streamReadyLocked() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseDevice::onStreamState() {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) {
        if (state_ != State::Connecting)
            return;
        setStateLocked(State::Sleeping); // a new stream starts corked
        // From the first timing answer on, libpulse keeps the write index, which a cut's
        // fade is placed by.
        if (pa_operation *op = pa_stream_update_timing_info(stream_, &PulseCallbacks::ignore, nullptr))
            pa_operation_unref(op);
        if (prompt_ && source_)
            startPromptLocked();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        const char *why = errorText(context_);
        dropStreamLocked();
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
            // Made anew for the next prompt; this one is lost.
            if (prompt_)
                finishLocked();
            setStateLocked(State::Connecting);
            askForSinkLocked();
        } else {
            breakLocked(why);
        }
    }
}

void PulseDevice::cancelTimersLocked() {
    DISARM(endTimer_);
    DISARM(refillTimer_);
    DISARM(idleTimer_);
}

void PulseDevice::cancelOperationsLocked() {
    cancel(drainOp_);
    cancel(timingOp_);
}

// The old prompt keeps playing until the server has said where it reads; a prompt asked
// for meanwhile starts there, over the fade.
void PulseDevice::cut() {
    Lock lock(loop_);
    source_.reset();
    prompt_ = 0;
    playing_ = 0;
    if (state_ == State::Cutting)
        return; // the answer is on its way
    const bool sounding = state_ == State::Writing || state_ == State::Draining || state_ == State::Ending;
    DISARM(endTimer_);
    DISARM(refillTimer_);
    cancelOperationsLocked();
    if (!sounding || !streamReadyLocked())
        return;
    timingOp_ = pa_stream_update_timing_info(stream_, &PulseCallbacks::timing, this);
    if (timingOp_) {
        setStateLocked(State::Cutting);
        return;
    }
    flushLocked();
    setStateLocked(State::Idle);
    ARM(idleTimer_, onIdle, kIdleBeforePauseUs);
}

// Drops everything queued, at whatever sample the sink has reached: the way to cut when
// where the server reads is not known.
void PulseDevice::flushLocked() {
    if (pa_operation *op = pa_stream_flush(stream_, &PulseCallbacks::ignore, nullptr))
        pa_operation_unref(op);
    else
        std::fprintf(stderr, "tessarin: voice: flush failed: %s\n", errorText(context_));
    // The flush leaves libpulse's write index unknown until the next timing answer.
    if (pa_operation *op = pa_stream_update_timing_info(stream_, &PulseCallbacks::ignore, nullptr))
        pa_operation_unref(op);
}

// The old prompt's own samples from a little ahead of the read position, fading to
// silence, to overwrite it there; what it had queued beyond is left past the new write
// index, where the server never reads (the next prompt's writes replace it). False if the
// position is not known.
bool PulseDevice::fadeOutLocked() {
    const pa_timing_info *timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt || historyStart_ < 0)
        return false;
    const auto channels = std::size_t(format_.channels);
    const auto frameBytes = int64_t(channels * sizeof(float));
    pa_usec_t ahead = std::min(std::max(timing->sink_usec, sinkLatencyUs_) + kCutMarginUs, kCutMarginMaxUs);
    if (timing->playing)
        ahead += pa_timeval_age(&timing->timestamp);
    const int64_t from = timing->read_index / frameBytes +
                         int64_t(pa_usec_to_bytes(ahead, pa_stream_get_sample_spec(stream_))) / frameBytes;
    if (from >= timing->write_index / frameBytes)
        return true; // it runs out by itself before a fade could start
    const int64_t offset = from - historyStart_;
    if (offset < 0 || std::size_t(offset) * channels >= history_.size())
        return false;
    const auto fadeFrames = std::size_t(format_.rate) * kCutFadeMs / 1000;
    const std::size_t frames = std::min(fadeFrames, history_.size() / channels - std::size_t(offset));
    fade_.assign(history_.begin() + offset * int64_t(channels),
                 history_.begin() + (offset + int64_t(frames)) * int64_t(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        const float gain = float(fadeFrames - f - 1) / float(fadeFrames);
        for (std::size_t c = 0; c < channels; ++c)
            fade_[f * channels + c] *= gain;
    }
    fadeAt_ = from;
    return true;
}

// A cut that no prompt follows yet. The fade is kept a moment for one that comes.
void PulseDevice::writeFadeLocked() {
    if (fadeAt_ < 0)
        return;
    if (pa_stream_write(stream_, fade_.data(), fade_.size() * sizeof(float), nullptr,
                        fadeAt_ * int64_t(format_.channels * sizeof(float)), PA_SEEK_ABSOLUTE) < 0) {
        std::fprintf(stderr, "tessarin: voice: write failed: %s\n", errorText(context_));
        forgetFadeLocked();
        return;
    }
    fadeWrittenNs_ = steadyNs();
}

void PulseDevice::forgetFadeLocked() {
    fade_.clear();
    fadeAt_ = -1;
    fadeWrittenNs_ = 0;
}

void PulseDevice::play(std::unique_ptr<PromptSource> source, uint64_t id, const std::string &name) {
    Lock lock(loop_);
    playNs_ = steadyNs();
    firstWriteNs_ = 0;
    if (state_ == State::Broken) {
        notify_({DeviceEvent::Kind::Started, id});
        notify_({DeviceEvent::Kind::Stopped, id}); // nothing to play it on
        return;
    }
    if (fadeWrittenNs_ && steadyNs() - fadeWrittenNs_ > kJoinFadeWithinNs)
        forgetFadeLocked(); // the sink may be reading there by now
    source_ = std::move(source);
    name_ = name;
    prompt_ = id;
    promptStarted_ = false;
    playing_ = id;
    if (streamReadyLocked() && state_ != State::Connecting && state_ != State::Cutting)
        startPromptLocked();
    // Otherwise the prompt starts once the stream is ready.
}

void PulseDevice::startPromptLocked() {
    DISARM(idleTimer_);
    source_->setOutputFormat(format_);
    writtenFrames_ = 0;
    history_.clear();
    historyStart_ = -1;
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name_.c_str());
    if (pa_operation *op = pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, props, &PulseCallbacks::ignore, nullptr))
        pa_operation_unref(op);
    pa_proplist_free(props);
    // The sink's latency changes as other streams come and go; a cut needs it.
    if (pa_operation *op = pa_context_get_sink_info_by_index(context_, pa_stream_get_device_index(stream_),
                                                              &PulseCallbacks::sinkLatency, this))
        pa_operation_unref(op);
    setStateLocked(State::Writing);
    writeLocked(std::size_t(format_.rate) * kFirstWriteMs / 1000);
    if (state_ != State::Writing && state_ != State::Draining)
        return; // nothing to play, or the write failed
    if (pa_stream_is_corked(stream_) == 1) {
        if (pa_operation *op = pa_stream_cork(stream_, 0, &PulseCallbacks::ignore, nullptr))
            pa_operation_unref(op);
        else
            std::fprintf(stderr, "tessarin: voice: uncork failed: %s\n", errorText(context_));
    }
    // Short prompts start too, without waiting for the prebuffer to fill.
    if (pa_operation *op = pa_stream_trigger(stream_, &PulseCallbacks::ignore, nullptr))
        pa_operation_unref(op);
    if (state_ == State::Writing)
        ARM(refillTimer_, onRefill, kRefillEveryUs);
}

// Kept kLeadMs ahead of the time played since the first write.
void PulseDevice::onRefill() {
    if (state_ != State::Writing || firstWriteNs_.load() == 0)
        return;
    const int64_t sinceStartMs = (steadyNs() - firstWriteNs_.load()) / 1000000;
    const auto wanted = std::size_t((sinceStartMs + kLeadMs) * format_.rate / 1000);
    if (wanted > writtenFrames_)
        writeLocked(wanted - writtenFrames_);
    if (state_ == State::Writing)
        ARM(refillTimer_, onRefill, kRefillEveryUs);
}

void PulseDevice::onWritable(std::size_t bytes) {
    if (state_ == State::Writing)
        writeLocked(bytes / (std::size_t(format_.channels) * sizeof(float)));
}

// Underflow while writing means the server ran dry before the lead was written: write
// the lead at once.
void PulseDevice::onUnderflow() {
    if (state_ == State::Writing)
        writeLocked(std::size_t(format_.rate) * kLeadMs / 1000);
}

void PulseDevice::writeLocked(std::size_t frames) {
    const auto channels = std::size_t(format_.channels);
    const auto frameBytes = int64_t(channels * sizeof(float));
    writeBuffer_.resize(frames * channels);
    const std::size_t got = source_->read(writeBuffer_.data(), frames);
    std::size_t count = got; // frames to write
    int64_t at = 0;
    pa_seek_mode_t seek = PA_SEEK_RELATIVE;
    if (writtenFrames_ == 0 && fadeAt_ >= 0) { // a cut's fade, under the prompt's opening
        count = std::max(got, fade_.size() / channels);
        writeBuffer_.resize(count * channels);
        std::fill(writeBuffer_.begin() + std::ptrdiff_t(got * channels), writeBuffer_.end(), 0.0f);
        for (std::size_t i = 0; i < fade_.size(); ++i)
            writeBuffer_[i] = std::clamp(writeBuffer_[i] + fade_[i], -1.0f, 1.0f);
        at = fadeAt_ * frameBytes;
        seek = PA_SEEK_ABSOLUTE;
        historyStart_ = fadeAt_;
        forgetFadeLocked();
    } else if (writtenFrames_ == 0 && got > 0) {
        const pa_timing_info *timing = pa_stream_get_timing_info(stream_);
        historyStart_ = timing && !timing->write_index_corrupt ? timing->write_index / frameBytes : -1;
    }
    if (count > 0) {
        if (pa_stream_write(stream_, writeBuffer_.data(), count * channels * sizeof(float), nullptr, at, seek) < 0) {
            std::fprintf(stderr, "tessarin: voice: write failed: %s\n", errorText(context_));
            DISARM(refillTimer_);
            finishLocked();
            return;
        }
        if (writtenFrames_ == 0)
            firstWriteNs_ = steadyNs();
        writtenFrames_ += got;
        keepHistoryLocked(count);
    }
    if (!source_->ended())
        return;
    if (writtenFrames_ == 0) { // nothing to play: stopped at once
        notify_({DeviceEvent::Kind::Started, prompt_});
        finishLocked();
        return;
    }
    drainLocked();
}

void PulseDevice::keepHistoryLocked(std::size_t frames) {
    if (historyStart_ < 0)
        return; // no fade can be placed in this prompt
    const auto channels = std::size_t(format_.channels);
    const std::size_t keep = std::size_t(format_.rate) * kHistoryMs / 1000 * channels;
    if (history_.size() + frames * channels > keep) {
        const std::size_t drop = std::min(history_.size(), keep / 2);
        history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(drop));
        historyStart_ += int64_t(drop / channels);
    }
    history_.insert(history_.end(), writeBuffer_.begin(), writeBuffer_.begin() + std::ptrdiff_t(frames * channels));
}

void PulseDevice::drainLocked() {
    DISARM(refillTimer_);
    setStateLocked(State::Draining);
    drainOp_ = pa_stream_drain(stream_, &PulseCallbacks::drained, this);
    if (!drainOp_) {
        std::fprintf(stderr, "tessarin: voice: drain failed: %s\n", errorText(context_));
        endAfterLatencyLocked(false); // no answer will come: the end is estimated
    }
}

void PulseDevice::onStarted() {
    if (!prompt_ || promptStarted_ || writtenFrames_ == 0)
        return;
    promptStarted_ = true;
    notify_({DeviceEvent::Kind::Started, prompt_});
}

// The sink has taken the last sample; it plays once the sink's own latency has passed.
void PulseDevice::onDrained(int) {
    if (state_ != State::Draining || !drainOp_)
        return;
    pa_operation_unref(drainOp_);
    drainOp_ = nullptr;
    setStateLocked(State::Ending);
    cancel(timingOp_);
    timingOp_ = pa_stream_update_timing_info(stream_, &PulseCallbacks::timing, this);
    if (!timingOp_)
        endAfterLatencyLocked(false);
}

void PulseDevice::onTiming(int success) {
    if ((state_ != State::Ending && state_ != State::Cutting) || !timingOp_)
        return;
    pa_operation_unref(timingOp_);
    timingOp_ = nullptr;
    if (state_ == State::Ending) {
        endAfterLatencyLocked(success != 0);
        return;
    }
    forgetFadeLocked(); // one kept from an earlier cut
    if (!success || !fadeOutLocked())
        flushLocked();
    history_.clear();
    historyStart_ = -1;
    setStateLocked(State::Idle);
    if (prompt_ && source_) {
        startPromptLocked();
    } else {
        writeFadeLocked();
        ARM(idleTimer_, onIdle, kIdleBeforePauseUs);
    }
}

void PulseDevice::endAfterLatencyLocked(bool timingValid) {
    setStateLocked(State::Ending);
    pa_usec_t remaining = kTargetLatencyUs;
    int negative = 0;
    if (!timingValid || pa_stream_get_latency(stream_, &remaining, &negative) < 0)
        remaining = kTargetLatencyUs;
    if (negative)
        remaining = 0;
    ARM(endTimer_, onLastSamplePlayed, remaining);
}

void PulseDevice::onLastSamplePlayed() {
    if (state_ != State::Ending)
        return;
    finishLocked();
}

void PulseDevice::finishLocked() {
    const uint64_t id = prompt_;
    prompt_ = 0;
    source_.reset();
    playing_ = 0;
    if (state_ == State::Writing || state_ == State::Draining || state_ == State::Ending) {
        setStateLocked(State::Idle);
        ARM(idleTimer_, onIdle, kIdleBeforePauseUs);
    }
    if (id)
        notify_({DeviceEvent::Kind::Stopped, id});
}

void PulseDevice::onIdle() {
    if (state_ != State::Idle || !streamReadyLocked())
        return;
    if (pa_operation *op = pa_stream_cork(stream_, 1, &PulseCallbacks::ignore, nullptr)) {
        pa_operation_unref(op);
        setStateLocked(State::Sleeping); // let the sink sleep
    } else {
        std::fprintf(stderr, "tessarin: voice: cork failed: %s\n", errorText(context_));
    }
}

} // namespace voice
