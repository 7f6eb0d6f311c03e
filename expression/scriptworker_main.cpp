// tessarin-script: the expression window's script worker. Reads requests on stdin and
// answers each on stdout (scriptprotocol.h) until stdin closes. Its memory is capped, and
// it dies with the program that started it.
#include "scriptevaluator.h"
#include "scriptprotocol.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer reserves terabytes of address space
    const rlimit limit{kAddressSpaceBytes, kAddressSpaceBytes};
    setrlimit(RLIMIT_AS, &limit);
#endif
    QCoreApplication app(argc, argv);
    QString statement, name, separator;
    while (readField(statement) && readField(name) && readField(separator)) {
        const QChar sep = separator.isEmpty() ? QLatin1Char('.') : separator.at(0);
        QString why;
        QByteArray reply;
        expression::protocol::appendField(reply, expression::EvaluateScript(statement, name, sep, 2000, &why));
        expression::protocol::appendField(reply, why);
        if (!writeAll(reply))
            break;
    }
    return 0;
}
