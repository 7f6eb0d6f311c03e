// Voice timing on the real sound server (run with PULSE_SERVER pointing at a null sink,
// as bench/run.sh does): key press to first sample at the sink against a separate
// baseline program (bench_voice_floor), holes and gaps in readouts, how fast the next key
// silences a prompt, CPU while waiting.
#include "promptplayer.h"
#include "soundlab.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pulse/simple.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = soundlab::kRate;

// The baseline queues what the player queues (on PipeWire enough that its graph keeps the
// default quantum) and places each clip as the player does.
QStringList floorArguments() {
    if (qgetenv("TESSARIN_TEST_SERVER") == "pipewire")
        return {QString::number(kRate), "1", "90", "read"};
    return {QString::number(kRate), "1", "20", "end"};
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Records the sink's monitor and knows, for each sample, when the server captured it
// (steady clock): the arrival of its block less the record stream's reported latency.
class TimedRecorder {
public:
    TimedRecorder() : thread_(&TimedRecorder::run, this) {
        while (!started_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TimedRecorder() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    const std::vector<int16_t> &samples() const { return samples_; }
    double capturedNs(std::size_t index) const {
        auto it = std::lower_bound(blocks_.begin(), blocks_.end(), index,
                                   [](const Block &b, std::size_t i) { return b.endIndex <= i; });
        if (it == blocks_.end())
            --it;
        return it->capturedEndNs - double(it->endIndex - index) * 1e9 / kRate;
    }

private:
    struct Block {
        std::size_t endIndex;
        double capturedEndNs;
    };
    void run() {
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = kRate * 2 / 25; // 40 ms: not below PipeWire's default quantum
        int error = 0;
        pa_simple *rec = pa_simple_new(nullptr, "bench", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor",
                                       &sampleFormat, nullptr, &attr, &error);
        started_ = true;
        if (!rec)
            return;
        int16_t block[kRate / 200];
        while (running_ && pa_simple_read(rec, block, sizeof block, &error) >= 0) {
            const double arrived = double(nowNs());
            const pa_usec_t latency = pa_simple_get_latency(rec, &error);
            samples_.insert(samples_.end(), block, block + kRate / 200);
            std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back({samples_.size(), arrived - double(latency) * 1000});
        }
        pa_simple_free(rec);
    }
    std::thread thread_;
    std::atomic<bool> running_{true}, started_{false};
    std::mutex mutex_;
    std::vector<int16_t> samples_;
    std::vector<Block> blocks_;
};

struct Onset {
    double startNs, endNs;
};

std::vector<Onset> onsets(const TimedRecorder &rec) {
    std::vector<Onset> out;
    for (const auto &s : soundlab::findSegments(rec.samples())) {
        const auto first = std::size_t(s.startMs * kRate / 1000);
        const auto last = std::size_t((s.startMs + s.lengthMs) * kRate / 1000);
        out.push_back({rec.capturedNs(first), rec.capturedNs(last)});
    }
    return out;
}

// First sound after each key press, in ms; the prompt carries 5 ms of silence first.
std::vector<double> keyToSound(const std::vector<double> &keys, const std::vector<Onset> &sound) {
    std::vector<double> ms;
    for (double k : keys)
        for (const Onset &o : sound)
            if (o.startNs > k) {
                ms.push_back((o.startNs - k) / 1e6 - 5);
                break;
            }
    return ms;
}

// Keys spaced by `pauseMs` (from 450 ms to idle pauses of seconds), each compared with the
// baseline program's clip placed between them.
struct Latency {
    double ours, base, oursMax;
};
Latency keyToFirstSample(voice::PromptPlayer &player, const QString &prompt, const QString &floorExe,
                         int keys = 32, int pauseMs = 450) {
    QProcess floor;
    floor.start(floorExe, floorArguments());
    floor.waitForReadyRead(5000);
    floor.readLine(); // ready
    std::vector<double> ourKeys, floorKeys;
    TimedRecorder rec;
    pump(200);
    for (int i = 0; i < keys; ++i) {
        ourKeys.push_back(double(nowNs()));
        player.PlayPrompt("1");
        player.WaitPromptEnd();
        pump(pauseMs / 3);
        floor.write((prompt + "\n").toUtf8());
        floor.waitForReadyRead(2000);
        floorKeys.push_back(floor.readLine().trimmed().toDouble());
        pump(pauseMs - pauseMs / 3);
    }
    rec.stop();
    floor.closeWriteChannel();
    floor.waitForFinished();
    const auto sound = onsets(rec);
    const auto ours = keyToSound(ourKeys, sound), base = keyToSound(floorKeys, sound);
    std::printf("key -> first sample at the sink, keys %d ms apart: player median %.1f ms (max %.1f, n=%zu); "
                "baseline (stream opened beforehand) median %.1f ms (max %.1f, n=%zu); ",
                pauseMs, median(ours), maxOf(ours), ours.size(), median(base), maxOf(base), base.size());
    // Capture times carry a few ms of error; near zero a ratio says nothing.
    if (median(base) >= 5)
        std::printf("ratio %.2f\n", median(ours) / median(base));
    else
        std::printf("difference %+.1f ms\n", median(ours) - median(base));
    return {median(ours), median(base), maxOf(ours)};
}

// Whether a stretch of sound is one whole test prompt (lengths 60 + 15 * digit ms).
bool wholePrompt(const soundlab::Segment &segment) {
    for (int d = 0; d <= 9; ++d)
        if (std::abs(segment.lengthMs - (60 + 15 * d)) <= 3)
            return true;
    return false;
}

// Stretches of sound that are no whole prompt: a prompt with a hole is two of them.
int brokenSegments(const std::vector<soundlab::Segment> &segments) {
    return int(std::count_if(segments.begin(), segments.end(),
                             [](const soundlab::Segment &s) { return !wholePrompt(s); }));
}

// Readouts of 1234567890, ten in a row: every prompt whole (no hole), gaps between them.
struct Readouts {
    int broken = 0;
    std::vector<double> gaps;
};
Readouts readouts(voice::PromptPlayer &player, int runs, const char *label = "player") {
    Readouts all;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> gaps;
        TimedRecorder rec;
        pump(150);
        for (int r = 0; r < 10; ++r) {
            for (QChar d : QStringLiteral("1234567890")) {
                player.WaitPromptEnd();
                player.PlayPrompt(QString(d));
            }
            player.WaitPromptEnd();
            pump(200);
        }
        rec.stop();
        const auto segments = soundlab::findSegments(rec.samples());
        for (std::size_t i = 1; i < segments.size(); ++i) { // within a readout, less the 10 ms pads
            const double silence = segments[i].startMs - segments[i - 1].startMs - segments[i - 1].lengthMs;
            if (silence < 150)
                gaps.push_back(silence - 10);
        }
        std::printf("%s readout run %d: %zu stretches of sound for 100 prompts, %d not a whole "
                    "prompt; silence between prompts median %.1f ms, max %.1f ms\n",
                    label, run + 1, segments.size(), brokenSegments(segments), median(gaps), maxOf(gaps));
        all.broken += brokenSegments(segments) + std::abs(int(segments.size()) - 100);
        all.gaps.insert(all.gaps.end(), gaps.begin(), gaps.end());
    }
    return all;
}

// The same readouts through the baseline program: holes that the server makes for anyone.
void baselineReadouts(const QString &folder, const QString &floorExe, int runs) {
    QProcess floor;
    floor.start(floorExe, floorArguments());
    floor.waitForReadyRead(5000);
    floor.readLine(); // ready
    for (int run = 0; run < runs; ++run) {
        TimedRecorder rec;
        pump(150);
        for (int r = 0; r < 10; ++r) {
            for (QChar d : QStringLiteral("1234567890")) {
                floor.write((folder + "/" + d + ".WAV\n").toUtf8());
                floor.waitForReadyRead(2000);
                floor.readLine();
                // the prompt, its pads and the server's latency: a clip placed at the read
                // position must not overwrite the last one's end
                pump(60 + 15 * d.digitValue() + 80);
            }
            pump(200);
        }
        rec.stop();
        const auto segments = soundlab::findSegments(rec.samples());
        std::printf("baseline readout run %d: %zu stretches of sound for 100 prompts, %d not a whole prompt\n",
                    run + 1, segments.size(), brokenSegments(segments));
    }
    floor.closeWriteChannel();
    floor.waitForFinished();
}

// A long prompt, then a key: how long the old prompt still sounds after the key, and (free
// of the recorder's clock) from the old prompt's last sound to the new one's first.
// The largest step from one sample to the next in a stretch of the recording.
int largestStep(const std::vector<int16_t> &samples, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, samples.size()); ++i)
        largest = std::max(largest, std::abs(int(samples[i]) - int(samples[i - 1])));
    return largest;
}

