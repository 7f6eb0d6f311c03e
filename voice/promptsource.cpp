/*
 * Turns a prompt file into float frames in the playback stream's rate and channel count, a block
 * at a time and on demand. A successful open leaves the file's own format set as output, and a
 * caller may then choose another before reading. Each read copies from a buffer of converted
 * samples and refills it when empty: decode a block, mix the channels, then resample if a
 * resampler was set up. Mixing comes first, so the resampler is created for the output's channel
 * count.
 */
#include "promptsource.h"

#include <fcntl.h>
#include <sndfile.h>
#include <speex/speex_resampler.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace voice {
namespace {

constexpr std::size_t kBlockFrames = 1024;
constexpr int kMaxChannels = 32;
constexpr int kMaxRate = 384000;

} // namespace

PromptSource::~PromptSource() { release(); }

// Nulling both pointers lets this run repeatedly, from each open and again from the destructor.
void PromptSource::release() {
    if (file_)
        sf_close(file_);
    if (resampler_)
        speex_resampler_destroy(resampler_);
    file_ = nullptr;
    resampler_ = nullptr;
}

bool PromptSource::open(const std::string &path) {
    release();
    // Opened without waiting, then checked for what it is: a FIFO, device or socket named
    // like a prompt would hold the key in open() or in reading. Checking the open file
    // leaves no gap for it to be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    SF_INFO info{};
    // SF_TRUE hands the descriptor over, so sf_close closes it too.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file_)
        return false;
    // The rate is a divisor below and the channel count one when mixing to mono, so neither may be
    // zero. The upper limits bound the decode block to 1024 * 32 floats.
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 ||
        info.samplerate > kMaxRate) {
        release();
        return false;
    }
    fileRate_ = info.samplerate;
    fileChannels_ = info.channels;
    const int64_t capFrames = int64_t(kMaxSeconds) * fileRate_;
    // A negative length counts as the full cap. 66150 frames at 44100 Hz give 1500 ms.
    const int64_t frames = info.frames < 0 ? capFrames : std::min<int64_t>(info.frames, capFrames);
    claimedMs_ = frames * 1000 / fileRate_;
    setOutputFormat(StreamFormat{fileRate_, fileChannels_});
    return true;
}

// Resets the counters and buffers but does not rewind the file: audio already decoded would be
// lost.
void PromptSource::setOutputFormat(StreamFormat format) {
    out_ = format;
    framesLeft_ = int64_t(kMaxSeconds) * out_.rate;
    fileEnded_ = flushed_ = ended_ = false;
    pending_.clear();
    pendingPos_ = 0;
    if (resampler_)
        speex_resampler_destroy(resampler_);
    resampler_ = nullptr;
    if (file_ && fileRate_ != out_.rate) {
        int error = 0;
        resampler_ = speex_resampler_init(spx_uint32_t(out_.channels), spx_uint32_t(fileRate_),
                                          spx_uint32_t(out_.rate), SPEEX_RESAMPLER_QUALITY_DEFAULT,
                                          &error);
        if (resampler_)
            speex_resampler_skip_zeros(resampler_); // no filter delay at the prompt's start
    }
}

std::size_t PromptSource::read(float *out, std::size_t frames) {
    const auto channels = std::size_t(out_.channels);
    std::size_t done = 0;
    while (done < frames && !ended_) {
        // A refill may succeed yet leave nothing pending while the resampler holds samples back;
        // the loop then just tries again.
        if (pendingPos_ == pending_.size() && !decodeBlock())
            break;
        const std::size_t available = (pending_.size() - pendingPos_) / channels;
        // The cap counts output frames, so at 48000 Hz a prompt ends after 2880000 of them.
        const auto allowed = std::size_t(std::min<int64_t>(framesLeft_, int64_t(frames - done)));
        const std::size_t n = std::min(available, allowed);
        std::memcpy(out + done * channels, pending_.data() + pendingPos_, n * channels * sizeof(float));
        pendingPos_ += n * channels;
        done += n;
        framesLeft_ -= int64_t(n);
        if (framesLeft_ == 0)
            ended_ = true;
    }
    return done;
}

// Refills `pending_`; false (and ended) when nothing more will come.
bool PromptSource::decodeBlock() {
    pending_.clear();
    pendingPos_ = 0;
    if (!file_ || flushed_) {
        ended_ = true;
        return false;
    }
    std::size_t frames = 0;
    if (!fileEnded_) {
        fileBlock_.resize(kBlockFrames * std::size_t(fileChannels_));
        frames = std::size_t(sf_readf_float(file_, fileBlock_.data(), sf_count_t(kBlockFrames)));
        // Only an empty read marks the end; a short last block is still converted.
        fileEnded_ = frames == 0;
    }
    if (fileEnded_) {
        if (!resampler_) {
            ended_ = true;
            return false;
        }
        // Zeros push the resampler's last samples out.
        frames = std::size_t(speex_resampler_get_input_latency(resampler_));
        fileBlock_.assign(frames * std::size_t(fileChannels_), 0.0f);
        // The silence goes in once; the next call ends the prompt.
        flushed_ = true;
    }
    mixChannels(fileBlock_.data(), frames);
    if (!resampler_) {
        // Swapping avoids a copy and keeps the old storage for the next mix.
        pending_.swap(mixed_);
        return true;
    }
    const auto channels = std::size_t(out_.channels);
    spx_uint32_t inFrames = spx_uint32_t(frames);
    // Room for the scaled block plus spare frames: 1024 at 44100 Hz into 48000 Hz gives 1114 + 16.
    // Input left unconsumed is not offered again, so the room must not run short.
    spx_uint32_t outFrames = spx_uint32_t(frames * std::size_t(out_.rate) / std::size_t(fileRate_) + 16);
    pending_.resize(std::size_t(outFrames) * channels);
    speex_resampler_process_interleaved_float(resampler_, mixed_.data(), &inFrames, pending_.data(),
                                              &outFrames);
    // The resampler has replaced outFrames with the count it wrote; the unused tail must not be
    // played.
    pending_.resize(std::size_t(outFrames) * channels);
    return true;
}

// Mono from the average of all channels; stereo from a mono file's one channel or a
// larger file's first two.
void PromptSource::mixChannels(const float *in, std::size_t frames) {
    const auto inCh = std::size_t(fileChannels_);
    const auto outCh = std::size_t(out_.channels);
    mixed_.resize(frames * outCh);
    for (std::size_t f = 0; f < frames; ++f) {
        const float *frame = in + f * inCh;
        float *target = mixed_.data() + f * outCh;
        if (outCh == 1) {
            float sum = 0;
            for (std::size_t c = 0; c < inCh; ++c)
                sum += frame[c];
            target[0] = std::clamp(sum / float(inCh), -1.0f, 1.0f);
        } else {
            // For a mono file the index stays at 0, so both outputs get the same sample. Clamping
            // matters because float files can exceed full scale.
            for (std::size_t c = 0; c < outCh; ++c)
                target[c] = std::clamp(frame[std::min(c, inCh - 1)], -1.0f, 1.0f);
        }
    }
}

} // namespace voice
