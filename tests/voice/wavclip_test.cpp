#include "wavclip.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

namespace {

std::string pathIn(const QTemporaryDir &dir, const char *name) {
    return QFile::encodeName(dir.filePath(name)).toStdString();
}

TEST(WavClip, DecodesOtherFormatsTo16Bit) {
    QTemporaryDir dir;
    const std::string path = pathIn(dir, "stereo.WAV");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> frames(44100 * 2, 0.5f); // one second
    sf_writef_float(file, frames.data(), 44100);
    sf_close(file);

    voice::WavClip clip;
    ASSERT_TRUE(voice::loadWavClip(path, clip));
    EXPECT_EQ(clip.rate, 44100);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.samples.size(), 88200u);
    EXPECT_NEAR(clip.samples[10], 16384, 2);
    EXPECT_EQ(clip.durationMs(), 1000);
}

TEST(WavClip, RefusesMissingAndNonSoundFiles) {
    QTemporaryDir dir;
    QFile text(dir.filePath("text.WAV"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("RIFF but not really");
    text.close();
    voice::WavClip clip;
    EXPECT_FALSE(voice::loadWavClip(pathIn(dir, "missing.WAV"), clip));
    EXPECT_FALSE(voice::loadWavClip(pathIn(dir, "text.WAV"), clip));
    EXPECT_FALSE(voice::loadWavClip(pathIn(dir, ""), clip));
    EXPECT_TRUE(clip.samples.empty());
}

} // namespace
