/*
 * Draws the loading screen with two painters, a full cover and a panel with the text, bar and
 * buttons. show() stores a look and rebuilds the buttons, but gives them no place or size;
 * paint_panel() does that each time it paints, from the same stored look and the current canvas
 * size. It first lays everything out from zero downwards to learn the height, then places the
 * result near the bottom edge. Presses leave through the `pressed` callback, by button name.
 */
#include "src/packs/loading_view.h"

#include "src/app/kit.h"

#include <algorithm>
#include <cmath>

namespace tavik::packs {

namespace {

using engine::Canvas;
using engine::Color;
using engine::Rect;
using engine::Vec2;

constexpr double R = LoadingView::UNIT;

// Keeps a font and its style together, so that text is measured at the same size it is drawn with.
struct Text {
    engine::Font font;
    engine::TextStyle style;

    double width(std::string_view text) const { return font.measure(text, style.size).width; }
    // Measured on a fixed sample, so every line of a style is equally high whatever its letters. A
    // measured height of 21 gives 26.25, rounded up to 27.
    double line_height() const { return std::ceil(font.measure("Hg", style.size).height() * 1.25); }
    double ascent() const { return font.measure("Hg", style.size).ascent; }

    // The text cut into lines no wider than `most`, at spaces; a word wider than that stands alone.
    std::vector<std::string> wrapped(std::string_view text, double most) const
    {
        // Fills each line greedily. With room for 8 letters of equal width, "one two three" gives
        // "one two" and "three". Only spaces break a line, and an empty text gives no lines.
        std::vector<std::string> lines;
        std::string line;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t const space = text.find(' ', at);
            std::string_view const word = text.substr(at, space == std::string_view::npos ? text.npos : space - at);
            at = space == std::string_view::npos ? text.size() : space + 1;
            std::string const longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The test for an empty line keeps an overlong first word from pushing a blank line
            // ahead of itself.
            if (!line.empty() && width(longer) > most) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = longer;
            }
        }
        if (!line.empty())
            lines.push_back(std::move(line));
        return lines;
    }

    void draw(Canvas& canvas, Vec2 top_left, std::string_view line) const
    {
        // The text is drawn from its baseline, so the ascent is added to turn the top-left corner
        // used by the layout into that point.
        canvas.draw_text(font, { top_left.x, top_left.y + ascent() }, line, style);
    }
};

}

LoadingView::LoadingView(app::ScreenTheme& theme, int layer)
    : CanvasLayer(std::string(NAME), layer)
    , m_theme(theme)
{
    auto& cover = add_child(std::make_unique<engine::Painter>(
        "Cover", [this](Canvas& canvas, engine::Painter& self) { paint_cover(canvas, self.size()); }));
    cover.set_fills_canvas(true);
    m_cover = &cover;
    auto& panel = add_child(std::make_unique<engine::Painter>(
        "Panel", [this](Canvas& canvas, engine::Painter& self) { paint_panel(canvas, self.size()); }));
    panel.set_fills_canvas(true);
    m_panel_item = &panel;
}

void LoadingView::show(LoadingLook look)
{
    m_look = std::move(look);
    m_cover->set_visible(m_look.layout != LoadingLook::Layout::Strip);
    // The connections go before the buttons they belong to, and the new buttons then start from
    // two empty lists.
    m_presses.clear();
    for (auto* button : m_buttons)
        remove_child(*button);
    m_buttons.clear();
    for (auto const& wanted : m_look.buttons) {
        engine::Button& button = app::Kit::button(*this, m_theme, wanted.label);
        button.set_name(wanted.name);
        button.set_font(m_theme.font());
        // paint_panel() measures the labels with this same font, role and rounding. Change both
        // together, or the labels will no longer fit the widths worked out there.
        button.set_font_size(std::round(m_theme.rem("button") * R));
        if (wanted.primary)
            app::Kit::primary(button, m_theme, R, 0.0);
        else
            app::Kit::plate(button, m_theme, m_theme.color("plate"), m_theme.color("plate_edge"), m_theme.px("edge"), R, 0.0);
        // The handler carries the button's name and looks at `pressed` only when the press comes,
        // so the callback may be set after show().
        m_presses.push_back(button.pressed.connect([this, name = wanted.name] {
            if (pressed)
                pressed(name);
        }));
        m_buttons.push_back(&button);
    }
}

// Null when the current look has no such button. Don't keep the pointer: the next show() removes
// the buttons and makes new ones.
engine::Button* LoadingView::button(std::string_view name) const
{
    for (auto* button : m_buttons) {
        if (button->name() == name)
            return button;
    }
    return nullptr;
}

void LoadingView::paint_cover(Canvas& canvas, Vec2 size) const
{
    canvas.fill_rect({ {}, size }, m_ground);
    if (m_art)
        canvas.draw_texture(m_art, engine::cover_rect(m_art.size(), size));
    Color const scrim = m_theme.color("scrim");
    // The two bands overlap. On a canvas 900 high the weaker one starts at 450 and the full one is
    // laid over it from 600, so the picture darkens in steps towards the panel.
    canvas.fill_rect({ { 0.0, size.y / 2.0 }, { size.x, size.y / 2.0 } }, scrim.with_alpha(scrim.a * 0.45));
    canvas.fill_rect({ { 0.0, size.y * 2.0 / 3.0 }, { size.x, size.y / 3.0 } }, scrim);
}

