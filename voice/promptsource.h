#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct SpeexResamplerState_;

namespace voice {

// The sample rate and channel count of the playback stream (float samples).
struct StreamFormat {
    int rate = 48000;
    int channels = 2;
    bool operator==(const StreamFormat &o) const { return rate == o.rate && channels == o.channels; }
};

// One prompt file, decoded piece by piece into the stream's format while it plays.
// Nothing is sized from the file's header, which may lie: a prompt ends at the file's real
// end or after kMaxSeconds, whichever comes first.
class PromptSource {
public:
    static constexpr int kMaxSeconds = 60;

    PromptSource() = default;
    ~PromptSource();
    PromptSource(const PromptSource &) = delete;
    PromptSource &operator=(const PromptSource &) = delete;

    // Reads only the header; false when the file is missing or no usable sound file.
    bool open(const std::string &path);
    bool isOpen() const { return file_ != nullptr; }
    // The length the header claims, capped at kMaxSeconds; only a hint.
    int64_t claimedMs() const { return claimedMs_; }

    // Converts from here on to the given format; call before the first read.
    void setOutputFormat(StreamFormat format);
    // Up to `frames` interleaved frames into `out`; fewer only at the end, 0 once ended.
    std::size_t read(float *out, std::size_t frames);
    bool ended() const { return ended_; }

private:
    bool decodeBlock();
    void mixChannels(const float *in, std::size_t frames);
    void release();

    SNDFILE *file_ = nullptr;
    SpeexResamplerState_ *resampler_ = nullptr;
    int fileRate_ = 0;
    int fileChannels_ = 0;
    int64_t claimedMs_ = 0;
    StreamFormat out_;
    int64_t framesLeft_ = 0; // output frames still allowed by the length cap
    bool fileEnded_ = false;
    bool flushed_ = false;
    bool ended_ = false;
    std::vector<float> fileBlock_; // as decoded
    std::vector<float> mixed_;     // in the output's channel count, file's rate
    std::vector<float> pending_;   // converted, not yet read
    std::size_t pendingPos_ = 0;
};

} // namespace voice
