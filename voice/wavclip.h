#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voice {

// A decoded prompt: interleaved 16-bit samples with their rate and channel count.
struct WavClip {
    std::vector<int16_t> samples;
    int rate = 0;
    int channels = 0;

    std::size_t bytes() const { return samples.size() * sizeof(int16_t); }
    int64_t durationMs() const;
};

// Reads the whole file; false when it is missing, unreadable or no sound file.
bool loadWavClip(const std::string &path, WavClip &clip);

} // namespace voice
