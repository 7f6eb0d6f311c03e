#include "promptplayer.h"
#include "eventpump.h"
#include "soundlab.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

using voice::PromptPlayer;

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Without yielding the processor, as a thread busy opening a file would.
void spinFor(double ms) {
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < qint64(ms * 1e6)) {
    }
}

// Lengths of the test prompts "0" to "9": all different, so the order can be told.
int toneMs(int digit) { return 60 + 15 * digit; }

class PromptPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!soundlab::serverExpected())
            GTEST_SKIP() << "no PULSE_SERVER: run through tools/dev.sh test";
        ASSERT_TRUE(folder.isValid());
        for (int d = 0; d <= 9; ++d)
            tone(QString::number(d), toneMs(d));
        tone("long", 1000, 500);
        player = std::make_unique<PromptPlayer>(folder.path() + "/");
        pumpUntil([this] { return player->connected(); }, 3000);
        ASSERT_TRUE(player->connected()) << "sound server not reachable at " << std::getenv("PULSE_SERVER");
    }

    // No silence around the tone by default, so that a prompt cut at either end shows in
    // its length.
    void tone(const QString &name, int ms, double hz = 800, int padMs = 0) {
        soundlab::writeTone(QFile::encodeName(folder.filePath(name + ".WAV")).toStdString(), ms, hz, padMs);
    }


    // Records what the sink plays while `action` runs, with some silence around it.
    template <typename F> std::vector<int16_t> recordSamples(F action) {
        soundlab::MonitorRecorder recorder;
        recorder.waitUntilReceiving(0);
        pumpFor(150);
        action();
        pumpFor(150);
        const auto samples = recorder.stop();
        EXPECT_TRUE(recorder.ok());
        return samples;
    }
    template <typename F> std::vector<soundlab::Segment> record(F action) {
        return soundlab::findSegments(recordSamples(action));
    }

    QTemporaryDir folder;
    std::unique_ptr<PromptPlayer> player;
};

// PipeWire's own API where PipeWire is the server, libpulse on PulseAudio.
TEST_F(PromptPlayerTest, TalksToTheServerInItsOwnTerms) {
    const bool pipeWire = qgetenv("TESSARIN_TEST_SERVER").startsWith("pipewire");
    EXPECT_EQ(player->server(), pipeWire ? voice::SoundDevice::Server::PipeWire : voice::SoundDevice::Server::PulseAudio);
}

