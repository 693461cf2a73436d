/*
 * Runs pictures through encoding, files and decoding, and checks both the pixels that come back
 * and the word given for each refusal. Good input is a small picture written as PNG or lossless
 * WebP, or a JPEG fixture. Bad input is built by hand: the header helpers produce just enough
 * bytes to claim a size, so an oversized picture can be tested without ever making its pixels.
 * Files go into a temporary folder that each test creates for itself.
 */
#include "engine/draw/image.h"

#include "engine/io/file.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::Bytes;
using engine::Color;
using engine::Image;

namespace {

// The CRC that PNG uses, one bit at a time from the low end. Subtracting the low bit from zero
// gives a mask of all ones or all zeros, so the polynomial is applied only when that bit was set.
std::uint32_t crc32(std::uint8_t const* data, std::size_t n)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Expects the four type letters at the front of its input. The length written first leaves them
// out, hence the minus 4, while the checksum covers both letters and data.
void put_chunk(Bytes& out, Bytes const& type_and_data)
{
    put32(out, static_cast<std::uint32_t>(type_and_data.size() - 4));
    out.insert(out.end(), type_and_data.begin(), type_and_data.end());
    put32(out, crc32(type_and_data.data(), type_and_data.size()));
}

// A PNG signature and a well-formed header chunk for a picture of that size; with `data`, the start of a data
// chunk too (all the decoder reads before it knows the size).
Bytes png_header(std::uint32_t width, std::uint32_t height, bool data = true)
{
    Bytes out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    Bytes chunk { 'I', 'H', 'D', 'R' };
    put32(chunk, width);
    put32(chunk, height);
    chunk.insert(chunk.end(), { 8, 6, 0, 0, 0 });
    put_chunk(out, chunk);
    if (data)
        put_chunk(out, { 'I', 'D', 'A', 'T', 0x78, 0x9c, 0x01, 0x02 });
    return out;
}

// A JPEG start, a baseline frame header for that size and a scan header: all the decoder reads before it
// knows the size.
Bytes jpeg_header(std::uint16_t width, std::uint16_t height)
{
    Bytes out { 0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08 };
    // Height goes before width, each high byte first: 60000 is written as 0xea, 0x60. The casts
    // drop the upper bits.
    out.insert(out.end(),
        { std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8), std::uint8_t(width), 3, 1, 0x22, 0,
            2, 0x11, 1, 3, 0x11, 1 });
    out.insert(out.end(), { 0xff, 0xda, 0x00, 0x0c, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0 });
    return out;
}

// A lossless WebP header of that size: all the decoder reads before it knows the size.
Bytes webp_header(std::uint32_t width, std::uint32_t height)
{
    Bytes out { 'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2f };
    // Each side is stored less one in 14 bits, so 1 to 16384 can be expressed; 16000 becomes 15999
    // and still fits. The word then goes out low byte first, unlike the sizes in the PNG helper.
    std::uint32_t const bits = ((width - 1) & 0x3fff) | (((height - 1) & 0x3fff) << 14) | (1u << 28);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    // With the 0x2f byte and the four size bytes, these eight make up the 13 bytes the chunk
    // declares.
    out.resize(out.size() + 8, 0);
    return out;
}

Bytes lossless_webp(Image const& image)
{
    // The encoder allocates the buffer, so it is copied and then handed back with WebPFree. A
    // failed encoding reports size 0 and yields empty bytes, which the caller has to check.
    std::uint8_t* encoded = nullptr;
    std::size_t size
        = WebPEncodeLosslessRGBA(image.bytes().data(), image.width(), image.height(), image.width() * 4, &encoded);
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// Three by two with no two pixels alike, so swapped axes, rows or channels would show. Pixel (2,
// 0) is blue with alpha 0: an exact round trip has to keep the colour of a fully transparent
// pixel.
Image sample_picture()
{
    Image image(3, 2);
    image.set_pixel(0, 0, Color::rgb8(255, 0, 0));
    image.set_pixel(1, 0, Color::rgb8(0, 255, 0, 128));
    image.set_pixel(2, 0, Color::rgb8(0, 0, 255, 0));
    image.set_pixel(0, 1, Color::rgb8(10, 20, 30, 40));
    image.set_pixel(1, 1, Color::rgb8(255, 255, 255));
    image.set_pixel(2, 1, Color::rgb8(1, 2, 3, 255));
    return image;
}

}

TEST(Image, PngWrittenIsReadBackExactly)
{
    tavik::test::TempDir dir;
    Image original = sample_picture();
    ASSERT_TRUE(engine::write_png(original, dir / "shot.png").ok());
    auto back = engine::read_image(dir / "shot.png");
    ASSERT_TRUE(back.ok()) << back.detail();
    EXPECT_EQ(back.value(), original);
    // The temporary name must not stay behind after a successful write.
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.png.tmp"));
}

TEST(Image, JpegIsDecodedToItsColours)
{
    auto image = engine::read_image(std::filesystem::path(TAVIK_TEST_FIXTURES) / "halves.jpg");
    ASSERT_TRUE(image.ok()) << image.detail();
    ASSERT_EQ(image->width(), 16);
    ASSERT_EQ(image->height(), 8);
    struct Probe {
        int x;
        int r, g, b;
    };
    // JPEG is lossy, so each half is probed well away from the seam in the middle and a channel
    // may be 12 levels off. Alpha has to be exactly 255.
    for (Probe p : { Probe { 2, 230, 40, 30 }, Probe { 13, 20, 90, 220 } }) {
        std::uint8_t const* px = image->at(p.x, 4);
        EXPECT_NEAR(px[0], p.r, 12) << p.x;
        EXPECT_NEAR(px[1], p.g, 12) << p.x;
        EXPECT_NEAR(px[2], p.b, 12) << p.x;
        EXPECT_EQ(px[3], 255);
    }
}

TEST(Image, WebpIsDecodedWithItsAlpha)
{
    Image original = sample_picture();
    // Lossless WebP keeps the colour of transparent pixels only when asked; compare what shows.
    original.set_pixel(2, 0, Color::rgb8(0, 0, 0, 0));
    Bytes webp = lossless_webp(original);
    ASSERT_FALSE(webp.empty());
    auto back = engine::decode_image(webp);
    ASSERT_TRUE(back.ok()) << back.detail();
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(back->at(x, y)[3], original.at(x, y)[3]);
            if (original.at(x, y)[3] == 255) {
                EXPECT_EQ(back->pixel(x, y), original.pixel(x, y));
            }
        }
    }
}

