#include "sounddevice.h"

#include "pipewiredevice.h"
#include "pulsedevice.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace voice {
namespace {

// A PulseAudio daemon of this session, told by the pid file it keeps beside its socket.
// pipewire-pulse, PulseAudio's stand-in on PipeWire, keeps none or names itself.
bool pulseAudioDaemonRunning() {
    std::string dir;
    if (const char *path = std::getenv("PULSE_RUNTIME_PATH"); path && *path)
        dir = path;
    else if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        dir = std::string(runtime) + "/pulse";
    if (dir.empty())
        return false;
    std::ifstream pidFile(dir + "/pid");
    long pid = 0;
    if (!(pidFile >> pid) || pid <= 0)
        return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "pulseaudio";
}

// A PulseAudio server named by address (another machine, a TCP port): libpulse is the way.
bool remotePulseServer() {
    const char *server = std::getenv("PULSE_SERVER");
    return server && *server && std::string(server).rfind("unix:", 0) != 0 && server[0] != '/';
}

} // namespace

SoundDevice::Server SoundDevice::serverHere() {
    if (remotePulseServer() || !PipeWireDevice::serverPresent() || pulseAudioDaemonRunning())
        return Server::PulseAudio;
    return Server::PipeWire;
}

SoundDevice::SoundDevice(Device::Notify notify) : notify_(std::move(notify)) { chooseDevice(); }

SoundDevice::~SoundDevice() = default;

void SoundDevice::chooseDevice() {
    server_ = serverHere();
    device_.reset(); // the old backend's thread ends before the new one starts
    if (server_ == Server::PipeWire)
        device_ = std::make_unique<PipeWireDevice>(notify_);
    else
        device_ = std::make_unique<PulseDevice>(notify_);
}

void SoundDevice::close() {
    device_->cut();
    current_ = 0;
}

bool SoundDevice::open(const std::string &path, const std::string &name) {
    auto source = std::make_unique<PromptSource>();
    const bool ok = source->open(path);
    clipMs_ = ok ? source->claimedMs() : 0;
    source_ = ok ? std::move(source) : nullptr;
    name_ = name;
    // The server went away and has not come back as it was: it may be another one now.
    if (ok && device_->lost() && serverHere() != server_)
        chooseDevice();
    return ok;
}

void SoundDevice::play() {
    if (!source_)
        return;
    current_ = ++lastId_;
    device_->play(std::move(source_), current_, name_);
}

} // namespace voice
