#pragma once

// Pictures in memory, and the files they come from: PNG, JPEG and WebP reading, PNG writing.
//
// Why words of reading: the read_bytes words of engine/io/file.h for the file ("missing", "too_big", ...), then
// "unknown_format" (neither PNG, JPEG nor WebP), "too_large" (wider or higher than MAX_SIDE, or more than MAX_PIXELS),
// "bad_image" (the decoder refused the bytes; detail() says why). Why words of writing: "empty" (no pixels),
// "encode_failed", and those of write_atomic (engine/io/atomic_file.h).
// Every function may be called from any thread.

#include "engine/draw/geometry.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace engine {

// Straight (not premultiplied) 8-bit red, green, blue, alpha, row by row from the top, no padding.
class Image {
public:
    // A picture from outside this big is refused before any pixel is decoded.
    static constexpr int MAX_SIDE = 16384;
    static constexpr std::size_t MAX_PIXELS = std::size_t { 1 } << 26;
    // Files read are refused above this size.
    static constexpr std::uint64_t MAX_FILE_BYTES = 256ull << 20;

    Image() = default;
    // Transparent black; negative sides count as 0.
    Image(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Vec2 size() const { return { static_cast<double>(m_width), static_cast<double>(m_height) }; }
    bool is_empty() const { return m_width == 0 || m_height == 0; }

    std::span<std::uint8_t> bytes() { return m_rgba; }
    std::span<std::uint8_t const> bytes() const { return m_rgba; }

    // The four channels of a pixel inside the picture.
    std::uint8_t const* at(int x, int y) const { return &m_rgba[(static_cast<std::size_t>(y) * m_width + x) * 4]; }
    std::uint8_t* at(int x, int y) { return &m_rgba[(static_cast<std::size_t>(y) * m_width + x) * 4]; }
    Color pixel(int x, int y) const;
    void set_pixel(int x, int y, Color const& color);
    void fill(Color const& color);

    friend bool operator==(Image const&, Image const&) = default;

private:
    int m_width { 0 };
    int m_height { 0 };
    std::vector<std::uint8_t> m_rgba;
};

// A PNG, JPEG or WebP picture, told apart by its first bytes.
[[nodiscard]] Result<Image> decode_image(std::span<std::uint8_t const> bytes);
[[nodiscard]] Result<Image> read_image(std::filesystem::path const& path);

[[nodiscard]] Result<Bytes> encode_png(Image const& image);
// Written whole under a temporary name, then moved over the target.
[[nodiscard]] Result<void> write_png(Image const& image, std::filesystem::path const& path);

}
