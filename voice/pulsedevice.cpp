#include "pulsedevice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace voice {
namespace {

// What the server keeps queued ahead of the sink; it adds nothing to a prompt's start,
// which is triggered. PulseAudio sizes the sink's buffer from it, and a prompt is known
// to have ended only once that buffer has played: small keeps readouts tight.
// pipewire-pulse asks its graph for a quarter of it as the stream's latency: below the
// graph's default quantum (1024 frames, 21.3 ms at 48 kHz) that shrinks the quantum for
// everyone, and on a busy machine small quanta leave holes.
constexpr pa_usec_t kTargetLatencyUs = 20000;
constexpr pa_usec_t kPipeWireTargetLatencyUs = 4 * 1024 * pa_usec_t(1000000) / 48000 + 5000;
// Written at once when a prompt starts (all of most prompts); the rest as the server asks
// for it, and also kept kLeadMs ahead of the time played: the server asks only to keep
// its small target filled, and on a busy machine an answer that came late would leave a
// hole in the prompt.
constexpr int kFirstWriteMs = 500;
constexpr int kLeadMs = 300;
constexpr pa_usec_t kRefillEveryUs = 50000;
// Silence after each prompt on PipeWire: pipewire-pulse plays a period only once it has
// a whole one, so without a drain a prompt's last part would wait there. Longer than the
// graph's largest period by default (8192 frames at 48 kHz, 171 ms); never heard, since
// the next prompt drops what is left of it.
constexpr int kTailPadMs = 200;
// The stream pauses (so that the sink may sleep) only after this long without a prompt:
// pausing and resuming between the prompts of a readout makes PipeWire reconfigure its
// graph each time, which leaves holes and late starts.
constexpr pa_usec_t kIdleBeforePauseUs = 3000000;
constexpr StreamFormat kFallbackFormat{48000, 2};

class Lock {
public:
    explicit Lock(pa_threaded_mainloop *loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }

private:
    pa_threaded_mainloop *loop_;
};

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool contextDead(pa_context *context) {
    return !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

void forget(pa_operation *op) {
    if (op)
        pa_operation_unref(op);
}

// A timer's event is ours only while it is still the one we keep; it fires once.
bool timerFired(pa_mainloop_api *api, pa_time_event *event, pa_time_event *&timer) {
    if (event != timer)
        return false;
    api->time_free(event);
    timer = nullptr;
    return true;
}

void cancel(pa_operation *&op) {
    if (!op)
        return;
    pa_operation_cancel(op);
    pa_operation_unref(op);
    op = nullptr;
}

} // namespace

PulseDevice::PulseDevice(std::function<void(Event)> notify) : notify_(std::move(notify)) {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    Lock lock(loop_);
    connectLocked();
}

PulseDevice::~PulseDevice() {
    {
        Lock lock(loop_);
        dropContextLocked();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool PulseDevice::connected() const {
    Lock lock(loop_);
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

StreamFormat PulseDevice::streamFormat() const {
    Lock lock(loop_);
    return format_;
}

void PulseDevice::connectLocked() {
    dropContextLocked();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tessarin");
    pa_context_set_state_callback(context_, &PulseDevice::contextState, this);
    // Asynchronous: a missing server fails the context without blocking the caller.
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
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

void PulseDevice::contextState(pa_context *context, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (context != device->context_)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        device->notify_(Event::Reached);
        forget(pa_context_get_server_info(context, &PulseDevice::serverInfo, self));
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        device->notify_(Event::Unreachable);
        device->playWhenReady_ = false;
        device->dropStreamLocked();
        if (device->active_)
            device->finishLocked();
    }
}

// The stream takes the rate at which the server mixes and (up to two) channels, so that
// the server converts nothing; the prompts are converted as they are read. PulseAudio
// mixes at each sink's own rate; PipeWire runs its whole graph at one clock rate, which
// its server information gives (a stream at a sink's odd rate leaves holes there).
void PulseDevice::serverInfo(pa_context *context, const pa_server_info *info, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (context != device->context_)
        return;
    device->pipeWire_ = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    if (device->pipeWire_) {
        device->createStreamLocked(
            {int(info->sample_spec.rate), std::min(int(info->sample_spec.channels), 2)});
        return;
    }
    pa_operation *op = nullptr;
    if (info && info->default_sink_name)
        op = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                              &PulseDevice::sinkInfo, self);
    if (op)
        pa_operation_unref(op);
    else
        device->createStreamLocked(kFallbackFormat);
}

void PulseDevice::sinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (context != device->context_ || device->stream_)
        return;
    if (info)
        device->createStreamLocked(
            {int(info->sample_spec.rate), std::min(int(info->sample_spec.channels), 2)});
    else if (eol != 0)
        device->createStreamLocked(kFallbackFormat);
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
    stream_ = pa_stream_new(context_, "prompt", &sampleFormat, nullptr);
    if (!stream_) {
        playWhenReady_ = false;
        if (active_)
            finishLocked();
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseDevice::streamState, this);
    pa_stream_set_write_callback(stream_, &PulseDevice::streamWrite, this);
    pa_stream_set_started_callback(stream_, &PulseDevice::streamStarted, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(
        pa_usec_to_bytes(pipeWire_ ? kPipeWireTargetLatencyUs : kTargetLatencyUs, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const auto flags =
        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        dropStreamLocked();
        playWhenReady_ = false;
        if (active_)
            finishLocked();
    }
}

void PulseDevice::dropStreamLocked() {
    cancelEndLocked();
    cancelIdleLocked();
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_started_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    corked_ = true; // a new stream starts paused
}

bool PulseDevice::streamReadyLocked() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseDevice::streamState(pa_stream *stream, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_)
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && device->playWhenReady_) {
        device->startPromptLocked();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // Re-created at the next prompt.
        device->playWhenReady_ = false;
        device->dropStreamLocked();
        if (device->active_)
            device->finishLocked();
    }
}

void PulseDevice::close() {
    Lock lock(loop_);
    playWhenReady_ = false;
    cancelEndLocked();
    // On PipeWire also the silence after the last prompt goes, so that the next starts
    // where the server reads now.
    if ((active_ || pipeWire_) && streamReadyLocked())
        forget(pa_stream_flush(stream_, nullptr, nullptr));
    active_ = false;
    source_.reset();
    playing_ = false;
    started_ = false;
}

bool PulseDevice::open(const std::string &path) {
    auto source = std::make_unique<PromptSource>();
    const bool ok = source->open(path);
    Lock lock(loop_);
    clipMs_ = ok ? source->claimedMs() : 0;
    source_ = ok ? std::move(source) : nullptr;
    if (ok && contextDead(context_))
        connectLocked(); // the server may have come back
    return ok;
}

void PulseDevice::play() {
    Lock lock(loop_);
    if (!source_ || active_)
        return;
    active_ = true;
    playing_ = true;
    started_ = false;
    playNs_ = steadyNs();
    firstWriteNs_ = 0;
    if (streamReadyLocked()) {
        startPromptLocked();
    } else if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        playWhenReady_ = true;
        if (!stream_) // lost after a failure: ask the sink again and make a new one
            forget(pa_context_get_server_info(context_, &PulseDevice::serverInfo, this));
    } else if (!contextDead(context_)) {
        playWhenReady_ = true; // still connecting
    } else {
        active_ = false;
        playing_ = false;
    }
}

void PulseDevice::startPromptLocked() {
    playWhenReady_ = false;
    source_->setOutputFormat(format_);
    draining_ = false;
    writtenFrames_ = 0;
    const std::size_t frameBytes = std::size_t(format_.channels) * sizeof(float);
    writeLocked(std::size_t(format_.rate) * kFirstWriteMs / 1000 * frameBytes);
    if (!active_)
        return;
    cancelIdleLocked();
    if (corked_) {
        forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
        corked_ = false;
    }
    forget(pa_stream_trigger(stream_, nullptr, nullptr)); // short prompts start too
    if (!draining_)
        refillTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kRefillEveryUs, &PulseDevice::refill, this);
}

