/*
 * Writes small sound files, and things that merely look like them, into a temporary directory and
 * checks what PromptSource makes of them. Good files are opened, given an output format and read
 * to the end, and the length, level and channel layout that come out are compared with what went
 * in. Bad ones must be refused, and without blocking. The last tests hold the length limit against
 * a file that is really too long and against a header that lies about its length.
 */
#include "promptsource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <future>
#include <numeric>
#include <vector>

using voice::PromptSource;
using voice::StreamFormat;

namespace {

class PromptSourceTest : public ::testing::Test {
protected:
    std::string path(const char *name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }

    // A constant-level file, so that every converted sample can be checked.
    std::string writeLevel(const char *name, int rate, int channels, sf_count_t frames, float level,
                           int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) const {
        // libsndfile takes the format to write from this struct, so the rest of it must start at
        // zero.
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE *file = sf_open(path(name).c_str(), SFM_WRITE, &info);
        std::vector<float> block(std::size_t(4096 * channels), level);
        // The last block is cut to what remains: 22050 frames are five blocks of 4096 and one of
        // 1570.
        for (sf_count_t done = 0; done < frames; done += 4096)
            sf_writef_float(file, block.data(), std::min<sf_count_t>(4096, frames - done));
        sf_close(file);
        return path(name);
    }

    // Relies on read() returning 0 at the end; a source that kept delivering would loop here.
    // Since n counts frames, n * channels samples are taken from the block.
    static std::vector<float> readAll(PromptSource &source, std::size_t channels) {
        std::vector<float> all, block(1000 * channels);
        while (std::size_t n = source.read(block.data(), 1000))
            all.insert(all.end(), block.begin(), block.begin() + long(n * channels));
        return all;
    }

    // Removed with its contents when the fixture goes, so tests may reuse the same file names.
    QTemporaryDir dir;
};

struct Conversion {
    int fileRate, fileChannels;
    StreamFormat out;
};

TEST_F(PromptSourceTest, ConvertsRateAndChannelsKeepingLengthAndLevel) {
    const Conversion cases[] = {
        {44100, 2, {44100, 1}}, {44100, 2, {44100, 2}}, {22050, 1, {48000, 2}},
        {48000, 2, {22050, 1}}, {8000, 6, {48000, 2}},  {96000, 1, {44100, 1}},
    };
    for (const Conversion &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileRate << "x" << c.fileChannels << " -> " << c.out.rate
                                        << "x" << c.out.channels);
        PromptSource source;
        // Half a second at whatever rate the file has, hence the 500 ms claimed below: 22050
        // frames at 44100, or 4000 at 8000.
        ASSERT_TRUE(source.open(writeLevel("level.WAV", c.fileRate, c.fileChannels, c.fileRate / 2, 0.5f)));
        EXPECT_EQ(source.claimedMs(), 500);
        source.setOutputFormat(c.out);
        const auto samples = readAll(source, std::size_t(c.out.channels));
        const double frames = double(samples.size()) / c.out.channels;
        EXPECT_NEAR(frames, c.out.rate / 2.0, c.out.rate * 0.002); // within 1 ms
        // The middle of the prompt, because a rate converter may ring or fade at the two ends. Six
        // equal channels mixed down must still give 0.5, not their sum.
        const std::size_t mid = samples.size() / 2;
        for (std::size_t i = mid - 20; i < mid + 20; ++i)
            ASSERT_NEAR(samples[i], 0.5f, 0.01f);
        EXPECT_TRUE(source.ended());
        // After the end, a request for no frames must not need a buffer.
        EXPECT_EQ(source.read(nullptr, 0), 0u);
    }
}

