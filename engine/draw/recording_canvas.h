#pragma once

// A canvas that draws nothing and keeps every command of the frame, with the state it was given under, for
// tests to read. Texts are laid out as the raster canvas would (their measure needs only the font).

#include "engine/draw/canvas.h"

#include <string>
#include <vector>

namespace engine {

enum class DrawOp { Rect, Box, Circle, Polyline, Polygon, Texture, Text, Shaded, CopyScreen };

// "rect", "box", "circle", "polyline", "polygon", "texture", "text", "shaded", "copy_screen".
std::string_view op_name(DrawOp op);

struct DrawCommand {
    DrawOp op { DrawOp::Rect };
    // The canvas state the command was given under.
    Transform2D transform;
    Color modulate;
    Blend blend { Blend::Mix };

    // Rect, Box, Texture, Shaded: where; Circle: the centre as position and the radius as size.x; Text: the
    // text's measured box (baseline at position.y + ascent).
    Rect rect;
    // Texture: the source part (empty = all).
    Rect source;
    // The colour, or the tint of a texture.
    Color color;
    // Polyline: its width.
    double width { 0.0 };
    bool antialiased { true };
    // Polyline, Polygon: the points; Polygon: the uvs.
    std::vector<Vec2> points;
    std::vector<Vec2> uvs;
    // The texture's name (Texture, Polygon, Shaded), the copy's target (CopyScreen).
    std::string texture;
    // Text: the text, the first face's name and the style.
    std::string text;
    std::string font;
    TextStyle text_style;
    BoxStyle box;
    // Shaded: the shader's name and the parameters it was drawn with.
    std::string shader;
    ShaderParams params;
};

class RecordingCanvas final : public Canvas {
public:
    RecordingCanvas(int width, int height);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void resize(int width, int height) override;

    void begin_frame(Color background) override;
    void end_frame() override { }

    std::unique_ptr<Canvas> make_offscreen(Texture target) override;

    // This frame's commands, in the order given.
    std::vector<DrawCommand> const& commands() const { return m_commands; }
    // The background of this frame.
    Color background() const { return m_background; }
    // The commands of one kind, in order.
    std::vector<DrawCommand const*> of(DrawOp op) const;
    // The texts drawn, in order.
    std::vector<std::string> texts() const;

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

    DrawCommand& add(DrawOp op);

    int m_width;
    int m_height;
    Color m_background { colors::TRANSPARENT };
    std::vector<DrawCommand> m_commands;
    Texture m_target;
};

}
