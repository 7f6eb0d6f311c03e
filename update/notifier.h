#pragma once

#include <string>

namespace update {

// Shows a message through the desktop's notification service (D-Bus); false when there
// is none.
bool notifyDesktop(const std::string &summary, const std::string &body);

} // namespace update
