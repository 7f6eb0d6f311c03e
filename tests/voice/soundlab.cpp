/*
 * Makes test sounds, records what a sink plays and finds the sounds again in the recording. Tones
 * and sweeps are written as mono 16-bit files at kRate, and MonitorRecorder captures in that same
 * format on its own thread, so file and recording can be compared sample by sample. findPassage
 * looks for a piece of a known file by its shape, while findSegments goes by loudness alone. The
 * rest loads the processors with busy shells and estimates how many are idle.
 */
#include "soundlab.h"

#include <pulse/simple.h>
#include <sndfile.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

namespace soundlab {
namespace {

void writeWav(const std::string &path, const std::vector<int16_t> &samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

} // namespace

void writeTone(const std::string &path, int toneMs, double hz, int padMs) {
    // padMs of silence goes before the tone and as much again after it: 100 ms of tone with 20 ms
    // of padding makes a file of 140 ms.
    const int pad = kRate * padMs / 1000;
    const int tone = kRate * toneMs / 1000;
    std::vector<int16_t> samples(std::size_t(pad * 2 + tone), 0);
    for (int i = 0; i < tone; ++i)
        samples[std::size_t(pad + i)] = int16_t(12000 * std::sin(2 * M_PI * hz * i / kRate));
    writeWav(path, samples);
}

void writeSweep(const std::string &path, int ms, double fromHz, double toHz) {
    const int count = kRate * ms / 1000;
    std::vector<int16_t> samples(std::size_t(count), 0);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double hz = fromHz + (toHz - fromHz) * i / count;
        // The phase is summed step by step. Putting the changing frequency into sin(2 * pi * hz *
        // t) would sweep twice as far: 300 to 700 Hz would end at 1100.
        phase += 2 * M_PI * hz / kRate;
        samples[std::size_t(i)] = int16_t(12000 * std::sin(phase));
    }
    writeWav(path, samples);
}

namespace {

// Empty if the file cannot be opened or the start cannot be reached. The passage is later matched
// one to one with a recording at kRate, so the file should be mono and at that rate.
std::vector<double> readPassage(const std::string &path, int fromMs, int ms) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<double> passage;
    if (sf_seek(file, sf_count_t(info.samplerate) * fromMs / 1000, SEEK_SET) >= 0) {
        passage.resize(std::size_t(info.samplerate) * std::size_t(ms) / 1000);
        // Cut to what was really read, for a file that ends before the passage does.
        passage.resize(std::size_t(sf_read_double(file, passage.data(), sf_count_t(passage.size()))));
    }
    sf_close(file);
    return passage;
}

} // namespace

long findOpening(const std::vector<int16_t> &samples, const std::string &path, std::size_t fromIndex,
                 int maxSearchMs, int openingMs, double threshold) {
    return findPassage(samples, path, fromIndex, maxSearchMs, 0, openingMs, threshold);
}

// Slides the passage over the recording and returns the first index where the normalized
// correlation reaches the threshold, not the best one, or -1. Dividing by both energies makes the
// result independent of volume: the same shape at half the level still scores 1.
long findPassage(const std::vector<int16_t> &samples, const std::string &path, std::size_t fromIndex,
                 int maxSearchMs, int passageFromMs, int passageMs, double threshold) {
    const std::vector<double> passage = readPassage(path, passageFromMs, passageMs);
    const std::size_t n = passage.size();
    if (n == 0 || samples.size() < n)
        return -1;
    double passageEnergy = 0;
    for (double v : passage)
        passageEnergy += v * v;
    // Adding n lets the passage begin as late as maxSearchMs after fromIndex and still fit, unless
    // the recording ends first.
    const std::size_t end = std::min(samples.size(), fromIndex + std::size_t(maxSearchMs) * kRate / 1000 + n);
    for (std::size_t at = fromIndex; at + n <= end; ++at) {
        double dot = 0, energy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = samples[at + i];
            dot += v * passage[i];
            energy += v * v;
        }
        // Silence has no energy and would divide by zero. A silent passage gives NaN, which
        // reaches no threshold.
        if (energy > 0 && dot / std::sqrt(energy * passageEnergy) >= threshold)
            return long(at);
    }
    return -1;
}

// The thread starts while the object is being built. Members are initialised in the order the
// class declares them, not the order here, so thread_ has to come after those that run() uses.
MonitorRecorder::MonitorRecorder(std::string source)
    : source_(std::move(source)), thread_(&MonitorRecorder::run, this) {}

