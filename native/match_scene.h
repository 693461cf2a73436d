#pragma once

// The match scene: what the app relies on of the match scene it loads by path (the scene's root and the nodes
// found inside it by group), and the screens the app routes every frame to. The match scene itself stands
// outside the app; native/match holds our stand-in.
//
// Members a match scene may lack answer nothing (std::nullopt, nullptr): callers skip them, as they skip a
// group that has no node. Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/draw/geometry.h"
#include "engine/scene/node.h"
#include "engine/value/value.h"
#include "views/contract/keywords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native {

// The frame shows the match screen.
inline bool shows_match(engine::Dict const& frame)
{
    return frame.get("screen").string_or() == tavik::contract::Screen::MATCH;
}

// Screens: the nodes that draw only from the frame they are handed. Every frame the moment runner routes the
// core's frame to each of them, in the main scene's order (the match scene first once it is made, then the
// reconnecting overlay).
class Screen {
public:
    virtual ~Screen() = default;

    // One frame record of the core, shared (not copied), with the wall clock in milliseconds.
    virtual void show_frame(engine::Dict const& frame, double wall_ms) = 0;
    // Whether the screen shows now.
    virtual bool visible() const = 0;
};

// The match's `units` node.
class MatchUnits {
public:
    virtual ~MatchUnits() = default;
    // Unit id (as text) to its drawn look: {"model", "clip", "clip_t", "moment"}.
    virtual engine::Dict dump_looks() const = 0;
    virtual engine::Value glowing() const = 0;
    // Marks a unit picked (a moment's staging shows it so).
    virtual void set_picked(std::int64_t id, bool on)
    {
        (void)id;
        (void)on;
    }
};

// The match's `hud` node.
class MatchHudGlow {
public:
    virtual ~MatchHudGlow() = default;
    virtual engine::Value plate_glow() const = 0;
};

// One of the match's input translators (the touch one is named "touch"): what a moment's staging holds on it.
// Each call answers false when the translator has no such control.
class MatchTranslator {
public:
    virtual ~MatchTranslator() = default;
    // Holds the ring of the plate at a point, from the time (ms of the main scene's clock).
    virtual bool hold_ring(std::string const& plate, engine::Vec2 at, double now_ms) = 0;
    // Holds the pick arc of the slot, with the choice word (empty for none) and the pull point.
    virtual bool hold_arc(std::string const& slot, std::string const& word, engine::Vec2 pull) = 0;
    // Long-presses the slot from the time.
    virtual bool long_press(std::string const& slot, double now_ms) = 0;
};

// The match's child `translators`.
class MatchTranslators {
public:
    virtual ~MatchTranslators() = default;
    // Holds the aimed range in view.
    virtual void hold_range(bool on) = 0;
    // The translator of that name, or nullptr.
    virtual MatchTranslator* translator(std::string_view name) = 0;
};

// The root node of the match scene. It is a screen: it draws one frame record every step.
class MatchScene : public engine::Node, public Screen {
public:
    // The children the app and its harnesses reach by name.
    static constexpr std::string_view ARENA = "Arena";
    static constexpr std::string_view WARM = "Warm";
    static constexpr std::string_view LOADING = "loading";
    static constexpr std::string_view CHOREO = "choreo";
    static constexpr std::string_view TRANSLATORS = "translators";

    using engine::Node::Node;

    // Called once, when the match becomes a screen: the map scene's folder name, and whether a page hosts the
    // game.
    virtual void start_shader_pass(std::string const& map_folder, bool hosted) = 0;
    // What is under the mouse: "ui", "aim" (booleans), "aim_kind" (text), "carried" (whole number; below 0 or
    // absent for none), "unit" ("self", "ally", "enemy" or other), "ground" (absent, null, or a boolean: true
    // where a click moves, false where the ground is blocked).
    virtual engine::Dict cursor_state(engine::Dict const& frame, engine::Vec2 mouse) = 0;
    // Records put whole into the developer dump.
    virtual engine::Dict camera_state() const = 0;
    virtual engine::Dict arena_state(engine::Dict const& frame) const = 0;

    // Set true when a moment opens.
    virtual void set_moment(bool moment) = 0;
    virtual bool moment() const = 0;

    virtual MatchUnits* units() { return nullptr; }
    virtual MatchHudGlow* hud() { return nullptr; }
};

// The child `Warm`: true while it still prepares; a moment does not count as drawn meanwhile.
class MatchWarm {
public:
    virtual ~MatchWarm() = default;
    virtual bool busy() const = 0;
};

// The child `Arena`.
class MatchArena {
public:
    virtual ~MatchArena() = default;
    virtual engine::Value relay(engine::Value const& ask) = 0;
};

// The child `loading`: the match's own loading screen.
class MatchLoading {
public:
    virtual ~MatchLoading() = default;
    // The match's loading screen shows.
    virtual bool up() const = 0;
};

// The `pictures` object of the child `choreo`.
class MatchPictures {
public:
    virtual ~MatchPictures() = default;
    // Effects alive now.
    virtual int live() const = 0;
    virtual engine::Dict cost() const = 0;
};

