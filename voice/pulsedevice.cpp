#include "pulsedevice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>

namespace voice {
namespace {

// Small target buffer: the sink then renders in short blocks, so a prompt starts and
// stops within a few milliseconds. The whole clip is still queued at once.
constexpr pa_usec_t kTargetLatencyUs = 20000;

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

} // namespace

PulseDevice::PulseDevice(std::function<void()> onStopped) : onStopped_(std::move(onStopped)) {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    Lock lock(loop_);
    connectLocked();
}

PulseDevice::~PulseDevice() {
    {
        Lock lock(loop_);
        dropStreamLocked();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool PulseDevice::connected() const {
    Lock lock(loop_);
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseDevice::connectLocked() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tessarin");
    pa_context_set_state_callback(context_, &PulseDevice::contextState, this);
    // Asynchronous: a missing server fails the context without blocking the caller.
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void PulseDevice::contextState(pa_context *context, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (context != device->context_)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && device->playWhenReady_) {
        device->playWhenReady_ = false;
        device->startStreamLocked();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        device->playWhenReady_ = false;
        device->dropStreamLocked();
        device->finishLocked();
    }
}

void PulseDevice::close() {
    Lock lock(loop_);
    playWhenReady_ = false;
    dropStreamLocked();
    haveClip_ = false;
    playing_ = false;
}

bool PulseDevice::open(const std::string &path) {
    WavClip clip;
    const bool ok = loadWavClip(path, clip);
    Lock lock(loop_);
    clip_ = std::move(clip);
    haveClip_ = ok;
    clipMs_ = clip_.durationMs();
    if (ok && contextDead(context_))
        connectLocked(); // the server may have come back
    return ok;
}

void PulseDevice::play() {
    Lock lock(loop_);
    if (!haveClip_ || stream_)
        return;
    playing_ = true;
    playNs_ = steadyNs();
    firstWriteNs_ = 0;
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY)
        startStreamLocked();
    else if (PA_CONTEXT_IS_GOOD(state))
        playWhenReady_ = true;
    else
        playing_ = false;
}

void PulseDevice::startStreamLocked() {
    pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, uint32_t(clip_.rate), uint8_t(clip_.channels)};
    if (!pa_sample_spec_valid(&sampleFormat)) {
        finishLocked();
        return;
    }
    stream_ = pa_stream_new(context_, "prompt", &sampleFormat, nullptr);
    if (!stream_) {
        finishLocked();
        return;
    }
    written_ = 0;
    draining_ = false;
    pa_stream_set_state_callback(stream_, &PulseDevice::streamState, this);
    pa_stream_set_write_callback(stream_, &PulseDevice::streamWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        dropStreamLocked();
        finishLocked();
    }
}

void PulseDevice::streamState(pa_stream *stream, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_)
        return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        device->writeLocked(device->clip_.bytes()); // queue the whole clip at once
    } else if (!PA_STREAM_IS_GOOD(state)) {
        device->dropStreamLocked();
        device->finishLocked();
    }
}

void PulseDevice::streamWrite(pa_stream *stream, std::size_t bytes, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream == device->stream_ && pa_stream_get_state(stream) == PA_STREAM_READY)
        device->writeLocked(bytes);
}

void PulseDevice::writeLocked(std::size_t bytes) {
    const std::size_t total = clip_.bytes();
    const std::size_t maxQueued = pa_stream_get_buffer_attr(stream_)->maxlength;
    bytes = std::min({std::max(bytes, maxQueued / 2), total - written_});
    if (bytes > 0) {
        const auto *data = reinterpret_cast<const uint8_t *>(clip_.samples.data()) + written_;
        if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        if (written_ == 0)
            firstWriteNs_ = steadyNs();
        written_ += bytes;
    }
    if (written_ == total && !draining_) {
        draining_ = true;
        if (pa_operation *op = pa_stream_drain(stream_, &PulseDevice::drained, this))
            pa_operation_unref(op);
    }
}

// The sink has taken the last sample; it plays once the sink's own latency has passed.
void PulseDevice::drained(pa_stream *stream, int, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_)
        return;
    if (pa_operation *op = pa_stream_update_timing_info(stream, &PulseDevice::timingUpdated, self))
        pa_operation_unref(op);
    else
        timingUpdated(stream, 0, self);
}

void PulseDevice::timingUpdated(pa_stream *stream, int success, void *self) {
    auto *device = static_cast<PulseDevice *>(self);
    if (stream != device->stream_ || device->endTimer_)
        return;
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
    if (event != device->endTimer_)
        return;
    api->time_free(event);
    device->endTimer_ = nullptr;
    device->dropStreamLocked();
    device->finishLocked();
}

void PulseDevice::dropStreamLocked() {
    if (endTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(endTimer_);
        endTimer_ = nullptr;
    }
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    draining_ = false;
}

void PulseDevice::finishLocked() {
    playing_ = false;
    if (onStopped_)
        onStopped_();
}

} // namespace voice
