#include "pipewiredevice.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/result.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace voice {
namespace {

// Kept decoded ahead of the data thread; a busy machine may hold the loop thread back
// for a while without leaving a hole.
constexpr int kRingMs = 2000;
constexpr int kFirstFillMs = 500;
// Decoded before the prompt is handed over: a few buffers' worth, so that the key's sound
// does not wait for the whole first fill on a thread that shares the processor (the rest
// follows at once, while the first buffers play).
constexpr int kStartFillMs = 100;
constexpr int kRefillEveryMs = 20;
// The stream stops taking part in the graph only after this long without a prompt, so
// that the sink may sleep; the prompts of a readout keep it running.
constexpr int kIdleBeforeSleepMs = 3000;
// How often to look for a server that went away.
constexpr int kRetryEveryMs = 100;
// The buffer the graph asks for when it names no size.
constexpr uint32_t kDefaultFrames = 1024;

std::size_t framesFor(int ms) { return std::size_t(PipeWireDevice::kFormat.rate) * std::size_t(ms) / 1000; }

class Lock {
public:
    explicit Lock(pw_thread_loop *loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Lock() { pw_thread_loop_unlock(loop_); }

private:
    pw_thread_loop *loop_;
};

std::string runtimeSocket(const char *name) {
    if (!name || !*name)
        return {};
    if (name[0] == '/')
        return name;
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? std::string(dir) + "/" + name : std::string();
}

} // namespace

// The C callbacks, each passing on to the device.
struct PipeWireCallbacks {
    static void process(void *self) { static_cast<PipeWireDevice *>(self)->process(); }
    static void streamState(void *self, pw_stream_state, pw_stream_state state, const char *error) {
        static_cast<PipeWireDevice *>(self)->onStreamState(state, error);
    }
    static void coreError(void *self, uint32_t id, int, int res, const char *message) {
        static_cast<PipeWireDevice *>(self)->onCoreError(id, res, message);
    }
    static void refill(void *self, uint64_t) { static_cast<PipeWireDevice *>(self)->refill(); }
    static void idle(void *self, uint64_t) { static_cast<PipeWireDevice *>(self)->idleLongEnough(); }
    static void retry(void *self, uint64_t) { static_cast<PipeWireDevice *>(self)->retry(); }
    static void ended(void *self, uint64_t) { static_cast<PipeWireDevice *>(self)->lastSamplePlayed(); }
    static int rtMessage(spa_loop *, bool, uint32_t, const void *data, size_t size, void *self) {
        if (size == sizeof(PipeWireDevice::RtMessage))
            static_cast<PipeWireDevice *>(self)->onRtMessage(*static_cast<const PipeWireDevice::RtMessage *>(data));
        return 0;
    }
};

struct PipeWireDevice::Hooks {
    spa_hook core{};
    spa_hook stream{};
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
    Hooks() {
        coreEvents.version = PW_VERSION_CORE_EVENTS;
        coreEvents.error = &PipeWireCallbacks::coreError;
        streamEvents.version = PW_VERSION_STREAM_EVENTS;
        streamEvents.state_changed = &PipeWireCallbacks::streamState;
        streamEvents.process = &PipeWireCallbacks::process;
    }
};

bool PipeWireDevice::serverPresent() {
    const char *remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string path = runtimeSocket(remote && *remote ? remote : "pipewire-0");
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

PipeWireDevice::PipeWireDevice(Notify notify)
    : notify_(std::move(notify)), hooks_(std::make_unique<Hooks>()),
      mixer_(kFormat.channels, framesFor(kCutFadeMs)) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    loop_ = pw_thread_loop_new("tessarin-voice", nullptr);
    pw_loop *loop = pw_thread_loop_get_loop(loop_);
    refillTimer_ = pw_loop_add_timer(loop, &PipeWireCallbacks::refill, this);
    idleTimer_ = pw_loop_add_timer(loop, &PipeWireCallbacks::idle, this);
    retryTimer_ = pw_loop_add_timer(loop, &PipeWireCallbacks::retry, this);
    endTimer_ = pw_loop_add_timer(loop, &PipeWireCallbacks::ended, this);
    // client-rt.conf loads PipeWire's RT module, which makes the data thread real-time
    // (through rtkit where the desktop has it); newer PipeWire has it in client.conf and
    // may have no client-rt.conf, hence the second try.
    for (const char *config : {"client-rt.conf", static_cast<const char *>(nullptr)}) {
        pw_properties *props = pw_properties_new(PW_KEY_APP_NAME, StreamIdentity::kAppName, PW_KEY_APP_ID,
                                                 StreamIdentity::kAppId, PW_KEY_APP_ICON_NAME,
                                                 StreamIdentity::kIconName, nullptr);
        if (config)
            pw_properties_set(props, PW_KEY_CONFIG_NAME, config);
        context_ = pw_context_new(loop, props, 0);
        if (context_)
            break;
    }
    if (pw_thread_loop_start(loop_) < 0)
        std::fprintf(stderr, "tessarin: the voice's PipeWire thread did not start\n");
    Lock lock(loop_);
    connectLocked();
}

PipeWireDevice::~PipeWireDevice() {
    {
        Lock lock(loop_);
        teardownLocked();
    }
    pw_thread_loop_stop(loop_);
    pw_loop *loop = pw_thread_loop_get_loop(loop_);
    pw_loop_destroy_source(loop, refillTimer_);
    pw_loop_destroy_source(loop, idleTimer_);
    pw_loop_destroy_source(loop, retryTimer_);
    pw_loop_destroy_source(loop, endTimer_);
    if (context_)
        pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

bool PipeWireDevice::connected() const { return connected_.load(); }

bool PipeWireDevice::lost() const { return outage_.lost(); }

void PipeWireDevice::setStateLocked(State state) {
    state_ = state;
    connected_ = state == State::Running || state == State::Sleeping;
    if (state == State::Broken)
        outage_.begin();
    else if (state != State::Connecting)
        outage_.end();
}

void PipeWireDevice::armTimerLocked(spa_source *timer, int64_t ns) {
    ns = std::max<int64_t>(ns, 1); // zero would disarm it
    timespec value{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    timespec interval{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer, &value, &interval, false);
}

void PipeWireDevice::disarmLocked(spa_source *timer) {
    timespec off{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer, &off, &off, false);
}

void PipeWireDevice::connectLocked() {
    if (!context_) {
        breakLocked("no PipeWire context");
        return;
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) {
        breakLocked("no PipeWire server");
        return;
    }
    pw_core_add_listener(core_, &hooks_->core, &hooks_->coreEvents, this);
    notify_({DeviceEvent::Kind::Reached, 0});
    setStateLocked(State::Connecting);
    createStreamLocked();
}

// Float samples at a fixed rate of the stream's own: PipeWire converts to whatever rate
// the graph runs at, also when that changes while the stream plays.
void PipeWireDevice::createStreamLocked() {
    pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Accessibility",
        PW_KEY_MEDIA_NAME, "Tessarin", PW_KEY_APP_NAME, StreamIdentity::kAppName, PW_KEY_APP_ID,
        StreamIdentity::kAppId, PW_KEY_APP_ICON_NAME, StreamIdentity::kIconName, PW_KEY_NODE_NAME, "tessarin",
        nullptr);
    stream_ = pw_stream_new(core_, "Tessarin", props);
    if (!stream_) {
        breakLocked("no PipeWire stream");
        return;
    }
    pw_stream_add_listener(stream_, &hooks_->stream, &hooks_->streamEvents, this);
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = uint32_t(kFormat.rate);
    info.channels = uint32_t(kFormat.channels);
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                       PW_STREAM_FLAG_RT_PROCESS);
    const int res = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
    if (res < 0) {
        std::fprintf(stderr, "tessarin: voice stream not connected: %s\n", spa_strerror(res));
        breakLocked("stream not connected");
    }
}

// After this the data thread no longer runs for us, so every prompt may go.
void PipeWireDevice::teardownLocked() {
    if (stream_) {
        spa_hook_remove(&hooks_->stream);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    if (core_) {
        spa_hook_remove(&hooks_->core);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    mixer_.reset();
    next_ = nullptr;
    publishSeq_ = seenSeq_ = 0;
    oldestHeld_ = UINT64_MAX;
    feeding_ = nullptr;
    clips_.clear();
    disarmLocked(refillTimer_);
    disarmLocked(idleTimer_);
    disarmLocked(endTimer_);
    endingId_ = 0;
}

// The prompt playing now will not be heard: its wait ends. Connecting again is tried from
// the loop, not from inside the callback that told of the failure.
void PipeWireDevice::breakLocked(const char *why) {
    if (!outage_.ongoing() && why) // once for each time the server goes
        std::fprintf(stderr, "tessarin: voice: %s\n", why);
    notify_({DeviceEvent::Kind::Unreachable, 0});
    setStateLocked(State::Broken);
    if (const uint64_t id = playing_.load())
        finishLocked(id);
    armTimerLocked(retryTimer_, kRetryEveryMs * 1'000'000LL);
}

void PipeWireDevice::retry() {
    if (state_ != State::Broken)
        return;
    teardownLocked();
    outage_.checkLost();
    connectLocked();
}

void PipeWireDevice::onCoreError(uint32_t id, int res, const char *message) {
    if (id == PW_ID_CORE && res == -EPIPE)
        breakLocked("PipeWire server gone");
    else if (id == PW_ID_CORE)
        std::fprintf(stderr, "tessarin: voice: PipeWire: %s (%s)\n", message ? message : "", spa_strerror(res));
}

void PipeWireDevice::onStreamState(int state, const char *error) {
    switch (pw_stream_state(state)) {
    case PW_STREAM_STATE_STREAMING:
        setStateLocked(State::Running);
        break;
    case PW_STREAM_STATE_PAUSED:
        // Paused by us after a while without prompts; otherwise linked and about to run
        // (or moved to another sink), and a prompt waits for it.
        if (state_ != State::Sleeping)
            setStateLocked(state_ == State::Broken ? State::Connecting : state_);
        break;
    case PW_STREAM_STATE_ERROR:
        breakLocked(error ? error : "stream error");
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        if (state_ != State::Broken && core_)
            breakLocked("stream unconnected");
        break;
    case PW_STREAM_STATE_CONNECTING:
        break;
    }
}

void PipeWireDevice::cut() {
    Lock lock(loop_);
    disarmLocked(refillTimer_);
    disarmLocked(endTimer_);
    endingId_ = 0;
    feeding_ = nullptr;
    playing_ = 0;
    if (stream_)
        publishLocked(nullptr);
}

void PipeWireDevice::publishLocked(Clip *clip) {
    next_.store(clip, std::memory_order_release);
    publishSeq_.fetch_add(1, std::memory_order_acq_rel);
    freeRetiredLocked();
}

void PipeWireDevice::play(std::unique_ptr<PromptSource> source, uint64_t id, const std::string &name) {
    Lock lock(loop_);
    playNs_ = steadyNs();
    firstWriteNs_ = 0;
    if (state_ == State::Broken || !stream_) {
        notify_({DeviceEvent::Kind::Started, id});
        notify_({DeviceEvent::Kind::Stopped, id}); // nothing to play it on
        return;
    }
    // Asked first: the server takes a while to start a sleeping stream again.
    if (state_ == State::Sleeping) {
        const int res = pw_stream_set_active(stream_, true);
        if (res < 0)
            std::fprintf(stderr, "tessarin: voice stream not resumed: %s\n", spa_strerror(res));
        setStateLocked(State::Running);
    }
    source->setOutputFormat(kFormat);
    auto clip = std::make_unique<Clip>(id, std::move(source), kFormat.channels, framesFor(kRingMs));
    clip->fill(framesFor(kStartFillMs));
    feeding_ = clip.get();
    clips_.push_back(std::move(clip));
    playing_ = id;
    disarmLocked(idleTimer_);
    publishLocked(feeding_);
    spa_dict_item item{PW_KEY_MEDIA_NAME, name.c_str()};
    spa_dict dict{0, 1, &item};
    pw_stream_update_properties(stream_, &dict);
    feeding_->fill(framesFor(kFirstFillMs) - framesFor(kStartFillMs));
    if (!feeding_->complete())
        armTimerLocked(refillTimer_, kRefillEveryMs * 1'000'000LL);
}

void PipeWireDevice::refill() {
    freeRetiredLocked();
    if (!feeding_)
        return;
    feeding_->fill(framesFor(kRingMs));
    if (feeding_->complete())
        feeding_ = nullptr;
    else
        armTimerLocked(refillTimer_, kRefillEveryMs * 1'000'000LL);
}

// A prompt no longer read by the data thread, and never to be read again, goes.
void PipeWireDevice::freeRetiredLocked() {
    if (seenSeq_.load(std::memory_order_acquire) != publishSeq_.load(std::memory_order_acquire))
        return; // a prompt is on its way over
    const uint64_t oldest = oldestHeld_.load(std::memory_order_acquire);
    const Clip *newest = next_.load(std::memory_order_relaxed);
    while (!clips_.empty() && clips_.front()->id < oldest && clips_.front().get() != feeding_ &&
           clips_.front().get() != newest)
        clips_.pop_front();
}

// Data thread: takes up a new prompt where one was published, fills the buffer the graph
// asks for, and tells the loop thread when a prompt started and where its last sample lies.
void PipeWireDevice::process() {
    pw_buffer *b = pw_stream_dequeue_buffer(stream_);
    if (!b)
        return;
    spa_data &data = b->buffer->datas[0];
    auto *out = static_cast<float *>(data.data);
    if (!out) {
        pw_stream_queue_buffer(stream_, b);
        return;
    }
    const uint32_t stride = sizeof(float) * uint32_t(kFormat.channels);
    uint32_t frames = data.maxsize / stride;
    frames = std::min<uint32_t>(frames, b->requested ? uint32_t(b->requested) : kDefaultFrames);
    const uint64_t seq = publishSeq_.load(std::memory_order_acquire);
    if (seq != rtSeenSeq_) {
        mixer_.switchTo(next_.load(std::memory_order_acquire));
        rtSeenSeq_ = seq;
    }
    const PromptMixer::Report report = mixer_.render(out, frames);
    oldestHeld_.store(mixer_.oldestHeld(), std::memory_order_release);
    seenSeq_.store(seq, std::memory_order_release);
    data.chunk->offset = 0;
    data.chunk->stride = int32_t(stride);
    data.chunk->size = frames * stride;
    b->size = frames;
    pw_stream_queue_buffer(stream_, b);
    if (!report.started && !report.finished)
        return;
    // Where the graph's clock reaches the prompt's last sample, less the sink's own delay.
    pw_time time{};
    int64_t endNs = steadyNs();
    if (report.finished && pw_stream_get_time_n(stream_, &time, sizeof time) == 0 && time.now > 0)
        endNs = std::max<int64_t>(endNs, time.now + int64_t(report.finishedAt) * 1'000'000'000 / kFormat.rate);
    RtMessage message{report.started, report.finished, report.finished ? endNs : steadyNs()};
    pw_loop_invoke(pw_thread_loop_get_loop(loop_), &PipeWireCallbacks::rtMessage, 0, &message, sizeof message,
                   false, this);
}

void PipeWireDevice::onRtMessage(const RtMessage &message) {
    if (message.started && message.started == playing_.load()) {
        firstWriteNs_ = message.atNs;
        notify_({DeviceEvent::Kind::Started, message.started});
    }
    if (message.finished && message.finished == playing_.load()) {
        endingId_ = message.finished;
        armTimerLocked(endTimer_, message.atNs - steadyNs());
    }
    freeRetiredLocked();
}

void PipeWireDevice::lastSamplePlayed() {
    if (endingId_ && endingId_ == playing_.load())
        finishLocked(endingId_);
    endingId_ = 0;
}

void PipeWireDevice::finishLocked(uint64_t id) {
    playing_ = 0;
    notify_({DeviceEvent::Kind::Stopped, id});
    if (stream_ && state_ == State::Running)
        armTimerLocked(idleTimer_, kIdleBeforeSleepMs * 1'000'000LL);
}

void PipeWireDevice::idleLongEnough() {
    if (!stream_ || state_ != State::Running || playing_.load())
        return;
    const int res = pw_stream_set_active(stream_, false);
    if (res < 0) {
        std::fprintf(stderr, "tessarin: voice stream not paused: %s\n", spa_strerror(res));
        return;
    }
    setStateLocked(State::Sleeping);
}

} // namespace voice
