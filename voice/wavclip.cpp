/*
 * Decodes a whole sound file into memory as interleaved 16-bit samples through libsndfile, leaving
 * the clip empty on failure.
 */
#include "wavclip.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace voice {

int64_t WavClip::durationMs() const {
    if (rate <= 0 || channels <= 0)
        return 0;
    // Samples become frames first: 88200 stereo samples at 44100 Hz are 44100 frames, so 1000 ms.
    return int64_t(samples.size() / std::size_t(channels)) * 1000 / rate;
}

bool loadWavClip(const std::string &path, WavClip &clip) {
    clip = WavClip{};
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    bool ok = info.channels > 0 && info.channels <= 32 && info.samplerate > 0 &&
              info.samplerate <= 384000 && info.frames >= 0;
    if (ok) {
        // Read as normalised floats: the one conversion libsndfile does alike for every format.
        std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
        const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
        // Fewer frames may be read than the header claims; the unread tail is dropped.
        frames.resize(std::size_t(read) * std::size_t(info.channels));
        clip.samples.reserve(frames.size());
        // Without the clamp, samples beyond full scale would overflow int16_t; 1.0 gives 32767 and
        // -1.0 gives -32767.
        for (float f : frames)
            clip.samples.push_back(int16_t(std::lrint(std::clamp(f, -1.0f, 1.0f) * 32767.0f)));
        clip.rate = info.samplerate;
        clip.channels = info.channels;
    }
    sf_close(file);
    if (!ok)
        clip = WavClip{};
    return ok;
}

} // namespace voice
