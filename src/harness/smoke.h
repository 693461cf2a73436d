#pragma once

// The smoke run: a command-line check that a build reaches a match. Started by the user argument "--smoke",
// it walks the lobby screens into a match against bots on the configured server, and then, as asked, measures
// the link's round trip, waits for the match's end, plays a scripted loop, takes a screenshot, waits out a
// dropped link, or leaves the match; it prints one result line and ends the app with exit code 0 on success and
// 1 on failure. It has no time limit of its own: a run that never reaches its goal goes on until it is stopped.
//
// A node under the main scene, acting once a frame. It drives the game only through the `Core` node's flow
// inputs and input calls, and reads the `Net` node, the loading screen and, in a loop run, the touch loop.
// Main thread.

#include "engine/scene/node.h"
#include "engine/value/result.h"
#include "engine/value/value.h"
#include "views/contract/frame.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::core {
class Core;
}

namespace tavik::net {
class Net;
}

namespace tavik::harness {

class Smoke final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Smoke";
    static constexpr std::string_view SMOKE = "--smoke";
    static constexpr std::string_view RTT = "--smoke-rtt=";
    static constexpr std::string_view TO_END = "--smoke-to-end";
    static constexpr std::string_view LOOP = "--smoke-loop=";
    static constexpr std::string_view SHOT = "--smoke-shot=";
    static constexpr std::string_view RESUME = "--smoke-resume";
    static constexpr std::string_view HOME = "--smoke-home";
    static constexpr std::string_view NAME_GIVEN = "Smoke";
    static constexpr std::string_view LOADING = "Loading";
    static constexpr std::string_view TOUCH_LOOP = "TouchLoop";
    static constexpr std::int64_t WALK_MM = 1500;
    // A shot of the match waits this long after its first frame with units, while the run's hero goes at its foe,
    // so the picture shows the match in play; one of a held match waits HELD_SHOT_FRAMES after the drop.
    static constexpr std::int64_t SHOT_FRAMES = 240;
    static constexpr std::int64_t HELD_SHOT_FRAMES = 30;
    static constexpr double STICK_LENGTH = 100000.0;
    static constexpr double LOOP_CYCLE_S = 8.0;

    // What the run reads of the `Net` node; each member reads the node "Net" under the root by default. An
    // empty member, or a run with no such node, reads as a link that is not fetching, has no address, transport
    // "websocket", no opening (-1 ms), no QUIC round trip (-1), is not open and has no label.
    struct NetReadings {
        std::function<bool()> fetching;
        std::function<std::string()> url;
        std::function<std::string()> transport;
        std::function<std::int64_t()> open_ms;
        std::function<double()> link_rtt_ms;
        std::function<bool()> is_open;
        std::function<std::string()> transport_label;
    };

    // What the scripted loop does at a time of its 8-second cycle.
    enum class LoopMove { Stick, LetGo, AttackOn, AttackOff, CastDown, CastUp, Rest };

    Smoke();
    ~Smoke() override;

    NetReadings net;
    // The core; the node `Core` under the root when unset.
    core::Core* core { nullptr };
    // Seams with working defaults: the tree's quit, its viewport image, its frame count, the loading screen's
    // hold (a node "Loading" that is checking, downloading or owes a restart), the tree's clock in ms.
    std::function<void(int code)> quit;
    std::function<engine::Result<void>(std::filesystem::path const& path)> save_shot;
    std::function<std::uint64_t()> frame_count;
    std::function<bool()> loading_holds;
    std::function<double()> now_ms;

    // "--smoke" is among the arguments.
    static bool asked(std::span<std::string const> args);
    // N of the first "--smoke-rtt=" whose value is a whole number (a negative one counts as 0); 0 without one.
    static std::int64_t rtt_count(std::span<std::string const> args);
    // S of the last "--smoke-loop=" whose value is a number; 0 without one.
    static double loop_seconds(std::span<std::string const> args);
    // The value of the last "--smoke-shot="; "" without one.
    static std::string shot_path(std::span<std::string const> args);
    // "rtt n=0", or "rtt n=%d p50=%d min=%d max=%d ms".
    static std::string rtt_line(std::span<std::int64_t const> samples);
    // The walk's answer to a frame: the flow inputs for its screen and page, given the heroes offered.
    static std::vector<engine::Dict> inputs_for(contract::Frame const& frame, engine::Array const& picks);
    static LoopMove loop_move(double seconds);

    // What the run has done, for tests.
    std::string const& answered() const { return m_answered; }
    std::vector<std::int64_t> const& samples() const { return m_samples; }
    std::int64_t orders() const { return m_orders; }
    bool finished() const { return m_exit.has_value(); }
    std::optional<int> exit_code() const { return m_exit; }
    bool left() const { return m_left; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    core::Core* the_core() const;
    net::Net* the_net() const;
    void step();
    void end(int code, std::string const& line);
    bool home_step(contract::Frame const& frame);
    void drop_watch(contract::Frame const& frame);
    bool rtt_gate(contract::Frame const& frame);
    bool loop_gate(contract::Frame const& frame);
    bool shot_gate(contract::Frame const& frame);
    bool take_shot();
    void walk(contract::Frame const& frame);
    void found_line();

    bool fetching() const;
    std::string url() const;
    std::string transport() const;

    // Options.
    std::int64_t m_rtt { 0 };
    bool m_to_end { false };
    double m_loop_s { 0.0 };
    std::string m_shot;
    bool m_resume { false };
    bool m_home { false };

    std::string m_answered;
    std::vector<std::int64_t> m_samples;
    std::int64_t m_orders { 0 };
    std::optional<double> m_loop_start;
    bool m_loop_marked { false };
    std::optional<std::uint64_t> m_shot_frame;
    std::optional<double> m_drop_ms;
    std::int64_t m_dials_said { 0 };
    bool m_left { false };
    std::optional<int> m_exit;
};

}
