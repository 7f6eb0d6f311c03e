#include "versionlist.h"

#include <cctype>
#include <sstream>
#include <string_view>

namespace update {
namespace {

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isHostCharacter(char c) { return std::isalnum((unsigned char)c) || c == '.' || c == '-'; }

// The characters a URL may hold (RFC 3986), less nothing: no blanks, quotes or angle
// brackets, so no markup can ride along.
bool isUrlCharacter(char c) {
    return std::isalnum((unsigned char)c) || std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) !=
                                                  std::string_view::npos;
}

// http(s)://host[:port][/path][?query][#fragment], and nothing else.
bool isHttpAddress(const std::string &text) {
    std::size_t at;
    if (text.rfind("https://", 0) == 0)
        at = 8;
    else if (text.rfind("http://", 0) == 0)
        at = 7;
    else
        return false;
    const std::size_t hostStart = at;
    while (at < text.size() && isHostCharacter(text[at]))
        ++at;
    if (at == hostStart || text[hostStart] == '.' || text[hostStart] == '-')
        return false;
    if (at < text.size() && text[at] == ':') {
        const std::size_t portStart = ++at;
        while (at < text.size() && std::isdigit((unsigned char)text[at]))
            ++at;
        if (at == portStart || at - portStart > 5)
            return false;
    }
    if (at < text.size() && text[at] != '/' && text[at] != '?' && text[at] != '#')
        return false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (!isUrlCharacter(text[i]))
            return false;
        if (text[i] == '%' && (i + 2 >= text.size() || !std::isxdigit((unsigned char)text[i + 1]) ||
                               !std::isxdigit((unsigned char)text[i + 2])))
            return false;
    }
    return true;
}

} // namespace

std::optional<Version> parseVersion(const std::string &text) {
    Version version;
    std::size_t part = 0, i = 0;
    if (text.empty())
        return std::nullopt;
    while (true) {
        if (part == version.parts.size() || i >= text.size() || !std::isdigit((unsigned char)text[i]))
            return std::nullopt;
        long value = 0;
        for (int digits = 0; i < text.size() && std::isdigit((unsigned char)text[i]); ++i, ++digits) {
            if (digits == 6)
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        version.parts[part++] = value;
        if (i == text.size())
            return version;
        if (text[i++] != '.')
            return std::nullopt;
    }
}

std::optional<UpdateInfo> parseUpdateList(const std::string &text) {
    std::optional<UpdateInfo> newest;
    std::string page;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "version") {
            const auto version = parseVersion(value);
            if (!version)
                return std::nullopt;
            if (!newest || newest->version < *version)
                newest = UpdateInfo{*version, value, {}};
        } else if (key == "page") {
            if (isHttpAddress(value)) // never hand the user anything but a web page
                page = value;
        } else {
            return std::nullopt;
        }
    }
    if (newest)
        newest->downloadPage = page;
    return newest;
}

} // namespace update
