/*
 * Checks length-prefixed framing from both ends: encode_frame puts a header before a payload, and
 * a FrameReader turns a byte stream back into payloads. The reader keeps state between calls, so
 * one frame may span several feed() calls and one call may finish several frames, which it appends
 * to the caller's vector. A false from feed() means that a frame over the limit was announced, and
 * the reader stays stopped after it.
 */
#include "native/link/framing.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Bytes that count up from the seed and wrap after 255: bytes(300, 1) runs 1 to 255, then 0, then
// 1 to 44.
engine::Bytes bytes(std::size_t size, std::uint8_t seed)
{
    engine::Bytes out(size);
    std::iota(out.begin(), out.end(), seed);
    return out;
}

TEST(Framing, HeaderIsTheBigEndianLength)
{
    // 0x010203 is 66051 bytes; its header bytes all differ, so a swapped order would show.
    engine::Bytes const frame = native::encode_frame(bytes(0x010203, 0));
    ASSERT_EQ(frame.size(), 4u + 0x010203);
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[1], 0x01);
    EXPECT_EQ(frame[2], 0x02);
    EXPECT_EQ(frame[3], 0x03);
    // An empty payload still makes a frame, of the header alone.
    EXPECT_EQ(native::encode_frame({}), (engine::Bytes { 0, 0, 0, 0 }));
}

// Frames of every kind of size, fed in pieces of every size, come out whole and in order.
TEST(Framing, BoundariesSurviveAnyCutting)
{
    std::vector<engine::Bytes> const sent = { bytes(1, 7), {}, bytes(300, 1), bytes(5, 9), {}, bytes(70'000, 3) };
    engine::Bytes stream;
    for (auto const& frame : sent) {
        auto const encoded = native::encode_frame(frame);
        stream.insert(stream.end(), encoded.begin(), encoded.end());
    }
    // Pieces of 1 to 3 bytes cut the 4-byte header itself; the last size exceeds the whole stream
    // of 70330 bytes, so a single feed brings all six frames.
    for (std::size_t piece : { 1u, 2u, 3u, 4u, 5u, 7u, 301u, 4096u, 1u << 20 }) {
        SCOPED_TRACE(piece);
        native::FrameReader reader;
        std::vector<engine::Bytes> got;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            std::size_t const size = std::min(piece, stream.size() - at);
            ASSERT_TRUE(reader.feed({ stream.data() + at, size }, got));
        }
        EXPECT_EQ(got, sent);
        EXPECT_FALSE(reader.mid_frame());
    }
}

TEST(Framing, AFrameOverTheLimitStopsTheReader)
{
    // The limit is inclusive: a payload of 10 passes, one of 11 does not.
    native::FrameReader reader(10);
    std::vector<engine::Bytes> got;
    auto const fits = native::encode_frame(bytes(10, 0));
    EXPECT_TRUE(reader.feed(fits, got));
    ASSERT_EQ(got.size(), 1u);

    // The header alone is enough to refuse it; nothing after it is taken.
    engine::Bytes const over = { 0, 0, 0, 11, 'x' };
    EXPECT_FALSE(reader.feed(over, got));
    EXPECT_EQ(reader.over_limit(), 11u);
    EXPECT_FALSE(reader.feed(fits, got));
    EXPECT_EQ(got.size(), 1u);

    native::FrameReader standard;
    engine::Bytes const huge = { 0xff, 0xff, 0xff, 0xff };
    EXPECT_FALSE(standard.feed(huge, got));
    EXPECT_EQ(standard.over_limit(), 0xffffffffu);
}

TEST(Framing, HoldsAnUnfinishedFrame)
{
    native::FrameReader reader;
    std::vector<engine::Bytes> got;
    auto const frame = native::encode_frame(bytes(8, 0));
    // Six bytes are the whole header and two of the eight payload bytes.
    EXPECT_TRUE(reader.feed({ frame.data(), 6 }, got));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(reader.mid_frame());
    EXPECT_TRUE(reader.feed({ frame.data() + 6, frame.size() - 6 }, got));
    EXPECT_EQ(got, (std::vector<engine::Bytes> { bytes(8, 0) }));
}

}
