#pragma once

// A label of several lines, one under the other, each laid out as a one-line label would be (its outline
// included), for the developer readouts. Its size is the text's box whenever the lines or the style change.
//
// Readouts are drawn every frame but change a line or two at a time, and an outlined text costs the canvas far
// more to lay down anew than to show again. So each line is drawn once onto a surface of its own, the lines are
// gathered onto one surface for the whole label, and that is what is shown, until a text changes; a line that
// moves up keeps its surface. A line is drawn in pieces cut after
// every "," and ":", so a line that changes in one value lays down only that piece anew, and every outline goes
// down before any letter, so no piece's outline covers its neighbour's letters.
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/scene/signal.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class TextLines final : public engine::CanvasItem {
public:
    explicit TextLines(std::string name = {});
    ~TextLines() override;

    // The text, split at its line breaks.
    void set_text(std::string_view text);
    std::string text() const;
    std::vector<std::string> const& lines() const { return m_lines; }
    engine::TextStyle const& style() const { return m_style; }
    void set_style(engine::TextStyle const& style);

protected:
    void enter_tree() override;
    void exit_tree() override;

private:
    struct Line;

    void lay_out(bool restyled);
    Line& surface_for(std::string const& text, std::vector<bool>& claimed);
    void draw_line(engine::Canvas& canvas, Line const& line) const;

    std::vector<std::string> m_lines;
    engine::TextStyle m_style;
    double m_ascent { 0.0 };
    double m_line_height { 0.0 };
    std::vector<std::unique_ptr<Line>> m_surfaces;
    // All the lines, gathered; and whether it is to be drawn again at the next frame.
    engine::Offscreen* m_whole { nullptr };
    engine::Picture* m_shown { nullptr };
    bool m_whole_fresh { false };
    engine::Connection m_drawn;
};

}
