#pragma once

// Desk play: a developer's quick road from the desktop into a match against bots. "--play" (or "--play=" with a
// hero id, or the environment variable TAVIK_PLAY, whose value may name the hero) walks the lobby into a bots
// match with that hero and hands the player the controls: the node then removes itself. With "--play-shot="
// and a folder it instead waits SHOT_FRAMES match frames, saves the viewport's picture ("play.png") and the
// state dump ("play.json") in the folder and quits with 0 (1 when the picture or the dump cannot be written).
// Never in an exported build: the main scene does not start it there.
//
// A node under the main scene, acting once a frame on `Core.frame()`; it reads `Net.url()` for its lines and
// the `Bridge` node for the dump. Main thread.

#include "engine/scene/node.h"
#include "engine/value/result.h"
#include "engine/value/value.h"
#include "views/contract/frame.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::core {
class Core;
}

namespace tavik::harness {

class Desk final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Desk";
    static constexpr std::string_view PLAY_ENV = "TAVIK_PLAY";
    static constexpr int SHOT_FRAMES = 240;
    static constexpr std::string_view PLAY = "--play";
    static constexpr std::string_view PLAY_HERO = "--play=";
    static constexpr std::string_view NAME_ARG = "--name=";
    static constexpr std::string_view SHOT_ARG = "--play-shot=";
    static constexpr std::string_view DEFAULT_NAME = "Desk";
    static constexpr std::string_view SHOT_PNG = "play.png";
    static constexpr std::string_view SHOT_JSON = "play.json";

    Desk();
    ~Desk() override;

    std::string hero;
    std::string player_name { DEFAULT_NAME };
    std::string shot_dir;

    // The core; the node `Core` under the root when unset.
    core::Core* core { nullptr };
    // Seams with working defaults: the tree's quit, the viewport's picture saved as PNG, the seconds since the
    // app started (the tree's clock), and the home link's address (`Net.url()`).
    std::function<void(int code)> quit;
    std::function<engine::Result<void>(std::filesystem::path const& path)> save_shot;
    std::function<double()> seconds;
    std::function<std::string()> url;

    // An argument is "--play" or begins with "--play=", else whether TAVIK_PLAY is set.
    static bool asked(std::span<std::string const> args, bool env_set);
    // The rest, trimmed, of the first argument that begins with the flag; the fallback when none does.
    static std::string arg(std::span<std::string const> args, std::string_view flag, std::string_view fallback);
    // The asked id when an offered pick has it; else the first offered pick's id; "" when nothing is offered.
    static std::string chosen(std::string_view asked, engine::Array const& offered);
    // The walk's answer to a frame, with `who` the hero and `typed` the player's name.
    static std::vector<engine::Dict> inputs_for(contract::Frame const& frame, std::string_view who, std::string_view typed);
    // The frame shows the match.
    static bool done_at(contract::Frame const& frame);

    // The hero from "--play=" (else the variable's value), the name from "--name=", the shot folder from
    // "--play-shot=".
    void configure(std::span<std::string const> args, std::string_view env_hero);

    // What the run has done, for tests.
    std::string const& answered() const { return m_answered; }
    int match_frames() const { return m_frames; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    core::Core* the_core() const;
    void walk(contract::Frame const& frame);
    void shot_step(contract::Frame const& frame);
    void in_the_match_line();
    void take_shot(contract::Frame const& frame);
    void end(int code, std::string const& line);

    std::string m_answered;
    int m_frames { 0 };
    bool m_ended { false };
};

}
