#include "beginupdate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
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

void *reap(void *pid) {
    waitpid(pid_t(reinterpret_cast<std::intptr_t>(pid)), nullptr, 0);
    return nullptr;
}

// The child is waited for on a thread with a small stack that allocates nothing: the
// caller's memory stays as it was.
void reapLater(pid_t pid) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &reap, reinterpret_cast<void *>(std::intptr_t(pid))) !=
        0)
        waitpid(pid, nullptr, WNOHANG);
    pthread_attr_destroy(&attributes);
}

} // namespace

// The check runs in a child process (posix_spawn: no copy of the caller's memory), which
// ends by itself within the fetch's time limit.
extern "C" void BeginUpdate(const char *url, int mode) {
    if (!url)
        return;
    try {
        const std::string program = checkerPath();
        if (program.empty())
            return;
        const std::string address = url, modeText = std::to_string(mode);
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(address.c_str()),
                        const_cast<char *>(modeText.c_str()), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        if (!failed)
            reapLater(pid);
    } catch (...) {
        // no memory for the address: no check this run
    }
}
