#include "beginupdate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <memory>
#include <string>

extern char **environ;

namespace {

// tessarin-update, beside this library.
std::string checkerPath() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&BeginUpdate), &self) || !self.dli_fname)
        return {};
    const std::string library = self.dli_fname;
    const auto slash = library.rfind('/');
    return slash == std::string::npos ? std::string()
                                      : library.substr(0, slash + 1) + "tessarin-update";
}

constexpr int kCheckerNice = 10;

struct Check {
    std::string program, address, mode;
};

// Starts the checker and waits for it to end. posix_spawn holds its caller until the child
// has started the program (tens of milliseconds on a busy machine): that wait is this
// thread's, not the caller's.
void *runCheck(void *argument) {
    std::unique_ptr<Check> check(static_cast<Check *>(argument));
    // A child takes the nice value of the thread that starts it: the checker is behind the
    // calculator for the processor from its first instruction, its loading included.
    if (getpriority(PRIO_PROCESS, 0) < kCheckerNice) // never raised
        setpriority(PRIO_PROCESS, 0, kCheckerNice);
    char *argv[] = {check->program.data(), check->address.data(), check->mode.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, check->program.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (!failed)
        waitpid(pid, nullptr, 0);
    return nullptr;
}

// On a thread with a small stack that allocates next to nothing: the caller's memory stays
// as it was.
void startCheck(std::unique_ptr<Check> check) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &runCheck, check.get()) == 0)
        check.release();
    pthread_attr_destroy(&attributes);
}

} // namespace

// The check runs in a child process (posix_spawn: no copy of the caller's memory), which
// ends by itself within the fetch's time limit.
extern "C" void BeginUpdate(const char *url, int mode) {
    if (!url)
        return;
    try {
        auto check = std::make_unique<Check>(Check{checkerPath(), url, std::to_string(mode)});
        if (!check->program.empty())
            startCheck(std::move(check));
    } catch (...) {
        // no memory for the address: no check this run
    }
}
