// The baseline for prompt latency: a separate program that opens one playback stream
// beforehand and, for each line on stdin, reads the named WAV file and writes it into that
// stream. It prints the steady-clock time at which each line arrived ("the key press").
#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void onContext(pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }
void onStream(pa_stream *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_voice_floor RATE CHANNELS TARGET_LATENCY_MS read|end\n");
        return 2;
    }
    pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop);
    pa_threaded_mainloop_lock(loop);
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "voice-floor");
    pa_context_set_state_callback(context, onContext, loop);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return 1;
        pa_threaded_mainloop_wait(loop);
    }
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(std::stoi(argv[1])), uint8_t(std::stoi(argv[2]))};
    pa_stream *stream = pa_stream_new(context, "floor", &sampleFormat, nullptr);
    pa_stream_set_state_callback(stream, onStream, loop);
    pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(std::stoi(argv[3]) * 1000, &sampleFormat)), uint32_t(-1),
                        uint32_t(-1), uint32_t(-1)};
    pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return 1;
        pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    // Where a clip goes: at the server's read position ("read", which pipewire-pulse needs
    // after the stream ran dry) or after what was written ("end").
    const pa_seek_mode_t seek = std::string(argv[4]) == "read" ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE;
    std::printf("ready\n");
    std::fflush(stdout);

    std::string path;
    while (std::getline(std::cin, path)) {
        const long long pressed = nowNs();
        SF_INFO info{};
        SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
        if (file) {
            sf_readf_float(file, samples.data(), info.frames);
            sf_close(file);
        }
        pa_threaded_mainloop_lock(loop);
        pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, seek);
        pa_operation_unref(pa_stream_trigger(stream, nullptr, nullptr));
        pa_threaded_mainloop_unlock(loop);
        std::printf("%lld\n", pressed);
        std::fflush(stdout);
    }
    pa_threaded_mainloop_lock(loop);
    pa_stream_disconnect(stream);
    pa_context_disconnect(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    return 0;
}
