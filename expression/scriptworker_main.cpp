// tessarin-script: the expression window's script worker. Reads requests on stdin and
// answers each on stdout (scriptprotocol.h) until stdin closes; each request carries its
// own time limit. Its memory is capped, and it dies with the program that started it.
#include "scriptevaluator.h"
#include "scriptprotocol.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

namespace {

constexpr rlim_t kAddressSpaceBytes = rlim_t(512) << 20;

bool readExactly(QByteArray &buffer, qsizetype bytes) {
    const qsizetype start = buffer.size();
    buffer.resize(start + bytes);
    qsizetype done = 0;
    while (done < bytes) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data() + start + done, std::size_t(bytes - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One length-prefixed field from stdin.
bool readField(QString &text) {
    QByteArray buffer;
    if (!readExactly(buffer, 4))
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kAddressSpaceBytes / 4 || !readExactly(buffer, qsizetype(length)))
        return false;
    text = *expression::protocol::takeField(buffer);
    return true;
}

bool writeAll(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray reply(const QString &result, const QString &why) {
    QByteArray bytes;
    expression::protocol::appendField(bytes, result);
    expression::protocol::appendField(bytes, why);
    return bytes;
}

// Made before any evaluation: when memory has run out there may be none left to make it.
QByteArray memoryLimitReply;

// The engine ran the process into its address-space cap. The program is told so, and a
// fresh process serves the next evaluation.
[[noreturn]] void answerMemoryLimit() {
    writeAll(memoryLimitReply);
    _exit(0);
}

// An allocation failure where nothing catches it (inside the engine) ends here.
void onTerminate() {
    try {
        if (std::exception_ptr failure = std::current_exception())
            std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        answerMemoryLimit();
    } catch (...) {
    }
    std::abort();
}

} // namespace

int main(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer reserves terabytes of address space
    const rlimit limit{kAddressSpaceBytes, kAddressSpaceBytes};
    setrlimit(RLIMIT_AS, &limit);
#endif
    memoryLimitReply = reply(QString(), QStringLiteral("memory limit reached (%1 MB)").arg(kAddressSpaceBytes >> 20));
    std::set_terminate(onTerminate);
    QCoreApplication app(argc, argv);
    QString statement, name, separator, timeLimit;
    while (readField(statement) && readField(name) && readField(separator) && readField(timeLimit)) {
        const QChar sep = separator.isEmpty() ? QLatin1Char('.') : separator.at(0);
        bool limitRead = false;
        const int timeLimitMs = timeLimit.toInt(&limitRead);
        QString why, result;
        if (!limitRead || timeLimitMs <= 0) {
            why = QStringLiteral("invalid time limit: %1").arg(timeLimit.left(20));
        } else {
            try {
                result = expression::EvaluateScript(statement, name, sep, timeLimitMs, &why);
            } catch (const std::bad_alloc &) {
                answerMemoryLimit();
            }
        }
        if (result.size() > expression::protocol::kMaxResultChars) {
            why = QStringLiteral("result too long: %1 characters, more than %2")
                      .arg(result.size())
                      .arg(expression::protocol::kMaxResultChars);
            result.clear();
        }
        if (!writeAll(reply(result, why)))
            break;
    }
    return 0;
}