void PulseDevice::refill(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (!timerFired(api, event, device->refillTimer_))
        return;
    if (!device->active_ || device->draining_ || !device->streamReadyLocked())
        return;
    const StreamFormat format = device->format_;
    const int64_t sinceStartNs = steadyNs() - device->firstWriteNs_.load();
    const auto wanted = std::size_t((sinceStartNs / 1000000 + kLeadMs) * format.rate / 1000);
    if (wanted > device->writtenFrames_)
        device->writeLocked((wanted - device->writtenFrames_) * std::size_t(format.channels) * sizeof(float));
    if (device->active_ && !device->draining_)
        device->refillTimer_ =
            pa_context_rttime_new(device->context_, pa_rtclock_now() + kRefillEveryUs, &PulseDevice::refill, self);
}

void PulseDevice::streamWrite(pa_stream *stream, std::size_t bytes, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream == device->stream_ && pa_stream_get_state(stream) == PA_STREAM_READY)
        device->writeLocked(bytes);
}

void PulseDevice::writeLocked(std::size_t bytes) {
    if (!active_ || draining_ || !source_ || !stream_)
        return;
    const auto channels = std::size_t(format_.channels);
    const std::size_t frames = bytes / (channels * sizeof(float));
    writeBuffer_.resize(frames * channels);
    const std::size_t got = source_->read(writeBuffer_.data(), frames);
    if (got > 0) {
        if (pa_stream_write(stream_, writeBuffer_.data(), got * channels * sizeof(float), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return;
        if (writtenFrames_ == 0)
            firstWriteNs_ = steadyNs();
        writtenFrames_ += got;
    }
    if (!source_->ended())
        return;
    if (writtenFrames_ == 0) { // nothing to play: stopped at once
        active_ = false;
        finishLocked();
        return;
    }
    draining_ = true;
    if (pipeWire_) {
        // pipewire-pulse (0.3.65) keeps a drain that had reached its graph across a flush:
        // the next drain is acknowledged at once from that stale state, and the prompt's
        // real end then starts a drain that nothing ever ends, after which the stream plays
        // nothing until the next flush. So no drain there: silence carries the prompt's
        // last period out, and its end is read off the server's read position.
        writeSilenceLocked(std::size_t(format_.rate) * kTailPadMs / 1000);
        requestTimingLocked();
        return;
    }
    drainOp_ = pa_stream_drain(stream_, &PulseDevice::drained, this);
}

void PulseDevice::writeSilenceLocked(std::size_t frames) {
    writeBuffer_.assign(frames * std::size_t(format_.channels), 0.0f);
    pa_stream_write(stream_, writeBuffer_.data(), writeBuffer_.size() * sizeof(float), nullptr, 0,
                    PA_SEEK_RELATIVE);
}

void PulseDevice::requestTimingLocked() {
    cancel(timingOp_);
    timingOp_ = pa_stream_update_timing_info(stream_, &PulseDevice::timingUpdated, this);
    if (!timingOp_)
        timingUpdated(stream_, 0, this);
}

void PulseDevice::streamStarted(pa_stream *stream, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_ || !device->active_ || device->started_)
        return;
    device->started_ = true;
    device->notify_(Event::Started);
}

// The sink has taken the last sample; it plays once the sink's own latency has passed.
void PulseDevice::drained(pa_stream *stream, int, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_ || !device->drainOp_)
        return;
    pa_operation_unref(device->drainOp_);
    device->drainOp_ = nullptr;
    device->requestTimingLocked();
}

