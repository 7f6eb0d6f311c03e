#pragma once

#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace shell {

// The program's one error report: a box captioned "Tessarin" with the error's text and a
// period. The handler that failed has ended; the program goes on.
void reportError(const QString &message);

// Wraps a handler so that no exception leaves it into Qt: every handler connected to a
// widget goes through here.
template <typename Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto &&...args) {
        try {
            if constexpr (std::is_invocable_v<const Handler &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else // signals such as QTimer::timeout carry a private tag only
                handler();
        } catch (const std::exception &error) {
            reportError(QString::fromUtf8(error.what()));
        }
    };
}

} // namespace shell
