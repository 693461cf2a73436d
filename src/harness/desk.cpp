/*
 * Drives the game from the lobby into a match by answering the core's frames, one step per
 * process() call. configure() has to run before ready(), which swaps the hero asked for against
 * the picks on offer; from then on process() either walks the lobby or, with a shot folder set,
 * goes through shot_step(). m_answered carries what was last dealt with from one frame to the
 * next, and m_ended stops all further steps once the node has handed over or asked to quit.
 */
#include "src/harness/desk.h"

#include "engine/io/atomic_file.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/ascii.h"
#include "engine/value/json.h"
#include "src/app/bridge_contract.h"
#include "src/core/core.h"
#include "src/harness/walk.h"
#include "src/net/net.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"
#include "views/contract/pick_choice.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tavik::harness {

namespace {

using contract::FlowInput;
using contract::Frame;
using contract::Screen;

constexpr std::string_view OFFLINE_KEY = "offline";

}

Desk::Desk()
    : Node(std::string(NAME))
{
    // The defaults look the tree up when called, not here, since the node is not in a tree while
    // it is being constructed. Each may be replaced or emptied: the callers test it before use.
    quit = [this](int code) {
        if (tree())
            tree()->quit(code);
    };
    save_shot = [this](std::filesystem::path const& path) {
        return tree() ? tree()->save_viewport_png(path)
                      : engine::Result<void>::failure("no_viewport", "the run is not in a tree");
    };
    seconds = [this] {
        engine::Clock const& clock = tree() ? tree()->clock() : engine::default_clock();
        return static_cast<double>(clock.now_us()) / 1e6;
    };
    url = [this] {
        auto* net = tree() ? tree()->root().find_child_as<net::Net>(net::Net::NAME) : nullptr;
        return net ? net->url() : std::string();
    };
}

Desk::~Desk() = default;

// ---- Statics

bool Desk::asked(std::span<std::string const> args, bool env_set)
{
    // "--play-shot=" alone does not ask for a run: it is neither "--play" nor does it begin with
    // "--play=".
    bool const said = std::any_of(
        args.begin(), args.end(), [](std::string const& a) { return a == PLAY || a.starts_with(PLAY_HERO); });
    return said || env_set;
}

std::string Desk::arg(std::span<std::string const> args, std::string_view flag, std::string_view fallback)
{
    for (std::string_view a : args) {
        // The first match decides even when nothing follows the flag: "--name=" gives an empty
        // text, not the fallback. Only the argument's rest is trimmed; the fallback is returned as
        // it is.
        if (a.starts_with(flag))
            return std::string(engine::ascii::trim(a.substr(flag.size())));
    }
    return std::string(fallback);
}

std::string Desk::chosen(std::string_view asked, engine::Array const& offered)
{
    std::vector<contract::PickChoice> const picks = contract::PickChoice::list(offered);
    // With nothing on offer even a hero asked for by id is dropped.
    if (picks.empty())
        return {};
    for (contract::PickChoice const& pick : picks) {
        if (pick.id() == asked)
            return std::string(asked);
    }
    return std::string(picks.front().id());
}

std::vector<engine::Dict> Desk::inputs_for(Frame const& frame, std::string_view who, std::string_view typed)
{
    std::string_view const screen = frame.screen();
    if (screen == Screen::HOME)
        return { FlowInput::play() };
    if (screen == Screen::GUEST)
        return { FlowInput::submit_name(typed) };
    // Two inputs for one frame, in this order: the choice first, then the step onward from the
    // page.
    if (screen == Screen::PAGE && frame.page() == contract::Page::OPPONENTS)
        return { FlowInput::pick_opponents("bots"), FlowInput::next() };
    // Without a hero the pick page falls through to the empty list, so the walk sends nothing
    // there.
    if (screen == Screen::PAGE && frame.page() == contract::Page::PICK_HERO && !who.empty())
        return { FlowInput::choose_hero(who), FlowInput::lock_in() };
    return {};
}

bool Desk::done_at(Frame const& frame)
{
    return frame.screen() == Screen::MATCH;
}

void Desk::configure(std::span<std::string const> args, std::string_view env_hero)
{
    // A bare "--play" takes the variable's value as the hero; "--play=" outranks it.
    hero = arg(args, PLAY_HERO, env_hero);
    player_name = arg(args, NAME_ARG, DEFAULT_NAME);
    shot_dir = arg(args, SHOT_ARG, "");
}

// ---- The node

