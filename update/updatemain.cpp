// tessarin-update URL MODE: the update check itself, run by BeginUpdate in a process of its
// own so that libcurl, TLS and their memory never enter the calculator's process.
#include "updatecheck.h"

#include <cstdlib>
#include <string>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    // Behind the calculator for the processor; BeginUpdate starts it so already, this is
    // for a start by hand.
    errno = 0;
    if (const int now = getpriority(PRIO_PROCESS, 0); errno == 0 && now < 10)
        setpriority(PRIO_PROCESS, 0, 10);
    try {
        update::checkForUpdate(argv[1], std::atoi(argv[2]), TESSARIN_UPDATE_OWN_VERSION,
                               update::FetchLimits{}, &update::notifyUser);
    } catch (...) {
        // nothing comes back from an update check
    }
    return 0;
}
