// The prompts the build makes: equally loud, and with room below full scale for every
// conversion on the way to a sink.
#include "promptplayer.h"
#include "promptsource.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Both figures cover the samples of every channel together: rmsDb is the mean power in dB, where 0
// is a mean square of 1, and peak is linear.
struct Level {
    double rmsDb;
    double peak;
};

Level levelOf(const QString &path, voice::StreamFormat format) {
    voice::PromptSource source;
    EXPECT_TRUE(source.open(QFile::encodeName(path).toStdString())) << path.toStdString();
    source.setOutputFormat(format);
    std::vector<float> block(4096 * std::size_t(format.channels));
    double sum = 0, peak = 0;
    std::size_t count = 0;
    // read() counts frames, so a stereo block of 4096 frames holds 8192 floats.
    while (std::size_t frames = source.read(block.data(), 4096)) {
        for (std::size_t i = 0; i < frames * std::size_t(format.channels); ++i) {
            sum += double(block[i]) * block[i];
            peak = std::max(peak, double(std::abs(block[i])));
        }
        count += frames * std::size_t(format.channels);
    }
    // A file that yields nothing divides 0 by 1, not 0 by 0. Like silence it then gives minus
    // infinity, which makes the spread between files infinite and fails the test.
    return {10 * std::log10(sum / double(std::max<std::size_t>(count, 1))), peak};
}

TEST(GeneratedPrompts, AreEquallyLoudAndNeverClipAfterConversion) {
    const QDir folder(voice::PromptPlayer::defaultPromptFolder());
    const QStringList files = folder.entryList({"*.WAV"}, QDir::Files);
    ASSERT_GE(files.size(), 22) << folder.path().toStdString();
    for (voice::StreamFormat format : {voice::StreamFormat{48000, 2}, voice::StreamFormat{44100, 2},
                                       voice::StreamFormat{22050, 1}}) {
        // Each start value lies at the far end of the scale, so that the first file replaces both.
        double quietest = 0, loudest = -200;
        for (const QString &file : files) {
            const Level level = levelOf(folder.filePath(file), format);
            quietest = std::min(quietest, level.rmsDb);
            loudest = std::max(loudest, level.rmsDb);
            // One dB below full scale, about 0.891.
            EXPECT_LT(level.peak, std::pow(10.0, -1.0 / 20)) << file.toStdString() << " at " << format.rate;
        }
        EXPECT_LE(loudest - quietest, 1.5) << "at " << format.rate;
    }
}

} // namespace