core::Core* Desk::the_core() const
{
    // A core set by hand outranks the tree. The node is searched for at every call and never kept,
    // so the answer may be null at one call and not at the next.
    if (core)
        return core;
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

void Desk::ready()
{
    core::Core* the = the_core();
    std::string const asked_for = hero;
    // No core counts as no picks, which leaves the hero empty.
    hero = chosen(asked_for, the ? the->picks() : engine::Array {});
    if (hero != asked_for) {
        std::string const why = asked_for.empty() ? "no hero asked" : asked_for + " is not in the pick";
        engine::say(fmt::format("play: {}; {} locked in, the first hero offered", why, hero));
    }
    engine::say(fmt::format("play: dialling {}{}, {:.1f} s after the game started", url ? url() : std::string(),
        hero.empty() ? std::string() : fmt::format(", {} locked in", hero), seconds ? seconds() : 0.0));
}

void Desk::process(double)
{
    core::Core* the = the_core();
    if (!the || m_ended)
        return;
    Frame const frame(the->frame());
    if (frame.screen() == Screen::OFFLINE) {
        // process() comes here on every offline frame; the line is held back for as long as
        // m_answered still has this key.
        if (m_answered != OFFLINE_KEY) {
            engine::say(fmt::format("play: offline on {}; Flow retries", url ? url() : std::string()));
            m_answered = OFFLINE_KEY;
        }
        if (!shot_dir.empty())
            shot_step(frame);
        return;
    }
    // Tested before done_at(): the branch below frees the node on the first match frame, and the
    // frames for the picture would never be counted.
    if (!shot_dir.empty()) {
        shot_step(frame);
        return;
    }
    if (done_at(frame)) {
        in_the_match_line();
        // Set beside queue_free() so that a further process() call before the node is gone does
        // nothing.
        m_ended = true;
        queue_free();
        return;
    }
    walk(frame);
}

void Desk::walk(Frame const& frame)
{
    core::Core* the = the_core();
    (void)harness::walk(
        frame, m_answered, [this](Frame const& shown) { return inputs_for(shown, hero, player_name); },
        [the](engine::Dict const& input) { (void)the->flow(input); });
}

void Desk::in_the_match_line()
{
    engine::say(fmt::format("play: in the match {:.1f} s after the game started", seconds ? seconds() : 0.0));
}

void Desk::shot_step(Frame const& frame)
{
    if (!done_at(frame)) {
        walk(frame);
        return;
    }
    // Only match frames count, and the count is not reset if the match screen goes away in
    // between. Frame 1 prints the line, frames 1 to 239 wait, and frame 240 takes the shot.
    if (++m_frames == 1)
        in_the_match_line();
    // Happens once: every path through take_shot() calls end(), which sets m_ended.
    if (m_frames >= SHOT_FRAMES)
        take_shot(frame);
}

void Desk::end(int code, std::string const& line)
{
    // Set before quitting, and even when `quit` is empty, so no later frame takes a second shot.
    m_ended = true;
    (code == 0 ? engine::say : engine::fault)(line);
    if (quit)
        quit(code);
}

void Desk::take_shot(Frame const& frame)
{
    std::filesystem::path const folder(shot_dir);
    std::error_code error;
    // A folder that already exists is no error; missing parents are made too.
    std::filesystem::create_directories(folder, error);
    if (error) {
        end(1, fmt::format("play: no shot in {}: the folder cannot be made ({})", shot_dir, error.message()));
        return;
    }
    std::filesystem::path const png = folder / SHOT_PNG;
    if (auto saved = save_shot ? save_shot(png) : engine::Result<void>::failure("no_viewport"); !saved.ok()) {
        // A run that draws nothing has no picture to give: that is a failed shot, not a quiet success.
        end(1, fmt::format("play: no shot {}: {} ({})", png.string(), saved.why(), saved.detail()));
        return;
    }
    core::Core* the = the_core();
    auto* bridge = tree() ? tree()->root().find_child_as<app::BridgeContract>(app::BridgeContract::NAME) : nullptr;
    engine::Dict dump;
    // Without a bridge the dump stays empty, and the file is still written.
    if (bridge) {
        dump = bridge->complete(
            bridge->dump(the ? the->hello() : std::string(), bridge->version(), frame.d(), {}, {}));
    }
    // Sorted keys keep the order of the lines the same from one dump to another.
    std::string const text = engine::json::write(dump, { .sort_keys = true, .indent = "  " }) + "\n";
    std::filesystem::path const json = folder / SHOT_JSON;
    // The picture is already on disk here, so a failed dump ends with 1 but leaves the new
    // "play.png" behind.
    if (auto written = engine::write_atomic(json, text); !written.ok()) {
        end(1, fmt::format("play: no dump {}: {}", json.string(), written.detail()));
        return;
    }
    end(0, fmt::format("play: shot {} after {} match frames", png.string(), m_frames));
}

}
