// tessarin-update URL MODE: the update check itself, run by BeginUpdate in a process of its
// own so that libcurl, TLS and their memory never enter the calculator's process.
#include "updatecheck.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    (void)nice(10); // behind the calculator for the processor
    try {
        update::checkForUpdate(argv[1], std::atoi(argv[2]), TESSARIN_UPDATE_OWN_VERSION,
                               update::FetchLimits{}, &update::notifyUser);
    } catch (...) {
        // nothing comes back from an update check
    }
    return 0;
}
