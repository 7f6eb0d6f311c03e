// Voice timing on the real sound server (run with PULSE_SERVER pointing at a null sink,
// as bench/run.sh does): key-to-server latency, readout gaps, CPU while waiting.
#include "promptplayer.h"
#include "soundlab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Key press to the first audio handed to the server, as the device sees it.
void keyToServer(voice::PromptPlayer &player) {
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        const int64_t pressed = nowNs();
        player.PlayPrompt("1");
        while (player.lastTiming().firstWriteNs == 0 || player.lastTiming().playNs < pressed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ms.push_back((player.lastTiming().firstWriteNs - pressed) / 1e6);
        player.WaitPromptEnd();
        pump(20);
    }
    std::printf("key press -> first audio written to the server: median %.2f ms, max %.2f ms (n=%zu)\n",
                median(ms), *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Key press to sound on the sink's monitor, for the player and for paplay started per key.
void onsetAgainstPaplay(voice::PromptPlayer &player, const QString &file) {
    auto onsetMs = [](auto start) {
        soundlab::MonitorRecorder recorder;
        pump(150);
        start();
        pump(600);
        const auto samples = recorder.stop();
        const auto segments = soundlab::findSegments(samples);
        return segments.empty() ? -1.0 : segments.front().startMs;
    };
    std::vector<double> ours, paplay;
    for (int i = 0; i < 15; ++i) {
        ours.push_back(onsetMs([&] { player.PlayPrompt("1"); }) );
        paplay.push_back(onsetMs([&] { QProcess::startDetached("paplay", {file}); }));
    }
    // Both go through the same recorder, so its own latency cancels in the difference.
    const double o = median(ours), p = median(paplay);
    std::printf("sound on the monitor, median from the recording's start: player %.1f ms, paplay "
                "per key %.1f ms: the player is %.1f ms sooner\n",
                o, p, p - o);
}

// A readout of ten prompts: each present whole, gaps between them.
void readoutGaps(voice::PromptPlayer &player) {
    std::vector<double> gaps;
    int whole = 0, total = 0;
    for (int run = 0; run < 5; ++run) {
        soundlab::MonitorRecorder recorder;
        pump(150);
        for (QChar d : QStringLiteral("1234567890")) {
            player.WaitPromptEnd();
            player.PlayPrompt(QString(d));
        }
        player.WaitPromptEnd();
        pump(150);
        const auto segments = soundlab::findSegments(recorder.stop());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            ++total;
            const int digit = QStringLiteral("1234567890")[int(i)].digitValue();
            if (i < 10 && std::abs(segments[i].lengthMs - (60 + 15 * digit)) <= 3)
                ++whole;
            if (i > 0) // less the 10 ms of silence the test prompts carry at their ends
                gaps.push_back(segments[i].startMs - segments[i - 1].startMs -
                               segments[i - 1].lengthMs - 10);
        }
    }
    std::printf("readout of 1234567890 x5: %d of %d prompts whole (expected 50), gap between "
                "prompts median %.1f ms, max %.1f ms\n",
                whole, total, median(gaps), gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()));
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void cpuWhileWaiting(voice::PromptPlayer &player) {
    player.PlayPrompt("long");
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    player.WaitPromptEnd();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("CPU while waiting for a %lld ms prompt: %.2f %% of one core\n", wall.elapsed(),
                100.0 * cpu / (wall.elapsed() / 1000.0));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    for (int d = 0; d <= 9; ++d)
        soundlab::writeTone(QFile::encodeName(folder.filePath(QString::number(d) + ".WAV")).toStdString(),
                            60 + 15 * d, 800);
    soundlab::writeTone(QFile::encodeName(folder.filePath("long.WAV")).toStdString(), 2000, 500);
    voice::PromptPlayer player(folder.path() + "/");
    pump(300);
    if (!player.connected()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    keyToServer(player);
    onsetAgainstPaplay(player, folder.filePath("1.WAV"));
    readoutGaps(player);
    cpuWhileWaiting(player);
    return 0;
}
