/*
 * Carries decoded prompt audio from a producer thread to a consumer thread and mixes it into
 * output buffers. Clip::fill decodes into a ring and Clip::take copies out of it; each side
 * advances its own running frame count, and the difference between the two is what the ring holds.
 * PromptMixer::render first drains a fading prompt, then the current one, and pads with silence.
 * The mixer holds bare pointers, so a clip must outlive its use here, which oldestHeld reports by
 * id.
 */
#include "promptmixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace voice {

Clip::Clip(uint64_t id, std::unique_ptr<PromptSource> source, int channels, std::size_t capacityFrames)
    : id(id), source_(std::move(source)), channels_(std::size_t(channels)), capacity_(capacityFrames),
      ring_(new float[capacityFrames * std::size_t(channels)]) {
    // With no source the clip is complete from the start, so fill returns before touching the null
    // pointer.
    if (!source_)
        complete_ = true;
}

void Clip::fill(std::size_t frames) {
    if (complete())
        return;
    std::size_t written = written_.load(std::memory_order_relaxed);
    // The acquire pairs with the store in take: frames counted as taken have been copied out
    // before their slots are overwritten.
    const std::size_t taken = taken_.load(std::memory_order_acquire);
    frames = std::min(frames, capacity_ - (written - taken));
    while (frames > 0) {
        const std::size_t at = written % capacity_;
        // A run stops at the ring's end. With capacity 100, written 170 and taken 120, there is
        // room for 50: 30 go in at index 70, then 20 at index 0.
        const std::size_t run = std::min(frames, capacity_ - at);
        const std::size_t got = source_->read(ring_.get() + at * channels_, run);
        written += got;
        frames -= got;
        written_.store(written, std::memory_order_release);
        if (got < run) {
            // A short read without an end leaves the clip open, and a later fill tries again.
            if (source_->ended())
                complete_.store(true, std::memory_order_release);
            return;
        }
    }
    if (source_->ended())
        complete_.store(true, std::memory_order_release);
}

std::size_t Clip::take(float *out, std::size_t frames) {
    const std::size_t written = written_.load(std::memory_order_acquire);
    std::size_t taken = taken_.load(std::memory_order_relaxed);
    frames = std::min(frames, written - taken);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t at = taken % capacity_;
        const std::size_t run = std::min(frames - done, capacity_ - at);
        std::memcpy(out + done * channels_, ring_.get() + at * channels_, run * channels_ * sizeof(float));
        done += run;
        taken += run;
    }
    taken_.store(taken, std::memory_order_release);
    return done;
}

bool Clip::finished() const {
    // Completion is read first: once it is seen, the written count is final, so equal counts
    // cannot hide a late frame.
    return complete() && taken_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
}

PromptMixer::PromptMixer(int channels, std::size_t fadeFrames)
    : channels_(std::size_t(channels)), fadeFrames_(std::max<std::size_t>(fadeFrames, 1)) {}

void PromptMixer::reset() {
    current_ = fading_ = nullptr;
    currentStarted_ = false;
    fadeDone_ = 0;
}

void PromptMixer::switchTo(Clip *clip) {
    if (clip == current_)
        return;
    // A prompt that has sounded fades out; one that has not is dropped as it is.
    if (current_ && currentStarted_ && !current_->finished()) {
        // No earlier fade is lost here, since render starts a prompt only once fading_ is null.
        fading_ = current_;
        fadeDone_ = 0;
    }
    current_ = clip;
    currentStarted_ = false;
}

uint64_t PromptMixer::oldestHeld() const {
    uint64_t oldest = std::numeric_limits<uint64_t>::max();
    if (current_)
        oldest = current_->id;
    if (fading_)
        oldest = std::min(oldest, fading_->id);
    return oldest;
}

// The old prompt goes on from where it was, its level falling to zero in a straight line.
std::size_t PromptMixer::fadeOut(float *out, std::size_t frames) {
    const std::size_t want = std::min(frames, fadeFrames_ - fadeDone_);
    const std::size_t got = fading_->take(out, want);
    for (std::size_t f = 0; f < got; ++f) {
        // With fadeFrames_ at 4 the gains are 0.75, 0.5, 0.25 and 0; fadeDone_ carries the slope
        // across buffers.
        const float gain = float(fadeFrames_ - (fadeDone_ + f + 1)) / float(fadeFrames_);
        for (std::size_t c = 0; c < channels_; ++c)
            out[f * channels_ + c] *= gain;
    }
    fadeDone_ += got;
    if (got < want || fadeDone_ == fadeFrames_)
        fading_ = nullptr;
    return got;
}

PromptMixer::Report PromptMixer::render(float *out, std::size_t frames) {
    Report report;
    std::size_t done = 0;
    if (fading_)
        done = fadeOut(out, frames);
    if (current_ && !fading_ && done < frames) {
        const std::size_t got = current_->take(out + done * channels_, frames - done);
        if (got > 0 && !currentStarted_) {
            currentStarted_ = true;
            report.started = current_->id;
        }
        done += got;
        if (current_->finished()) {
            // An empty prompt still reports a start along with its finish.
            if (!currentStarted_) { // nothing to play at all
                currentStarted_ = true;
                report.started = current_->id;
            }
            report.finished = current_->id;
            // Counts from the buffer's start, fade included: 4 faded frames and 100 of this prompt
            // give 104.
            report.finishedAt = done;
            current_ = nullptr;
        }
    }
    std::fill(out + done * channels_, out + frames * channels_, 0.0f);
    return report;
}

} // namespace voice