struct Cuts {
    std::vector<double> ms;
    int clicks = 0, count = 0;
};
Cuts cutOff(voice::PromptPlayer &player) {
    Cuts cuts;
    std::vector<double> &ms = cuts.ms;
    std::vector<double> toNext;
    // The cut tone's own largest step (12000 at 500 Hz), with a little room for the
    // conversions; looked for only where the cut tone ends (the test tones' own ends are
    // abrupt, and are no cut).
    const int ownStep = int(12000 * 2 * M_PI * 500 / kRate * 1.15);
    for (int i = 0; i < 20; ++i) {
        TimedRecorder rec;
        pump(100);
        player.PlayPrompt("long");
        pump(250);
        const double key = double(nowNs());
        player.PlayPrompt("1");
        player.WaitPromptEnd();
        pump(100);
        rec.stop();
        const auto sound = onsets(rec);
        if (!sound.empty())
            ms.push_back((sound.front().endNs - key) / 1e6);
        if (sound.size() >= 2) // less the new prompt's 5 ms of leading silence
            toNext.push_back((sound[1].startNs - sound[0].endNs) / 1e6 - 5);
        ++cuts.count;
        const auto segments = soundlab::findSegments(rec.samples());
        if (!segments.empty()) {
            const auto end = std::size_t((segments[0].startMs + segments[0].lengthMs) * kRate / 1000);
            if (largestStep(rec.samples(), end > kRate / 100 ? end - kRate / 100 : 0, end + 2) > ownStep)
                ++cuts.clicks;
        }
    }
    std::printf("next key -> old prompt silent: median %.1f ms, max %.1f ms (n=%zu); old prompt's end -> "
                "new prompt's sound: median %.1f ms, max %.1f ms\n",
                median(ms), maxOf(ms), ms.size(), median(toNext), maxOf(toNext));
    std::printf("clicks at cuts (a step larger than the tones' own): %d of %d\n", cuts.clicks, cuts.count);
    return cuts;
}

