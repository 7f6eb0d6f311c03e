#pragma once

#include <array>
#include <optional>
#include <string>

namespace update {

// A dotted version of up to four numbers; missing parts count as 0.
struct Version {
    std::array<long, 4> parts{};
    bool operator<(const Version &other) const { return parts < other.parts; }
    bool operator==(const Version &other) const { return parts == other.parts; }
};

std::optional<Version> parseVersion(const std::string &text);

// What an update list offers: the newest version and where to get it.
struct UpdateInfo {
    Version version;
    std::string versionText;
    std::string downloadPage; // may be empty
};

// The update list is plain UTF-8 text, one "key=value" per line; blank lines and lines
// starting with "#" are ignored. "version=1.2.3" names a released version (the highest
// one counts), "page=https://..." the page to get it from. Anything else is malformed.
std::optional<UpdateInfo> parseUpdateList(const std::string &text);

} // namespace update
