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

// Records the default sink's monitor on a thread of its own until stop().
class MonitorRecorder {
public:
    MonitorRecorder();
    ~MonitorRecorder();
    std::vector<int16_t> stop();
    bool ok() const { return ok_; }

private:
    void run();
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> ok_{true};
    std::vector<int16_t> samples_;
};

struct Segment {
    double startMs;
    double lengthMs;
};

// Runs of sound, split at silences longer than 2 ms.
std::vector<Segment> findSegments(const std::vector<int16_t> &samples);

// Whether a sound server is expected here (PULSE_SERVER set by the test environment).
bool serverExpected();

} // namespace soundlab
