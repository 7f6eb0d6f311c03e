// What the sound server does while the user types: every key is still heard (where the
// server puts the stream), and no wait hangs.
#include "promptplayer.h"
#include "eventpump.h"
#include "soundlab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

bool onPipeWire() { return qgetenv("TESSARIN_TEST_SERVER").startsWith("pipewire"); }

void shell(const QString &command) {
    QProcess::execute("sh", {"-c", command});
}

bool awaitSource(const QString &name) {
    const QString probe = "pactl list short sources | cut -f2 | grep -qx " + name;
    QElapsedTimer t;
    t.start();
    while (QProcess::execute("sh", {"-c", probe}) != 0) {
        if (t.elapsed() > 5000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

int loudest(const std::vector<int16_t> &samples) {
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Every playback stream of the server moved to `sink`.
QString moveStreamsTo(const QString &sink) {
    return "for i in $(pactl list short sink-inputs | cut -f1); do pactl move-sink-input $i " + sink + "; done";
}

struct ServerEvent {
    const char *name;
    bool pipeWireOnly;
    const char *during; // at the start of the second burst of keys
    const char *after;  // at the start of the third
    bool heardWhileDuring; // the keys meanwhile can be heard (not on a sleeping sink)
    bool onOtherSink = false; // and are heard on the other sink
};

// Made at the start of each case: a second sink to move to.
const char *const kOtherSink = "tessarin_other";

const ServerEvent kEvents[] = {
    {"StreamMovedToAnotherSinkAndBack", false, "MOVE_OTHER", "MOVE_BACK", true, true},
    {"DefaultSinkChangedAndBack", false, "pactl set-default-sink tessarin_other",
     "pactl set-default-sink tessarin_null", true, true},
    {"SinkSuspendedAndResumed", false, "pactl suspend-sink tessarin_null 1", "pactl suspend-sink tessarin_null 0",
     false},
    {"GraphRateChangedTo44100", true, "pw-metadata -n settings 0 clock.force-rate 44100",
     "pw-metadata -n settings 0 clock.force-rate 0", true},
    {"AnotherClientForcesASmallQuantumAndLeaves", true, "pw-metadata -n settings 0 clock.force-quantum 64",
     "pw-metadata -n settings 0 clock.force-quantum 0", true},
};

class ServerEventTest : public ::testing::TestWithParam<ServerEvent> {
protected:
    struct Key {
        QString prompt;
        int burst;
    };

    void SetUp() override {
        if (!soundlab::serverExpected())
            GTEST_SKIP() << "no PULSE_SERVER: run through tools/dev.sh test";
        if (GetParam().pipeWireOnly && !onPipeWire())
            GTEST_SKIP() << "a PipeWire graph setting";
        ASSERT_TRUE(folder.isValid());
        soundlab::writeSweep(path("short"), 160, 300, 700);
        soundlab::writeSweep(path("long"), 330, 1000, 1800);
        shell(QString("pactl load-module module-null-sink sink_name=%1 rate=22050 channels=1 >/dev/null").arg(kOtherSink));
        // A recorder asking for a source the server has not yet made is quietly given another.
        ASSERT_TRUE(awaitSource(QString(kOtherSink) + ".monitor")) << "the second sink never appeared";
        player = std::make_unique<voice::PromptPlayer>(folder.path() + "/");
        QElapsedTimer t;
        t.start();
        while (!player->connected() && t.elapsed() < 3000)
            pumpFor(10);
        ASSERT_TRUE(player->connected());
    }

    void TearDown() override {
        player.reset();
        shell("pactl set-default-sink tessarin_null; pactl suspend-sink tessarin_null 0");
        if (onPipeWire())
            shell("pw-metadata -n settings 0 clock.force-rate 0 >/dev/null; "
                  "pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null");
        shell(QString("pactl unload-module $(pactl list short modules | grep 'sink_name=%1' | cut -f1) 2>/dev/null").arg(kOtherSink));
    }

    std::string path(const QString &name) const {
        return QFile::encodeName(folder.filePath(name + ".WAV")).toStdString();
    }

    static QString command(const char *text) {
        if (QString(text) == "MOVE_OTHER")
            return moveStreamsTo(kOtherSink);
        if (QString(text) == "MOVE_BACK")
            return moveStreamsTo("tessarin_null");
        return text;
    }

    // Three bursts of 12 keys 250-350 ms apart; the event begins before the second and
    // ends before the third. Returns the keys in order.
    std::vector<Key> typeThroughEvent(const ServerEvent &event) {
        static const int kGapsMs[] = {300, 260, 340, 280, 320, 250, 350, 290, 310, 270};
        std::vector<Key> keys;
        for (int burst = 0; burst < 3; ++burst) {
            if (burst == 1)
                shell(command(event.during));
            if (burst == 2)
                shell(command(event.after));
            pumpFor(400); // the server settles
            for (int k = 0; k < 12; ++k) {
                const QString prompt = k % 2 ? "short" : "long";
                keys.push_back({prompt, burst});
                player->PlayPrompt(prompt);
                pumpFor(kGapsMs[(burst * 3 + k) % 10]);
            }
        }
        QElapsedTimer wait;
        wait.start();
        player->WaitPromptEnd();
        EXPECT_LT(wait.elapsed(), voice::PromptPlayer::kStartAllowanceMs + 1000) << "the last wait hung";
        EXPECT_TRUE(player->stopped());
        return keys;
    }

    // How many of the keys' prompts are found, in order, each within 1.5 s of the last.
    int heardInOrder(const std::vector<int16_t> &samples, const std::vector<Key> &keys) const {
        int heard = 0;
        std::size_t from = 0;
        bool any = false;
        for (const Key &key : keys) {
            const long at = soundlab::findOpening(samples, path(key.prompt), from, any ? 1500 : 60000);
            if (at < 0)
                continue;
            ++heard;
            any = true;
            from = std::size_t(at) + 1;
        }
        return heard;
    }

    QTemporaryDir folder;
    std::unique_ptr<voice::PromptPlayer> player;
};

TEST_P(ServerEventTest, EveryKeyIsHeardAndNothingHangs) {
    const ServerEvent &event = GetParam();
    soundlab::MonitorRecorder mainSink("tessarin_null.monitor");
    soundlab::MonitorRecorder otherSink(std::string(kOtherSink) + ".monitor");
    mainSink.waitUntilReceiving(0);
    otherSink.waitUntilReceiving(0);
    pumpFor(200);
    const std::vector<Key> keys = typeThroughEvent(event);
    pumpFor(300);
    const auto onMain = mainSink.stop();
    const auto onOther = otherSink.stop();
    ASSERT_TRUE(mainSink.ok());
    ASSERT_TRUE(otherSink.ok());

    std::vector<Key> before, during, after;
    for (const Key &key : keys)
        (key.burst == 0 ? before : key.burst == 1 ? during : after).push_back(key);
    EXPECT_EQ(heardInOrder(onMain, before), int(before.size())) << "before";
    EXPECT_EQ(heardInOrder(onMain, after), int(after.size())) << "after";
    if (event.heardWhileDuring) {
        // On whichever sink the stream was meanwhile.
        const int heardOnOther = heardInOrder(onOther, during);
        const int heardOnMain = heardInOrder(onMain, during);
        const int heard = event.onOtherSink ? heardOnOther : heardOnMain;
        EXPECT_EQ(heard, int(during.size()))
            << "during; meanwhile heard on the first sink " << heardOnMain << ", on the second " << heardOnOther
            << "; the second's recording " << onOther.size() << " samples, loudest " << loudest(onOther);
        if (!event.onOtherSink) {
            EXPECT_EQ(heardOnOther, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerEventTest, ::testing::ValuesIn(kEvents),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
