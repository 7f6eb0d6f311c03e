#pragma once

#include <QString>

namespace shell {

using BeginUpdateFunction = void (*)(const char *url, int mode);

// BeginUpdate of libupdate.so in `folder` (the executable's), loaded on first use so that
// neither it nor libcurl costs anything at start. nullptr, with a line on stderr, when the
// library or its export is missing.
BeginUpdateFunction loadBeginUpdate(const QString &folder);

} // namespace shell
