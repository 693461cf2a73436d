/*
 * Answers lobby frames with scripted inputs and looks things up in match frames and the match
 * scene. The caller keeps one `answered` string between frames; walk() compares it with key_of()
 * and sends inputs to `flow` only when the key has changed. practice_inputs() is a script of the
 * shape walk() takes, and its empty answers make walk() ask again on a later frame.
 */
#include "src/harness/walk.h"

#include "native/match_scene.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"

#include <fmt/format.h>

namespace tavik::harness {

std::string key_of(contract::Frame const& frame)
{
    return fmt::format("{}/{}", frame.screen(), frame.page());
}

bool walk(contract::Frame const& frame, std::string& answered,
    std::function<std::vector<engine::Dict>(contract::Frame const&)> const& answer,
    std::function<void(engine::Dict const&)> const& flow)
{
    std::string key = key_of(frame);
    if (key == answered)
        return false;
    std::vector<engine::Dict> const inputs = answer(frame);
    if (inputs.empty())
        return false;
    // The key is recorded before the inputs go out, so a `flow` that leads straight back into
    // walk() with the same key stops at the check above instead of sending twice.
    answered = std::move(key);
    for (engine::Dict const& input : inputs)
        flow(input);
    return true;
}

std::vector<engine::Dict> practice_inputs(
    contract::Frame const& frame, std::string_view player, std::string_view hero, bool match_made)
{
    using contract::FlowInput;
    using contract::Screen;
    std::string_view const screen = frame.screen();
    if (screen == Screen::GUEST)
        return { FlowInput::submit_name(player) };
    // Until the match exists the answer is empty, which walk() does not record, so home is asked
    // again.
    if (screen == Screen::HOME)
        return match_made ? std::vector<engine::Dict> { FlowInput::practice() } : std::vector<engine::Dict> {};
    if (screen == Screen::PAGE && frame.page() == contract::Page::OPPONENTS)
        return { FlowInput::set_side(1), FlowInput::next() };
    if (screen == Screen::PAGE && frame.page() == contract::Page::PICK_HERO)
        return { FlowInput::choose_hero(hero), FlowInput::lock_in() };
    return {};
}

contract::Unit const* unit_with_id(contract::Frame const& frame, std::int64_t id)
{
    for (contract::Unit const& unit : frame.units()) {
        if (unit.id() == id)
            return &unit;
    }
    return nullptr;
}

contract::Unit const* me_of(contract::Frame const& frame)
{
    return unit_with_id(frame, frame.me());
}

bool match_loading(native::MatchScene const* match)
{
    auto const* loading = match ? match->find_child_as<native::MatchLoading>(native::MatchScene::LOADING) : nullptr;
    return loading && loading->up();
}

int live_effects(native::MatchScene const* match)
{
    auto* choreo = match ? match->find_child_as<native::MatchChoreo>(native::MatchScene::CHOREO) : nullptr;
    native::MatchPictures const* pictures = choreo ? choreo->pictures() : nullptr;
    return pictures ? pictures->live() : 0;
}

}
