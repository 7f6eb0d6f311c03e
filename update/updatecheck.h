#pragma once

#include "fetcher.h"
#include "versionlist.h"

#include <functional>
#include <string>

namespace update {

enum class Outcome { NewerAvailable, UpToDate, FetchFailed, Malformed, UnknownMode };

using Notify = std::function<void(const UpdateInfo &)>;

// The whole check, on the caller's thread: fetch, read, compare, and tell the user when
// a newer version is listed.
Outcome checkForUpdate(const std::string &url, int mode, const std::string &ownVersion,
                       const FetchLimits &limits, const Notify &notify);

// Tells the user through the desktop's notification service.
void notifyUser(const UpdateInfo &info);

} // namespace update
