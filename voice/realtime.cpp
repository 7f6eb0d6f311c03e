/*
 * Gets real-time scheduling for one thread by asking a system service over D-Bus. A private bus
 * connection is opened, the service's two limits are read, the process's own CPU-time limit is
 * lowered to fit, and only then is the request sent, since it would otherwise be refused. A
 * failure at any step gives 0, and an opened connection is closed before returning.
 */
#include "realtime.h"

#include <dbus/dbus.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

namespace voice {
namespace {

constexpr const char *kService = "org.freedesktop.RealtimeKit1";
constexpr const char *kPath = "/org/freedesktop/RealtimeKit1";
// Applies to each call separately; askForRealtime makes up to three in a row, so they can block
// for 1.5 s together.
constexpr int kTimeoutMs = 500;

// A blocking call; the reply, or nullptr on any error.
DBusMessage *call(DBusConnection *bus, DBusMessage *message) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, message, kTimeoutMs, &error);
    // The message is used up here whether or not a reply came, so callers must not touch it again;
    // a non-null reply is theirs to unref.
    dbus_message_unref(message);
    dbus_error_free(&error);
    return reply;
}

// rtkit's integer properties are "i" or "x"; any integer is taken.
bool integerProperty(DBusConnection *bus, const char *name, long long &value) {
    DBusMessage *message = dbus_message_new_method_call(kService, kPath, DBUS_INTERFACE_PROPERTIES, "Get");
    if (!message)
        return false;
    const char *interface = kService;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage *reply = call(bus, message);
    if (!reply)
        return false;
    bool ok = false;
    DBusMessageIter args, variant;
    // Properties.Get wraps its answer in a variant, so the number is one level down.
    if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&args, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32) {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            // Both 32-bit types are read into the same four bytes; the cast keeps a large unsigned
            // value, such as 4294967295, from turning into -1.
            value = type == DBUS_TYPE_INT32 ? v : static_cast<dbus_uint32_t>(v);
            ok = true;
        } else if (type == DBUS_TYPE_INT64 || type == DBUS_TYPE_UINT64) {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            value = v;
            ok = true;
        }
    }
    dbus_message_unref(reply);
    return ok;
}

// rtkit refuses a process whose real-time threads could run without a CPU-time limit.
bool limitRealtimeCpu(long long maxUs) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) < 0)
        return false;
    // A hard limit already low enough is kept. Otherwise both limits are set: with maxUs 200000, a
    // hard limit of 100000 stays, an unlimited one becomes 200000. An unprivileged process can't
    // raise it again.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= rlim_t(maxUs))
        return true;
    limit.rlim_cur = limit.rlim_max = rlim_t(maxUs);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool makeThreadRealtime(DBusConnection *bus, pid_t tid, int priority) {
    DBusMessage *message = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime");
    if (!message)
        return false;
    const dbus_uint64_t thread = dbus_uint64_t(tid);
    const dbus_uint32_t value = dbus_uint32_t(priority);
    dbus_message_append_args(message, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    DBusMessage *reply = call(bus, message);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

// libdbus reads the system bus's address from the environment once per process; each
// device asks the bus that the environment names when it starts.
DBusConnection *systemBus() {
    DBusError error;
    dbus_error_init(&error);
    const char *address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    DBusConnection *bus = address ? dbus_connection_open_private(address, &error)
                                  : dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    // dbus_connection_open_private doesn't register with the bus, which must come before other
    // calls; dbus_bus_get_private has already done it.
    if (bus && address && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    dbus_error_free(&error);
    return bus;
}

} // namespace

int askForRealtime(pid_t tid, int wanted) {
    DBusConnection *bus = systemBus();
    if (!bus)
        return 0;
    // By default libdbus exits the process when a connection from dbus_bus_get_private drops.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    int granted = 0;
    long long maxPriority = 0, maxCpuUs = 0;
    if (integerProperty(bus, "MaxRealtimePriority", maxPriority) && maxPriority > 0 &&
        integerProperty(bus, "RTTimeUSecMax", maxCpuUs) && maxCpuUs > 0 && limitRealtimeCpu(maxCpuUs)) {
        // Wanting 30 where the maximum is 20 asks for 20.
        const int priority = int(std::min<long long>(wanted, maxPriority));
        if (makeThreadRealtime(bus, tid, priority))
            granted = priority;
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}

} // namespace voice
