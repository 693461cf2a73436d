#include "native/match/controls.h"

#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"
#include "native/match/hud.h"
#include "native/match/top_down.h"
#include "native/match_scene.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace native::match {

namespace {

namespace contract = tavik::contract;

constexpr std::string_view SLOT_KEYS[] = { "q", "w", "e", "r" };
constexpr std::string_view CHOICE_KEYS[] = { "1", "2", "3", "4", "5", "6" };
constexpr std::string_view ARROWS[] = { "Left", "Right", "Up", "Down" };

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template<typename Words>
bool one_of(Words const& words, std::string_view word)
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}

Controls::Controls(TopDown const& view, Hud& hud)
    : Node(std::string(NAME))
    , m_view(view)
    , m_hud(hud)
{
}

void Controls::enter_tree()
{
    listen();
}

void Controls::process(double)
{
    // The renderer may come after the match scene.
    if (!m_input.connected())
        listen();
}

void Controls::listen()
{
    engine::Renderer* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    if (renderer)
        m_input = renderer->unhandled_input.connect([this](engine::InputEvent const& event) { hear(event); });
}

InputCalls* Controls::the_calls() const
{
    if (calls)
        return calls;
    engine::Node* node = tree() ? tree()->root().find_child(InputCalls::NODE) : nullptr;
    return dynamic_cast<InputCalls*>(node);
}

bool Controls::playing() const
{
    return m_view.visible() && !m_hud.shows_end_panel() && !m_hud.menu_open();
}

Point Controls::ground() const
{
    engine::Vec2 const at = m_view.fit().to_map(m_pointer);
    return { std::round(at.x), std::round(at.y) };
}

std::int64_t Controls::under() const
{
    PictureUnit const* unit = unit_at(m_view.picture(), m_view.fit(), m_pointer);
    return unit ? unit->id : -1;
}

std::pair<std::int64_t, std::int64_t> Controls::aimed() const
{
    Point const at = ground();
    auto const& units = m_view.picture().units;
    auto const mine = std::find_if(units.begin(), units.end(), [](PictureUnit const& u) { return u.mine; });
    engine::Vec2 const from = mine == units.end() ? engine::Vec2 {} : mine->at;
    return { static_cast<std::int64_t>(std::llround(at.x - from.x)),
        static_cast<std::int64_t>(std::llround(at.y - from.y)) };
}

void Controls::hear(engine::InputEvent const& event)
{
    using Kind = engine::InputEvent::Kind;
    InputCalls* calls_now = the_calls();
    if (!calls_now)
        return;
    switch (event.kind) {
    case Kind::MouseMotion:
        m_pointer = event.position;
        if (!playing())
            return;
        if (!m_held_slot.empty()) {
            auto const [x, y] = aimed();
            (void)calls_now->aim_along(x, y, 0);
        }
        if (m_attacking) {
            auto const [x, y] = aimed();
            (void)calls_now->attack_aim(x, y, 0);
        }
        return;
    case Kind::MouseButton:
        m_pointer = event.position;
        if (!event.pressed || (event.button != 1 && event.button != 3) || !playing())
            return;
        // Off the map there is nothing to walk to.
        if (Point const at = ground(); m_view.picture().bounds.contains({ at.x, at.y }))
            (void)calls_now->press(std::string(contract::Press::ORDER), at, under());
        return;
    case Kind::Key:
        key(event);
        return;
    default:
        return;
    }
}

