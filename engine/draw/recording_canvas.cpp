/*
 * Turns each drawing call into a DrawCommand appended to one list, without drawing any pixels. The
 * `do_` overrides all go through add(), which stamps the transform, modulation and blend in force
 * at that moment, and then fill in only the fields their kind uses, so the rest keep their
 * defaults. The list is emptied by begin_frame and by resize, and of() and texts() read it back in
 * between.
 */
#include "engine/draw/recording_canvas.h"

#include <algorithm>

namespace engine {

std::string_view op_name(DrawOp op)
{
    switch (op) {
    case DrawOp::Rect:
        return "rect";
    case DrawOp::Box:
        return "box";
    case DrawOp::Circle:
        return "circle";
    case DrawOp::Polyline:
        return "polyline";
    case DrawOp::Polygon:
        return "polygon";
    case DrawOp::Texture:
        return "texture";
    case DrawOp::Text:
        return "text";
    case DrawOp::Shaded:
        return "shaded";
    case DrawOp::CopyScreen:
        return "copy_screen";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

RecordingCanvas::RecordingCanvas(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
{
}

void RecordingCanvas::resize(int width, int height)
{
    // A negative size becomes 0: resize(-5, 10) leaves a canvas 0 wide and 10 high.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // Only a canvas from make_offscreen is given a target, so the others have nothing to resize
    // here.
    if (m_target)
        m_target.resize(m_width, m_height);
    m_commands.clear();
}

void RecordingCanvas::begin_frame(Color background)
{
    reset_state();
    m_background = background;
    m_commands.clear();
}

// The reference points into m_commands and holds only until the next add(), which may move the
// vector's storage; callers fill the command in straight away.
DrawCommand& RecordingCanvas::add(DrawOp op)
{
    count();
    DrawCommand& command = m_commands.emplace_back();
    command.op = op;
    command.transform = transform();
    command.modulate = modulate();
    command.blend = blend();
    return command;
}

void RecordingCanvas::do_fill_rect(Rect const& rect, Color const& color)
{
    DrawCommand& c = add(DrawOp::Rect);
    c.rect = rect;
    c.color = color;
}

void RecordingCanvas::do_draw_box(Rect const& rect, BoxStyle const& style)
{
    DrawCommand& c = add(DrawOp::Box);
    c.rect = rect;
    c.color = style.fill;
    c.box = style;
}

void RecordingCanvas::do_fill_circle(Vec2 center, double radius, Color const& color)
{
    DrawCommand& c = add(DrawOp::Circle);
    c.rect = { center, { radius, radius } };
    c.color = color;
}

void RecordingCanvas::do_draw_polyline(std::span<Vec2 const> points, Color const& color, double width, bool antialiased)
{
    DrawCommand& c = add(DrawOp::Polyline);
    // The span only borrows the caller's points, so they are copied to outlive the call.
    c.points.assign(points.begin(), points.end());
    c.color = color;
    c.width = width;
    c.antialiased = antialiased;
}

void RecordingCanvas::do_fill_polygon(
    std::span<Vec2 const> points, Color const& color, Texture const* texture, std::span<Vec2 const> uvs)
{
    DrawCommand& c = add(DrawOp::Polygon);
    c.points.assign(points.begin(), points.end());
    c.uvs.assign(uvs.begin(), uvs.end());
    c.color = color;
    if (texture)
        c.texture = texture->name();
}

void RecordingCanvas::do_draw_texture(
    Texture const& texture, Rect const& rect, Rect const& source, Color const& tint, Filter)
{
    DrawCommand& c = add(DrawOp::Texture);
    c.rect = rect;
    c.source = source;
    c.color = tint;
    c.texture = texture.name();
}

void RecordingCanvas::do_draw_text(Font const& font, Vec2 baseline, std::string_view text, TextStyle const& style)
{
    TextMetrics metrics = font.measure(text, style.size, style.letter_spacing);
    DrawCommand& c = add(DrawOp::Text);
    // Turns the baseline into a top edge: a baseline at y 100 with an ascent of 12 gives a box
    // starting at y 88.
    c.rect = { { baseline.x, baseline.y - metrics.ascent }, { metrics.width, metrics.height() } };
    c.color = style.color;
    c.text = std::string(text);
    c.font = font.name();
    c.text_style = style;
}

void RecordingCanvas::do_draw_shaded(
    Rect const& rect, Material const& material, Texture const* texture, Color const& tint)
{
    DrawCommand& c = add(DrawOp::Shaded);
    c.rect = rect;
    c.color = tint;
    c.shader = material.shader().name();
    c.params = material.params();
    if (texture)
        c.texture = texture->name();
}

void RecordingCanvas::do_copy_screen(Texture& into)
{
    // The caller's texture is made or resized in place, and left alone when its size already fits.
    if (!into)
        into = Texture::make(m_width, m_height, "screen");
    else if (into.width() != m_width || into.height() != m_height)
        into.resize(m_width, m_height);
    DrawCommand& c = add(DrawOp::CopyScreen);
    c.texture = into.name();
}

std::unique_ptr<Canvas> RecordingCanvas::make_offscreen(Texture target)
{
    auto canvas = std::make_unique<RecordingCanvas>(target.width(), target.height());
    canvas->m_target = std::move(target);
    return canvas;
}

// The pointers lead into m_commands, so the next drawing call, begin_frame or resize can leave
// them dangling.
std::vector<DrawCommand const*> RecordingCanvas::of(DrawOp op) const
{
    std::vector<DrawCommand const*> found;
    for (auto const& c : m_commands) {
        if (c.op == op)
            found.push_back(&c);
    }
    return found;
}

std::vector<std::string> RecordingCanvas::texts() const
{
    std::vector<std::string> found;
    for (auto const* c : of(DrawOp::Text))
        found.push_back(c->text);
    return found;
}

}
