#include "engine/draw/button.h"

#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>

namespace engine {

Button::Button(std::string name, std::string text)
    : CanvasItem(std::move(name))
    , m_text(std::move(text))
{
    set_mouse_filter(MouseFilter::Stop);
    m_input = gui_input.connect([this](InputEvent const& event) { hear(event); });
}

Color Button::font_color(State state) const
{
    if (auto const& color = m_colors[index(state)])
        return *color;
    return m_colors[index(State::Normal)].value_or(colors::WHITE);
}

Button::State Button::state() const
{
    if (m_disabled)
        return State::Disabled;
    bool const down = m_down || m_toggled;
    if (down)
        return m_hovered ? State::HoverPressed : State::Pressed;
    return m_hovered ? State::Hover : State::Normal;
}

void Button::hear(InputEvent const& event)
{
    bool const press = (event.kind == InputEvent::Kind::MouseButton && event.button == 1)
        || event.kind == InputEvent::Kind::Touch;
    if (!press || m_disabled)
        return;
    if (event.pressed) {
        m_down = true;
        return;
    }
    if (!m_down)
        return;
    m_down = false;
    if (m_toggle_mode)
        m_toggled = !m_toggled;
    pressed.emit();
}

StyleBox const* Button::look_in_use() const
{
    auto const& own = m_looks[index(state())];
    if (own)
        return &*own;
    auto const& normal = m_looks[index(State::Normal)];
    return normal ? &*normal : nullptr;
}

void Button::draw(Canvas& canvas)
{
    Renderer const* renderer = tree() ? Renderer::of(*tree()) : nullptr;
    m_hovered = renderer && renderer->item_at(renderer->mouse_position()) == this;
    // The pointer left while held: letting go elsewhere is no click.
    if (!m_hovered)
        m_down = false;
    StyleBox const* look = look_in_use();
    if (look && !look->empty)
        canvas.draw_box(rect(), look->box);
    if (m_text.empty())
        return;
    Font const& font = m_font.is_empty() ? Font::fallback() : m_font;
    TextMetrics const metrics = font.measure(m_text, m_font_size);
    double const left = look ? look->margin_left : 0.0;
    double const right = look ? look->margin_right : 0.0;
    double const top = look ? look->margin_top : 0.0;
    double const bottom = look ? look->margin_bottom : 0.0;
    // With a left margin the text starts there; otherwise it is centred across.
    double const room = std::max(0.0, size().x - left - right);
    double const x = left > 0.0 ? left : left + (room - metrics.width) / 2.0;
    double const height = std::max(0.0, size().y - top - bottom);
    double const y = top + (height - metrics.height()) / 2.0 + metrics.ascent;
    TextStyle style;
    style.size = m_font_size;
    style.color = font_color(state());
    canvas.draw_text(font, { x, y }, m_text, style);
}

}