// Typing at a person's pace: bursts of 20 keys 250-350 ms apart after a reset, two
// prompts alternating (one runs out before the next key, one is cut by it). Each key's
// prompt is looked for at the sink by its opening; lost is a key whose opening is not
// there within 120 ms of where the key's latency puts it.
struct Typing {
    int keys = 0, lost = 0;
    std::vector<double> latency;
};
Typing typing(voice::PromptPlayer &player, const QString &folder, int bursts) {
    static const int kGapsMs[] = {300, 260, 340, 280, 320, 250, 350, 290, 310, 270};
    auto file = [&](const QString &name) { return QFile::encodeName(folder + "/" + name + ".WAV").toStdString(); };
    struct Key {
        QString prompt;
        double pressedNs;
    };
    std::vector<Key> keys;
    TimedRecorder rec;
    pump(200);
    for (int b = 0; b < bursts; ++b) {
        keys.push_back({"sweep-reset", double(nowNs())});
        player.PlayPrompt("sweep-reset");
        pump(700);
        for (int k = 0; k < 20; ++k) {
            const QString prompt = k % 2 ? "sweep-short" : "sweep-long";
            keys.push_back({prompt, double(nowNs())});
            player.PlayPrompt(prompt);
            pump(kGapsMs[(b * 3 + k) % 10]);
        }
        pump(500);
    }
    player.WaitPromptEnd();
    pump(200);
    rec.stop();
    std::vector<double> latency;
    int lost = 0;
    std::size_t from = 0;
    for (const Key &key : keys) {
        // the recording's index of the key press, then a look a little before and after
        std::size_t expected = from;
        while (expected < rec.samples().size() && rec.capturedNs(expected) < key.pressedNs)
            ++expected;
        const long at = soundlab::findOpening(rec.samples(), file(key.prompt),
                                              std::max(from, expected > kRate / 50 ? expected - kRate / 50 : 0), 120);
        if (at < 0) {
            ++lost;
            continue;
        }
        latency.push_back((rec.capturedNs(std::size_t(at)) - key.pressedNs) / 1e6);
        from = std::size_t(at) + 1;
    }
    std::printf("typing: %zu keys in %d bursts, %d prompts lost; key -> prompt's opening at the sink "
                "median %.1f ms, max %.1f ms\n",
                keys.size(), bursts, lost, median(latency), maxOf(latency));
    return {int(keys.size()), lost, latency};
}