void Controls::key(engine::InputEvent const& event)
{
    std::string const word = lower(event.key);
    if (event.repeat)
        return;
    if (event.key == MENU_KEY) {
        if (event.pressed && m_view.visible() && !m_hud.shows_end_panel()) {
            m_hud.toggle_menu();
            if (m_hud.menu_open())
                let_go();
        }
        return;
    }
    if (event.key == DAVAM_KEY) {
        if (event.pressed && m_view.visible() && m_hud.shows_end_panel())
            davam();
        return;
    }
    if (one_of(SLOT_KEYS, word)) {
        slot_key(word, event.pressed);
        return;
    }
    if (event.key == ATTACK_KEY) {
        InputCalls* calls_now = the_calls();
        if (event.pressed && !m_attacking && playing()) {
            m_attacking = true;
            (void)calls_now->attack(true);
            auto const [x, y] = aimed();
            (void)calls_now->attack_aim(x, y, 0);
        } else if (!event.pressed && m_attacking) {
            m_attacking = false;
            (void)calls_now->attack(false);
        }
        return;
    }
    if (one_of(ARROWS, event.key)) {
        arrow(event.key, event.pressed);
        return;
    }
    if (event.pressed && one_of(CHOICE_KEYS, word))
        choice_key(static_cast<std::size_t>(word[0] - '1'));
}

void Controls::slot_key(std::string const& word, bool down)
{
    InputCalls* calls_now = the_calls();
    std::string const device(contract::Device::KEYS);
    if (down) {
        // One slot at a time: a second key while one is held does nothing.
        if (!m_held_slot.empty() || !playing())
            return;
        m_held_slot = word;
        (void)calls_now->slot(word, std::string(contract::SlotEdge::DOWN), device, ground());
        auto const [x, y] = aimed();
        (void)calls_now->aim_along(x, y, 0);
        return;
    }
    if (m_held_slot != word)
        return;
    m_held_slot.clear();
    (void)calls_now->slot(word, std::string(contract::SlotEdge::UP), device, ground());
}

void Controls::arrow(std::string const& name, bool down)
{
    if (down && playing())
        m_arrows.insert(name);
    else if (!down)
        m_arrows.erase(name);
    else
        return;
    double const x = (m_arrows.contains("Right") ? 1.0 : 0.0) - (m_arrows.contains("Left") ? 1.0 : 0.0);
    double const y = (m_arrows.contains("Down") ? 1.0 : 0.0) - (m_arrows.contains("Up") ? 1.0 : 0.0);
    double const length = std::hypot(x, y);
    std::pair<std::int64_t, std::int64_t> stick { 0, 0 };
    if (length > 0.0) {
        stick = { static_cast<std::int64_t>(std::llround(x / length * STICK_LENGTH)),
            static_cast<std::int64_t>(std::llround(y / length * STICK_LENGTH)) };
    }
    if (stick == m_stick)
        return;
    m_stick = stick;
    (void)the_calls()->stick(stick.first, stick.second);
}

void Controls::choice_key(std::size_t index)
{
    auto const& choices = m_hud.picture().choices;
    if (playing() && index < choices.size())
        take_choice(choices[index]);
}

void Controls::let_go()
{
    InputCalls* calls_now = the_calls();
    if (!calls_now)
        return;
    // A slot held as the menu opens is dropped, not cast.
    m_held_slot.clear();
    if (m_attacking) {
        m_attacking = false;
        (void)calls_now->attack(false);
    }
    m_arrows.clear();
    if (m_stick != std::pair<std::int64_t, std::int64_t> { 0, 0 }) {
        m_stick = { 0, 0 };
        (void)calls_now->stick(0, 0);
    }
}

void Controls::leave()
{
    let_go();
    if (InputCalls* calls_now = the_calls())
        (void)calls_now->flow(contract::FlowInput::back_to_lobby());
}

void Controls::take_choice(std::string const& word)
{
    if (InputCalls* calls_now = the_calls(); calls_now && m_view.visible())
        (void)calls_now->choose(word);
}

void Controls::rank_up(std::string const& slot)
{
    if (InputCalls* calls_now = the_calls(); calls_now && playing())
        (void)calls_now->flow(contract::FlowInput::rank_up(slot));
}

void Controls::davam()
{
    auto* hold = tree() ? dynamic_cast<ResultHold*>(tree()->first_in_group(groups::SHELL_HOST)) : nullptr;
    if (hold) {
        hold->continue_to_result();
        return;
    }
    if (InputCalls* calls_now = the_calls())
        (void)calls_now->flow(contract::FlowInput::back_to_lobby());
}

}
