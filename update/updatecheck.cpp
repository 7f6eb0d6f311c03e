#include "updatecheck.h"

#include "notifier.h"

namespace update {

Outcome checkForUpdate(const std::string &url, int mode, const std::string &ownVersion,
                       const FetchLimits &limits, const Notify &notify) {
    if (mode != 1)
        return Outcome::UnknownMode;
    const auto text = fetchText(url, limits);
    if (!text)
        return Outcome::FetchFailed;
    const auto info = parseUpdateList(*text);
    const auto own = parseVersion(ownVersion);
    if (!info || !own)
        return Outcome::Malformed;
    if (!(*own < info->version))
        return Outcome::UpToDate;
    notify(*info);
    return Outcome::NewerAvailable;
}

void notifyUser(const UpdateInfo &info) {
    std::string body = "Tessarin " + info.versionText + " is available.";
    if (!info.downloadPage.empty())
        body += " " + info.downloadPage;
    notifyDesktop("Tessarin update", body);
}

} // namespace update
