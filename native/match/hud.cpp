#include "native/match/hud.h"

#include "engine/draw/font.h"
#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "engine/value/json.h"
#include "native/match/top_down.h"
#include "views/contract/arc_choice.h"
#include "views/contract/choice_arc.h"
#include "views/contract/frame.h"
#include "views/contract/slot_state.h"
#include "views/contract/unit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace native::match {

namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;

namespace contract = tavik::contract;

constexpr Vec2 REFERENCE_PX { 1280.0, 720.0 };
constexpr double MARGIN_PX = 16.0;
constexpr double SLOT_PX = 64.0;
constexpr double SLOT_GAP_PX = 10.0;
constexpr double HEALTH_PX = 14.0;
constexpr double HEALTH_GAP_PX = 32.0;
constexpr Vec2 RANK_PX { 26.0, 22.0 };
constexpr Vec2 CHOICE_PX { 128.0, 36.0 };
constexpr double CHOICE_GAP_PX = 10.0;
constexpr Vec2 PANEL_PX { 360.0, 200.0 };
constexpr Vec2 ROW_PX { 288.0, 44.0 };
constexpr double ROW_GAP_PX = 12.0;
constexpr double HERO_ROW_PX = 22.0;
constexpr double HEROES_WIDTH_PX = 300.0;
constexpr double PIP_PX = 3.0;
constexpr std::string_view SLOT_WORDS[] = { "q", "w", "e", "r" };

constexpr Color PANEL { 0.06, 0.08, 0.09, 0.92 };
constexpr Color PANEL_EDGE { 0.55, 0.6, 0.55, 1.0 };
constexpr Color READY_EDGE { 0.92, 0.84, 0.5, 1.0 };
constexpr Color DULL_EDGE { 0.4, 0.42, 0.42, 1.0 };
constexpr Color TEXT { 0.95, 0.95, 0.9, 1.0 };
constexpr Color DIM_TEXT { 0.6, 0.62, 0.6, 1.0 };
constexpr Color COOLING { 0.0, 0.0, 0.0, 0.62 };
constexpr Color WON { 0.98, 0.84, 0.35, 1.0 };
constexpr Color LOST { 0.9, 0.35, 0.3, 1.0 };

std::string text_of(std::string_view key)
{
    return engine::translations().translate(key);
}

