/*
 * Packs banner messages, pictures and pointer events into bytes and checks that they come back
 * unchanged. A reader collects fed bytes and hands out a message once it is complete; picture and
 * pointer payloads then have their own decoders, which refuse bytes that do not fit.
 */
#include "bannerwire.h"

#include <gtest/gtest.h>

using namespace banner;

namespace {

// Messages come through a pipe in pieces of any size, and whole.
TEST(BannerWire, GivesBackWholeMessagesHoweverTheBytesArrive) {
    QImage picture(250, 60, QImage::Format_RGB32);
    picture.fill(QColor(20, 180, 20));
    // The differently coloured last pixel shows whether the picture's tail arrives intact.
    picture.setPixelColor(249, 59, QColor(1, 2, 3));
    const QByteArray stream = encode("load", "1") + encode("fram", framePayload(picture)) +
                              encode("open", "http://ads.example/x") + encode("leav");
    for (int piece : {1, 7, 4096, int(stream.size())}) {
        WireReader reader;
        QList<Message> got;
        for (int at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.mid(at, piece));
            // One piece can complete several messages, as the whole stream does with four, so the
            // reader is drained after each feed. With one-byte pieces even a kind arrives split.
            while (auto message = reader.next())
                got << *message;
        }
        ASSERT_EQ(got.size(), 4) << piece;
        EXPECT_EQ(got[0].kind, "load");
        EXPECT_EQ(got[0].payload, "1");
        EXPECT_EQ(frameFrom(got[1].payload), picture) << piece;
        EXPECT_EQ(got[2].payload, "http://ads.example/x");
        EXPECT_EQ(got[3].kind, "leav");
        EXPECT_TRUE(got[3].payload.isEmpty());
    }
}

TEST(BannerWire, RefusesWhatCannotBeAMessageOrAPicture) {
    WireReader reader;
    reader.feed(QByteArray("fram") + QByteArray::fromHex("ffffff7f")); // 2 GB announced
    // No message could also mean that more bytes are due; broken() tells refusal from waiting. The
    // little-endian length ff ff ff 7f is 2147483647, refused before any payload arrives.
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
    reader.feed(encode("load", "1")); // nothing more is read from a broken stream
    EXPECT_FALSE(reader.next());

    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    // The intact payload must decode first, so that the next two refusals come from the byte
    // removed or added.
    const QByteArray good = framePayload(small);
    EXPECT_FALSE(frameFrom(good).isNull());
    EXPECT_TRUE(frameFrom(good.left(good.size() - 1)).isNull()); // short of a pixel
    EXPECT_TRUE(frameFrom(good + "x").isNull());                 // a byte too many
    EXPECT_TRUE(frameFrom(QByteArray::fromHex("00000000" "00000000")).isNull()); // no size
    EXPECT_TRUE(frameFrom(QByteArray::fromHex("00400000" "00400000")).isNull()); // far too big
}

TEST(BannerWire, CarriesThePointer) {
    const Pointer pointer{{120, 45}, int(Qt::LeftButton), 0};
    const auto back = pointerFrom(pointerPayload(pointer));
    // The checks below dereference the result, so the test stops here if nothing was decoded.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->position, QPoint(120, 45));
    EXPECT_EQ(back->button, int(Qt::LeftButton));
    EXPECT_FALSE(pointerFrom("short"));
}

} // namespace
