#pragma once

#include <string>

namespace update {

// Shows a message through the desktop's notification service (D-Bus); false when there
// is none. Both texts are plain text, never markup.
bool notifyDesktop(const std::string &summary, const std::string &body);

// `text` with &, < and > written as entities, for services that read markup.
std::string escapeMarkup(const std::string &text);

} // namespace update
