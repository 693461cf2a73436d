#pragma once

// A canvas of pixels, drawn with Cairo (shapes, pictures, lines) and FreeType (letters). Its target is a
// Texture: its own (the screen) or one it was given (an offscreen surface), so the picture can be drawn, shown
// in the window or saved without conversion. Shaders run on the CPU, row by row.

#include "engine/draw/canvas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine {

class RasterCanvas final : public Canvas {
public:
    // Its own target, named "screen".
    RasterCanvas(int width, int height);
    // Draws into the target, at its size.
    explicit RasterCanvas(Texture target);
    ~RasterCanvas() override;
    RasterCanvas(RasterCanvas const&) = delete;
    RasterCanvas& operator=(RasterCanvas const&) = delete;

    int width() const override { return m_target.width(); }
    int height() const override { return m_target.height(); }
    void resize(int width, int height) override;

    void begin_frame(Color background) override;
    void end_frame() override;

    std::unique_ptr<Canvas> make_offscreen(Texture target) override;

    // With more than one band, the frame's commands are kept as they come and drawn at end_frame (or before a
    // screen copy) in that many bands of rows at once, on the drawing threads, each band clipped to its rows.
    // For canvases whose items only draw what they were given, such as most offscreen surfaces.
    void set_bands(int bands);
    int bands() const { return m_bands; }
    // The drawing threads beside the caller's: the most bands worth asking for is one more.
    static int drawing_threads();

    // The pixels drawn (complete after end_frame).
    Texture const& target() const { return m_target; }
    Image image() const { return m_target.image(); }

private:
    void do_fill_rect(Rect const& rect, Color const& color) override;
    void do_draw_box(Rect const& rect, BoxStyle const& style) override;
    void do_fill_circle(Vec2 center, double radius, Color const& color) override;
    void do_draw_polyline(std::span<Vec2 const> points, Color const& color, double width, bool antialiased) override;
    void do_fill_polygon(
        std::span<Vec2 const> points, Color const& color, Texture const* texture, std::span<Vec2 const> uvs) override;
    void do_draw_texture(
        Texture const& texture, Rect const& rect, Rect const& source, Color const& tint, Filter filter) override;
    void do_draw_text(Font const& font, Vec2 baseline, std::string_view text, TextStyle const& style) override;
    void do_draw_shaded(Rect const& rect, Material const& material, Texture const* texture, Color const& tint) override;
    void do_copy_screen(Texture& into) override;

    struct Cairo;
    using Command = std::function<void(RasterCanvas& band, Transform2D const& offset)>;

    // Keeps the command for the bands (with the state it was given under); false when the canvas draws at once.
    bool deferred(std::function<void(RasterCanvas&)> command);
    void draw_bands();
    // A picture with mipmaps: from its level for the size, by the canvas's own bilinear filter, on the drawing
    // threads.
    void draw_level(Texture const& level, Rect const& rect, Rect const& src, double alpha);
    // A picture that lands texel on pixel, laid down word by word as Cairo would lay it, skipping clear words;
    // false (nothing drawn) for any other.
    bool blit(Texture const& texture, Rect const& rect, Rect const& src);
    // A small picture scaled (not turned): drawn once by Cairo onto nothing at its place within a pixel, kept
    // while the picture, its scale and that place stay, and laid down from the copy; false for a big one.
    bool draw_scaled(Texture const& texture, Rect const& rect, Rect const& src, Filter filter);
    // The picture's `size` texels from `from` laid over the canvas with their corner at `at`, cut to the canvas.
    void composite(Texture const& picture, std::array<int, 2> from, std::array<int, 2> size, std::array<int, 2> at);
    // A closed line round a circle of many even segments, antialiased, drawn by the canvas itself; false
    // (nothing drawn) for any other line, or one too big to pass for round.
    bool draw_round(std::span<Vec2 const> points, Color const& color, double line_width);
    struct ShownRuns;
    ShownRuns const& shown_runs(Texture const& picture);

    void bind();
    bool ready();
    // A frame on: texts not drawn for a while are let go.
    void age_texts();
    // Runs `paint` on the context set for one command, with the colour (times the modulation) as its source;
    // nothing when the colour is transparent or the transform unusable.
    void paint_with(Color const& color, std::uint64_t primitives, std::function<void(Cairo&)> const& paint);

    Texture m_target;
    Texture m_screen_copy;
    std::unique_ptr<Cairo> m_cairo;
    int m_bands { 1 };
    // A band shades its own rows on its own thread.
    bool m_in_band { false };
    std::vector<Command> m_pending;
    // The colour a banded frame starts from, laid down by the bands before their commands.
    std::optional<std::uint32_t> m_clear;
    std::vector<std::unique_ptr<RasterCanvas>> m_band_canvases;
};

}
