#pragma once

// The canvas: what everything on screen is drawn with. Three kinds stand behind this one interface: the
// recording canvas (its commands can be read back; tests), the raster canvas (pixels, drawn with Cairo and
// FreeType), and the window, which shows a raster canvas's pixels as they are.
//
// A canvas keeps three pieces of state that apply to every command after they are set: the transform from the
// caller's units to canvas pixels, the modulation (a colour every colour drawn is multiplied by; its alpha is
// how alpha tweens fade whole items), and the blend mode. Every shape is anti-aliased unless a command says
// otherwise. Nothing is drawn with a zero or negative size, a transparent colour, or an empty texture, and no
// command fails: bad numbers draw nothing.
// Main thread only.

#include "engine/draw/font.h"
#include "engine/draw/geometry.h"
#include "engine/draw/shader.h"
#include "engine/draw/texture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace engine {

enum class Blend {
    // Over what lies beneath, by alpha.
    Mix,
    // Added to what lies beneath (light), saturating at full.
    Add,
};

struct TextStyle {
    double size { 16.0 };
    Color color { colors::WHITE };
    // Extra space between letters, in the caller's units.
    double letter_spacing { 0.0 };
    // A border of this width round every letter, drawn under it; 0 = none.
    double outline_size { 0.0 };
    Color outline_color { colors::BLACK };
    // A copy of the text (with its outline) in this colour, moved by the offset and blurred by the size, under
    // everything else; without offset and with a size it is a glow. Transparent = none.
    Color shadow_color { colors::TRANSPARENT };
    Vec2 shadow_offset {};
    double shadow_size { 0.0 };

    friend bool operator==(TextStyle const&, TextStyle const&) = default;
};

// A flat box: fill, an edge on every side, rounded corners, and a soft shadow under it.
struct BoxStyle {
    Color fill { colors::WHITE };
    Color edge { colors::TRANSPARENT };
    double edge_width { 0.0 };
    double corner_radius { 0.0 };
    Color shadow_color { colors::TRANSPARENT };
    double shadow_size { 0.0 };
    Vec2 shadow_offset {};

    friend bool operator==(BoxStyle const&, BoxStyle const&) = default;
};

// What a frame cost to draw: the commands given, and the shapes and letters they drew.
struct DrawStats {
    std::uint64_t draw_calls { 0 };
    std::uint64_t primitives { 0 };
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    Vec2 size() const { return { static_cast<double>(width()), static_cast<double>(height()) }; }
    // Changes the size; the contents are cleared.
    virtual void resize(int width, int height) = 0;

    // Starts a frame: everything is covered with the colour (transparent for offscreen surfaces), the state is
    // reset and the statistics start again.
    virtual void begin_frame(Color background) = 0;
    // Ends the frame: its pixels (or commands) are complete until the next begin_frame.
    virtual void end_frame() = 0;

    void set_transform(Transform2D const& transform) { m_transform = transform; }
    Transform2D const& transform() const { return m_transform; }
    void set_modulate(Color const& modulate) { m_modulate = modulate; }
    Color const& modulate() const { return m_modulate; }
    void set_blend(Blend blend) { m_blend = blend; }
    Blend blend() const { return m_blend; }
    DrawStats const& stats() const { return m_stats; }

    void fill_rect(Rect const& rect, Color const& color) { do_fill_rect(rect, color); }
    void draw_box(Rect const& rect, BoxStyle const& style) { do_draw_box(rect, style); }
    void fill_circle(Vec2 center, double radius, Color const& color) { do_fill_circle(center, radius, color); }
    // A line of `width` along the points in order, its corners mitred (bevelled where sharp); closed shapes
    // repeat their first point at the end.
    void draw_polyline(std::span<Vec2 const> points, Color const& color, double width, bool antialiased = true)
    {
        do_draw_polyline(points, color, width, antialiased);
    }
    // A filled polygon (any simple outline). With a texture, each point takes the texture at its uv (0 to 1),
    // times the colour: a tint.
    void fill_polygon(std::span<Vec2 const> points, Color const& color, Texture const* texture = nullptr,
        std::span<Vec2 const> uvs = {})
    {
        do_fill_polygon(points, color, texture, uvs);
    }
    // The part `source` (texture pixels; empty = all of it) drawn into `rect`, times the tint.
    void draw_texture(Texture const& texture, Rect const& rect, Rect const& source = {},
        Color const& tint = colors::WHITE, Filter filter = Filter::Linear)
    {
        do_draw_texture(texture, rect, source, tint, filter);
    }
    // One line of text, its first letter's origin at `baseline` (the left end of the baseline).
    void draw_text(Font const& font, Vec2 baseline, std::string_view text, TextStyle const& style)
    {
        do_draw_text(font, baseline, text, style);
    }
    // The rectangle drawn pixel by pixel by the material's shader; its fragments see the texture (when given)
    // across the rectangle, times the tint.
    void draw_shaded(
        Rect const& rect, Material const& material, Texture const* texture = nullptr, Color const& tint = colors::WHITE)
    {
        do_draw_shaded(rect, material, texture, tint);
    }
    // A copy of what this canvas has drawn so far in this frame, into `into` (made or resized to the canvas);
    // shaders drawn afterwards see it as their screen.
    void copy_screen(Texture& into) { do_copy_screen(into); }

    // A transparent canvas of the same kind drawing into `target` (at the target's size), for an offscreen
    // surface. The target must outlive the canvas.
    virtual std::unique_ptr<Canvas> make_offscreen(Texture target) = 0;

protected:
    virtual void do_fill_rect(Rect const& rect, Color const& color) = 0;
    virtual void do_draw_box(Rect const& rect, BoxStyle const& style) = 0;
    virtual void do_fill_circle(Vec2 center, double radius, Color const& color) = 0;
    virtual void do_draw_polyline(std::span<Vec2 const> points, Color const& color, double width, bool antialiased) = 0;
    virtual void do_fill_polygon(
        std::span<Vec2 const> points, Color const& color, Texture const* texture, std::span<Vec2 const> uvs)
        = 0;
    virtual void do_draw_texture(
        Texture const& texture, Rect const& rect, Rect const& source, Color const& tint, Filter filter)
        = 0;
    virtual void do_draw_text(Font const& font, Vec2 baseline, std::string_view text, TextStyle const& style) = 0;
    virtual void do_draw_shaded(Rect const& rect, Material const& material, Texture const* texture, Color const& tint)
        = 0;
    virtual void do_copy_screen(Texture& into) = 0;

    void reset_state()
    {
        m_transform = {};
        m_modulate = colors::WHITE;
        m_blend = Blend::Mix;
        m_stats = {};
    }
    void count(std::uint64_t primitives = 1)
    {
        ++m_stats.draw_calls;
        m_stats.primitives += primitives;
    }

private:
    Transform2D m_transform;
    Color m_modulate { colors::WHITE };
    Blend m_blend { Blend::Mix };
    DrawStats m_stats;
};

}
