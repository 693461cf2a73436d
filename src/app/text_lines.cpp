#include "src/app/text_lines.h"

#include "engine/draw/font.h"

#include <algorithm>

namespace tavik::app {

TextLines::TextLines(std::string name)
    : CanvasItem(std::move(name))
{
    measure();
}

void TextLines::set_text(std::string_view text)
{
    m_lines.clear();
    while (true) {
        auto const end = text.find('\n');
        m_lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    measure();
}

std::string TextLines::text() const
{
    std::string joined;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += m_lines[i];
    }
    return joined;
}

void TextLines::set_style(engine::TextStyle const& style)
{
    m_style = style;
    measure();
}

void TextLines::measure()
{
    engine::Font const& font = engine::Font::fallback();
    double const outline = std::max(0.0, m_style.outline_size);
    engine::TextMetrics const shape = font.measure("Ag", m_style.size, m_style.letter_spacing);
    m_ascent = shape.ascent;
    m_line_height = shape.height() + 2.0 * outline;
    double width = 0.0;
    for (auto const& line : m_lines)
        width = std::max(width, font.measure(line, m_style.size, m_style.letter_spacing).width);
    set_size({ m_lines.empty() ? 0.0 : width + 2.0 * outline, m_line_height * static_cast<double>(m_lines.size()) });
}

void TextLines::draw(engine::Canvas& canvas)
{
    engine::Font const& font = engine::Font::fallback();
    double const outline = std::max(0.0, m_style.outline_size);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].empty())
            canvas.draw_text(
                font, { outline, outline + m_ascent + m_line_height * static_cast<double>(i) }, m_lines[i], m_style);
    }
}

}
