#include "bannerprobe.h"

#include <QCoreApplication>
#include <QPointer>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(0, int(left.count()));
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, remainingMs(deadline)) == 1 && (p.revents & events);
}

// A connected socket to one of the host's addresses, or -1.
int connectTo(const std::string &host, const std::string &port, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        const bool connected =
            (connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
             (errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline) &&
              getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0));
        if (!connected) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const std::string &data, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// "HTTP/1.x NNN ..." up to the first line end.
int statusOf(int fd, Clock::time_point deadline) {
    std::string line;
    char c;
    while (line.size() < 256 && waitFor(fd, POLLIN, deadline) && recv(fd, &c, 1, 0) == 1) {
        if (c == '\n')
            break;
        line += c;
    }
    if (line.compare(0, 5, "HTTP/") != 0)
        return 0;
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

// Whether more than `limit` bytes follow, read until the end, the limit or the deadline.
bool moreThan(int fd, std::size_t limit, Clock::time_point deadline) {
    std::size_t received = 0;
    char block[16384];
    while (received <= limit && waitFor(fd, POLLIN, deadline)) {
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n <= 0)
            return false;
        received += std::size_t(n);
    }
    return received > limit;
}

} // namespace

bool pageAnswers(const QUrl &url, int timeoutMs) {
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string host = url.host().toStdString();
    const int fd = connectTo(host, std::to_string(url.port(80)), deadline);
    if (fd < 0)
        return false;
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const std::string request = "GET " + (path.isEmpty() ? std::string("/") : path.toStdString()) +
                                " HTTP/1.0\r\nHost: " + url.authority().toStdString() +
                                "\r\nUser-Agent: Tessarin\r\nConnection: close\r\n\r\n";
    const int status = sendAll(fd, request, deadline) ? statusOf(fd, deadline) : 0;
    // A page far larger than any banner would cost the web engine hundreds of megabytes:
    // the plain panel stays instead.
    const bool tooLarge = status >= 200 && status < 300 && moreThan(fd, kMaxBannerPageBytes, deadline);
    close(fd);
    return status >= 200 && status < 400 && !tooLarge;
}

void BannerProbe::start(const QUrl &url, int timeoutMs, std::function<void()> whenAnswered) {
    // The result goes back through the application object, so that this probe may be
    // gone by then; name lookup cannot be cut short, so the thread is not waited for.
    QPointer<BannerProbe> self(this);
    std::thread([self, url, timeoutMs, whenAnswered] {
        const bool ok = pageAnswers(url, timeoutMs);
        if (ok && whenAnswered)
            whenAnswered();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, ok] {
                if (self)
                    emit self->answered(ok);
            }, Qt::QueuedConnection);
    }).detach();
}

} // namespace shell