TEST_F(PromptPlayerTest, PlaysAPromptWhole) {
    const auto segments = record([this] {
        player->PlayPrompt("7");
        player->WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, toneMs(7), 4);
}

// Longer than what is written at once, after prompts that ran out: the rest must follow
// without a hole.
TEST_F(PromptPlayerTest, LongPromptPlaysWholeAfterShortOnes) {
    for (const char *name : {"1", "2", "3"}) {
        player->PlayPrompt(name);
        player->WaitPromptEnd();
    }
    pumpFor(100);
    const auto segments = record([this] {
        player->PlayPrompt("long");
        player->WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, 1000, 4);
}

TEST_F(PromptPlayerTest, NextPromptCutsTheFirstOffAtOnce) {
    tone("padded-3", toneMs(3), 800, 20); // its leading silence sets it apart from the cut tone
    const auto segments = record([this] {
        player->PlayPrompt("long");
        pumpFor(200);
        player->PlayPrompt("padded-3");
        player->WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_LT(segments[0].lengthMs, 500); // of 1000
    EXPECT_NEAR(segments[1].lengthMs, toneMs(3), 4);
}

// Wherever a key finds the old prompt, it fades out: no step at the splice larger than
// the tone's own. The new prompt has the old one's pitch, so that its own onset is no
// larger a step either.
TEST_F(PromptPlayerTest, ACutFadesTheOldPromptOutWithoutAClick) {
    tone("padded-500", toneMs(3), 500, 20); // apart from the fade, which it may start over
    const int ownStep = int(12000 * 2 * M_PI * 500 / soundlab::kRate * 1.15); // room for conversions
    const std::size_t tenMs = soundlab::kRate / 100;
    for (int i = 0; i < 8; ++i) {
        const int cutAtMs = 150 + 23 * i; // at many phases of the tone
        const auto samples = recordSamples([&] {
            player->PlayPrompt("long");
            pumpFor(cutAtMs);
            player->PlayPrompt("padded-500");
            player->WaitPromptEnd();
        });
        const auto segments = soundlab::findSegments(samples);
        ASSERT_GE(segments.size(), 1u);
        ASSERT_LT(segments[0].lengthMs, 900) << "the long prompt was not cut";
        const auto end = std::size_t((segments[0].startMs + segments[0].lengthMs) * soundlab::kRate / 1000);
        int largest = 0;
        for (std::size_t s = end - tenMs; s < std::min(end + tenMs / 2, samples.size()); ++s)
            largest = std::max(largest, std::abs(int(samples[s]) - int(samples[s - 1])));
        EXPECT_LE(largest, ownStep) << "a click where the prompt was cut after " << cutAtMs << " ms";
    }
}

// On PulseAudio the key's prompt does not wait for the old one's fade to end: it starts
// under it. Its 3 ms of leading silence are shorter than the fade, so that the two make
// one sound when it does, and two when it waits. The key's file is opened a little after
// the cut, as on a machine where opening it takes longer than the server takes to answer.
TEST_F(PromptPlayerTest, ACuttingKeysPromptStartsUnderTheOldOnesFade) {
    if (player->server() != voice::SoundDevice::Server::PulseAudio)
        GTEST_SKIP() << "PipeWire's mixer starts it after the fade, inside the same quantum";
    tone("padded-3ms", toneMs(2), 600, 3);
    int joined = 0;
    std::string gaps;
    for (int i = 0; i < 10; ++i) {
        const auto segments = record([&] {
            player->PlayPrompt("long");
            pumpFor(150 + 17 * i);
            player->CloseDevice();
            spinFor(0.6);
            player->OpenAndPlay("padded-3ms");
            player->WaitPromptEnd();
        });
        ASSERT_GE(segments.size(), 1u);
        ASSERT_LT(segments[0].lengthMs, 900) << "the long prompt was not cut";
        if (segments.size() == 1)
            ++joined;
        else
            gaps += " " + std::to_string(segments[1].startMs - segments[0].startMs - segments[0].lengthMs);
    }
    // Leeway for a test thread that loses the processor between the cut and the key.
    EXPECT_GE(joined, 8) << "silences (ms) between the old prompt and the key's:" << gaps;
}

// Each digit a sweep of its own range, so that its opening is found even where it follows
// the one before without a pause.
TEST_F(PromptPlayerTest, ReadoutPlaysEachPromptWholeInOrder) {
    const QString digits = "1234567890";
    auto file = [&](int d) { return QFile::encodeName(folder.filePath(QString("r%1.WAV").arg(d))).toStdString(); };
    for (int d = 0; d <= 9; ++d)
        soundlab::writeSweep(file(d), toneMs(d), 300 + 300 * d, 500 + 300 * d);
    const auto samples = recordSamples([&] {
        for (QChar d : digits) {
            player->WaitPromptEnd();
            player->PlayPrompt(QString("r%1").arg(d));
        }
        player->WaitPromptEnd();
    });
    long previous = -1;
    std::vector<double> silencesMs;
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits[i].digitValue();
        const long at = previous < 0 ? soundlab::findOpening(samples, file(d), 0, 3000)
                                     : soundlab::findOpening(samples, file(d), std::size_t(previous) + 1, 600);
        ASSERT_GE(at, 0) << "digit " << i << " not heard";
        if (previous >= 0) {
            const double silenceMs = (at - previous) * 1000.0 / soundlab::kRate - toneMs(digits[i - 1].digitValue());
            EXPECT_GE(silenceMs, -1) << "digit " << i - 1 << " cut"; // the next began before its end
            silencesMs.push_back(silenceMs);
        }
        previous = at;
    }
    // A pause the player makes itself (a guessed drain time, padding) lengthens every gap;
    // this process waiting for a busy processor lengthens one or two.
    std::sort(silencesMs.begin(), silencesMs.end());
    EXPECT_LE(silencesMs[silencesMs.size() / 2], 60) << "median silence between prompts";
    EXPECT_LE(silencesMs.back(), 400) << "longest silence between prompts";
    const auto segments = soundlab::findSegments(samples);
    ASSERT_FALSE(segments.empty());
    const double lastEndMs = segments.back().startMs + segments.back().lengthMs;
    EXPECT_NEAR(lastEndMs - previous * 1000.0 / soundlab::kRate, toneMs(0), 4); // the last whole
}

// Typing at a person's pace: keys 0.25-0.35 s apart, so that a key often cuts the prompt
// before it mid-word and as often comes after it has run out and drained. Every key's
// prompt must be heard from its opening on, in time, for minutes on end.
class TypingTest : public PromptPlayerTest {
protected:
    struct Key {
        QString prompt;
        qint64 atMs; // since the first key
    };

    void SetUp() override {
        PromptPlayerTest::SetUp();
        if (IsSkipped())
            return;
        sweep("short", 160, 300, 700);   // runs out before the next key
        sweep("long", 330, 1000, 1800);  // cut by the next key
        sweep("reset", 580, 2200, 3500);  // the D key's prompt, before each burst
    }

    void sweep(const QString &name, int ms, double fromHz, double toHz) {
        soundlab::writeSweep(path(name), ms, fromHz, toHz);
    }
    std::string path(const QString &name) const {
        return QFile::encodeName(folder.filePath(name + ".WAV")).toStdString();
    }

    // Plays the keys at their times, pumping events in between as the window does.
    std::vector<Key> type(const std::vector<Key> &keys) {
        std::vector<Key> done;
        QElapsedTimer clock;
        clock.start();
        for (const Key &key : keys) {
            pumpFor(key.atMs - clock.elapsed());
            done.push_back({key.prompt, clock.elapsed()});
            player->PlayPrompt(key.prompt);
        }
        player->WaitPromptEnd();
        return done;
    }

    // Each key's prompt opening found in order, each where its key was pressed (placed by
    // the key found before it), so that none is lost or late.
    // Within `toleranceMs` of its place: by default a few server periods.
    void expectEveryKeyHeard(const std::vector<int16_t> &samples, const std::vector<Key> &keys, int toleranceMs = 60) {
        const int kToleranceMs = toleranceMs;
        // A key that this test, held back by a busy processor, pressed so soon after the one
        // before that the second cut the first before its opening could sound: that prompt
        // is rightly not heard.
        constexpr int kOpeningRoomMs = 80;
        constexpr int kPassageMs = 40;
        const auto index = [](double ms) { return std::size_t(std::max(0.0, ms) * soundlab::kRate / 1000); };
        std::size_t from = 0;
        double latencyMs = -1;
        int lost = 0, crowded = 0, openingUnrecorded = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i + 1 < keys.size() && keys[i + 1].atMs - keys[i].atMs < kOpeningRoomMs) {
                ++crowded;
                continue;
            }
            const std::string file = path(keys[i].prompt);
            const std::size_t searchFrom =
                latencyMs < 0 ? 0 : std::max(from, index(latencyMs + keys[i].atMs - 2 * kToleranceMs));
            const int searchMs = latencyMs < 0 ? 3000 : 4 * kToleranceMs;
            long at = soundlab::findOpening(samples, file, searchFrom, searchMs);
            if (at < 0) {
                // Under load the recording itself may lose a server period (its timeline
                // then runs ahead by as much): where that took a prompt's opening, the
                // prompt was still heard if the passage after it is there, in place.
                const long passage = soundlab::findPassage(samples, file, searchFrom, searchMs + kPassageMs, kPassageMs);
                if (passage >= 0) {
                    at = std::max(0L, passage - long(index(kPassageMs)));
                    ++openingUnrecorded;
                }
            }
            if (at < 0) {
                // Late, or not there at all: where its opening comes next, if it does.
                const long later = soundlab::findOpening(samples, file, from, 3000);
                const double offMs = later < 0 ? 0 : later * 1000.0 / soundlab::kRate - latencyMs - keys[i].atMs;
                ADD_FAILURE() << "key " << i << " (" << keys[i].prompt.toStdString() << ") not heard"
                              << (later < 0 ? std::string() : ", next such opening " + std::to_string(offMs) + " ms off");
                ++lost;
                continue;
            }
            const double atMs = at * 1000.0 / soundlab::kRate;
            if (latencyMs < 0)
                latencyMs = atMs - keys[i].atMs;
            const bool inPlace = std::abs(atMs - latencyMs - keys[i].atMs) <= kToleranceMs;
            EXPECT_TRUE(inPlace) << "key " << i << " heard " << atMs - latencyMs - keys[i].atMs << " ms off its place";
            // The sink's clock need not run at the pace of this process's (a null sink of
            // PipeWire 1.4 runs slow here by about 0.7 %): each key is placed from the one
            // found before it, so that a slow drift over minutes is no fault; not from a key
            // heard out of place, which would put the next out of place too.
            if (inPlace)
                latencyMs = atMs - keys[i].atMs;
            from = std::size_t(at) + 1;
        }
        EXPECT_EQ(lost, 0) << "of " << keys.size();
        if (openingUnrecorded > 0)
            std::printf("%d of %zu keys heard without their opening in the recording\n", openingUnrecorded, keys.size());
        if (crowded > 0)
            std::printf("%d of %zu keys pressed too soon after the one before to be heard\n", crowded, keys.size());
    }

    // Bursts of 20 keys after a reset, alternating the two prompts, 250-350 ms apart.
    static std::vector<Key> bursts(int count) {
        static const int kGapsMs[] = {300, 260, 340, 280, 320, 250, 350, 290, 310, 270};
        std::vector<Key> keys;
        qint64 at = 0;
        for (int b = 0; b < count; ++b) {
            keys.push_back({"reset", at});
            at += 700;
            for (int k = 0; k < 20; ++k) {
                keys.push_back({k % 2 ? "short" : "long", at});
                at += kGapsMs[(b * 3 + k) % 10];
            }
            at += 500;
        }
        return keys;
    }

    void typeBurstsAndExpectEveryKeyHeard(int count, int toleranceMs = 60) {
        soundlab::MonitorRecorder recorder;
        recorder.waitUntilReceiving(0);
        pumpFor(150);
        const auto keys = type(bursts(count));
        pumpFor(150);
        const auto samples = recorder.stop();
        ASSERT_TRUE(recorder.ok());
        expectEveryKeyHeard(samples, keys, toleranceMs);
    }
};

TEST_F(TypingTest, EveryKeyIsHeardInBurstsOfKeys) { typeBurstsAndExpectEveryKeyHeard(4); }

// Both processors kept busy by other programs, as a build does: this program gets no more
// than its share and waits for it, yet every key is heard (a little later, at worst, when
// the processor came late to the key). Loops are added only where a processor is idle: on a
// machine already busy, more would test a load heavier than every processor at work.
TEST_F(TypingTest, EveryKeyIsHeardWithBothCoresBusy) {
    const int idle = soundlab::idleProcessors();
    std::printf("%d processors idle before the loops\n", idle);
    soundlab::BusyLoops busy(std::max(1, idle));
    typeBurstsAndExpectEveryKeyHeard(4, 120);
}

// A readout, each prompt played once the one before has stopped, with keys pressed into it
// as a user typing on while the equals key reads a result: every prompt of both is heard.
TEST_F(TypingTest, KeysPressedIntoAReadoutAreHeardAndTheReadoutGoesOn) {
    std::vector<Key> played;
    QElapsedTimer clock;
    auto play = [&](const QString &name) {
        played.push_back({name, clock.elapsed()});
        player->PlayPrompt(name);
    };
    soundlab::MonitorRecorder recorder;
    recorder.waitUntilReceiving(0);
    pumpFor(150);
    clock.start();
    for (int atMs : {400, 1150, 2050}) // each well into a readout prompt
        QTimer::singleShot(atMs, [&] { play("reset"); });
    for (int i = 0; i < 12; ++i) {
        player->WaitPromptEnd();
        play(i % 2 ? "short" : "long");
    }
    player->WaitPromptEnd();
    pumpFor(150);
    const auto samples = recorder.stop();
    ASSERT_TRUE(recorder.ok());
    ASSERT_EQ(played.size(), 15u);
    expectEveryKeyHeard(samples, played);
}

// The playback streams that the server has, by index.
QStringList sinkInputs() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    pactl.waitForFinished();
    QStringList ids;
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        ids << line.section('\t', 0, 0);
    return ids;
}