void LoadingView::paint_panel(Canvas& canvas, Vec2 size)
{
    app::ScreenTheme const& roles = m_theme;
    engine::Font const font = m_theme.font();
    auto const text_of = [&](std::string_view size_role, std::string_view color_role) {
        Text text { font, {} };
        text.style.size = std::round(roles.rem(size_role) * R);
        text.style.color = roles.color(color_role);
        text.style.outline_size = roles.px("outline");
        text.style.outline_color = roles.color("outline");
        return text;
    };
    Text const title = text_of("dialog_title", "ink");
    Text const body = text_of("body", "ink");
    Text const bytes = text_of("body", "ink_dim");
    Text const steps = text_of("notice", "ink_dim");
    Text const note = text_of("notice", "glow_edge");
    Text const button_text = text_of("button", "ink");
    double const edge = roles.px("edge");

    bool const strip = m_look.layout == LoadingLook::Layout::Strip;
    bool const window = m_look.layout == LoadingLook::Layout::Window;
    // A strip on a canvas 20 R wide gets min(24 R, 18 R) = 18 R, and 16 R inside its padding. The
    // floor of 8 R keeps the text room positive on a very narrow canvas.
    double const most = strip ? 24 * R : window ? 44 * R : 34 * R;
    double const outer = strip ? R : 2 * R;
    double const width = std::max(8 * R, std::min(most, size.x - 2 * outer));
    double const pad = strip ? R : 0.0;
    double const inner = width - 2 * pad;

    // Lay out top to bottom from 0, then place the whole panel.
    struct Line {
        // Points at the Text values above, which outlive the list within this call.
        Text const* text;
        Vec2 at;
        std::string words;
    };
    std::vector<Line> lines;
    double y = 0.0;
    auto const block = [&](Text const& text, std::string_view words, double room) {
        for (auto& line : text.wrapped(words, room)) {
            lines.push_back({ &text, { 0.0, y }, std::move(line) });
            y += text.line_height();
        }
    };
    // Adds space only below something already laid out, so a panel without a title does not begin
    // with a gap.
    auto const gap = [&](double space) {
        if (y > 0.0)
            y += space;
    };
    if (!m_look.title.empty())
        block(title, m_look.title, inner);
    if (!m_look.message.empty() || !m_look.bytes.empty()) {
        gap(R / 2);
        // The byte count stands at the right end of the message's first line. With 32 R inside and
        // a count 6 R wide, the message wraps at 25 R and the count starts at 26 R.
        double const right = m_look.bytes.empty() ? 0.0 : bytes.width(m_look.bytes) + R;
        double const top = y;
        block(body, m_look.message, inner - right);
        if (!m_look.bytes.empty()) {
            lines.push_back({ &bytes, { inner - bytes.width(m_look.bytes), top }, m_look.bytes });
            // An empty message adds no lines, so the count's own line must still push y down.
            y = std::max(y, top + bytes.line_height());
        }
    }
    if (!m_look.steps.empty()) {
        gap(R / 2);
        block(steps, m_look.steps, inner);
    }
    if (!m_look.note.empty()) {
        gap(R / 2);
        block(note, m_look.note, inner);
    }
    // Below zero means not shown; y never goes negative, so the later tests can tell a bar or
    // buttons at the very top from none.
    double bar_y = -1.0;
    if (m_look.bar) {
        gap(0.75 * R);
        bar_y = y;
        y += R / 2;
    }
    double buttons_y = -1.0;
    double const button_h = button_text.line_height() + R;
    if (!m_buttons.empty()) {
        gap(R);
        buttons_y = y;
        y += button_h;
    }
    double const height = y + 2 * pad;
    double const left = strip ? R : std::round((size.x - width) / 2.0);
    // The bottom edge is fixed and the panel grows upwards. On a canvas 60 R high, a window 20 R
    // high ends at 56 R and starts at 36 R.
    double const bottom = strip ? size.y - R : size.y - (window ? 4 : 3) * R;
    Vec2 const origin { left, std::round(bottom - height) };
    m_panel = { origin, { width, height } };

    if (strip) {
        canvas.draw_box(m_panel,
            app::Kit::box(roles.color("plate"), roles.color("plate_edge"), edge, app::Kit::corner(roles, R)).box);
    }
    Vec2 const content = origin + Vec2 { pad, pad };
    for (auto const& line : lines)
        line.text->draw(canvas, content + line.at, line.words);
    if (bar_y >= 0.0) {
        Rect const track { content + Vec2 { 0.0, bar_y }, { inner, R / 2 } };
        engine::BoxStyle back;
        back.fill = roles.color("plate");
        back.edge = roles.color("plate_edge");
        back.edge_width = edge;
        back.corner_radius = R / 4;
        canvas.draw_box(track, back);
        double const fill = std::clamp(m_look.fill, 0.0, 1.0);
        if (fill > 0.0) {
            engine::BoxStyle front;
            front.fill = roles.color("accent_play_top");
            front.corner_radius = R / 4;
            // The filled part is never narrower than its two corner radii, R / 4 each. With 32 R
            // inside, a fill of 0.01 would be 0.32 R and is drawn 0.5 R wide.
            canvas.draw_box({ track.position, { std::max(R / 2, inner * fill), track.size.y } }, front);
        }
    }
    if (buttons_y >= 0.0) {
        // Places the buttons from the right edge in reverse, which keeps the look's order from
        // left to right. With 34 R inside and widths of 8 R and 6 R, the last starts at 28 R and
        // the first at 19.5 R, half an R apart.
        double x = content.x + inner;
        for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
            engine::Button& button = **it;
            double const w = std::round(button_text.width(button.text()) + 3 * R);
            x -= w;
            button.set_position({ x, content.y + buttons_y });
            button.set_size({ w, button_h });
            x -= R / 2;
        }
    }
}

}