std::string upper(std::string_view word)
{
    std::string out(word);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

engine::Font const& font()
{
    return engine::Font::fallback();
}

// One line of text with its middle at the point.
void centred(engine::Canvas& canvas, Vec2 middle, std::string_view text, engine::TextStyle const& style)
{
    if (text.empty() || font().is_empty())
        return;
    auto const metrics = font().measure(text, style.size);
    canvas.draw_text(font(), { middle.x - metrics.width / 2.0, middle.y + (metrics.ascent - metrics.descent) / 2.0 },
        text, style);
}

void left(engine::Canvas& canvas, Vec2 baseline, std::string_view text, engine::TextStyle const& style)
{
    if (!text.empty() && !font().is_empty())
        canvas.draw_text(font(), baseline, text, style);
}

Rect panel_rect(Vec2 size)
{
    return { (size - PANEL_PX) * 0.5, PANEL_PX };
}

double slot_bar_width(std::size_t slots)
{
    return slots == 0 ? 0.0 : static_cast<double>(slots) * SLOT_PX + static_cast<double>(slots - 1) * SLOT_GAP_PX;
}

// The slot bar's first box, and the health bar over it.
Rect slot_rect(Vec2 size, std::size_t slots, std::size_t index)
{
    double const x0 = (size.x - slot_bar_width(slots)) / 2.0;
    return { { x0 + static_cast<double>(index) * (SLOT_PX + SLOT_GAP_PX), size.y - MARGIN_PX - SLOT_PX },
        { SLOT_PX, SLOT_PX } };
}

Rect health_rect(Vec2 size, std::size_t slots)
{
    double const width = std::max(slot_bar_width(slots), 4 * SLOT_PX);
    return { { (size.x - width) / 2.0, size.y - MARGIN_PX - SLOT_PX - HEALTH_GAP_PX - HEALTH_PX },
        { width, HEALTH_PX } };
}

void draw_heroes(engine::Canvas& canvas, HudPicture const& picture)
{
    engine::TextStyle const name_style { .size = 14.0, .color = TEXT, .outline_size = 2.0 };
    engine::TextStyle const dim_style { .size = 12.0, .color = DIM_TEXT, .outline_size = 2.0 };
    if (!picture.heroes.empty()) {
        canvas.draw_box({ { MARGIN_PX - 6.0, MARGIN_PX - 4.0 },
                            { HEROES_WIDTH_PX, static_cast<double>(picture.heroes.size()) * HERO_ROW_PX + 8.0 } },
            { .fill = PANEL, .corner_radius = 6.0 });
    }
    double y = MARGIN_PX;
    for (auto const& hero : picture.heroes) {
        Vec2 const dot { MARGIN_PX + 8.0, y + HERO_ROW_PX / 2.0 };
        Color const team = look::team_color(hero.team);
        if (hero.mine)
            canvas.fill_circle(dot, 9.0, look::MINE);
        canvas.fill_circle(dot, 7.0, hero.alive ? team : team.with_alpha(0.35));
        std::string line = hero.name;
        if (hero.mine)
            line += " (" + text_of(Hud::YOU_KEY) + ")";
        double const baseline = y + HERO_ROW_PX / 2.0 + 5.0;
        left(canvas, { MARGIN_PX + 24.0, baseline }, line, name_style);
        double const name_width = font().is_empty() ? 0.0 : font().measure(line, name_style.size).width;
        left(canvas, { MARGIN_PX + 32.0 + name_width, baseline },
            fmt::format("{}  {}/{}", hero.character, std::max<std::int64_t>(hero.health, 0), hero.max_health),
            dim_style);
        y += HERO_ROW_PX;
    }
}

void draw_slots(engine::Canvas& canvas, HudPicture const& picture, Vec2 size)
{
    std::size_t const count = picture.slots.size();
    if (HudPicture::Hero const* mine = picture.mine(); mine && mine->max_health > 0) {
        Rect const bar = health_rect(size, count);
        double const share = std::clamp(static_cast<double>(mine->health) / static_cast<double>(mine->max_health), 0.0, 1.0);
        canvas.fill_rect(bar, look::BAR_BACK);
        canvas.fill_rect({ bar.position + Vec2 { 1, 1 }, { (bar.size.x - 2) * share, bar.size.y - 2 } },
            look::health_color(share));
        centred(canvas, bar.center(), fmt::format("{} / {}", std::max<std::int64_t>(mine->health, 0), mine->max_health),
            { .size = 11.0, .color = TEXT, .outline_size = 2.0 });
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto const& slot = picture.slots[i];
        Rect const box = slot_rect(size, count, i);
        bool const ready = slot.learned() && slot.state == "ready";
        canvas.draw_box(box,
            { .fill = PANEL, .edge = ready ? READY_EDGE : DULL_EDGE, .edge_width = ready ? 2.0 : 1.0, .corner_radius = 6.0 });
        Color const ink = slot.learned() ? TEXT : DIM_TEXT;
        left(canvas, box.position + Vec2 { 6, 16 }, upper(slot.slot), { .size = 14.0, .color = ink, .outline_size = 1.0 });
        centred(canvas, { box.center().x, box.bottom() - 11.0 }, slot.name, { .size = 10.0, .color = ink, .outline_size = 1.0 });
        // Rank pips along the top right: filled for each rank taken.
        for (std::int64_t r = 0; r < slot.max_rank; ++r) {
            Vec2 const at { box.right() - 6.0 - static_cast<double>(r) * (2 * PIP_PX + 2), box.top() + 7.0 };
            canvas.fill_circle(at, PIP_PX, r < slot.rank ? READY_EDGE : DULL_EDGE.with_alpha(0.6));
        }
        if (slot.cooling_share > 0.0) {
            Rect const cover { box.position, { box.size.x, box.size.y * slot.cooling_share } };
            canvas.fill_rect(cover, COOLING);
            centred(canvas, box.center(), fmt::format("{:.1f}", slot.cooling_s),
                { .size = 18.0, .color = TEXT, .outline_size = 2.0 });
        }
    }
    engine::TextStyle const hint { .size = 12.0, .color = DIM_TEXT, .outline_size = 2.0 };
    std::string const keys = text_of(Hud::KEYS_KEY);
    double const keys_width = font().is_empty() ? 0.0 : font().measure(keys, hint.size).width;
    // Top right, where it clears the heroes' list; a narrow canvas goes without.
    if (size.x - 2 * MARGIN_PX - keys_width >= HEROES_WIDTH_PX + MARGIN_PX)
        left(canvas, { size.x - MARGIN_PX - keys_width, MARGIN_PX + 12.0 }, keys, hint);
}

void draw_panel(engine::Canvas& canvas, Vec2 size)
{
    canvas.fill_rect({ {}, size }, Color { 0.0, 0.0, 0.0, 0.35 });
    canvas.draw_box(panel_rect(size),
        { .fill = PANEL, .edge = PANEL_EDGE, .edge_width = 2.0, .corner_radius = 10.0,
            .shadow_color = Color { 0.0, 0.0, 0.0, 0.5 }, .shadow_size = 12.0 });
}

void draw_end(engine::Canvas& canvas, HudPicture const& picture, Vec2 size)
{
    draw_panel(canvas, size);
    Rect const panel = panel_rect(size);
    std::string_view key = Hud::DRAWN_KEY;
    Color color = TEXT;
    if (picture.result == HudPicture::Result::Won) {
        key = Hud::WON_KEY;
        color = WON;
    } else if (picture.result == HudPicture::Result::Lost) {
        key = Hud::LOST_KEY;
        color = LOST;
    }
    centred(canvas, { panel.center().x, panel.top() + 62.0 }, text_of(key), { .size = 40.0, .color = color, .outline_size = 2.0 });
}

engine::StyleBox button_look(Color fill, Color edge)
{
    engine::StyleBox look;
    look.box = { .fill = fill, .edge = edge, .edge_width = 2.0, .corner_radius = 8.0 };
    look.margin_left = look.margin_right = 10.0;
    look.margin_top = look.margin_bottom = 6.0;
    return look;
}

// The HUD's own drawing, under its buttons.
class HudView final : public engine::CanvasItem {
public:
    explicit HudView(Hud const& hud)
        : CanvasItem("view")
        , m_hud(hud)
    {
    }

    void draw(engine::Canvas& canvas) override { draw_hud(canvas, m_hud.picture(), size(), m_hud.menu_open()); }

private:
    Hud const& m_hud;
};

}