MonitorRecorder::~MonitorRecorder() {
    // Not joinable once stop() has been called, which is how the destructor avoids a second join.
    if (thread_.joinable())
        stop();
}

// Call it once: joining again would throw. The samples are read after the join, so they need no
// lock, and the wait lasts until the read in progress returns.
std::vector<int16_t> MonitorRecorder::stop() {
    running_ = false;
    thread_.join();
    return samples_;
}

void MonitorRecorder::run() {
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // Not below PipeWire's default quantum: a small one on the monitor would shrink the
    // graph's quantum and make holes in what is recorded.
    attr.fragsize = kRate * 2 / 25; // 40 ms
    int error = 0;
    pa_simple *rec = pa_simple_new(nullptr, "tessarin-test", PA_STREAM_RECORD, source_.c_str(),
                                   "monitor", &sampleFormat, nullptr, &attr, &error);
    if (!rec) {
        ok_ = false;
        return;
    }
    // 10 ms of sound, the step in which the running flag is looked at.
    int16_t block[kRate / 100];
    while (running_) {
        if (pa_simple_read(rec, block, sizeof block, &error) < 0) {
            // What was recorded up to here is kept; the flag tells the caller that it is
            // incomplete.
            ok_ = false;
            break;
        }
        samples_.insert(samples_.end(), block, block + kRate / 100);
        receiving_ = true;
    }
    pa_simple_free(rec);
}

// Gives up after about 5 s, or as soon as recording has failed, and returns normally in either
// case.
void MonitorRecorder::waitUntilReceiving(int settleMs) const {
    for (int waited = 0; !receiving_ && ok_ && waited < 5000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
}

std::vector<Segment> findSegments(const std::vector<int16_t> &samples) {
    constexpr int kLoud = 600;
    // A wave passes through zero twice a period, so quiet of up to 2 ms belongs to the sound.
    // Longer quiet ends the segment.
    constexpr std::size_t kMaxQuiet = kRate * 2 / 1000;
    std::vector<Segment> segments;
    std::size_t start = 0, lastLoud = 0;
    bool inside = false;
    auto close = [&] {
        // lastLoud is the last sample inside, hence the + 1: loud from 10 to 19 is 10 samples
        // long.
        segments.push_back({start * 1000.0 / kRate, (lastLoud + 1 - start) * 1000.0 / kRate});
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < kLoud)
            continue;
        // Checked before lastLoud moves on, so the closed segment ends at its own last loud sample
        // and not at this one.
        if (inside && i - lastLoud > kMaxQuiet) {
            close();
            inside = false;
        }
        if (!inside) {
            start = i;
            inside = true;
        }
        lastLoud = i;
    }
    // A sound still going on when the recording stops counts too.
    if (inside)
        close();
    return segments;
}

BusyLoops::BusyLoops(int count) {
    char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
    char *argv[] = {sh, c, loop, nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        // A shell that fails to start is left out, so fewer loops than asked may run.
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0)
            pids_.push_back(pid);
    }
}

BusyLoops::~BusyLoops() {
    // Killed first and collected afterwards, so none goes on running while another is waited for.
    // Without waitpid they would remain as zombies.
    for (int pid : pids_)
        kill(pid, SIGKILL);
    for (int pid : pids_)
        waitpid(pid, nullptr, 0);
}

int idleProcessors() {
    // The first line of /proc/stat: user nice system idle iowait irq softirq steal, in ticks.
    const auto idleAndTotal = [] {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        stat >> cpu;
        unsigned long long ticks = 0, idle = 0, total = 0;
        for (int field = 0; field < 8 && stat >> ticks; ++field) {
            total += ticks;
            // Time spent waiting for input or output counts as idle, since the processor is free
            // for others.
            if (field == 3 || field == 4)
                idle += ticks;
        }
        return std::make_pair(idle, total);
    };
    // hardware_concurrency() may return 0 when it does not know.
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const auto before = idleAndTotal();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = idleAndTotal();
    // No ticks passed or nothing could be read, so the processors are taken to be idle.
    if (after.second <= before.second)
        return processors;
    // With 4 processors and 150 of 200 ticks idle, the share of 0.75 gives 3.
    const double idleShare = double(after.first - before.first) / double(after.second - before.second);
    return std::clamp(int(std::lround(idleShare * processors)), 0, processors);
}

bool serverExpected() { return std::getenv("PULSE_SERVER") != nullptr; }

} // namespace soundlab
