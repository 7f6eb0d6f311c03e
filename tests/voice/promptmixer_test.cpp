/*
 * Writes tones and a ramp to temporary WAV files, plays them through PromptSource, Clip and
 * PromptMixer, and examines the samples that come out. A mixer test fills a clip, hands it over
 * with switchTo() and calls render(), whose report names the prompts that started and finished.
 * The mixer gets raw pointers while the test owns the clips, so they are declared before it and
 * outlive it.
 */
#include "promptmixer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

using voice::Clip;
using voice::PromptMixer;
using voice::PromptSource;

namespace {

constexpr int kRate = 48000;

class PromptMixerTest : public ::testing::Test {
protected:
    // A loud tone at the stream's rate: its own largest step from one sample to the next
    // is known, and a cut anywhere in it lands on a large value.
    std::unique_ptr<Clip> tone(uint64_t id, double hz, int ms, float level = 0.7f) {
        const std::string path = QFile::encodeName(dir.filePath(QString("t%1.wav").arg(id))).toStdString();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        // Samples are stored as floats, so no rounding to integers adds steps of its own to the
        // tone.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        std::vector<float> samples(std::size_t(kRate * ms / 1000));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = level * float(std::sin(2 * M_PI * hz * double(i) / kRate));
        SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
        sf_write_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
        auto source = std::make_unique<PromptSource>();
        EXPECT_TRUE(source->open(path));
        source->setOutputFormat({kRate, 1});
        // Room for one second, longer than the tones used here, so the single fill below loads the
        // prompt whole and render() does not run short.
        auto clip = std::make_unique<Clip>(id, std::move(source), 1, std::size_t(kRate));
        clip->fill(std::size_t(kRate));
        return clip;
    }

    // A click is a jump between neighbouring samples, so the largest difference stands for it.
    // Fewer than two samples give 0.
    static float largestStep(const std::vector<float> &v) {
        float largest = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            largest = std::max(largest, std::abs(v[i] - v[i - 1]));
        return largest;
    }

    QTemporaryDir dir;
};

// Cut at every phase of a quarter period: the output never jumps by more than the tones'
// own steps, and the new prompt follows within the fade.
TEST_F(PromptMixerTest, ACutFadesTheOldPromptOutWithoutAClick) {
    // A period of 440 Hz is about 109 frames, so these cuts fall at different points of the wave.
    for (std::size_t cutAt : {100u, 113u, 127u, 150u, 333u}) {
        auto first = tone(1, 440, 500);
        auto second = tone(2, 660, 200);
        // 4 ms at 48000 Hz makes a fade of 192 frames.
        PromptMixer mixer(1, kRate * 4 / 1000);
        std::vector<float> out(std::size_t(kRate / 2));
        mixer.switchTo(first.get());
        const auto started = mixer.render(out.data(), cutAt).started;
        EXPECT_EQ(started, 1u);
        mixer.switchTo(second.get());
        const auto report = mixer.render(out.data() + cutAt, out.size() - cutAt);
        EXPECT_EQ(report.started, 2u);
        // The second prompt has 9600 frames, so even after the latest cut and the fade it ends by
        // about frame 10125, well inside the 24000 rendered.
        EXPECT_EQ(report.finished, 2u);
        // A sine changes by at most level * 2 * pi * hz / rate from one sample to the next. For
        // 660 Hz, the steeper of the two tones, that is about 0.0605, with 1 % added for rounding.
        const float ownStep = 0.7f * float(2 * M_PI * 660 / kRate) * 1.01f;
        EXPECT_LE(largestStep(out), ownStep) << "cut at " << cutAt;
        // The second prompt starts once the fade is done: 4 ms after the cut.
        std::size_t firstLoud = cutAt + 1;
        while (firstLoud < out.size() && std::abs(out[firstLoud]) < 1e-6f)
            ++firstLoud;
        EXPECT_LE(firstLoud, cutAt + kRate * 4 / 1000 + 2) << "cut at " << cutAt;
    }
}

TEST_F(PromptMixerTest, APromptEndsWhereItsLastSampleIsAndSilenceFollows) {
    auto clip = tone(7, 500, 10); // 480 frames
    PromptMixer mixer(1, 192);
    // Filled with ones, so the zeros expected after frame 480 show that render() writes the
    // silence itself.
    std::vector<float> out(1024, 1.0f);
    mixer.switchTo(clip.get());
    const auto report = mixer.render(out.data(), out.size());
    EXPECT_EQ(report.started, 7u);
    EXPECT_EQ(report.finished, 7u);
    EXPECT_EQ(report.finishedAt, 480u);
    for (std::size_t i = 480; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    // UINT64_MAX stands for no clip held: the finished prompt has been let go.
    EXPECT_EQ(mixer.oldestHeld(), UINT64_MAX);
}

TEST_F(PromptMixerTest, SilenceAfterACutWithNothingNew) {
    auto clip = tone(3, 440, 500);
    PromptMixer mixer(1, 192);
    std::vector<float> out(2048);
    mixer.switchTo(clip.get());
    mixer.render(out.data(), 1000);
    // A switch to nothing still needs the old clip for its fade, so the mixer keeps it until a
    // later render() has played that out. The clip must live until then.
    mixer.switchTo(nullptr);
    EXPECT_EQ(mixer.oldestHeld(), 3u); // still fading
    mixer.render(out.data() + 1000, 1048);
    EXPECT_LE(largestStep(out), 0.7f * float(2 * M_PI * 440 / kRate) * 1.01f);
    // The cut is at frame 1000 and the fade takes 192, so silence is due from frame 1192 on.
    for (std::size_t i = 1000 + 192; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(mixer.oldestHeld(), UINT64_MAX);
}

// The ring is smaller than the prompt: what is taken is refilled, nothing lost or doubled.
TEST(ClipTest, ARingRefilledWhileTakenGivesThePromptWhole) {
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("ramp.wav")).toStdString();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Each sample has a value of its own, 0.0001 above the one before, so a lost or doubled sample
    // shows as a shift in everything after it.
    std::vector<float> ramp(10000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 10000.0f;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_write_float(file, ramp.data(), sf_count_t(ramp.size()));
    sf_close(file);
    auto source = std::make_unique<PromptSource>();
    ASSERT_TRUE(source->open(path));
    // The ring holds 700 samples and blocks of 333 do not divide it, so reads start at changing
    // places in it.
    Clip clip(1, std::move(source), 1, 700);
    std::vector<float> got;
    float block[333];
    // Each round fills before it takes, so the ring runs dry only when the file has ended. The
    // last take may give fewer than 333, and just the n samples it returned are kept.
    while (!clip.finished()) {
        clip.fill(10000);
        const std::size_t n = clip.take(block, 333);
        got.insert(got.end(), block, block + n);
    }
    // Checked first, as the loop below indexes both vectors by the length of the ramp.
    ASSERT_EQ(got.size(), ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ASSERT_FLOAT_EQ(got[i], ramp[i]) << i;
}

} // namespace