HudPicture HudPicture::of(engine::Dict const& frame)
{
    return of(contract::Frame(frame));
}

HudPicture HudPicture::of(contract::Frame const& view)
{
    HudPicture picture;
    auto const& units = view.units();
    std::int64_t const me = view.me();
    picture.heroes.reserve(units.size());
    for (auto const& unit : units) {
        if (unit.is_empty() || unit.owner() <= 0)
            continue;
        picture.heroes.push_back({ unit.team(), std::string(unit.name()), std::string(unit.character()), unit.health(),
            unit.max_health(), unit.alive(), unit.id() == me });
    }
    for (auto const& s : view.slots()) {
        if (s.is_empty())
            continue;
        Slot slot { std::string(s.slot()), std::string(s.name()), std::string(s.state()), s.rank(), s.max_rank() };
        slot.rankable = s.rankable();
        if (s.cooldown_now() > 0) {
            slot.cooling_s = static_cast<double>(s.cooldown_now()) / 1000.0;
            slot.cooling_share = s.cooldown() > 0
                ? std::clamp(static_cast<double>(s.cooldown_now()) / static_cast<double>(s.cooldown()), 0.0, 1.0)
                : 1.0;
        }
        picture.slots.push_back(std::move(slot));
    }
    if (contract::ChoiceArc const* arc = view.choice_arc(); arc && arc->arc_open()) {
        for (auto const& choice : arc->choices()) {
            if (!choice.choice().empty() && picture.choices.size() < Hud::MOST_CHOICES)
                picture.choices.emplace_back(choice.choice());
        }
    }
    if (view.ended()) {
        HudPicture::Hero const* mine = picture.mine();
        if (view.winner() == 0)
            picture.result = Result::Drawn;
        else
            picture.result = mine && mine->team == view.winner() ? Result::Won : Result::Lost;
    }
    return picture;
}

HudPicture::Hero const* HudPicture::mine() const
{
    auto const found = std::find_if(heroes.begin(), heroes.end(), [](Hero const& h) { return h.mine; });
    return found == heroes.end() ? nullptr : &*found;
}

