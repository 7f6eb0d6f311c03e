// The baseline for prompt timing on PipeWire: a separate program with one pw_stream of the
// player's format (float mono at 48 kHz, filled on PipeWire's real-time data thread), kept
// running. What it allows is what PipeWire allows:
//   PATH                 starts the WAV file at the next buffer the graph asks for, in place
//                        of what plays (cut at once, no fade);
//   readout PATH...      plays the files one after another, each started as soon as the
//                        graph's clock has reached the last sample of the one before (when
//                        the player's wait ends), without waiting for anything else.
// It prints the steady-clock time at which each line arrived ("the key press"); after a
// readout, once its last file has been handed over.
#include <pipewire/pipewire.h>
#include <semaphore.h>
#include <sndfile.h>
#include <spa/param/audio/format-utils.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Clip {
    uint64_t id = 0;
    std::vector<float> samples;
    std::size_t taken = 0; // data thread only
};

// Decoded whole and converted to the stream's rate before it is handed over, as no player
// could do faster.
std::unique_ptr<Clip> load(const std::string &path, uint64_t id) {
    auto clip = std::make_unique<Clip>();
    clip->id = id;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels < 1)
        return clip;
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(std::size_t(info.frames));
    for (std::size_t f = 0; f < mono.size(); ++f)
        mono[f] = interleaved[f * std::size_t(info.channels)];
    if (info.samplerate == kRate) {
        clip->samples = std::move(mono);
        return clip;
    }
    int error = 0;
    SpeexResamplerState *resampler =
        speex_resampler_init(1, spx_uint32_t(info.samplerate), kRate, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
    speex_resampler_skip_zeros(resampler);
    mono.resize(mono.size() + std::size_t(speex_resampler_get_input_latency(resampler)), 0.0f);
    spx_uint32_t in = spx_uint32_t(mono.size());
    spx_uint32_t out = spx_uint32_t(mono.size() * kRate / std::size_t(info.samplerate) + 16);
    clip->samples.resize(out);
    speex_resampler_process_float(resampler, 0, mono.data(), &in, clip->samples.data(), &out);
    clip->samples.resize(out);
    speex_resampler_destroy(resampler);
    return clip;
}

struct Floor {
    pw_thread_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    std::atomic<Clip *> next{nullptr};
    std::atomic<bool> streaming{false};
    Clip *current = nullptr; // data thread only
    // Where the graph's clock reaches the last sample of the clip that ended last.
    std::atomic<uint64_t> endedId{0};
    std::atomic<int64_t> endedAtNs{0};
    sem_t ended{};
};

void onProcess(void *data) {
    auto *floor = static_cast<Floor *>(data);
    pw_buffer *b = pw_stream_dequeue_buffer(floor->stream);
    if (!b)
        return;
    spa_data &d = b->buffer->datas[0];
    auto *out = static_cast<float *>(d.data);
    if (!out) {
        pw_stream_queue_buffer(floor->stream, b);
        return;
    }
    uint32_t frames = d.maxsize / sizeof(float);
    frames = std::min<uint32_t>(frames, b->requested ? uint32_t(b->requested) : 1024u);
    floor->current = floor->next.load(std::memory_order_acquire);
    std::size_t done = 0;
    if (Clip *clip = floor->current; clip && clip->taken < clip->samples.size()) {
        done = std::min<std::size_t>(frames, clip->samples.size() - clip->taken);
        std::copy_n(clip->samples.data() + clip->taken, done, out);
        clip->taken += done;
        if (clip->taken == clip->samples.size()) {
            pw_time time{};
            int64_t end = nowNs();
            if (pw_stream_get_time_n(floor->stream, &time, sizeof time) == 0 && time.now > 0)
                end = std::max<int64_t>(end, time.now + int64_t(done) * 1'000'000'000 / kRate);
            floor->endedAtNs.store(end);
            floor->endedId.store(clip->id);
            sem_post(&floor->ended);
        }
    }
    std::fill(out + done, out + frames, 0.0f);
    d.chunk->offset = 0;
    d.chunk->stride = sizeof(float);
    d.chunk->size = frames * sizeof(float);
    pw_stream_queue_buffer(floor->stream, b);
}

void onState(void *data, pw_stream_state, pw_stream_state state, const char *) {
    static_cast<Floor *>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
}

void waitUntil(int64_t ns) {
    timespec at{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char **argv) {
    pw_init(&argc, &argv);
    Floor floor;
    sem_init(&floor.ended, 0, 0);
    floor.loop = pw_thread_loop_new("voice-floor", nullptr);
    pw_properties *context = pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr);
    pw_context *ctx = pw_context_new(pw_thread_loop_get_loop(floor.loop), context, 0);
    if (!ctx)
        ctx = pw_context_new(pw_thread_loop_get_loop(floor.loop), nullptr, 0);
    pw_thread_loop_start(floor.loop);
    pw_thread_loop_lock(floor.loop);
    pw_core *core = ctx ? pw_context_connect(ctx, nullptr, 0) : nullptr;
    if (!core) {
        std::fprintf(stderr, "voice-floor: no PipeWire server\n");
        return 1;
    }
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = onProcess;
    events.state_changed = onState;
    spa_hook listener{};
    floor.stream = pw_stream_new(core, "voice-floor",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                   PW_KEY_MEDIA_ROLE, "Accessibility", nullptr));
    pw_stream_add_listener(floor.stream, &listener, &events, &floor);
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = kRate;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    pw_stream_connect(floor.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                      PW_STREAM_FLAG_RT_PROCESS),
                      params, 1);
    pw_thread_loop_unlock(floor.loop);
    for (int i = 0; i < 500 && !floor.streaming; ++i)
        waitUntil(nowNs() + 10'000'000);
    std::printf("ready\n");
    std::fflush(stdout);

    // Clips stay until the end: the data thread may still be reading one that was replaced.
    std::vector<std::unique_ptr<Clip>> clips;
    auto publish = [&](const std::string &path) {
        clips.push_back(load(path, clips.size() + 1));
        floor.next.store(clips.back().get(), std::memory_order_release);
        return clips.back()->id;
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        const int64_t pressed = nowNs();
        if (line.rfind("readout ", 0) == 0) {
            std::istringstream paths(line.substr(8));
            std::string path;
            while (paths >> path) {
                const uint64_t id = publish(path);
                if (clips.back()->samples.empty())
                    continue;
                while (floor.endedId.load() != id)
                    sem_wait(&floor.ended);
                waitUntil(floor.endedAtNs.load());
            }
        } else {
            publish(line);
        }
        std::printf("%lld\n", static_cast<long long>(pressed));
        std::fflush(stdout);
    }
    pw_thread_loop_lock(floor.loop);
    pw_stream_destroy(floor.stream);
    pw_core_disconnect(core);
    pw_thread_loop_unlock(floor.loop);
    pw_thread_loop_stop(floor.loop);
    pw_context_destroy(ctx);
    pw_thread_loop_destroy(floor.loop);
    return 0;
}
