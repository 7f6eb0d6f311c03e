#pragma once

#include "promptsource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace voice {

// One prompt on its way to a real-time thread: decoded by one thread into a ring, taken
// from it by the other, without locks.
class Clip {
public:
    Clip(uint64_t id, std::unique_ptr<PromptSource> source, int channels, std::size_t capacityFrames);
    Clip(const Clip &) = delete;
    Clip &operator=(const Clip &) = delete;

    const uint64_t id;

    // Producer side: decodes up to `frames` more into the ring (fewer when it is full).
    void fill(std::size_t frames);
    bool complete() const { return complete_.load(std::memory_order_acquire); }

    // Consumer side: up to `frames` frames; fewer when the ring runs short.
    std::size_t take(float *out, std::size_t frames);
    // Every sample taken and no more to come.
    bool finished() const;

private:
    std::unique_ptr<PromptSource> source_;
    const std::size_t channels_;
    const std::size_t capacity_; // frames
    std::unique_ptr<float[]> ring_;
    std::atomic<std::size_t> written_{0}; // frames, ever
    std::atomic<std::size_t> taken_{0};
    std::atomic<bool> complete_{false};
};

// Renders the prompt playing into the stream's buffers on the real-time thread. A new
// prompt cuts the old one: the old fades out over `fadeFrames`, then the new one starts.
class PromptMixer {
public:
    PromptMixer(int channels, std::size_t fadeFrames);

    // The prompt to play from here on; nullptr for silence.
    void switchTo(Clip *clip);
    struct Report {
        uint64_t started = 0;  // this prompt's first frame is in this buffer
        uint64_t finished = 0; // this prompt's last frame is in this buffer...
        std::size_t finishedAt = 0; // ...ending at this frame
    };
    Report render(float *out, std::size_t frames);
    // The oldest prompt it may still read from (UINT64_MAX when none).
    uint64_t oldestHeld() const;
    void reset();

private:
    std::size_t fadeOut(float *out, std::size_t frames);

    const std::size_t channels_;
    const std::size_t fadeFrames_;
    Clip *current_ = nullptr;
    bool currentStarted_ = false;
    Clip *fading_ = nullptr;
    std::size_t fadeDone_ = 0;
};

} // namespace voice