// The sound server's clients, as the server lists them (pactl itself among them).
int serverClients() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "clients"});
    pactl.waitForFinished();
    return int(QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size());
}

// The program reaches the sound server only once its window shows. Nothing connects before
// startDevice(); the prompt of a key pressed before it is heard whole once the device is
// there (an earlier key's prompt replaced, as the next key cuts it), and the wait lasts
// until then.
TEST_F(PromptPlayerTest, APromptAskedForBeforeTheDeviceStartsIsHeardWholeOnceItIs) {
    PromptPlayer late(folder.path() + "/", nullptr, PromptPlayer::Start::OnRequest);
    int clients = -1, clientsBeforeStart = -1, clientsAfter = -1;
    QElapsedTimer sinceKey;
    const auto segments = record([&] {
        clients = serverClients(); // the recorder's among them
        late.PlayPrompt("2");
        late.PlayPrompt("7");
        sinceKey.start();
        EXPECT_FALSE(late.stopped());
        QTimer::singleShot(300, &late, [&] {
            clientsBeforeStart = serverClients();
            late.startDevice();
        });
        late.WaitPromptEnd();
        EXPECT_TRUE(late.deviceReady());
        EXPECT_TRUE(late.stopped());
        clientsAfter = serverClients();
    });
    EXPECT_EQ(clientsBeforeStart, clients);
    EXPECT_EQ(clientsAfter, clients + 1);
    EXPECT_GE(sinceKey.elapsed(), 300 + toneMs(7));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, toneMs(7), 4);
}

