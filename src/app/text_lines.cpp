/*
 * Shows several lines of text while redrawing as little as possible. A change of text or style
 * goes through lay_out, which pairs each line with a surface through surface_for, measures the
 * lines that are new and marks them fresh. The painters then call draw_line while their surfaces
 * update, and the after_draw handler stops the updating once that frame is done. Line surfaces and
 * their pictures are children of m_whole, whose own texture is what the label shows.
 */
#include "src/app/text_lines.h"

#include "engine/draw/font.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavik::app {

namespace {

// A run of a line's text and where it starts, measured from the surface's left edge with the
// outline's margin included.
struct Piece {
    std::string text;
    double x;
};

}

// One line's surface, the picture that shows it, and what was last drawn on it.
struct TextLines::Line {
    // Both nodes belong to m_whole as its children; these pointers just refer to them.
    engine::Offscreen* surface { nullptr };
    engine::Picture* picture { nullptr };
    std::string text;
    std::vector<Piece> pieces;
    double width { 0.0 };
    // Set when the surface has to be drawn again, and cleared after the next frame is drawn.
    bool fresh { false };
};

TextLines::TextLines(std::string name)
    : CanvasItem(std::move(name))
{
    m_whole = &add_child(std::make_unique<engine::Offscreen>("Lines", 1, 1));
    auto shown = std::make_unique<engine::Picture>("Shown", m_whole->texture());
    // Shown pixel for pixel: whole-pixel places and no filtering keep the copy cheap and sharp.
    shown->set_fit(engine::Picture::Fit::Keep);
    shown->set_filter(engine::Filter::Nearest);
    shown->set_mouse_filter(engine::MouseFilter::Ignore);
    m_shown = &add_child(std::move(shown));
    // With no lines yet this gives the label a size of zero, while the surface behind it stays at
    // its least size, 1 by 1.
    lay_out(true);
}

TextLines::~TextLines() = default;

void TextLines::enter_tree()
{
    // A surface is drawn once, in the frame after its text changed, and then only shown.
    m_drawn = tree()->after_draw.connect([this] {
        // Updating stops here, after the frame, because stopping it in lay_out would leave the
        // surface with its old picture. Changes made outside the tree stay marked until a frame is
        // drawn with the label back in it.
        for (auto const& line : m_surfaces) {
            if (line->fresh) {
                line->fresh = false;
                line->surface->set_updating(false);
            }
        }
        if (m_whole_fresh) {
            m_whole_fresh = false;
            m_whole->set_updating(false);
        }
    });
}

void TextLines::exit_tree()
{
    m_drawn.disconnect();
}

