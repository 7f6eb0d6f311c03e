/*
 * Runs update::notifyDesktop against a real dbus-daemon started for the test, on which a thread
 * owns the notification service's name and answers its calls. The tests point
 * DBUS_SESSION_BUS_ADDRESS at the bus they want before the call, which keeps them off the
 * desktop's own session. The thread records the texts under a mutex before it replies, so a caller
 * that waits for the reply finds them in place.
 */
#include "notifier.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A private session bus with a stand-in for the desktop's notification service that
// answers Notify and remembers its text arguments.
class FakeNotificationService {
public:
    // A step that fails returns early and leaves the thread unstarted, which is what ready()
    // reports. The address and pid are kept even then, so the destructor can still end the daemon.
    explicit FakeNotificationService(std::vector<std::string> capabilities = {"body"})
        : capabilities_(std::move(capabilities)) {
        // With --fork the daemon goes on in the background, so pclose() does not wait for it to
        // end. It prints the address on the first line and the pid on the second, hence the order
        // of the two reads.
        FILE *daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
        char line[512] = {};
        if (daemon && std::fgets(line, sizeof line, daemon))
            address_ = std::string(line, std::strcspn(line, "\n"));
        if (daemon && std::fgets(line, sizeof line, daemon))
            pid_ = std::atoi(line);
        if (daemon)
            pclose(daemon);
        if (address_.empty())
            return;
        DBusError error;
        dbus_error_init(&error);
        // A private connection belongs to this object alone, so the destructor may close it;
        // libdbus forbids that for a shared one.
        bus_ = dbus_connection_open_private(address_.c_str(), &error);
        // Waiting in the queue for the name would not do, as calls go to its primary owner. The
        // name is held before the thread starts, so once ready() is true a call finds its
        // receiver.
        if (!bus_ || !dbus_bus_register(bus_, &error) ||
            dbus_bus_request_name(bus_, "org.freedesktop.Notifications", 0, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&error);
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    // The thread uses the connection, so it is joined before the connection is closed. The daemon
    // goes last, as it runs apart from this process and would outlive the test.
    ~FakeNotificationService() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (bus_) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }
    bool ready() const { return thread_.joinable(); }
    const std::string &address() const { return address_; }
    // What the last Notify carried, recorded before it was answered.
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    int calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void serve() {
        while (running_) {
            // The 50 ms limit is how often running_ is looked at while the bus is quiet. This call
            // only moves bytes in and out, so the queued messages are popped by hand below.
            dbus_connection_read_write(bus_, 50);
            while (DBusMessage *message = dbus_connection_pop_message(bus_)) {
                if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify"))
                    answer(message);
                else if (dbus_message_is_method_call(message, "org.freedesktop.Notifications",
                                                     "GetCapabilities"))
                    answerCapabilities(message);
                // Popping hands over a reference, which is dropped here for whatever came in.
                // Messages that are neither call, such as the bus's own signals, go unanswered.
                dbus_message_unref(message);
            }
        }
    }
    // Collects the strings at the top level of the arguments only. Other types are stepped over
    // and containers are not entered, so the action list and the hints add nothing, and a usual
    // Notify leaves four texts: application name, icon, title and body.
    void answer(DBusMessage *call) {
        std::vector<std::string> texts;
        DBusMessageIter args;
        dbus_message_iter_init(call, &args);
        do {
            if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
                const char *text = nullptr;
                dbus_message_iter_get_basic(&args, &text);
                texts.emplace_back(text);
            }
        } while (dbus_message_iter_next(&args));
        {
            // Recorded before the reply is sent; the other way round, the test could read the
            // texts and the count before they are set.
            std::lock_guard<std::mutex> lock(mutex_);
            texts_ = texts;
            ++calls_;
        }
        DBusMessage *reply = dbus_message_new_method_return(call);
        // The caller expects a uint32, the id of the notification, in the reply. No test here
        // looks at its value.
        const dbus_uint32_t id = 7;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
        dbus_connection_send(bus_, reply, nullptr);
        // Sending only queues the reply. The flush writes it out now, so the caller does not wait
        // for the next round of serve().
        dbus_connection_flush(bus_);
        dbus_message_unref(reply);
    }
    void answerCapabilities(DBusMessage *call) {
        DBusMessage *reply = dbus_message_new_method_return(call);
        DBusMessageIter args, list;
        dbus_message_iter_init_append(reply, &args);
        // The reply is one array of strings, filled through an iterator of its own, which has to
        // be closed before the message is sent. With no capabilities it is an empty array, still a
        // valid answer.
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
        for (const std::string &capability : capabilities_) {
            // libdbus takes the address of the pointer, not the pointer itself, so the text needs
            // a variable.
            const char *text = capability.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&args, &list);
        dbus_connection_send(bus_, reply, nullptr);
        dbus_connection_flush(bus_);
        dbus_message_unref(reply);
    }

    std::vector<std::string> capabilities_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    int calls_ = 0;
    std::string address_;
    pid_t pid_ = 0;
    DBusConnection *bus_ = nullptr;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

TEST(NotifyDesktop, SendsTheMessageToTheNotificationService) {
    FakeNotificationService service;
    ASSERT_TRUE(service.ready()) << "could not start a private D-Bus session";
    setenv("DBUS_SESSION_BUS_ADDRESS", service.address().c_str(), 1);
    EXPECT_TRUE(update::notifyDesktop("Tessarin update", "Tessarin 2.1 is available."));
    EXPECT_EQ(service.calls(), 1);
    EXPECT_EQ(service.texts(), (std::vector<std::string>{"Tessarin", "tessarin", "Tessarin update",
                                                          "Tessarin 2.1 is available."}));
}

// The same body goes to a service with and without "body-markup". Where markup is rendered, & and
// the angle brackets must arrive as entities; elsewhere the user would see the entities
// themselves, so the body must arrive unchanged.
TEST(NotifyDesktop, EscapesTheBodyWhereTheServiceRendersMarkup) {
    const std::string body = "Tessarin 2.1 is available. https://example.com/get?a=1&b=<2>";
    for (bool markup : {false, true}) {
        FakeNotificationService service(markup ? std::vector<std::string>{"body", "body-markup"}
                                               : std::vector<std::string>{"body"});
        ASSERT_TRUE(service.ready());
        setenv("DBUS_SESSION_BUS_ADDRESS", service.address().c_str(), 1);
        EXPECT_TRUE(update::notifyDesktop("Tessarin update", body));
        // Stops the test here if a text is missing, as index 3, the body, is read next.
        ASSERT_EQ(service.texts().size(), 4u);
        EXPECT_EQ(service.texts()[3], markup ? "Tessarin 2.1 is available. "
                                               "https://example.com/get?a=1&amp;b=&lt;2&gt;"
                                             : body);
    }
}

// No socket exists at this path, so connecting fails, and the call has to report that by returning
// false.
TEST(NotifyDesktop, FailsQuietlyWithoutASessionBus) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessarin-bus", 1);
    EXPECT_FALSE(update::notifyDesktop("Tessarin update", "x"));
}

} // namespace