// Groups inside the match scene, and what their nodes answer.
namespace groups {
inline constexpr std::string_view HUD = "hud";
// Its nodes lay the map again when the map's files changed (`MatchArena::relay`).
inline constexpr std::string_view ARENA = "arena";
inline constexpr std::string_view CHOREO = "choreo";
inline constexpr std::string_view FOG = "fog";
inline constexpr std::string_view SOUND = "sound";
// Outside the match scene: the shell host, when a page hosts the game (ResultHold).
inline constexpr std::string_view SHELL_HOST = "shell_host";
}

// The node of group "shell_host": while the match's HUD shows its end panel the page's wish for the glass and
// its leave wait, until the player presses the panel's "Davam".
class ResultHold {
public:
    virtual ~ResultHold() = default;
    virtual void continue_to_result() = 0;
};

// A node of group "hud" (a canvas layer).
class MatchHud : public engine::CanvasLayer {
public:
    using engine::CanvasLayer::CanvasLayer;

    virtual bool fingers_only() const = 0;
    virtual bool shows_end_panel() const = 0;
    // {"right", "top", "px", "detail" (a point), "detail_up"}; none when the HUD places no perf line.
    virtual std::optional<engine::Dict> perf_corner() const { return std::nullopt; }
    // True when the HUD shows the line in its own pill; none when it has no pill.
    virtual std::optional<bool> perf_pill(std::string const& text, std::string const& sample)
    {
        (void)text;
        (void)sample;
        return std::nullopt;
    }
    // The control of that name, or nullptr; a control that a moment's staging presses is a MatchRegion.
    virtual engine::Node* region(std::string_view name) const
    {
        (void)name;
        return nullptr;
    }
    // An ask of the HUD: a panel word ("open_board", "open_practice", "open_shop", "touch") with no value, or a
    // word with its value ("pick_item", "stick_held", "attack_priority").
    virtual void want(std::string const& word, engine::Value const& value)
    {
        (void)word;
        (void)value;
    }
    // Where the tip of a subject ({"kind", and a member named like the kind}) shows, and showing it there.
    virtual engine::Rect tip_rect(engine::Dict const& subject) const
    {
        (void)subject;
        return {};
    }
    virtual void show_tip(engine::Dict const& subject, engine::Rect rect)
    {
        (void)subject;
        (void)rect;
    }
};

// A control of the HUD (`MatchHud::region`) as a moment's staging presses it; each answers false when the
// control has no such part.
class MatchRegion {
public:
    virtual ~MatchRegion() = default;
    // The leave button's menu opens or closes.
    virtual bool toggle_menu() { return false; }
    // The leave button's menu tries a row of its settings.
    virtual bool try_row(std::string const& row)
    {
        (void)row;
        return false;
    }
    // The shop's tab of that word.
    virtual bool press_tab(std::string const& tab)
    {
        (void)tab;
        return false;
    }
};

// A node of group "choreo".
class MatchChoreo {
public:
    virtual ~MatchChoreo() = default;
    // The frame's costs in microseconds: "answer", "vfx", "apply", "rig_load".
    virtual engine::Dict effects_cost() const = 0;
    virtual MatchPictures* pictures() { return nullptr; }
    // Starts the choreography afresh from the core's seed, and the issues it found doing so.
    virtual void boot() { }
    virtual std::vector<std::string> issues() const { return {}; }
    // Measures every composition it may play, ahead of the frames that play them.
    virtual void measure_all() { }
};

// A node of group "fog".
class MatchFog {
public:
    virtual ~MatchFog() = default;
    // Running totals "uploads", "written", "skipped", "bytes", "us", and "bakes" when present; none when the
    // node keeps none.
    virtual std::optional<engine::Dict> costs() const { return std::nullopt; }
};

// A node of a drawn group ("fire", "rain", "fog", "aim", "statuses", "flights", "sound", "order_marker",
// "dev_readout", and the others the state dumps read): what it has drawn.
class DrawnState {
public:
    virtual ~DrawnState() = default;
    virtual engine::Dict state() const = 0;
};

// What a node of group "hud" tells the state dumps; a view it does not keep is null.
class HudViews {
public:
    virtual ~HudViews() = default;
    // Empty when the HUD has nothing to tell.
    virtual engine::Dict hud_state() const = 0;
    virtual engine::Value slot_rects() const { return {}; }
    virtual engine::Value rank_rects() const { return {}; }
    virtual engine::Value evolve_rects() const { return {}; }
    virtual engine::Value active_rects() const { return {}; }
    virtual engine::Value pips_drawn() const { return {}; }
    virtual engine::Value layout_state() const { return {}; }
    virtual engine::Value chips() const { return {}; }
    virtual engine::Value bars() const { return {}; }
    virtual engine::Value heads() const { return {}; }
};

// A node of group "sound": called on every member of the group.
class MatchSound {
public:
    virtual ~MatchSound() = default;
    virtual void ui(std::string const& word) = 0;
    virtual void hovered(engine::Node* button) = 0;
};

}