TEST_F(PromptSourceTest, RefusesMissingAndNonSoundFiles) {
    QFile text(dir.filePath("text.WAV"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("RIFF but not really");
    text.close();
    for (const char *name : {"missing.WAV", "text.WAV", ""}) {
        PromptSource source;
        EXPECT_FALSE(source.open(path(name))) << name;
        EXPECT_FALSE(source.isOpen());
        float sample = 0;
        // A refused source must still be harmless to read, even with no output format set.
        EXPECT_EQ(source.read(&sample, 1), 0u);
    }
}

// Anything but a regular file counts as missing, at once: a FIFO with no writer would
// otherwise hold open() for ever, a device or socket the reads.
TEST_F(PromptSourceTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
    ASSERT_EQ(mkfifo(path("fifo.WAV").c_str(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.WAV"));
    // A link to a device that delivers zeros without end. Its name and the link itself look
    // ordinary, so the target has to be judged.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("device.WAV")));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket.WAV");
    // strcpy below checks no bounds, and sun_path is a short fixed array. Strictly less leaves
    // room for the closing zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    for (const char *name : {"fifo.WAV", "folder.WAV", "device.WAV", "socket.WAV"}) {
        // Waiting would be for ever; the bound only keeps a failure from hanging the test.
        auto opened = std::async(std::launch::async, [&] { return PromptSource().open(path(name)); });
        if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << name << ": open() still waiting after 10 s";
            ::close(::open(path("fifo.WAV").c_str(), O_WRONLY | O_NONBLOCK)); // lets a blocked FIFO open go
        }
        EXPECT_FALSE(opened.get()) << name;
    }
    ::close(listener);
}

TEST_F(PromptSourceTest, CutsAPromptAtTheLengthLimit) {
    constexpr int rate = 8000;
    PromptSource source;
    // Two seconds over the limit. The low rate, one channel and 16 bits keep the file at 16000
    // bytes a second.
    ASSERT_TRUE(source.open(writeLevel("long.WAV", rate, 1, sf_count_t(rate) * (PromptSource::kMaxSeconds + 2), 0.25f,
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
    EXPECT_EQ(source.claimedMs(), PromptSource::kMaxSeconds * 1000);
    // The file's own rate and channel count, so the number of samples can be checked exactly.
    source.setOutputFormat({rate, 1});
    EXPECT_EQ(readAll(source, 1).size(), std::size_t(rate) * PromptSource::kMaxSeconds);
}

// A FLAC stream header alone, claiming 2^36 - 1 frames of 8 channels and no audio at all.
QByteArray lyingFlacHeader() {
    QByteArray bytes("fLaC");
    bytes += char(0x80); // last metadata block, STREAMINFO
    bytes += QByteArray::fromHex("000022"); // 34 bytes follow
    bytes += QByteArray::fromHex("10001000000000000000");
    // Rate in the top 20 bits, then channels less one (7 for 8), bits per sample less one (15 for
    // 16) and the 36-bit frame count.
    const uint64_t packed = (uint64_t(44100) << 44) | (uint64_t(7) << 41) | (uint64_t(15) << 36) |
                            ((uint64_t(1) << 36) - 1);
    // Most significant byte first, as FLAC stores its numbers.
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char((packed >> shift) & 0xff);
    bytes += QByteArray(16, '\0'); // MD5
    return bytes;
}

TEST_F(PromptSourceTest, NeverTrustsTheHeaderForItsSize) {
    const QByteArray header = lyingFlacHeader();
    // 4 bytes of marker, 4 of block header and the 34 announced there.
    ASSERT_EQ(header.size(), 42);
    QFile file(dir.filePath("1.WAV"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.close();
    PromptSource source;
    if (!source.open(path("1.WAV")))
        return; // refused outright: as good
    // Taken at its word the header would mean about 1.56 million seconds, or 18 days.
    EXPECT_LE(source.claimedMs(), PromptSource::kMaxSeconds * 1000);
    source.setOutputFormat({44100, 2});
    // Fewer than 44100 samples in stereo is less than half a second.
    EXPECT_LT(readAll(source, 2).size(), 44100u); // no audio in the file, next to none out
    EXPECT_TRUE(source.ended());
}

} // namespace
