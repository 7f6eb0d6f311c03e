#include "notifier.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace update {
namespace {

void appendNotifyArguments(DBusMessage *message, const char *summary, const char *body) {
    const char *app = "Tessarin";
    const char *icon = "tessarin";
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t timeout = -1;
    DBusMessageIter args, array;
    dbus_message_iter_init_append(message, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array); // no actions
    dbus_message_iter_close_container(&args, &array);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &array); // no hints
    dbus_message_iter_close_container(&args, &array);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
}

// Whether the service reads the body as markup (GetCapabilities lists "body-markup").
bool rendersMarkup(DBusConnection *bus) {
    DBusMessage *call = dbus_message_new_method_call(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities");
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    bool markup = false;
    DBusMessageIter args, list;
    if (reply && dbus_message_iter_init(reply, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&args, &list);
        while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING) {
            const char *capability = nullptr;
            dbus_message_iter_get_basic(&list, &capability);
            markup = markup || std::string(capability) == "body-markup";
            dbus_message_iter_next(&list);
        }
    }
    if (reply)
        dbus_message_unref(reply);
    return markup;
}

} // namespace

std::string escapeMarkup(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

bool notifyDesktop(const std::string &summary, const std::string &body) {
    DBusError error;
    dbus_error_init(&error);
    // The address is read afresh each time (libdbus would keep the first one it saw).
    DBusConnection *bus = nullptr;
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        bus = dbus_connection_open_private(address, &error);
        if (bus && !dbus_bus_register(bus, &error)) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
            bus = nullptr;
        }
    } else {
        bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    }
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage *call = dbus_message_new_method_call(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify");
    // The body is plain text: where the service renders markup, it is escaped.
    const std::string shownBody = rendersMarkup(bus) ? escapeMarkup(body) : body;
    appendNotifyArguments(call, summary.c_str(), shownBody.c_str());
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &error);
    const bool shown = reply != nullptr;
    if (reply)
        dbus_message_unref(reply);
    dbus_message_unref(call);
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return shown;
}

} // namespace update
