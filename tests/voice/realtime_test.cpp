/*
 * Checks that the player's sound thread asks RealtimeKit for real-time scheduling and still plays
 * a prompt whole. The fixture starts a private bus daemon and points DBUS_SYSTEM_BUS_ADDRESS at it
 * before the test makes its player, and puts the variable back afterwards. On that bus a fake
 * RealtimeKit answers from its own thread and leaves the thread id and priority it was asked for
 * in two atomics, which the test polls. The prompt is then recorded from the sink's monitor and
 * measured.
 */
#include "promptplayer.h"
#include "eventpump.h"
#include "soundlab.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Serves both as the bus name to own and as the interface of the call matched in answer().
constexpr const char *kRtkit = "org.freedesktop.RealtimeKit1";
constexpr int kMaxPriority = 20;          // rtkit's defaults
// In microseconds, so 0.2 s.
constexpr long long kMaxCpuUs = 200000;

// RealtimeKit as the desktop offers it, on a bus of the test's own: answers its two
// limits and records the thread it is asked to make real-time.
class FakeRealtimeKit {
public:
    explicit FakeRealtimeKit(const std::string &address) {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other libdbus users in this process, the player
        // among them, and its owner may close it.
        bus_ = dbus_connection_open_private(address.c_str(), &error);
        // The name is claimed before the thread starts, so the connection is used by one thread at
        // a time. Without queueing, a name already taken shows at once as serving() being false.
        if (bus_ && dbus_bus_register(bus_, &error))
            named_ = dbus_bus_request_name(bus_, kRtkit, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                     DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        if (named_)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeRealtimeKit() {
        // The thread must be gone before the connection is closed under it. It sees the flag after
        // at most about 20 ms of waiting.
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (bus_) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }
    bool serving() const { return named_; }
    // Zero means not asked yet; the test waits for it to change.
    std::atomic<long long> thread{0};
    std::atomic<int> priority{0};

private:
    void serve() {
        while (running_) {
            // Waits up to 20 ms for traffic, which bounds how late a stop is noticed.
            dbus_connection_read_write(bus_, 20);
            // A popped message belongs to the caller, hence the unref after the answer.
            while (DBusMessage *message = dbus_connection_pop_message(bus_)) {
                answer(message);
                dbus_message_unref(message);
            }
        }
    }
    void answer(DBusMessage *message) {
        DBusMessage *reply = nullptr;
        // The two limits differ in type: the priority goes out as a 32-bit variant "i", the time
        // as a 64-bit "x". Signature and appended type must agree.
        if (dbus_message_is_method_call(message, DBUS_INTERFACE_PROPERTIES, "Get")) {
            const char *interface = nullptr, *name = nullptr;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID);
            reply = dbus_message_new_method_return(message);
            DBusMessageIter args, variant;
            dbus_message_iter_init_append(reply, &args);
            if (name && std::string(name) == "MaxRealtimePriority") {
                const dbus_int32_t value = kMaxPriority;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
            } else {
                // Other properties are answered with 0 and not with an error.
                const dbus_int64_t value = std::string(name ? name : "") == "RTTimeUSecMax" ? kMaxCpuUs : 0;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &value);
            }
            dbus_message_iter_close_container(&args, &variant);
        } else if (dbus_message_is_method_call(message, kRtkit, "MakeThreadRealtime")) {
            dbus_uint64_t tid = 0;
            dbus_uint32_t asked = 0;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &asked,
                                  DBUS_TYPE_INVALID);
            // Stored before the thread id: the test waits for the id and then reads the priority,
            // which must be there by then.
            priority = int(asked);
            thread = (long long)tid;
            reply = dbus_message_new_method_return(message);
        } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
            // An error lets the caller go on instead of waiting for its timeout. Signals, such as
            // the bus's own notices, get no reply.
            reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        if (reply) {
            dbus_connection_send(bus_, reply, nullptr);
            dbus_connection_flush(bus_);
            dbus_message_unref(reply);
        }
    }

    DBusConnection *bus_ = nullptr;
    bool named_ = false;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The system bus stands in for the desktop's, with RealtimeKit on it.
class RealtimeKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!soundlab::serverExpected())
            GTEST_SKIP() << "no PULSE_SERVER: run through tools/dev.sh test";
        if (qgetenv("TESSARIN_TEST_SERVER").startsWith("pipewire"))
            GTEST_SKIP() << "on PipeWire, its own RT module makes the data thread real-time";
        ASSERT_TRUE(dir.isValid());
        const QString socket = dir.filePath("bus");
        daemon.start("dbus-daemon",
                     {"--session", "--nofork", "--nosyslog", "--print-address=1", "--address=unix:path=" + socket});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // It says its address once it answers there; the socket file comes a moment earlier.
        ASSERT_TRUE(daemon.waitForReadyRead(5000)) << "the test's bus did not start";
        address = "unix:path=" + QFile::encodeName(socket).toStdString();
        saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Kept apart from the value, since an unset variable and an empty one both read as empty.
        hadSaved = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(address));
    }
    void TearDown() override {
        if (hadSaved)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Ends the daemon before its directory is removed with the fixture.
        daemon.kill();
        daemon.waitForFinished(3000);
    }

    QTemporaryDir dir;
    QProcess daemon;
    std::string address;
    QByteArray saved;
    bool hadSaved = false;
};

TEST_F(RealtimeKitTest, TheSoundThreadAsksForRealtimeAndStillPlays) {
    FakeRealtimeKit kit(address);
    ASSERT_TRUE(kit.serving());
    // 165 ms at 800 Hz with no silence around it, so the recorded length can be compared directly.
    soundlab::writeTone(QFile::encodeName(dir.filePath("7.WAV")).toStdString(), 165, 800, 0);
    voice::PromptPlayer player(dir.path() + "/");
    // Connecting and the request may come in either order, so both are awaited.
    pumpUntil([&] { return player.connected() && kit.thread != 0; }, 5000);
    ASSERT_NE(kit.thread.load(), 0) << "RealtimeKit was never asked";
    // A thread of this process, not the one that made the player.
    EXPECT_TRUE(QFileInfo::exists(QString("/proc/self/task/%1").arg(kit.thread.load())));
    EXPECT_NE(kit.thread.load(), (long long)syscall(SYS_gettid));
    EXPECT_GE(kit.priority.load(), 1);
    EXPECT_LE(kit.priority.load(), kMaxPriority);
    rlimit limit{};
    // The hard limit, in microseconds. Where none is set it reads as the largest value and fails
    // the check.
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_LE(limit.rlim_max, rlim_t(kMaxCpuUs)) << "RealtimeKit refuses a process without this limit";

    soundlab::MonitorRecorder recorder;
    // The recording must be running before the key, or the start of the tone would be lost.
    recorder.waitUntilReceiving(0);
    pumpFor(100);
    player.PlayPrompt("7");
    player.WaitPromptEnd();
    pumpFor(100);
    const auto segments = soundlab::findSegments(recorder.stop());
    // One segment means played once and without a hole: more than 2 ms of quiet would split it in
    // two.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, 165, 4);
}

} // namespace
