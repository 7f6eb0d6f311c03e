#include "bannerprobe.h"

#include <QCoreApplication>
#include <QPointer>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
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

struct Head {
    int status = 0;
    std::string location;
    long long contentLength = -1; // -1: not declared
};

// The trimmed value of the header `name` (lower case, with its colon), or nothing.
std::optional<std::string> headerValue(const std::string &text, const std::string &name) {
    for (std::size_t line = text.find('\n'); line != std::string::npos; line = text.find('\n', line + 1)) {
        if (text.size() - line - 1 < name.size())
            break;
        std::string start = text.substr(line + 1, name.size());
        std::transform(start.begin(), start.end(), start.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (start != name)
            continue;
        const std::size_t end = text.find('\n', line + 1);
        const std::string value = text.substr(line + 1 + name.size(), end - line - 1 - name.size());
        const std::size_t first = value.find_first_not_of(" \t");
        const std::size_t last = value.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    return std::nullopt;
}

// A Content-Length of digits only; anything else counts as undeclared.
long long declaredLength(const std::optional<std::string> &value) {
    if (!value || value->empty() || value->size() > 18 ||
        !std::all_of(value->begin(), value->end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return -1;
    return std::stoll(*value);
}

// The status ("HTTP/1.x NNN ...") and Location of a response head, read up to its end.
Head headOf(int fd, Clock::time_point deadline) {
    std::string text;
    char c;
    while (text.size() < 16384 && waitFor(fd, POLLIN, deadline) && recv(fd, &c, 1, 0) == 1) {
        text += c;
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
            break;
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    Head head;
    if (text.compare(0, 5, "HTTP/") != 0)
        return head;
    const std::size_t space = text.find(' ');
    head.status = space == std::string::npos ? 0 : std::atoi(text.c_str() + space + 1);
    head.location = headerValue(text, "location:").value_or(std::string());
    head.contentLength = declaredLength(headerValue(text, "content-length:"));
    return head;
}

// Whether the page ends, within `limit` bytes, before the deadline: at the length it
// declared or when the server closes. Reaching the deadline first is a refusal, whatever
// was read by then.
bool endsWithin(int fd, std::size_t limit, long long declared, Clock::time_point deadline) {
    std::size_t received = 0;
    char block[16384];
    while (received <= limit) {
        if (declared >= 0 && received >= std::size_t(declared))
            return true;
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        received += std::size_t(n);
    }
    return false;
}

// What goes after GET: the path and the query, as the address gives them.
std::string requestTarget(const QUrl &url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target.toStdString();
}

// The Host header: host and port, never a user name or password the address carries.
std::string hostHeader(QUrl url) {
    url.setUserInfo(QString());
    return url.authority(QUrl::FullyEncoded).toStdString();
}

} // namespace

namespace {

constexpr int kMaxRedirects = 5;

bool answers(const QUrl &url, Clock::time_point deadline, int redirectsLeft) {
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    const std::string host = url.host().toStdString();
    const int fd = connectTo(host, std::to_string(url.port(80)), deadline);
    if (fd < 0)
        return false;
    const std::string request = "GET " + requestTarget(url) + " HTTP/1.0\r\nHost: " + hostHeader(url) +
                                "\r\nUser-Agent: Tessarin\r\nConnection: close\r\n\r\n";
    const Head head = sendAll(fd, request, deadline) ? headOf(fd, deadline) : Head();
    // A page far larger than any banner would cost the web engine hundreds of megabytes:
    // the plain panel stays instead. One that says so is refused at once; one that is
    // still coming at the deadline is refused too.
    const bool success = head.status >= 200 && head.status < 300;
    const bool tooLarge = success && (head.contentLength > (long long)kMaxBannerPageBytes ||
                                      !endsWithin(fd, kMaxBannerPageBytes, head.contentLength, deadline));
    close(fd);
    if (success)
        return !tooLarge;
    if (head.status < 300 || head.status >= 400 || head.location.empty() || redirectsLeft == 0)
        return false;
    // The page it leads to is held to the same limit; one over TLS cannot be measured
    // here and is left to the web engine, as before.
    const QUrl target = url.resolved(QUrl(QString::fromStdString(head.location))).adjusted(QUrl::RemoveFragment);
    if (target.scheme() == QLatin1String("https"))
        return true;
    return answers(target, deadline, redirectsLeft - 1);
}

} // namespace

bool pageAnswers(const QUrl &url, int timeoutMs) {
    return answers(url, Clock::now() + std::chrono::milliseconds(timeoutMs), kMaxRedirects);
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
