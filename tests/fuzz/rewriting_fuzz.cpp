// libFuzzer target: the expression rewriting must take any text without crashing, and
// always give a statement that begins with "str = ".
#include "rewriting.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString statement = expression::BuildStatement(typed);
    if (!statement.startsWith(QStringLiteral("str = ")))
        std::abort();
    return 0;
}
