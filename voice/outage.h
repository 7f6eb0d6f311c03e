#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace voice {

inline int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the sound server has been out of reach. Past a second it counts as lost, so
// that the next connection may choose another backend. Used on the device's own thread;
// lost() may be asked from any thread.
class Outage {
public:
    static constexpr int64_t kLostAfterNs = 1'000'000'000;

    bool ongoing() const { return sinceNs_ != 0; }
    bool lost() const { return lost_.load(); }

    void begin() {
        if (sinceNs_ == 0)
            sinceNs_ = steadyNs();
    }
    void end() {
        sinceNs_ = 0;
        lost_ = false;
    }
    // Called at each retry.
    void checkLost() {
        if (sinceNs_ && steadyNs() - sinceNs_ > kLostAfterNs)
            lost_ = true;
    }

private:
    int64_t sinceNs_ = 0;
    std::atomic<bool> lost_{false};
};

} // namespace voice
