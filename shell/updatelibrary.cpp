#include "updatelibrary.h"

#include <QLibrary>

#include <cstdio>

namespace shell {

BeginUpdateFunction loadBeginUpdate(const QString &folder) {
    // By full path: only the copy beside the program, never one found on a search path.
    static QLibrary library;
    library.setFileName(folder + QStringLiteral("/libupdate.so"));
    auto function = reinterpret_cast<BeginUpdateFunction>(library.resolve("BeginUpdate"));
    if (!function)
        std::fprintf(stderr, "tessarin: no update check: %s\n", qPrintable(library.errorString()));
    return function;
}

} // namespace shell