// A device started late plays later keys as one started at once does; a cut before the
// device is there leaves nothing to play.
TEST_F(PromptPlayerTest, ADeviceStartedLatePlaysLaterKeysAndHonoursACutBeforeIt) {
    PromptPlayer late(folder.path() + "/", nullptr, PromptPlayer::Start::OnRequest);
    late.PlayPrompt("long");
    late.CloseDevice();
    EXPECT_TRUE(late.stopped());
    const auto segments = record([&] {
        late.startDevice();
        pumpUntil([&] { return late.connected(); }, 5000);
        pumpFor(200); // the cut prompt would have begun by now
        late.PlayPrompt("4");
        late.WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, toneMs(4), 4);
}

// The window closes while the device is still being started: no crash, no hang.
TEST_F(PromptPlayerTest, APlayerEndedWhileItsDeviceStartsEndsCleanly) {
    for (int i = 0; i < 10; ++i) {
        PromptPlayer late(folder.path() + "/", nullptr, PromptPlayer::Start::OnRequest);
        late.PlayPrompt("1");
        late.startDevice();
        if (i % 2)
            pumpFor(i);
    }
    player->PlayPrompt("1");
    player->WaitPromptEnd();
    EXPECT_TRUE(player->stopped());
}

TEST_F(PromptPlayerTest, OneStreamServesEveryPrompt) {
    player->PlayPrompt("1");
    player->WaitPromptEnd();
    const QStringList first = sinkInputs();
    ASSERT_EQ(first.size(), 1);
    for (const char *name : {"2", "long", "3"}) {
        player->PlayPrompt(name);
        pumpFor(30);
        EXPECT_EQ(sinkInputs(), first) << name;
    }
    player->WaitPromptEnd();
    EXPECT_EQ(sinkInputs(), first);
}

TEST_F(PromptPlayerTest, WaitReportsStoppedOnlyAfterThePrompt) {
    QElapsedTimer timer;
    timer.start();
    player->PlayPrompt("long");
    player->WaitPromptEnd();
    EXPECT_TRUE(player->stopped());
    EXPECT_GE(timer.elapsed(), 1000);
}

TEST_F(PromptPlayerTest, PromptStartedDuringTheWaitLengthensIt) {
    QElapsedTimer timer;
    timer.start();
    player->PlayPrompt("1");
    QTimer::singleShot(50, [this] { player->PlayPrompt("long"); });
    player->WaitPromptEnd();
    EXPECT_TRUE(player->stopped());
    EXPECT_GE(timer.elapsed(), 1050);
}

TEST_F(PromptPlayerTest, WaitDispatchesEventsEvenWhenStopped) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    player->WaitPromptEnd();
    EXPECT_TRUE(ran);
}

