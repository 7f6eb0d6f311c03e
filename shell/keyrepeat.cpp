#include "keyrepeat.h"

#include <QGuiApplication>

// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit


namespace shell {

void askForPressOnlyKeyRepeat() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // Qt has set up the extension on this connection already; asking again is harmless.
    // The server takes the requests in order, so nothing waits for its answers: on a busy
    // machine each round trip would hold back the first paint.
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(connection, xcb_xkb_use_extension(connection, 1, 0).sequence);
    xcb_discard_reply(connection,
                      xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0).sequence);
    xcb_flush(connection);
}

} // namespace shell
