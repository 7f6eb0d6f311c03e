#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Test tools for real sound: tone files, a recorder of the null sink's monitor, and
// finding the tones again in the recording.
namespace soundlab {

constexpr int kRate = 22050;

// A sine tone of the given length, with `padMs` of silence before and after.
void writeTone(const std::string &path, int toneMs, double hz, int padMs = 5);

// A rising sweep from `fromHz` to `toHz`: its opening matches nowhere else, so it can be
// found by correlation even when another prompt runs straight into it.
void writeSweep(const std::string &path, int ms, double fromHz, double toHz);

// Where the opening (first `openingMs`) of the sound file at `path` occurs in `samples`,
// searching `maxSearchMs` from `fromIndex` on: the first sample index with a normalised correlation of
// at least `threshold`, or -1.
long findOpening(const std::vector<int16_t> &samples, const std::string &path, std::size_t fromIndex,
                 int maxSearchMs = 2000, int openingMs = 20, double threshold = 0.9);
// The same for the `passageMs` that begin `passageFromMs` into the file.
long findPassage(const std::vector<int16_t> &samples, const std::string &path, std::size_t fromIndex,
                 int maxSearchMs, int passageFromMs, int passageMs = 20, double threshold = 0.9);

// Records a sink's monitor (the default sink's unless named) on a thread of its own until
// stop().
class MonitorRecorder {
public:
    explicit MonitorRecorder(std::string source = "@DEFAULT_MONITOR@");
    ~MonitorRecorder();
    std::vector<int16_t> stop();
    bool ok() const { return ok_; }
    // Whether sound has started to come in (a server may take a while to link the monitor,
    // and changes its graph when it does).
    bool receiving() const { return receiving_; }
    // Waits (at most a few seconds) until sound comes in, then `settleMs` more.
    void waitUntilReceiving(int settleMs = 150) const;

private:
    void run();
    std::string source_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> ok_{true};
    std::atomic<bool> receiving_{false};
    std::vector<int16_t> samples_;
};

struct Segment {
    double startMs;
    double lengthMs;
};

// Runs of sound, split at silences longer than 2 ms.
std::vector<Segment> findSegments(const std::vector<int16_t> &samples);

// Other programs keeping processors busy while it lives: `count` shell loops that never
// sleep, as a build or a browser would, at the same priority as everything else.
class BusyLoops {
public:
    explicit BusyLoops(int count);
    ~BusyLoops();
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<int> pids_;
};

// Processors with nothing to run, measured over half a second: what other programs leave
// free, so that a test can keep exactly every processor busy.
int idleProcessors();

// Whether a sound server is expected here (PULSE_SERVER set by the test environment).
bool serverExpected();

} // namespace soundlab
