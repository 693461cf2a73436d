/*
 * Shows a veil over the match screen while a frame carries a reconnecting record, with a title and
 * the seconds left, and blocks the pointer beneath it. The constructor builds a plain look of a
 * dim and two centred labels; dress() can replace it with a Dressing that supplies its own two
 * labels. show_frame() drives everything: it shows or hides the layer, refreshes the texts and
 * works out the fade from the wall time it is given. A negative m_first_shown_ms means the next
 * shown frame counts as the first, and both hiding and dressing set it.
 */
#include "src/net/reconnecting.h"

#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "views/contract/frame.h"
#include "views/contract/keywords.h"
#include "views/contract/reconnecting.h"

#include <algorithm>
#include <cmath>

namespace tavik::net {

namespace {

constexpr double REM_PX = 16.0;
// What the theme's missing roles look like.
constexpr engine::Color MISSING_COLOR { 1.0, 0.0, 1.0, 1.0 };

// The box of the plain dressing: fills the screen and stacks its labels in the middle, each centred across. It
// lays them out whenever it is drawn, as the screen's size may have changed.
class CentredBox : public engine::CanvasItem {
public:
    CentredBox()
        : CanvasItem("Box")
    {
        set_fills_canvas(true);
    }

    // Two passes: the first sums the label heights, the second places each label below the last.
    // In a box 600 high, labels of 40 and 20 total 60, so they start at 270 and 310. Children that
    // aren't labels are skipped.
    void draw(engine::Canvas&) override
    {
        double total = 0.0;
        for (std::size_t i = 0; i < child_count(); ++i) {
            if (auto* label = dynamic_cast<engine::Label*>(child(i)))
                total += label->text_size().y;
        }
        double y = (size().y - total) / 2.0;
        for (std::size_t i = 0; i < child_count(); ++i) {
            auto* label = dynamic_cast<engine::Label*>(child(i));
            if (!label)
                continue;
            double const height = label->text_size().y;
            label->set_position({ 0.0, y });
            label->set_size({ size().x, height });
            y += height;
        }
    }
};

// The parent owns the label; the returned reference is good only while the label stays in the
// tree.
engine::Label& add_label(
    engine::CanvasItem& parent, std::string name, double size, engine::Color color, engine::Font const& font)
{
    auto& label = parent.add_child(std::make_unique<engine::Label>(std::move(name)));
    label.set_font(font);
    label.style().size = size;
    label.style().color = color;
    label.set_align(engine::Label::Align::Center, engine::Label::Align::Center);
    label.set_mouse_filter(engine::MouseFilter::Ignore);
    return label;
}

}

Reconnecting::Reconnecting(ThemePort theme)
    : CanvasLayer(std::string(NAME), LAYER)
    , m_theme(std::move(theme))
{
    add_to_group(std::string(GROUP));
    set_visible(false);

    auto& veil = add_child(std::make_unique<engine::CanvasItem>("Veil"));
    veil.set_fills_canvas(true);
    veil.set_mouse_filter(engine::MouseFilter::Stop);
    // Starts clear, so the first shown frame fades in from nothing.
    veil.set_alpha(0.0);
    m_veil = &veil;

    // The dim and the box let pointer events through to the veil, which stops them.
    auto color = [this](std::string_view role) { return m_theme.color ? m_theme.color(role) : MISSING_COLOR; };
    // A theme without this function gives size 0, where a missing colour function gives the loud
    // MISSING_COLOR.
    auto rem = [this](std::string_view role) { return m_theme.rem ? m_theme.rem(role) : 0.0; };
    auto& dim = veil.add_child(std::make_unique<engine::ColorRect>("Dim", color("veil")));
    dim.set_fills_canvas(true);
    dim.set_mouse_filter(engine::MouseFilter::Ignore);
    m_dim = &dim;

    auto& box = veil.add_child(std::make_unique<CentredBox>());
    box.set_mouse_filter(engine::MouseFilter::Ignore);
    m_box = &box;

    engine::Font const font = m_theme.font ? m_theme.font() : engine::Font {};
    // The title's size is cut to whole pixels: 1.3 rem is 20.8, which becomes 20. The body size
    // keeps its fraction.
    m_title = &add_label(box, "Title", std::trunc(rem("dialog_title") * REM_PX), color("ink"), font);
    m_left = &add_label(box, "Left", rem("dialog_body") * REM_PX, color("ink_dim"), font);
}

Reconnecting::~Reconnecting() = default;

std::string Reconnecting::line()
{
    return engine::translations().translate(TITLE_KEY);
}

std::string Reconnecting::left(std::int64_t seconds)
{
    // A negative number cast straight to unsigned would become huge, so the plural form is chosen
    // for 0 instead.
    std::uint64_t const count = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
    std::string const text = engine::translations().translate_plural(LEFT_KEY, LEFT_KEY, count);
    auto filled = engine::fill(text, { engine::Value(seconds) });
    // A table whose text lacks its placeholder shows the text as it is.
    return filled.ok() ? std::move(filled.value()) : text;
}

// Meant to be called with each new frame; wall_ms must come from one steady source, since the fade
// is the difference between two calls.
void Reconnecting::show_frame(engine::Dict const& frame, double wall_ms)
{
    contract::Frame const view(frame);
    contract::Reconnecting const* record = view.reconnecting();
    bool const shown = view.screen() == contract::Screen::MATCH && record;
    if (!shown) {
        set_visible(false);
        // Forgetting the start makes the next loss of connection fade in afresh.
        m_first_shown_ms = -1.0;
        return;
    }
    bool const first = m_first_shown_ms < 0.0;
    if (first) {
        m_first_shown_ms = wall_ms;
        set_visible(true);
    }
    std::string title = line();
    std::string seconds_left = left(record->left_s());
    // Texts are set, and the dressing laid out again, only when something changed; first forces
    // it, so newly worn labels get one layout even if their texts match.
    if (first || title != m_title->text() || seconds_left != m_left->text()) {
        m_title->set_text(std::move(title));
        m_left->set_text(std::move(seconds_left));
        if (m_dressing)
            m_dressing->relay();
    }
    double const seconds = (wall_ms - m_first_shown_ms) / 1000.0;
    // Halfway through FADE_S the alpha is 0.5; the clamp holds it at 1 afterwards and at 0 if the
    // clock steps back.
    m_veil->set_alpha(std::clamp(seconds / FADE_S, 0.0, 1.0));
    if (m_dressing)
        m_dressing->breathe(seconds, wall_ms);
}

// Takes ownership. The new dressing is put on and checked before the old one comes off, so a
// rejected one leaves the current look and its label pointers untouched.
void Reconnecting::dress(std::unique_ptr<Dressing> dressing)
{
    if (!dressing)
        return;
    dressing->wear(*m_veil);
    Dressing::Lines const lines = dressing->lines();
    if (!lines.title || !lines.left) {
        // Without its two labels it cannot show anything: the dressing worn so far stays.
        dressing->take_off();
        return;
    }
    // Copied before the old look is removed, because m_title and m_left point into it.
    lines.title->set_text(m_title->text());
    lines.left->set_text(m_left->text());
    if (m_dressing)
        m_dressing->take_off();
    // m_dim and m_box are set and cleared together, so this runs only for the first accepted
    // dressing, which replaces the plain look.
    if (m_dim) {
        m_veil->remove_child(*m_dim);
        m_veil->remove_child(*m_box);
        m_dim = nullptr;
        m_box = nullptr;
    }
    m_dressing = std::move(dressing);
    m_title = lines.title;
    m_left = lines.left;
    // Makes the next shown frame a first one, which lays out the new dressing and restarts the
    // fade.
    m_first_shown_ms = -1.0;
}

}
