#pragma once

// A label of several lines, one under the other, each laid out as a one-line label would be (its outline
// included), for the developer readouts. Its size is the text's box whenever the lines or the style change.
// Main thread.

#include "engine/draw/canvas_item.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class TextLines final : public engine::CanvasItem {
public:
    explicit TextLines(std::string name = {});

    // The text, split at its line breaks.
    void set_text(std::string_view text);
    std::string text() const;
    std::vector<std::string> const& lines() const { return m_lines; }
    engine::TextStyle const& style() const { return m_style; }
    void set_style(engine::TextStyle const& style);

    void draw(engine::Canvas& canvas) override;

private:
    void measure();

    std::vector<std::string> m_lines;
    engine::TextStyle m_style;
    double m_ascent { 0.0 };
    double m_line_height { 0.0 };
};

}