HudRegion::HudRegion(std::string_view name)
    : Node(std::string(name))
{
}

bool HudRegion::toggle_menu()
{
    if (name() != LEAVE)
        return false;
    m_menu_open = !m_menu_open;
    return true;
}

bool HudRegion::try_row(std::string const& row)
{
    if (name() != LEAVE)
        return false;
    m_tried.push_back(row);
    return true;
}

bool HudRegion::press_tab(std::string const& tab)
{
    if (name() != SHOP)
        return false;
    m_tab = tab;
    return true;
}

Hud::Hud()
    : MatchHud("hud", 10)
{
    add_to_group(std::string(groups::HUD));
    set_visible(false);
    m_leave = &add_child(std::make_unique<HudRegion>(HudRegion::LEAVE));
    add_child(std::make_unique<HudRegion>(HudRegion::SHOP));
    m_scaled = &add_child(std::make_unique<engine::CanvasItem>("scaled"));
    m_scaled->add_child(std::make_unique<HudView>(*this));
    m_presses.push_back(add_button(LEAVE_ROW, LEAVE_KEY).pressed.connect([this] {
        close_menu();
        show_buttons();
        if (on_leave)
            on_leave();
    }));
    m_presses.push_back(add_button(STAY_ROW, STAY_KEY).pressed.connect([this] {
        close_menu();
        show_buttons();
    }));
    m_presses.push_back(add_button(DAVAM, DAVAM_KEY).pressed.connect([this] {
        if (on_davam)
            on_davam();
    }));
    for (std::size_t i = 0; i < SLOTS; ++i) {
        engine::Button& rank = add_button(fmt::format("{}{}", RANK, upper(SLOT_WORDS[i])), {});
        rank.set_text("+");
        m_ranks[i] = &rank;
        m_presses.push_back(rank.pressed.connect([this, i] {
            if (on_rank_up && i < m_picture.slots.size())
                on_rank_up(m_picture.slots[i].slot);
        }));
    }
    for (std::size_t i = 0; i < MOST_CHOICES; ++i) {
        engine::Button& choice = add_button(fmt::format("{}{}", CHOICE, i + 1), {});
        m_choices[i] = &choice;
        m_presses.push_back(choice.pressed.connect([this, i] {
            if (on_choice && i < m_picture.choices.size())
                on_choice(m_picture.choices[i]);
        }));
    }
}

engine::Button& Hud::add_button(std::string_view name, std::string_view key)
{
    // The text comes as it shows (show_buttons), so making a HUD reads no translations.
    auto made = std::make_unique<engine::Button>(std::string(name));
    if (!key.empty())
        made->meta().set("key", std::string(key));
    made->set_font_size(16.0);
    made->set_look(engine::Button::State::Normal, button_look(Color { 0.12, 0.16, 0.18, 0.95 }, PANEL_EDGE));
    made->set_look(engine::Button::State::Hover, button_look(Color { 0.2, 0.26, 0.28, 0.95 }, READY_EDGE));
    made->set_look(engine::Button::State::Pressed, button_look(Color { 0.08, 0.1, 0.12, 0.95 }, READY_EDGE));
    made->set_font_color(engine::Button::State::Normal, TEXT);
    made->set_visible(false);
    return m_scaled->add_child(std::move(made));
}

void Hud::toggle_menu()
{
    m_leave->toggle_menu();
    show_buttons();
}

engine::Node* Hud::region(std::string_view name) const
{
    auto* found = find_child(name);
    return dynamic_cast<HudRegion*>(found) ? found : nullptr;
}

engine::Button* Hud::button(std::string_view name) const
{
    return m_scaled->find_child_as<engine::Button>(name);
}

engine::Rect Hud::on_canvas(engine::Button const& button) const
{
    engine::Transform2D const& t = m_scaled->transform();
    Vec2 const low = t.apply(button.position());
    return { low, t.apply(button.position() + button.size()) - low };
}

void Hud::want(std::string const& word, engine::Value const& value)
{
    m_staged.push_back(value.is_null() ? word : word + "=" + engine::json::write(value));
}

engine::Rect Hud::tip_rect(engine::Dict const&) const
{
    return { { 24.0, 24.0 }, { 320.0, 96.0 } };
}