void PulseDevice::timingUpdated(pa_stream *stream, int success, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_ || device->endTimer_ || !device->draining_)
        return;
    if (device->timingOp_) {
        pa_operation_unref(device->timingOp_);
        device->timingOp_ = nullptr;
    }
    if (device->pipeWire_) {
        device->watchPipeWireEndLocked(success);
        return;
    }
    pa_usec_t remaining = kTargetLatencyUs;
    int negative = 0;
    if (!success || pa_stream_get_latency(stream, &remaining, &negative) < 0)
        remaining = kTargetLatencyUs;
    if (negative)
        remaining = 0;
    device->endTimer_ = pa_context_rttime_new(device->context_, pa_rtclock_now() + remaining,
                                              &PulseDevice::lastSamplePlayed, self);
}

void PulseDevice::lastSamplePlayed(pa_mainloop_api *api, pa_time_event *event, const timeval *,
                                   void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (!timerFired(api, event, device->endTimer_))
        return;
    device->draining_ = false;
    device->active_ = false;
    device->idleTimer_ = pa_context_rttime_new(device->context_, pa_rtclock_now() + kIdleBeforePauseUs,
                                               &PulseDevice::idleLongEnough, self);
    device->finishLocked();
}

// The prompt has been read once the server's read position is past its last sample (the
// silence after it does not count); it is heard when that period has played, plus the
// sink's latency.
void PulseDevice::watchPipeWireEndLocked(bool timingValid) {
    const pa_timing_info *timing = timingValid ? pa_stream_get_timing_info(stream_) : nullptr;
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) {
        endTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kTargetLatencyUs, &PulseDevice::lookAgain, this);
        return;
    }
    const pa_sample_spec *sampleFormat = pa_stream_get_sample_spec(stream_);
    const int64_t padBytes = int64_t(pa_usec_to_bytes(pa_usec_t(kTailPadMs) * 1000, sampleFormat));
    const int64_t unread = timing->write_index - padBytes - timing->read_index;
    if (unread > 0) {
        endTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + pa_bytes_to_usec(uint64_t(unread), sampleFormat) + 1000,
                                          &PulseDevice::lookAgain, this);
        return;
    }
    // The server reads a whole period at once and plays it over the period that follows:
    // the last sample is heard once the part of that period before the silence has played.
    const pa_buffer_attr *attr = pa_stream_get_buffer_attr(stream_);
    const pa_usec_t period = attr ? pa_bytes_to_usec(attr->minreq, sampleFormat) : 0;
    const pa_usec_t readAgo = pa_bytes_to_usec(uint64_t(-unread), sampleFormat);
    const pa_usec_t stillToPlay = timing->sink_usec + period;
    const pa_usec_t remaining = stillToPlay > readAgo ? stillToPlay - readAgo : 0;
    endTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + remaining, &PulseDevice::lastSamplePlayed, this);
}

void PulseDevice::lookAgain(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (!timerFired(api, event, device->endTimer_))
        return;
    if (device->draining_ && device->streamReadyLocked())
        device->requestTimingLocked();
}

void PulseDevice::idleLongEnough(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (!timerFired(api, event, device->idleTimer_))
        return;
    if (device->active_ || !device->streamReadyLocked() || device->corked_)
        return;
    forget(pa_stream_cork(device->stream_, 1, nullptr, nullptr)); // let the sink sleep
    device->corked_ = true;
}

void PulseDevice::cancelIdleLocked() {
    if (idleTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(idleTimer_);
        idleTimer_ = nullptr;
    }
}

void PulseDevice::cancelRefillLocked() {
    if (refillTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(refillTimer_);
        refillTimer_ = nullptr;
    }
}

void PulseDevice::cancelEndLocked() {
    cancelRefillLocked();
    cancel(drainOp_);
    cancel(timingOp_);
    if (endTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(endTimer_);
        endTimer_ = nullptr;
    }
    draining_ = false;
}

void PulseDevice::finishLocked() {
    active_ = false;
    playing_ = false;
    if (notify_)
        notify_(Event::Stopped);
}

} // namespace voice