// Every generated prompt once, as a readout plays them: samples at full scale at the sink.
int clippedSamples(const QString &promptFolder) {
    voice::PromptPlayer real(promptFolder);
    pump(300);
    TimedRecorder rec;
    pump(100);
    for (const QString &file : QDir(promptFolder).entryList({"*.WAV"}, QDir::Files)) {
        real.WaitPromptEnd();
        real.PlayPrompt(file.chopped(4));
    }
    real.WaitPromptEnd();
    pump(200);
    rec.stop();
    const auto clipped = std::count_if(rec.samples().begin(), rec.samples().end(),
                                       [](int16_t v) { return v >= 32767 || v <= -32767; });
    std::printf("clipped samples at the sink over every generated prompt: %ld\n", long(clipped));
    return int(clipped);
}

// One core kept busy while it runs.
class BusyCore {
public:
    BusyCore() { process_.start("sh", {"-c", "while :; do :; done"}); process_.waitForStarted(); }
    ~BusyCore() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void cpuWhileWaiting(voice::PromptPlayer &player) {
    player.PlayPrompt("long");
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    player.WaitPromptEnd();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("CPU while waiting for a %lld ms prompt: %.2f %% of one core\n", wall.elapsed(),
                100.0 * cpu / (wall.elapsed() / 1000.0));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    for (int d = 0; d <= 9; ++d)
        soundlab::writeTone(QFile::encodeName(folder.filePath(QString::number(d) + ".WAV")).toStdString(),
                            60 + 15 * d, 800);
    soundlab::writeTone(QFile::encodeName(folder.filePath("long.WAV")).toStdString(), 1000, 500);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-short.WAV")).toStdString(), 160, 300, 700);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-long.WAV")).toStdString(), 330, 1000, 1800);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-reset.WAV")).toStdString(), 580, 2200, 3500);
    voice::PromptPlayer player(folder.path() + "/");
    pump(300);
    if (!player.connected()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    const QString floorExe = QCoreApplication::applicationDirPath() + "/bench_voice_floor";
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 13;
    const Latency spaced = keyToFirstSample(player, folder.filePath("1.WAV"), floorExe);
    const Latency idle = keyToFirstSample(player, folder.filePath("1.WAV"), floorExe, 8, 4000);
    const Readouts quiet = readouts(player, runs);
    Readouts busy;
    {
        BusyCore core;
        busy = readouts(player, runs, "player, one core busy,");
    }
    baselineReadouts(folder.path(), floorExe, runs);
    const Cuts cuts = cutOff(player);
    cpuWhileWaiting(player);
    const Typing typed = typing(player, folder.path(), bursts);
    const int clipped = clippedSamples(QCoreApplication::applicationDirPath() + "/play/");
    // One line for bench/run.sh's table.
    std::printf("TABLE keys=%d lost=%d holes=%d holes_busy=%d key_median=%.1f floor_median=%.1f key_max=%.1f "
                "idle_key_max=%.1f cut_median=%.1f cut_max=%.1f gap_median=%.1f gap_max=%.1f clicks=%d cuts=%d "
                "clipped=%d\n",
                typed.keys, typed.lost, quiet.broken, busy.broken, spaced.ours, spaced.base,
                std::max(spaced.oursMax, maxOf(typed.latency)), idle.oursMax, median(cuts.ms), maxOf(cuts.ms),
                median(quiet.gaps), maxOf(quiet.gaps), cuts.clicks, cuts.count, clipped);
    return 0;
}