TEST_F(PromptPlayerTest, UnplayableFilesEndTheWaitAtOnce) {
    QFile text(folder.filePath("text.WAV"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound file");
    text.close();
    for (const QString name : {"missing", "", "text"}) {
        QElapsedTimer timer;
        timer.start();
        player->PlayPrompt(name);
        player->WaitPromptEnd();
        EXPECT_TRUE(player->stopped()) << name.toStdString();
        // at once, not at the wait's deadline for a sink slow to start
        EXPECT_LT(timer.elapsed(), PromptPlayer::kStartAllowanceMs) << name.toStdString();
    }
}

// Prompt files a user (or anyone who can write the folder) may leave there: a header
// that claims hours of audio it does not have, and a real prompt far over the length cap.
TEST_F(PromptPlayerTest, HostilePromptFilesNeitherBlockNorBreakAKey) {
    QFile lying(folder.filePath("1.WAV")); // FLAC header: 2^36 - 1 frames, 8 channels, no audio
    ASSERT_TRUE(lying.open(QIODevice::WriteOnly));
    lying.write(QByteArray::fromHex("664c614380000022100010000000000000000ac44effffffffff") +
                QByteArray(16, '\0'));
    lying.close();
    soundlab::writeTone(QFile::encodeName(folder.filePath("huge.WAV")).toStdString(), 65000, 300, 0);
    // The key is not held up by loading: its work is that of a one-second prompt, not 65
    // times it (decoding and resampling 65 s would take tens of ms). Processor time, the least
    // of five, as a busy machine stretches the clock; the margin allows a sanitizer's cost of
    // opening the device again, which varies from key to key.
    const auto keyWorkMs = [this](const char *name) {
        double least = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double before = threadCpuMs();
            EXPECT_NO_THROW(player->PlayPrompt(name)) << name;
            least = std::min(least, threadCpuMs() - before);
            player->CloseDevice();
        }
        return least;
    };
    const double plainMs = keyWorkMs("long");
    for (const char *name : {"1", "huge"}) {
        const double workMs = keyWorkMs(name);
        std::printf("processor time of the key: %s %.2f ms, a one-second prompt %.2f ms\n", name, workMs, plainMs);
        EXPECT_LT(workMs, 5 * plainMs + 0.5) << name << ": " << workMs << " ms against " << plainMs << " ms";
    }
    player->PlayPrompt("1");
    player->WaitPromptEnd(); // nothing to play: ends
    EXPECT_TRUE(player->stopped());
    pumpFor(100); // the last cut's fade plays out, which an empty prompt does not wait for
    const auto segments = record([this] {
        player->PlayPrompt("3");
        player->WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, toneMs(3), 4);
}

TEST_F(PromptPlayerTest, ReplacedFileIsUsedAtTheNextPrompt) {
    const auto segments = record([this] {
        tone("x", 100);
        player->PlayPrompt("x");
        player->WaitPromptEnd();
        tone("x", 250);
        player->PlayPrompt("x");
        player->WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[0].lengthMs, 100, 4);
    EXPECT_NEAR(segments[1].lengthMs, 250, 4);
}

TEST_F(PromptPlayerTest, AbortedWaitThrows) {
    player->PlayPrompt("long");
    player->abortWaits();
    EXPECT_THROW(player->WaitPromptEnd(), voice::WaitAborted);
}

// A sound server of the test's own, of the kind the run uses, in a runtime folder of its
// own, so that it can be killed and started again: PulseAudio alone, or PipeWire with
// WirePlumber and its PulseAudio service (for the recorder). tools/testenv.sh says how a
// server of the kind is started.
class PrivateServer {
public:
    explicit PrivateServer(const QString &runtime)
        : runtime_(runtime), kind_(qEnvironmentVariable("TESSARIN_TEST_SERVER")),
          pulseCommand_(qEnvironmentVariable("TESSARIN_TEST_PULSE_SERVER_COMMAND")) {}
    ~PrivateServer() { stop(); }
    QString pulseSocket() const { return runtime_ + "/pulse/native"; }

    // Returns once a client can play on it (its null sink is the default).
    bool start() {
        QDir().mkpath(runtime_ + "/pulse");
        launch("dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + runtime_ + "/bus"});
        waitFor([&] { return QFile::exists(runtime_ + "/bus"); });
        if (kind_.startsWith("pipewire")) {
            // PipeWire of another version runs in a root of its own (tools/pipewire-root.sh).
            const QStringList prefix = kind_ == "pipewire"
                ? QStringList{}
                : QStringList{QFileInfo(pulseCommand_).path() + "/pipewire-root.sh", "run"};
            launch(prefix.value(0, "pipewire"), prefix.mid(1) + (prefix.isEmpty() ? QStringList{} : QStringList{"pipewire"}));
            waitFor([&] { return QFile::exists(runtime_ + "/pipewire-0"); });
            launch(prefix.value(0, "wireplumber"), prefix.mid(1) + (prefix.isEmpty() ? QStringList{} : QStringList{"wireplumber"}));
            launch(pulseCommand_, {kind_, pulseSocket()});
            waitFor([&] { return run("pactl", {"info"}) == 0; });
            run("pactl", {"load-module", "module-null-sink", "sink_name=tessarin_null rate=22050 channels=1"});
        } else {
            launch(pulseCommand_, {kind_, pulseSocket()});
        }
        return waitForSink();
    }
    void stop() {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            (*it)->kill();
            (*it)->waitForFinished();
        }
        processes_.clear();
        for (const char *socket : {"/pulse/native", "/pipewire-0", "/pipewire-0.lock", "/bus"})
            QFile::remove(runtime_ + socket);
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A bus of its own: the run's server holds the names on the run's bus.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_ + "/bus");
        env.remove("PIPEWIRE_REMOTE");
        env.insert("XDG_RUNTIME_DIR", runtime_);
        env.insert("PULSE_SERVER", "unix:" + pulseSocket());
        env.insert("PULSE_RUNTIME_PATH", runtime_ + "/pulse");
        return env;
    }
    void launch(const QString &program, const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        process->waitForStarted();
        processes_.push_back(std::move(process));
    }
    int run(const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    bool waitForSink() {
        return waitFor([&] {
            run("pactl", {"set-default-sink", "tessarin_null"});
            QProcess info;
            info.setProcessEnvironment(environment());
            info.start("pactl", {"info"});
            info.waitForFinished();
            return info.readAllStandardOutput().contains("Default Sink: tessarin_null");
        });
    }
    template <typename F> static bool waitFor(F done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 8000)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    QString runtime_;
    QString kind_;
    QString pulseCommand_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Points this process at the private server while it lives.
class ServerEnvironment {
public:
    explicit ServerEnvironment(const PrivateServer &server, const QString &runtime) {
        for (const char *name : {"PULSE_SERVER", "XDG_RUNTIME_DIR", "PIPEWIRE_REMOTE", "PULSE_RUNTIME_PATH"})
            saved_.push_back({name, qgetenv(name)});
        qputenv("PULSE_SERVER", ("unix:" + server.pulseSocket()).toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("PULSE_RUNTIME_PATH", (runtime + "/pulse").toUtf8());
        qunsetenv("PIPEWIRE_REMOTE");
    }
    ~ServerEnvironment() {
        for (const auto &[name, value] : saved_) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    std::vector<std::pair<const char *, QByteArray>> saved_;
};

// The server killed while keys are typed, then started again: the keys meanwhile neither
// hang nor fail, and sound is back within half a second of the new server.
TEST_F(PromptPlayerTest, SoundIsBackSoonAfterTheServerIsRestarted) {
    if (qEnvironmentVariableIsEmpty("TESSARIN_TEST_PULSE_SERVER_COMMAND"))
        GTEST_SKIP() << "no TESSARIN_TEST_PULSE_SERVER_COMMAND: run through tools/testenv.sh";
    // In the runtime folder, which a server in a root of its own sees too.
    QTemporaryDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()) + "/server-XXXXXX");
    PrivateServer server(runtime.path());
    ASSERT_TRUE(server.start());
    ServerEnvironment environment(server, runtime.path());
    PromptPlayer own(folder.path() + "/");
    pumpUntil([&] { return own.connected(); }, 5000);
    ASSERT_TRUE(own.connected());
    EXPECT_EQ(own.server(), player->server()); // the same kind as the run's

    server.stop();
    QElapsedTimer keys;
    keys.start();
    for (int i = 0; i < 5; ++i) { // typing on: no server
        own.PlayPrompt("long");
        pumpFor(100);
    }
    own.WaitPromptEnd();
    EXPECT_TRUE(own.stopped());
    // nothing waited for a server that is not there (the wait's deadline is past this)
    EXPECT_LT(keys.elapsed(), 500 + PromptPlayer::kStartAllowanceMs);

    ASSERT_TRUE(server.start());
    QElapsedTimer back;
    back.start();
    pumpUntil([&] { return own.connected(); }, 5000);
    const qint64 connectedMs = back.elapsed();
    RecordProperty("connected_ms_after_new_server", int(connectedMs));
    EXPECT_LE(connectedMs, 500) << "sound back only " << connectedMs << " ms after the new server";
    const auto segments = record([&] {
        own.PlayPrompt("4");
        own.WaitPromptEnd();
    });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].lengthMs, toneMs(4), 4);
}

// What the program writes to stderr meanwhile, for the messages a user sees there.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        std::fflush(stderr);
        std::string all;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            all += char(c);
        return all;
    }
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::fclose(file_);
    }

