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
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = soundlab::kRate;

bool onPipeWire() { return qgetenv("TESSARIN_TEST_SERVER").startsWith("pipewire"); }

// The baseline program: on PipeWire one on PipeWire's own stream API, as the player's device
// is, which starts each clip at the next buffer the graph asks for; on PulseAudio one on
// libpulse that writes each clip after what it wrote before.
QString floorProgram() {
    return QCoreApplication::applicationDirPath() + (onPipeWire() ? "/bench_voice_floor_pipewire" : "/bench_voice_floor");
}
QStringList floorArguments() {
    if (onPipeWire())
        return {};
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
// (steady clock): the arrival of its block less the record stream's reported latency. A
// block read late (this process waited for a processor) would look captured late, so each
// block takes the earliest capture time that its neighbours within half a second allow.
class TimedRecorder {
public:
    TimedRecorder() : thread_(&TimedRecorder::run, this) {
        // Until sound comes in: a server may take a while to link the monitor.
        for (int i = 0; i < 600 && !started_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TimedRecorder() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (blocks_.size() > 1) // the server's time that no sample stands for
            lostMs_ = (blocks_.back().capturedEndNs - blocks_.front().capturedEndNs) / 1e6 -
                      double(blocks_.back().endIndex - blocks_.front().endIndex) * 1e3 / kRate;
        settleCaptureTimes();
    }
    // Recording lost under load (or to the server's timing jitter, some ms either way).
    double lostMs() const { return lostMs_; }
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
        if (!rec) {
            started_ = true;
            return;
        }
        int16_t block[kRate / 200];
        while (running_ && pa_simple_read(rec, block, sizeof block, &error) >= 0) {
            const double arrived = double(nowNs());
            const pa_usec_t latency = pa_simple_get_latency(rec, &error);
            samples_.insert(samples_.end(), block, block + kRate / 200);
            std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back({samples_.size(), arrived - double(latency) * 1000});
            started_ = true;
        }
        pa_simple_free(rec);
    }
    // Each block's capture time from where the blocks within half a second of it put the
    // recording's start (the sink's clock drifts too little to matter there): nearly the
    // earliest, as blocks read late put it later, but not the very earliest: one block whose
    // latency the server over-reports would put every block near it too early (a key's own
    // sound was seen placed before the key).
    void settleCaptureTimes() {
        std::vector<double> start(blocks_.size());
        for (std::size_t i = 0; i < blocks_.size(); ++i)
            start[i] = blocks_[i].capturedEndNs - double(blocks_[i].endIndex) * 1e9 / kRate;
        const std::size_t reach = 100; // blocks of 5 ms: half a second
        std::vector<Block> settled = blocks_;
        std::vector<double> near;
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::size_t from = i > reach ? i - reach : 0, to = std::min(blocks_.size(), i + reach + 1);
            near.assign(start.begin() + long(from), start.begin() + long(to));
            const auto nearlyEarliest = near.begin() + long(near.size() / 20);
            std::nth_element(near.begin(), nearlyEarliest, near.end());
            settled[i].capturedEndNs = *nearlyEarliest + double(blocks_[i].endIndex) * 1e9 / kRate;
        }
        blocks_ = std::move(settled);
    }
    std::thread thread_;
    std::atomic<bool> running_{true}, started_{false};
    std::mutex mutex_;
    std::vector<int16_t> samples_;
    std::vector<Block> blocks_;
    double lostMs_ = 0;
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

// First sound after each key press, in ms; the prompt carries 5 ms of silence first. Capture
// times carry a few ms of error, so a sound placed just before its key is still its own.
std::vector<double> keyToSound(const std::vector<double> &keys, const std::vector<Onset> &sound) {
    constexpr double kCaptureErrorNs = 5e6;
    std::vector<double> ms;
    for (double k : keys)
        for (const Onset &o : sound)
            if (o.startNs > k - kCaptureErrorNs) {
                ms.push_back((o.startNs - k) / 1e6 - 5);
                break;
            }
    return ms;
}

std::size_t worstIndex(const std::vector<double> &v) {
    return std::size_t(std::max_element(v.begin(), v.end()) - v.begin());
}

// How long before the key the last sound began: a sound begun only just before its key is
// the key's own, placed too early by a recording that lost samples.
double soundBeganBefore(double key, const std::vector<Onset> &sound) {
    double before = -1;
    for (const Onset &o : sound)
        if (o.startNs <= key)
            before = (key - o.startNs) / 1e6;
    return before;
}

// The baseline program, running for a while.
class FloorProgram {
public:
    FloorProgram() {
        process_.start(floorProgram(), floorArguments());
        process_.waitForReadyRead(5000);
        process_.readLine(); // ready
    }
    ~FloorProgram() {
        process_.closeWriteChannel();
        process_.waitForFinished();
    }
    // Sends a line; returns when the program took it (steady clock, ns) once it answers.
    double send(const QString &line, int waitMs = 3000) {
        process_.write((line + "\n").toUtf8());
        process_.waitForReadyRead(waitMs);
        return process_.readLine().trimmed().toDouble();
    }

private:
    QProcess process_;
};

// Keys spaced by `pauseMs` (from 450 ms to idle pauses of seconds), each compared with the
// baseline program's clip placed between them.
struct Latency {
    double ours, base, oursMax, baseMax;
};
Latency keyToFirstSample(voice::PromptPlayer &player, const QString &prompt, int keys = 32, int pauseMs = 450) {
    FloorProgram floor;
    std::vector<double> ourKeys, floorKeys;
    TimedRecorder rec;
    pump(200);
    for (int i = 0; i < keys; ++i) {
        ourKeys.push_back(double(nowNs()));
        player.PlayPrompt("1");
        player.WaitPromptEnd();
        pump(pauseMs / 3);
        floorKeys.push_back(floor.send(prompt));
        pump(pauseMs - pauseMs / 3);
    }
    rec.stop();
    const auto sound = onsets(rec);
    const auto ours = keyToSound(ourKeys, sound), base = keyToSound(floorKeys, sound);
    const std::size_t worstOurs = worstIndex(ours), worstBase = worstIndex(base);
    std::printf("key -> first sample at the sink, keys %d ms apart: player median %.1f ms (max %.1f at key %zu, "
                "a sound began %.1f ms before it, n=%zu); baseline median %.1f ms (max %.1f at key %zu, a sound "
                "began %.1f ms before it, n=%zu); recorder lost %.0f ms; ",
                pauseMs, median(ours), maxOf(ours), worstOurs,
                ours.empty() ? -1 : soundBeganBefore(ourKeys[worstOurs], sound), ours.size(), median(base),
                maxOf(base), worstBase, base.empty() ? -1 : soundBeganBefore(floorKeys[worstBase], sound),
                base.size(), rec.lostMs());
    // Capture times carry a few ms of error; near zero a ratio says nothing.
    if (median(base) >= 5)
        std::printf("ratio %.2f\n", median(ours) / median(base));
    else
        std::printf("difference %+.1f ms\n", median(ours) - median(base));
    return {median(ours), median(base), maxOf(ours), maxOf(base)};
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

// Ten readouts played by `readOne` (each returns once its last prompt is over), recorded.
template <typename F> void recordReadouts(Readouts &all, const char *label, int run, F readOne) {
    std::vector<double> gaps;
    TimedRecorder rec;
    pump(150);
    for (int r = 0; r < 10; ++r) {
        readOne();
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

Readouts readouts(voice::PromptPlayer &player, int runs, const char *label = "player") {
    Readouts all;
    for (int run = 0; run < runs; ++run)
        recordReadouts(all, label, run, [&] {
            for (QChar d : QStringLiteral("1234567890")) {
                player.WaitPromptEnd();
                player.PlayPrompt(QString(d));
            }
            player.WaitPromptEnd();
        });
    return all;
}

// The same readouts through the baseline program: holes that the server makes for anyone,
// and on PipeWire the silence between prompts that PipeWire allows when each prompt starts
// once the one before has ended.
Readouts baselineReadouts(const QString &folder, int runs) {
    FloorProgram floor;
    Readouts all;
    for (int run = 0; run < runs; ++run) {
        if (onPipeWire()) {
            QString line = "readout";
            for (QChar d : QStringLiteral("1234567890"))
                line += " " + folder + "/" + d + ".WAV";
            recordReadouts(all, "baseline", run, [&] {
                floor.send(line, 5000);
                pump(50); // the last prompt's end
            });
            continue;
        }
        recordReadouts(all, "baseline", run, [&] {
            for (QChar d : QStringLiteral("1234567890")) {
                floor.send(folder + "/" + d + ".WAV");
                // the prompt, its pads and the server's latency: a clip placed at the read
                // position must not overwrite the last one's end
                pump(60 + 15 * d.digitValue() + 80);
            }
        });
        all.gaps.clear(); // placed by this program's clock, not by the server's
    }
    return all;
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
    std::vector<double> ms, floorMs;
    int clicks = 0, count = 0;
};

// How long after `key` the stretch of sound that was playing at it ended, in ms.
void cutAfter(double key, const std::vector<Onset> &sound, std::vector<double> &ms) {
    for (const Onset &o : sound)
        if (o.startNs < key && o.endNs > key) {
            ms.push_back((o.endNs - key) / 1e6);
            return;
        }
}

// The cutting prompt's leading silence: a new prompt may start under the old one's fade,
// and with less the two would run together in the recording.
constexpr int kCutLeadMs = 20;

// On PipeWire the baseline program cuts the same way in the same recording, at once and
// without a fade: as early as PipeWire allows.
Cuts cutOff(voice::PromptPlayer &player, const QString &folder) {
    Cuts cuts;
    std::vector<double> toNext;
    std::unique_ptr<FloorProgram> floor;
    if (onPipeWire())
        floor = std::make_unique<FloorProgram>();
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
        player.PlayPrompt("cut");
        player.WaitPromptEnd();
        pump(150);
        double floorKey = 0;
        if (floor) {
            floor->send(folder + "/long.WAV");
            pump(250);
            floorKey = floor->send(folder + "/1.WAV");
            pump(250);
        }
        rec.stop();
        const auto sound = onsets(rec);
        cutAfter(key, sound, cuts.ms);
        if (floor)
            cutAfter(floorKey, sound, cuts.floorMs);
        if (sound.size() >= 2) // less the new prompt's leading silence
            toNext.push_back((sound[1].startNs - sound[0].endNs) / 1e6 - kCutLeadMs);
        ++cuts.count;
        const auto segments = soundlab::findSegments(rec.samples());
        if (!segments.empty()) {
            const auto end = std::size_t((segments[0].startMs + segments[0].lengthMs) * kRate / 1000);
            if (largestStep(rec.samples(), end > kRate / 100 ? end - kRate / 100 : 0, end + 2) > ownStep)
                ++cuts.clicks;
        }
    }
    std::printf("next key -> old prompt silent: median %.1f ms, max %.1f ms (n=%zu); baseline median %.1f ms, "
                "max %.1f ms (n=%zu); old prompt's end -> new prompt's sound: median %.1f ms, max %.1f ms\n",
                median(cuts.ms), maxOf(cuts.ms), cuts.ms.size(), median(cuts.floorMs), maxOf(cuts.floorMs),
                cuts.floorMs.size(), median(toNext), maxOf(toNext));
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
    int lost = 0, unrecordedOpenings = 0;
    std::string elsewhere; // where a lost key's opening was found after all
    std::size_t from = 0;
    for (const Key &key : keys) {
        // the recording's index of the key press, then a look a little before and after
        std::size_t expected = from;
        while (expected < rec.samples().size() && rec.capturedNs(expected) < key.pressedNs)
            ++expected;
        const std::size_t start = std::max(from, expected > kRate / 50 ? expected - kRate / 50 : 0);
        const long at = soundlab::findOpening(rec.samples(), file(key.prompt), start, 120);
        if (at < 0) {
            // The recorder may lose a server period under load and take a prompt's opening
            // with it: the prompt was heard if the passage after the opening is there.
            const long passage = soundlab::findPassage(rec.samples(), file(key.prompt), start, 160, 40);
            if (passage >= 0) {
                ++unrecordedOpenings;
                from = std::size_t(passage) + 1;
                continue;
            }
            ++lost;
            const long later = soundlab::findOpening(rec.samples(), file(key.prompt), from, 3000);
            if (later >= 0)
                elsewhere += " " + std::to_string(int((rec.capturedNs(std::size_t(later)) - key.pressedNs) / 1e6));
            continue;
        }
        latency.push_back((rec.capturedNs(std::size_t(at)) - key.pressedNs) / 1e6);
        from = std::size_t(at) + 1;
    }
    std::printf("typing: %zu keys in %d bursts, %d prompts lost (opening found elsewhere, ms after the key:%s), "
                "%d heard without their opening in the recording (recorder lost %.0f ms); key -> prompt's "
                "opening at the sink median %.1f ms, max %.1f ms\n",
                keys.size(), bursts, lost, elsewhere.c_str(), unrecordedOpenings, rec.lostMs(), median(latency),
                maxOf(latency));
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
    soundlab::writeTone(QFile::encodeName(folder.filePath("cut.WAV")).toStdString(), 75, 800, kCutLeadMs);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-short.WAV")).toStdString(), 160, 300, 700);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-long.WAV")).toStdString(), 330, 1000, 1800);
    soundlab::writeSweep(QFile::encodeName(folder.filePath("sweep-reset.WAV")).toStdString(), 580, 2200, 3500);
    voice::PromptPlayer player(folder.path() + "/");
    pump(300);
    if (!player.connected()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 13;
    const Latency spaced = keyToFirstSample(player, folder.filePath("1.WAV"));
    const Latency idle = keyToFirstSample(player, folder.filePath("1.WAV"), 8, 4000);
    const Readouts quiet = readouts(player, runs);
    Readouts busy;
    {
        soundlab::BusyLoops core(1);
        busy = readouts(player, runs, "player, one core busy,");
    }
    const Readouts base = baselineReadouts(folder.path(), runs);
    const Cuts cuts = cutOff(player, folder.path());
    cpuWhileWaiting(player);
    const Typing typed = typing(player, folder.path(), bursts);
    const int clipped = clippedSamples(QCoreApplication::applicationDirPath() + "/play/");
    // One line for bench/run.sh's table (floor_* from the baseline program; 0 where it has
    // no such figure).
    std::printf("TABLE keys=%d lost=%d holes=%d holes_busy=%d key_median=%.1f floor_median=%.1f key_max=%.1f "
                "floor_key_max=%.1f idle_key_max=%.1f floor_idle_key_max=%.1f cut_median=%.1f cut_max=%.1f "
                "floor_cut_median=%.1f floor_cut_max=%.1f gap_median=%.1f gap_max=%.1f busy_gap_max=%.1f "
                "floor_gap_median=%.1f floor_gap_max=%.1f floor_holes=%d clicks=%d cuts=%d clipped=%d\n",
                typed.keys, typed.lost, quiet.broken, busy.broken, spaced.ours, spaced.base,
                std::max(spaced.oursMax, maxOf(typed.latency)), spaced.baseMax, idle.oursMax, idle.baseMax,
                median(cuts.ms), maxOf(cuts.ms), median(cuts.floorMs), maxOf(cuts.floorMs), median(quiet.gaps),
                maxOf(quiet.gaps), maxOf(busy.gaps), median(base.gaps), maxOf(base.gaps), base.broken, cuts.clicks,
                cuts.count, clipped);
    return 0;
}
