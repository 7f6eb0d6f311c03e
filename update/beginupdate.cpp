#include "beginupdate.h"

#include "updatecheck.h"

#include <string>
#include <thread>

extern "C" void BeginUpdate(const char *url, int mode) {
    if (!url)
        return;
    try {
        std::thread([address = std::string(url), mode] {
            try {
                update::checkForUpdate(address, mode, TESSARIN_UPDATE_OWN_VERSION,
                                       update::FetchLimits{}, &update::notifyUser);
            } catch (...) {
                // nothing comes back from an update check
            }
        }).detach();
    } catch (...) {
        // no thread to be had: no check this run
    }
}