void TextLines::set_text(std::string_view text)
{
    // Empty lines are kept: "a\n\nb" gives three lines, "a\n" gives two, and an empty text gives
    // one empty line, so the label still stands one line high.
    m_lines.clear();
    while (true) {
        auto const end = text.find('\n');
        m_lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    lay_out(false);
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
    // An equal style returns early, because a restyle makes every line be measured and drawn anew.
    if (style == m_style)
        return;
    m_style = style;
    lay_out(true);
}

// Looks first for a surface that already holds this text, then for one whose text is no longer
// wanted, and makes a new one last. Going from "a", "b" to "b", "c", the line "b" keeps its
// surface and "c" takes over the one that held "a". The claimed flags give two equal lines a
// surface each.
TextLines::Line& TextLines::surface_for(std::string const& text, std::vector<bool>& claimed)
{
    for (std::size_t i = 0; i < m_surfaces.size(); ++i) {
        if (!claimed[i] && m_surfaces[i]->text == text) {
            claimed[i] = true;
            return *m_surfaces[i];
        }
    }
    for (std::size_t i = 0; i < m_surfaces.size(); ++i) {
        // A surface whose text is still among the lines is left alone, since a later line may want
        // it as it is.
        if (!claimed[i] && std::find(m_lines.begin(), m_lines.end(), m_surfaces[i]->text) == m_lines.end()) {
            claimed[i] = true;
            m_surfaces[i]->text.clear();
            return *m_surfaces[i];
        }
    }
    // The painter below keeps this pointer, so each Line is held by its own allocation: its
    // address must not change when m_surfaces grows.
    Line* const line = m_surfaces.emplace_back(std::make_unique<Line>()).get();
    std::string const index = std::to_string(m_surfaces.size());
    line->surface = &m_whole->add_child(std::make_unique<engine::Offscreen>("Line" + index, 1, 1));
    auto painter = std::make_unique<engine::Painter>("Text", [this, line](engine::Canvas& canvas, engine::Painter&) {
        draw_line(canvas, *line);
    });
    line->surface->add_child(std::move(painter));
    auto picture = std::make_unique<engine::Picture>("Shown" + index, line->surface->texture());
    picture->set_fit(engine::Picture::Fit::Keep);
    picture->set_filter(engine::Filter::Nearest);
    line->picture = &m_whole->add_child(std::move(picture));
    // Keeps the flags in step with m_surfaces, which has just grown by one.
    claimed.push_back(true);
    return *line;
}

void TextLines::lay_out(bool restyled)
{
    engine::Font const& font = engine::Font::fallback();
    double const outline = std::max(0.0, m_style.outline_size);
    engine::TextMetrics const shape = font.measure("Ag", m_style.size, m_style.letter_spacing);
    m_ascent = shape.ascent;
    // Rounded up so that lines start on whole pixels: a height of 18.4 with an outline of 2 makes
    // 22.4, and so 23.
    m_line_height = std::ceil(shape.height() + 2.0 * outline);
    if (restyled) {
        // Forgetting the texts stops any line from matching its surface, so all are measured and
        // drawn in the new style.
        for (auto const& line : m_surfaces)
            line->text.clear();
    }
    std::vector<bool> claimed(m_surfaces.size(), false);
    std::vector<Line*> shown;
    double width = 0.0;
    for (auto const& text : m_lines) {
        Line& line = surface_for(text, claimed);
        shown.push_back(&line);
        // Empty text must not take this way out: a surface whose text was cleared equals it, yet
        // still holds the width and pieces of its former line.
        if (line.text == text && !text.empty()) {
            width = std::max(width, line.width);
            continue;
        }
        line.text = text;
        line.pieces.clear();
        double x = outline;
        std::string_view rest = text;
        while (!rest.empty()) {
            std::size_t const cut = rest.find_first_of(",:");
            // The mark stays with the piece it ends: "fps: 60, ms: 16" is cut into "fps:", " 60,",
            // " ms:" and " 16".
            std::string_view const piece = rest.substr(0, cut == std::string_view::npos ? rest.size() : cut + 1);
            rest.remove_prefix(piece.size());
            line.pieces.push_back({ std::string(piece), x });
            x += font.measure(piece, m_style.size, m_style.letter_spacing).width + m_style.letter_spacing;
        }
        // Leaves out the outline's margin, which is added again on both sides for the surface: a
        // width of 100.3 with an outline of 2 needs 105 pixels.
        line.width = text.empty() ? 0.0 : x - outline;
        width = std::max(width, line.width);
        line.surface->set_size(std::max(1, static_cast<int>(std::ceil(line.width + 2.0 * outline))),
            std::max(1, static_cast<int>(std::ceil(m_line_height))));
        line.surface->set_updating(true);
        line.fresh = true;
    }
    // Surfaces without a line are hidden and kept for later use. The place comes from the order in
    // `shown`, not in m_surfaces, so a line that moves needs just a new position.
    for (auto const& owned : m_surfaces) {
        Line* const line = owned.get();
        auto const at = std::find(shown.begin(), shown.end(), line);
        line->picture->set_visible(at != shown.end() && !line->text.empty());
        if (at != shown.end()) {
            line->picture->set_position({ 0.0, m_line_height * static_cast<double>(at - shown.begin()) });
            line->picture->set_size(line->surface->texture().size());
        }
    }
    set_size({ m_lines.empty() ? 0.0 : width + 2.0 * outline, m_line_height * static_cast<double>(m_lines.size()) });
    m_whole->set_size(std::max(1, static_cast<int>(std::ceil(size().x))), std::max(1, static_cast<int>(std::ceil(size().y))));
    m_shown->set_size(m_whole->texture().size());
    // The gathered surface is redrawn on every layout, even when no line changed, because lines
    // may have moved or been hidden.
    m_whole->set_updating(true);
    m_whole_fresh = true;
}

void TextLines::draw_line(engine::Canvas& canvas, Line const& line) const
{
    engine::Font const& font = engine::Font::fallback();
    double const outline = std::max(0.0, m_style.outline_size);
    double const baseline = outline + m_ascent;
    // The first pass has transparent letters, so it lays down just the outlines; the second has no
    // outline and lays down just the letters. Both use the same baseline, which keeps them
    // aligned.
    engine::TextStyle outlines = m_style;
    outlines.color = engine::colors::TRANSPARENT;
    engine::TextStyle letters = m_style;
    letters.outline_size = 0.0;
    if (outline > 0.0) {
        for (auto const& piece : line.pieces)
            canvas.draw_text(font, { piece.x, baseline }, piece.text, outlines);
    }
    for (auto const& piece : line.pieces)
        canvas.draw_text(font, { piece.x, baseline }, piece.text, letters);
}

}
