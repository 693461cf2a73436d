#pragma once

// A button: a box of a look per state, with one line of text inside its content margins, that takes the pointer
// (it stops the events that land on it) and says when it is pressed. Its hover follows the pointer: the
// renderer's topmost item under the mouse. Main thread.

#include "engine/draw/canvas.h"
#include "engine/draw/canvas_item.h"
#include "engine/draw/font.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"

#include <array>
#include <optional>
#include <string>

namespace engine {

// A box with the room its content keeps from the box's sides.
struct StyleBox {
    BoxStyle box;
    double margin_left { 0.0 };
    double margin_top { 0.0 };
    double margin_right { 0.0 };
    double margin_bottom { 0.0 };
    // Draws nothing (as an empty focus look).
    bool empty { false };

    friend bool operator==(StyleBox const&, StyleBox const&) = default;
};

class Button : public CanvasItem {
public:
    enum class State { Normal, Hover, Pressed, HoverPressed, Disabled, Focus };
    static constexpr std::size_t STATES = 6;

    explicit Button(std::string name = {}, std::string text = {});

    std::string const& text() const { return m_text; }
    void set_text(std::string text) { m_text = std::move(text); }
    // The empty font draws with Font::fallback().
    Font const& font() const { return m_font; }
    void set_font(Font font) { m_font = std::move(font); }
    double font_size() const { return m_font_size; }
    void set_font_size(double size) { m_font_size = size; }

    // A state without a look of its own is drawn with the normal one; without that, nothing is drawn under
    // the text.
    void set_look(State state, StyleBox look) { m_looks[index(state)] = std::move(look); }
    std::optional<StyleBox> const& look(State state) const { return m_looks[index(state)]; }
    // The text's colour in a state; the normal one's when not set.
    void set_font_color(State state, Color color) { m_colors[index(state)] = color; }
    Color font_color(State state) const;

    bool disabled() const { return m_disabled; }
    void set_disabled(bool disabled) { m_disabled = disabled; }
    // A toggling button stays pressed after a click until the next one.
    bool toggle_mode() const { return m_toggle_mode; }
    void set_toggle_mode(bool toggle) { m_toggle_mode = toggle; }
    bool toggled() const { return m_toggled; }
    // The pointer is over it (the topmost item taking the pointer there), as of its last drawing.
    bool hovered() const { return m_hovered; }
    // The state it is drawn in now.
    State state() const;

    // Tags of the caller's.
    Dict& meta() { return m_meta; }
    Dict const& meta() const { return m_meta; }

    // A click: pressed and let go over the button, while not disabled.
    Signal<> pressed;

    void draw(Canvas& canvas) override;

private:
    static std::size_t index(State state) { return static_cast<std::size_t>(state); }
    void hear(InputEvent const& event);
    StyleBox const* look_in_use() const;

    std::string m_text;
    Font m_font;
    double m_font_size { 16.0 };
    std::array<std::optional<StyleBox>, STATES> m_looks;
    std::array<std::optional<Color>, STATES> m_colors;
    bool m_disabled { false };
    bool m_toggle_mode { false };
    bool m_toggled { false };
    bool m_hovered { false };
    bool m_down { false };
    Dict m_meta;
    Connection m_input;
};

}