private:
    int saved_ = -1;
    std::FILE *file_ = nullptr;
};

int occurrences(const std::string &text, const std::string &line) {
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST_F(PromptPlayerTest, SaysOnceWhyItIsSilentAndOnceWhenSoundComesBack) {
    const std::string silent = "tessarin: no sound server: the voice is silent until one starts\n";
    const std::string back = "tessarin: sound server found: the voice speaks again\n";
    if (qEnvironmentVariableIsEmpty("TESSARIN_TEST_PULSE_SERVER_COMMAND"))
        GTEST_SKIP() << "no TESSARIN_TEST_PULSE_SERVER_COMMAND: run through tools/testenv.sh";
    QTemporaryDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()) + "/server-XXXXXX");
    PrivateServer server(runtime.path());
    std::optional<ServerEnvironment> environment(std::in_place, server, runtime.path());
    StderrCapture captured;
    std::string said;
    {
        PromptPlayer own(folder.path() + "/");
        pumpFor(300);
        for (const char *key : {"1", "2", "3"}) { // each key tries the server again
            own.PlayPrompt(key);
            own.WaitPromptEnd();
        }
        pumpFor(100);
        said = captured.text();
        EXPECT_EQ(occurrences(said, silent), 1) << said;
        EXPECT_EQ(occurrences(said, back), 0) << said;

        ASSERT_TRUE(server.start());
        own.PlayPrompt("1"); // the next key finds it
        pumpUntil([&] { return own.connected(); }, 5000);
        EXPECT_TRUE(own.connected());
        own.WaitPromptEnd();
        pumpFor(100);
        said = captured.text();
        EXPECT_EQ(occurrences(said, silent), 1) << said;
        EXPECT_EQ(occurrences(said, back), 1) << said;

        server.stop();
        pumpUntil([&] { return !own.connected(); }, 3000);
        own.PlayPrompt("2");
        own.WaitPromptEnd();
        pumpFor(100);
        said = captured.text();
    }
    captured.restore();
    environment.reset();
    EXPECT_EQ(occurrences(said, silent), 2) << said; // gone again: said again, once
    EXPECT_EQ(occurrences(said, back), 1) << said;
}

