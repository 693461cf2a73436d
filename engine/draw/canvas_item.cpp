/*
 * Works out whether a node shows, where its content lands and which canvas command draws it. Items
 * draw in their own units, as the canvas carries their transform, modulation and blend before
 * draw() runs. Picture and Label store no layout: they compute it from the current size, texture,
 * text and style at each call, so their setters have nothing to invalidate.
 */
#include "engine/draw/canvas_item.h"

#include <algorithm>

namespace engine {

CanvasLayer::CanvasLayer(std::string name, int layer)
    : Node(std::move(name))
    , m_layer(layer)
{
}

CanvasItem::CanvasItem(std::string name)
    : Node(std::move(name))
{
}

void CanvasItem::set_position(Vec2 position)
{
    m_transform.ox = position.x;
    m_transform.oy = position.y;
}

bool CanvasItem::is_visible_in_tree() const
{
    // Plain nodes are passed over. The nearest layer settles the answer, and an Offscreen ends the
    // walk as visible, so nothing above either of them is asked.
    for (Node const* node = this; node; node = node->parent()) {
        if (auto const* item = dynamic_cast<CanvasItem const*>(node); item && !item->visible())
            return false;
        if (auto const* layer = dynamic_cast<CanvasLayer const*>(node))
            return layer->visible();
        if (dynamic_cast<Offscreen const*>(node))
            return true;
    }
    return true;
}

ColorRect::ColorRect(std::string name, Color color)
    : CanvasItem(std::move(name))
    , m_color(color)
{
}

void ColorRect::draw(Canvas& canvas)
{
    if (material())
        canvas.draw_shaded(rect(), *material(), nullptr, m_color);
    else
        canvas.fill_rect(rect(), m_color);
}

Picture::Picture(std::string name, Texture texture)
    : CanvasItem(std::move(name))
    , m_texture(std::move(texture))
{
}

Rect Picture::destination() const
{
    if (m_fit == Fit::Keep)
        return { {}, m_texture.size() };
    return rect();
}

Rect Picture::source() const
{
    Rect all { {}, m_texture.size() };
    // An empty texture or rectangle leaves here too, which keeps the divisions below away from
    // zero.
    if (m_fit != Fit::Cover || all.is_empty() || rect().is_empty())
        return all;
    // The part of the covering picture that falls inside the rectangle, in the picture's pixels.
    Rect covering = cover_rect(all.size, size());
    // One factor serves both axes because the aspect ratio is kept. A 100 by 50 picture in a 100
    // by 100 rectangle covers it at 200 by 100 from (-50, 0): k is 2, so the source is 50 by 50
    // from (25, 0).
    double k = covering.size.x / all.size.x;
    return { (Vec2 {} - covering.position) / k, size() / k };
}

void Picture::draw(Canvas& canvas)
{
    if (!m_texture)
        return;
    if (material()) {
        // The shader sees the picture across the rectangle; a cover fit is a matter for the shader's uvs.
        canvas.draw_shaded(destination(), *material(), &m_texture);
        return;
    }
    canvas.draw_texture(m_texture, destination(), source(), colors::WHITE, m_filter);
}

Label::Label(std::string name, std::string text)
    : CanvasItem(std::move(name))
    , m_text(std::move(text))
{
}

Font const& Label::font_in_use() const
{
    return m_font.is_empty() ? Font::fallback() : m_font;
}

Vec2 Label::text_size() const
{
    TextMetrics m = font_in_use().measure(m_text, m_style.size, m_style.letter_spacing);
    double outline = std::max(0.0, m_style.outline_size) * 2.0;
    return { m.width + outline, m.height() + outline };
}

Vec2 Label::baseline() const
{
    TextMetrics m = font_in_use().measure(m_text, m_style.size, m_style.letter_spacing);
    double outline = std::max(0.0, m_style.outline_size);
    Vec2 box = text_size();
    auto place = [](Align align, double room, double extent) {
        switch (align) {
        case Align::Start:
            return 0.0;
        case Align::Center:
            return (room - extent) / 2.0;
        case Align::End:
            return room - extent;
        }
        return 0.0;
    };
    // The box counts the outline on both sides, so the text starts one outline width inside it.
    // With room 100, text width 36 and outline 2, the box is 40 wide, centred at 30, and the
    // baseline starts at 32. Text wider than the room starts at a negative place when centred.
    return { place(m_across, size().x, box.x) + outline, place(m_down, size().y, box.y) + outline + m.ascent };
}

void Label::draw(Canvas& canvas)
{
    if (!m_text.empty())
        canvas.draw_text(font_in_use(), baseline(), m_text, m_style);
}

Painter::Painter(std::string name, Paint paint)
    : CanvasItem(std::move(name))
    , m_paint(std::move(paint))
{
}

void Painter::draw(Canvas& canvas)
{
    if (m_paint)
        m_paint(canvas, *this);
}

// The texture's name comes from this->name(), because the parameter has already been moved into
// the base.
ScreenCopy::ScreenCopy(std::string name)
    : CanvasItem(std::move(name))
    , m_texture(Texture::make(0, 0, this->name().empty() ? "screen copy" : this->name()))
{
}

void ScreenCopy::draw(Canvas& canvas)
{
    canvas.copy_screen(m_texture);
}

Offscreen::Offscreen(std::string name, int width, int height)
    : Node(std::move(name))
    , m_texture(Texture::make(width, height, this->name()))
{
}

void Offscreen::set_size(int width, int height)
{
    if (width == this->width() && height == this->height())
        return;
    if (m_canvas)
        m_canvas->resize(width, height);
    else
        m_texture.resize(width, height);
    m_drawn = false;
}

}