TEST(Image, BadBytesAreRefusedWithAWord)
{
    auto encoded = engine::encode_png(sample_picture());
    ASSERT_TRUE(encoded.ok());
    Bytes const& png = encoded.value();
    Bytes cut_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // The first bytes are a genuine JPEG start, so the data is recognised and then fails as a bad
    // image instead of an unknown format.
    Bytes jpeg_garbage { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02, 0x13, 0x37 };
    // Large and varied enough that half of its encoding is still a sizeable file. The remainder
    // keeps blue within a byte: 63 * 63 = 3969 becomes 129.
    Image big(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            big.set_pixel(x, y, Color::rgb8(x * 4, y * 4, (x * y) % 256));
    }
    Bytes const webp = lossless_webp(big);
    Bytes half_webp(webp.begin(), webp.begin() + static_cast<std::ptrdiff_t>(webp.size() / 2));
    struct Case {
        char const* what;
        Bytes bytes;
        char const* why;
    };
    // The order of checks shows in the words: a huge claimed size has to be refused as too_large
    // from the header, before the absent pixel data can turn it into bad_image.
    Case const cases[] = {
        { "nothing", {}, "unknown_format" },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, "unknown_format" },
        { "a PNG cut in half", cut_png, "bad_image" },
        { "a PNG header and no data", png_header(4, 4, false), "bad_image" },
        { "a PNG claiming 100000 pixels across", png_header(100000, 1), "too_large" },
        { "a PNG of 10000 x 10000", png_header(10000, 10000), "too_large" },
        { "a JPEG start then garbage", jpeg_garbage, "bad_image" },
        { "a JPEG claiming 60000 x 60000", jpeg_header(60000, 60000), "too_large" },
        { "a WebP cut in half", half_webp, "bad_image" },
        { "a WebP header and no data", webp_header(4, 4), "bad_image" },
        { "a WebP of 16000 x 16000", webp_header(16000, 16000), "too_large" },
        { "a RIFF that is no WebP", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }, "unknown_format" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = engine::decode_image(c.bytes);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.why(), c.why) << image.detail();
    }
}

TEST(Image, FileFailuresKeepTheFileWords)
{
    tavik::test::TempDir dir;
    EXPECT_EQ(engine::read_image(dir / "absent.png").why(), "missing");
    EXPECT_EQ(engine::write_png(sample_picture(), dir / "no" / "such" / "folder.png").why(), "no_folder");
    // An empty picture is refused without leaving a file at the target path.
    EXPECT_EQ(engine::write_png(Image(), dir / "empty.png").why(), "empty");
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}