TEST_F(PromptPlayerTest, SaysNothingWhenTheServerIsThereFromTheStart) {
    StderrCapture captured;
    {
        PromptPlayer own(folder.path() + "/");
        pumpUntil([&] { return own.connected(); }, 5000);
        own.PlayPrompt("1");
        own.WaitPromptEnd();
        pumpFor(100);
    }
    const std::string said = captured.text();
    captured.restore();
    EXPECT_EQ(said.find("sound server"), std::string::npos) << said;
}

TEST(PromptPlayerNoServer, WorksSilentlyAndNeverHangs) {
    QTemporaryDir folder;
    soundlab::writeTone(QFile::encodeName(folder.filePath("1.WAV")).toStdString(), 300, 800);
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const QByteArray savedRemote = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tessarin/native");
    qputenv("PIPEWIRE_REMOTE", "/nonexistent/tessarin/pipewire-0");
    {
        PromptPlayer player(folder.path() + "/");
        QElapsedTimer timer;
        timer.start();
        player.PlayPrompt("1");
        EXPECT_LT(timer.elapsed(), 1000); // the key waits for no server; load alone is far less
        player.WaitPromptEnd();
        EXPECT_TRUE(player.stopped());
        // Ended as it found no server, not by the wait's deadline for a sink that is slow to
        // start (that comes after kStartAllowanceMs).
        EXPECT_LT(timer.elapsed(), PromptPlayer::kStartAllowanceMs);
    }
    for (auto [name, value] : {std::pair{"PULSE_SERVER", saved}, std::pair{"PIPEWIRE_REMOTE", savedRemote}}) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST(PromptFile, IsTheFolderNameAndUpperCaseExtension) {
    PromptPlayer player("/opt/app/play/");
    EXPECT_EQ(player.promptFile("等于"), "/opt/app/play/等于.WAV");
    EXPECT_EQ(player.promptFile(""), "/opt/app/play/.WAV");
    EXPECT_TRUE(PromptPlayer::defaultPromptFolder().endsWith("/play/"));
}

} // namespace