void Hud::show_tip(engine::Dict const& subject, engine::Rect)
{
    m_staged.push_back("tip=" + engine::json::write(subject));
}

void Hud::see(engine::Dict const& frame)
{
    see(contract::Frame(frame));
}

void Hud::see(contract::Frame const& frame)
{
    bool const shown = shows_match(frame.d());
    set_visible(shown);
    m_picture = shown ? HudPicture::of(frame) : HudPicture {};
    engine::Renderer const* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    if (renderer)
        lay_out(renderer->size());
    show_buttons();
}

void Hud::lay_out(Vec2 canvas)
{
    // Laid out for a canvas of at least REFERENCE_PX and drawn smaller on a smaller one, down to three quarters.
    double const scale = std::clamp(std::min(canvas.x / REFERENCE_PX.x, canvas.y / REFERENCE_PX.y), 0.75, 1.0);
    m_scaled->set_transform(engine::Transform2D::scaling({ scale, scale }));
    Vec2 const size = canvas * (1.0 / scale);
    if (auto* view = m_scaled->find_child_as<engine::CanvasItem>("view"))
        view->set_size(size);
    Rect const panel = panel_rect(size);
    double const x = panel.center().x - ROW_PX.x / 2.0;
    double const rows_top = panel.top() + (panel.size.y - 2 * ROW_PX.y - ROW_GAP_PX) / 2.0;
    for (auto [name, top] : { std::pair { LEAVE_ROW, rows_top }, std::pair { STAY_ROW, rows_top + ROW_PX.y + ROW_GAP_PX } }) {
        engine::Button* row = button(name);
        row->set_position({ x, top });
        row->set_size(ROW_PX);
    }
    engine::Button* davam = button(DAVAM);
    davam->set_position({ panel.center().x - ROW_PX.x / 2.0, panel.bottom() - 28.0 - ROW_PX.y });
    davam->set_size(ROW_PX);
    for (std::size_t i = 0; i < SLOTS; ++i) {
        Rect const box = slot_rect(size, m_picture.slots.size(), i);
        m_ranks[i]->set_position({ box.center().x - RANK_PX.x / 2.0, box.top() - 4.0 - RANK_PX.y });
        m_ranks[i]->set_size(RANK_PX);
    }
    std::size_t const count = m_picture.choices.size();
    double const width = static_cast<double>(count) * CHOICE_PX.x + static_cast<double>(count > 0 ? count - 1 : 0) * CHOICE_GAP_PX;
    double const top = health_rect(size, m_picture.slots.size()).top() - 14.0 - CHOICE_PX.y;
    for (std::size_t i = 0; i < MOST_CHOICES; ++i) {
        m_choices[i]->set_position({ (size.x - width) / 2.0 + static_cast<double>(i) * (CHOICE_PX.x + CHOICE_GAP_PX), top });
        m_choices[i]->set_size(CHOICE_PX);
    }
}

void Hud::show_buttons()
{
    bool const ended = shows_end_panel();
    bool const menu = menu_open() && !ended;
    for (auto [name, on] : { std::pair { LEAVE_ROW, menu }, std::pair { STAY_ROW, menu }, std::pair { DAVAM, ended } }) {
        engine::Button* shown = button(name);
        shown->set_visible(on);
        if (on)
            shown->set_text(text_of(shown->meta().get("key").string_or()));
    }
    for (std::size_t i = 0; i < SLOTS; ++i)
        m_ranks[i]->set_visible(!ended && !menu && i < m_picture.slots.size() && m_picture.slots[i].rankable);
    for (std::size_t i = 0; i < MOST_CHOICES; ++i) {
        bool const on = !ended && !menu && i < m_picture.choices.size();
        m_choices[i]->set_visible(on);
        if (on)
            m_choices[i]->set_text(fmt::format("{}  {}", i + 1, m_picture.choices[i]));
    }
}

void draw_hud(engine::Canvas& canvas, HudPicture const& picture, Vec2 size, bool menu_open)
{
    draw_heroes(canvas, picture);
    draw_slots(canvas, picture, size);
    if (picture.result != HudPicture::Result::Playing)
        draw_end(canvas, picture, size);
    else if (menu_open)
        draw_panel(canvas, size);
}

}
