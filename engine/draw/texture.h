#pragma once

// Textures: pictures ready to be drawn, and the surfaces canvases draw into.
//
// A Texture is a shared handle: copies share the pixels, so an offscreen surface's picture can be handed out
// once (to a picture node, to a shader parameter) and shows what the surface drew last. Pixels are 32-bit
// words 0xAARRGGBB in the machine's byte order with the colour premultiplied by alpha, row by row from the
// top; that is what the raster canvas draws into and the window shows, with no conversion.
// Main thread only, like the canvases that use them.

#include "engine/draw/geometry.h"
#include "engine/draw/image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Filter {
    // Smooth when scaled up, averaged when scaled down (as mipmaps would).
    Linear,
    Nearest,
};

class Texture {
public:
    // No texture: drawing it draws nothing.
    Texture() = default;
    // Transparent, with a name for recordings and log lines.
    static Texture make(int width, int height, std::string name);
    static Texture from_image(Image const& image, std::string name);

    explicit operator bool() const { return m_data != nullptr; }
    int width() const { return m_data ? m_data->width : 0; }
    int height() const { return m_data ? m_data->height : 0; }
    Vec2 size() const { return { static_cast<double>(width()), static_cast<double>(height()) }; }
    std::string const& name() const;
    // Two handles of one texture.
    bool same(Texture const& other) const { return m_data == other.m_data; }

    // Premultiplied words, width × height of them. A writable look counts as a change (version()).
    std::span<std::uint32_t> pixels();
    std::span<std::uint32_t const> pixels() const
    {
        return m_data ? std::span<std::uint32_t const>(m_data->words()) : std::span<std::uint32_t const> {};
    }
    // A texture over `count` of this one's rows from `first` (held to its rows), sharing their pixels: what is
    // drawn into it lands in this one, with no copy. It is good while this texture keeps its size; resized
    // itself, it takes pixels of its own.
    Texture rows(int first, int count) const;
    // Changes the size in place (every handle sees it); the pixels become transparent. A texture that a canvas
    // draws into is resized through that canvas (Canvas::resize), which follows its new pixels.
    void resize(int width, int height);
    // A straight-alpha copy.
    Image image() const;

    // Bilinear (or nearest) sample at uv in 0..1 across the texture, clamped to its edges; straight alpha.
    Color sample(Vec2 uv, Filter filter = Filter::Linear) const;

    // Premultiplied channels 0 to 1, for shaders that blend many pixels.
    struct Texel {
        float r, g, b, a;
    };
    // Bilinear at uv as sample() is, premultiplied; safe from several threads while nobody writes the pixels.
    Texel sample_premultiplied(Vec2 uv) const;

    // `count` bilinear samples as premultiplied words, the first at uv and each next one `step` further, with
    // 8-bit weights as a GPU's filter has: what a shader of runs reads a texture with.
    void sample_row(Vec2 uv, Vec2 step, int count, std::uint32_t* out) const;

    // Half-size copies of a picture that will not change, down to a pixel, each the average of four texels of
    // the one above: shrunk, the picture draws (and samples) from the level nearest its size, as mipmaps do.
    // Pixels written afterwards are not followed: make them again.
    void make_mipmaps();
    bool has_mipmaps() const { return m_data && !m_data->mipmaps.empty(); }
    // The level that suits drawing `texels_per_pixel` texels of this texture to a pixel: itself up to 1.5, the
    // half-size level up to 3, and so on; itself without mipmaps.
    Texture const& level_for(double texels_per_pixel) const;

    // Changes whenever the pixels may have changed: at every writable look at them, a resize, and every frame a
    // canvas draws into them; no two textures ever share one. What keeps something made from the pixels
    // compares it to know that it still holds.
    std::uint64_t version() const { return m_data ? m_data->version.load() : 0; }
    // Says the pixels changed: for a canvas that writes them through a pointer it keeps.
    void changed();

    // Bytes of texture pixels alive in the process, for the renderer's statistics.
    static std::size_t bytes_in_use();

private:
    struct Data {
        int width { 0 };
        int height { 0 };
        std::string name;
        std::vector<std::uint32_t> pixels;
        std::vector<Texture> mipmaps;
        // Set for a texture over another's rows: its pixels are there, and `pixels` is empty.
        std::uint32_t* shared_rows { nullptr };
        std::shared_ptr<Data> owner;
        // Bumped from any drawing thread.
        std::atomic<std::uint64_t> version { 0 };

        std::span<std::uint32_t> words()
        {
            return { shared_rows ? shared_rows : pixels.data(), static_cast<std::size_t>(width) * height };
        }

        Data(int w, int h, std::string n);
        ~Data();
        Data(Data const&) = delete;
        Data& operator=(Data const&) = delete;
    };

    std::shared_ptr<Data> m_data;
};

// `n` premultiplied words, every channel times k/256 (k from 0 to 256; 256 leaves them as they are).
void scale_words(std::uint32_t* words, int n, std::uint32_t k);
// The same with a weight of its own for each word.
void scale_each(std::uint32_t* words, std::uint32_t const* k, int n);

// Packing of one premultiplied word from straight channels, and back.
std::uint32_t premultiplied_word(Color const& straight);
Color straight_color(std::uint32_t word);

// A colour ramp: stops at offsets 0 to 1, blended linearly between them; before the first stop and after the
// last the end colours hold. Without stops it is transparent.
struct Gradient {
    struct Stop {
        double offset;
        Color color;
    };
    std::vector<Stop> stops;

    Color at(double offset) const;
};

enum class GradientShape {
    // Along the line from `from` to `to`.
    Linear,
    // Out from `from`, reaching offset 1 at the distance of `to`.
    Radial,
};

// A width × height texture of the gradient, each pixel taking the ramp's colour at its centre. `from` and `to`
// are in uv units (0 to 1 across and down): a radial gradient from the centre to the middle of the right edge
// is from (0.5, 0.5) to (1, 0.5).
Texture gradient_texture(
    Gradient const& gradient, int width, int height, GradientShape shape, Vec2 from, Vec2 to, std::string name);

}
