#pragma once

#include "promptsource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace voice {

// What a backend reports, tagged with the prompt it belongs to: a report about a prompt
// that has since been cut off names that prompt, and the player drops it.
struct DeviceEvent {
    // Reached and Unreachable (prompt 0): the server answered, or failed or went away.
    enum class Kind { Started, Stopped, Reached, Unreachable };
    Kind kind;
    uint64_t prompt;
};

// How long a cut fades the old prompt out: long enough that the splice makes no click,
// short enough that the next key is heard at once.
constexpr int kCutFadeMs = 4;

// For measurements: when play() was called and when the first audio of that prompt was
// handed to the server (steady clock, nanoseconds; 0 if not yet).
struct PlayTiming {
    int64_t playNs = 0;
    int64_t firstWriteNs = 0;
};

// One playback stream on a sound server, kept for the whole run; each prompt is played
// into it. Without a server it stays silent and never blocks.
class Device {
public:
    using Notify = std::function<void(DeviceEvent)>; // runs on the backend's own thread

    virtual ~Device() = default;
    // Silences the prompt playing (with a short fade) and drops what is queued.
    virtual void cut() = 0;
    // Starts `source` as prompt `id` (ids grow); returns at once.
    virtual void play(std::unique_ptr<PromptSource> source, uint64_t id, const std::string &name) = 0;
    virtual bool stopped() const = 0;
    virtual bool connected() const = 0;
    // The server went away and the backend has not found it again: the next prompt may
    // look for a server of another kind.
    virtual bool lost() const = 0;
    virtual StreamFormat format() const = 0;
    virtual PlayTiming lastTiming() const = 0;
};

// How the stream names itself to mixers.
struct StreamIdentity {
    static constexpr const char *kAppName = "Tessarin";
    static constexpr const char *kAppId = "org.tessarin.Tessarin";
    static constexpr const char *kIconName = "org.tessarin.Tessarin";
};

} // namespace voice
