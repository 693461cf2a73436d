#pragma once

// The match scene stand-in: a match scene of our own that answers the whole match scene contract
// (native/match_scene.h) from the frames it is handed. It draws each match frame from above (`TopDown`,
// top_down.h), and its parts keep what the frames say so the app, the dumps and the harnesses have real
// answers to read:
// - `Warm` is busy for the first WARM_FRAMES match frames after the shader pass starts;
// - `loading` is up until the first match frame;
// - `choreo` counts the frame's casts, flights and strikes as the effects alive;
// - `units` gives each unit of the frame a look made of its character and what it is doing;
// - the HUD (group "hud", hud.h) shows in a match what a player needs to play, and its end panel once the match
//   has ended; it keeps what a moment's staging asked of it, and its touch translator (`translators`);
// - `controls` (controls.h) turns the player's keys and clicks into the core's input calls;
// - `cursor_state` names the unit drawn under the mouse and whether the ground there is the map's;
// - `sound` (group "sound") plays each interface word from `sounds/ui/<word>.wav` on the "UI" bus.
//
// The class registry makes it by CLASS_NAME (register_classes), which the packaged scene file names.

#include "engine/audio/audio.h"
#include "engine/os/class_registry.h"
#include "engine/scene/node.h"
#include "engine/value/value.h"
#include "native/match/controls.h"
#include "native/match/hud.h"
#include "native/match/top_down.h"
#include "native/match_scene.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::contract {
class Frame;
}

namespace native::match {

inline constexpr std::string_view CLASS_NAME = "TavikMatch";
// The class of the map scenes the match scene names.
inline constexpr std::string_view MAP_CLASS_NAME = "TavikMatchMap";

void register_classes(engine::ClassRegistry& registry);

class Warm final : public engine::Node, public MatchWarm {
public:
    static constexpr int WARM_FRAMES = 2;

    Warm();
    bool busy() const override { return m_left > 0; }
    void start() { m_left = WARM_FRAMES; }
    void shown() { m_left = m_left > 0 ? m_left - 1 : 0; }

private:
    int m_left { 0 };
};

class Arena final : public engine::Node, public MatchArena {
public:
    Arena();
    // Keeps the asks it was given, in order, and answers each with an empty value.
    engine::Value relay(engine::Value const& ask) override;
    engine::Array const& relayed() const { return m_relayed; }

private:
    engine::Array m_relayed;
};

class Loading final : public engine::Node, public MatchLoading {
public:
    Loading();
    bool up() const override { return m_up; }
    void set_up(bool up) { m_up = up; }

private:
    bool m_up { true };
};

class Pictures final : public MatchPictures {
public:
    int live() const override { return m_live; }
    engine::Dict cost() const override { return engine::Dict { { "us", 0 } }; }
    void set_live(int live) { m_live = live; }

private:
    int m_live { 0 };
};

class Choreo final : public engine::Node, public MatchChoreo {
public:
    Choreo();
    engine::Dict effects_cost() const override;
    MatchPictures* pictures() override { return &m_pictures; }
    void boot() override { ++m_boots; }
    void measure_all() override { ++m_measures; }
    void see(tavik::contract::Frame const& frame);

    int boots() const { return m_boots; }
    int measures() const { return m_measures; }

private:
    Pictures m_pictures;
    int m_boots { 0 };
    int m_measures { 0 };
};

class Units final : public engine::Node, public MatchUnits {
public:
    Units();
    // Made from the last frame seen on the first ask after it, then shared until the next frame.
    engine::Dict dump_looks() const override;
    // The ids marked picked, ascending.
    engine::Value glowing() const override;
    void set_picked(std::int64_t id, bool on) override;
    void see(tavik::contract::Frame const& frame);

private:
    // Only the dumps read the looks, so a frame keeps just what they are made of.
    struct Look {
        std::int64_t id;
        std::string model;
        std::string_view clip;
    };

    std::vector<Look> m_seen;
    mutable std::optional<engine::Dict> m_looks;
    std::set<std::int64_t> m_picked;
};

// The touch translator: its rings, pick arcs and long presses are those of the four ability slots.
class TouchTranslator final : public MatchTranslator {
public:
    bool hold_ring(std::string const& plate, engine::Vec2 at, double now_ms) override;
    bool hold_arc(std::string const& slot, std::string const& word, engine::Vec2 pull) override;
    bool long_press(std::string const& slot, double now_ms) override;
    // One text per control held: "ring q", "arc e swift", "press r".
    std::vector<std::string> const& held() const { return m_held; }

private:
    std::vector<std::string> m_held;
};

class Translators final : public engine::Node, public MatchTranslators {
public:
    Translators();
    void hold_range(bool on) override { m_range = on; }
    MatchTranslator* translator(std::string_view name) override;
    bool range_held() const { return m_range; }
    TouchTranslator& touch() { return m_touch; }

private:
    bool m_range { false };
    TouchTranslator m_touch;
};

class Fog final : public engine::Node, public MatchFog {
public:
    Fog();
    std::optional<engine::Dict> costs() const override;
};

// The interface sounds: one player per word, made at its first use. A word whose file is missing or broken
// says so once and stays silent.
class Sound final : public engine::Node, public MatchSound {
public:
    static constexpr std::string_view DIR = "sounds/ui/";
    static constexpr std::string_view BUS = "UI";
    static constexpr std::string_view HOVER = "ui_hover";

    Sound();
    void ui(std::string const& word) override;
    // The pointer came over a button: the hover word.
    void hovered(engine::Node* button) override;
    // What was asked, in order ("hovered <name>" for a hover).
    std::vector<std::string> const& heard() const { return m_heard; }
    // The word's player, once it has been asked for; nullptr before.
    engine::AudioPlayer* player(std::string_view word) const;

private:
    void sound(std::string const& word);

    std::vector<std::string> m_heard;
    std::map<std::string, std::unique_ptr<engine::AudioPlayer>, std::less<>> m_players;
};

class MatchStandIn final : public MatchScene, public engine::Object {
public:
    MatchStandIn();

    void show_frame(engine::Dict const& frame, double wall_ms) override;
    bool visible() const override { return m_visible; }
    void start_shader_pass(std::string const& map_folder, bool hosted) override;
    engine::Dict cursor_state(engine::Dict const& frame, engine::Vec2 mouse) override;
    engine::Dict camera_state() const override;
    engine::Dict arena_state(engine::Dict const& frame) const override;
    void set_moment(bool moment) override { m_moment = moment; }
    bool moment() const override { return m_moment; }
    MatchUnits* units() override { return m_units; }
    native::MatchHudGlow* hud() override { return m_hud; }

    // The shader pass's map folder and hosted flag; empty until it started.
    std::string const& shader_map() const { return m_shader_map; }
    bool shader_hosted() const { return m_shader_hosted; }
    int frames_shown() const { return m_frames; }
    double last_wall() const { return m_last_wall; }
    TopDown& view() const { return *m_view; }
    Hud& hud_node() const { return *m_hud; }
    Controls& controls() const { return *m_controls; }

private:
    Warm* m_warm;
    Loading* m_loading;
    Choreo* m_choreo;
    Units* m_units;
    Hud* m_hud;
    TopDown* m_view;
    Controls* m_controls;
    std::string m_shader_map;
    bool m_shader_hosted { false };
    bool m_moment { false };
    bool m_visible { false };
    int m_frames { 0 };
    double m_last_wall { 0.0 };
    engine::Dict m_camera;
};

}
