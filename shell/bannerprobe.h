#pragma once

#include <QObject>
#include <QUrl>

#include <cstddef>
#include <functional>

namespace shell {

// The most a banner page may be (its own HTML, headers included).
constexpr std::size_t kMaxBannerPageBytes = std::size_t(1) << 20;

// Whether an http:// address answers a plain GET with a success of no more than
// kMaxBannerPageBytes that has come whole within `timeoutMs` (name lookup aside), or a
// redirect (up to five) to one that does; an https target is taken as it is. A larger
// declared length is refused at once. Blocking; no proxy, no TLS; a user name or
// password in the address is never sent.
bool pageAnswers(const QUrl &url, int timeoutMs);

// Asks the banner page once, on a thread of its own, before any browser is started:
// when the host does not resolve, does not answer or answers with an error, the banner
// stays a plain panel and the web engine is never loaded.
class BannerProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // `whenAnswered` runs on the probe's thread once the page has answered, before the
    // answer is delivered: for slow preparations that need not hold up the window.
    void start(const QUrl &url, int timeoutMs = 3000, std::function<void()> whenAnswered = {});

signals:
    void answered(bool pageAnswers);
};

} // namespace shell
