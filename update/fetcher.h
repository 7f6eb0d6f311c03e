#pragma once

#include <optional>
#include <string>

namespace update {

struct FetchLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    std::size_t maxBytes = 64 * 1024;
};

// GETs an http or https address (redirects only to http or https). Nothing on any
// failure: network, HTTP error status, time or size limit.
std::optional<std::string> fetchText(const std::string &url, const FetchLimits &limits);

} // namespace update
