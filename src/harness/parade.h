#pragma once

// The ability parade: what each hero's abilities cost in frame time. For each hero in turn it plays a practice
// match on the device (seed 923, bots that stand still), turns on the practice tools (highest level, no
// cooldowns, undying), ranks the abilities, walks to a stand-off distance from the nearest enemy hero and casts
// Q, W, E and R in rounds. Before each cast it waits for a quiet window; after it, it watches the live effects
// until they are gone and prints one line of frame-time statistics. At the end the app quits with code 0.
//
// A node under the main scene, acting once a frame on the main scene's last frame (`frame_of`). It drives the
// game through the `Core` node's flow inputs and input calls, and reads the match scene's `loading` and
// `choreo` children (`match_of`); a missing part reads as not loading and no live effect. Its clock, quit, say
// and flow are replaceable, so tests drive it with scripted frames and a manual clock. Main thread.

#include "engine/scene/node.h"
#include "engine/value/value.h"
#include "native/tavik_core.h"
#include "views/contract/frame.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace native {
class MatchScene;
}

namespace tavik::core {
class Core;
}

namespace tavik::harness {

class Parade final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Parade";
    // Cast order within a round.
    static constexpr std::array<std::string_view, 4> KEYS { "q", "w", "e", "r" };
    // The practice tools.
    static constexpr std::string_view MAX_LEVEL = "max_level";
    static constexpr std::string_view COOLDOWNS_OFF = "cooldowns_off";
    static constexpr std::string_view UNDYING = "undying";
    static constexpr std::string_view ON = "on";
    static constexpr std::string_view NAME_GIVEN = "Parade";
    // Distance kept from the foe, and the drift that sends the hero back to its spot.
    static constexpr double STANDOFF_MM = 2500;
    static constexpr double DRIFT_MM = 1500;
    static constexpr double ARRIVED_MM = 400;
    // Frames after the match's loading screen is down.
    static constexpr int SETTLE_FRAMES = 90;
    static constexpr std::int64_t WALK_MS = 30000;
    static constexpr std::int64_t MATCH_MS = 120000;
    static constexpr std::int64_t SETUP_MS = 5000;
    static constexpr std::int64_t ORDER_MS = 500;
    static constexpr std::int64_t QUIET_EXTRA_MS = 8000;
    static constexpr std::size_t QUIET_FRAMES = 10;
    static constexpr std::int64_t WINDOW_MS = 12000;
    static constexpr std::int64_t BARE_MS = 1500;
    static constexpr std::int64_t TAIL_MS = 250;
    static constexpr std::int64_t HOLD_MS = 5000;
    static constexpr std::int64_t RANK_MS = 150;
    static constexpr std::int64_t RECAST_MS = 800;
    static constexpr int RECASTS = 4;
    // The down press of a cast is stamped this much before its up press.
    static constexpr double DOWN_EARLY_MS = 50;

    enum class Step { Walk, Load, Setup, Approach, Quiet, Cast, Leave, Done };
    static std::string_view step_name(Step step);

    Parade();
    ~Parade() override;

    // Set by the main scene: its last frame (empty before the first), and the match node (none before it is made).
    std::function<engine::Dict()> frame_of;
    std::function<native::MatchScene*()> match_of;
    // The core; the node `Core` under the root when unset.
    core::Core* core { nullptr };
    // Seams with working defaults: the tree's clock in microseconds, the tree's quit, the line printer
    // (ParadeWords::say), and the flow (`Core.flow`).
    std::function<std::int64_t()> clock;
    std::function<void(int code)> quit;
    std::function<void(std::string const& line)> say;
    std::function<void(engine::Dict const& input)> flow;

    // The walk's answer to a frame for the hero being paraded, given whether the match node exists.
    static std::vector<engine::Dict> inputs_for(contract::Frame const& frame, std::string_view hero, bool match_made);
    // Where the hero stands: the point STANDOFF_MM from the target on the line toward the unit; the unit's own
    // place within 1 mm of the target.
    static native::Point spot_of(native::Point unit, native::Point target);
    // Where a cast is aimed: the foe; without one, STANDOFF_MM from the unit toward the far spawn (along +x when
    // the spawn is within 1 mm).
    static native::Point aim_of(native::Point unit, std::optional<native::Point> foe, native::Point spawn);
    // Why the slot cannot be cast now: "no_ability", "not_learned", "wait" (a targeted ability without a foe), or
    // "" when it can.
    static std::string_view not_ready(contract::SlotState const* slot, bool foe);
    // The arc pick's slot ("i" and the choice's place counted from 1): the last aimed choice, else the first;
    // "" when the arc is empty, belongs to another slot or has no choices.
    static std::string arc_pick(engine::Dict const& arc, std::string_view slot);

    // What the run has done, for tests.
    Step step() const { return m_step; }
    std::vector<std::string> const& heroes() const { return m_heroes; }
    int hero_index() const { return m_hero; }
    int round() const { return m_round; }
    std::string_view key() const { return KEYS[m_key]; }
    std::int64_t rounds() const { return m_rounds; }
    std::int64_t gap_ms() const { return m_gap_ms; }
    int lines() const { return m_lines; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    core::Core* the_core() const;
    std::int64_t now_us() const;
    double now_ms() const { return static_cast<double>(now_us()) / 1000.0; }
    std::int64_t since_us(std::int64_t at) const { return now_us() - at; }
    void go(Step step);
    void give(engine::Dict const& input);
    std::string const& hero() const;
    int live() const;
    bool loading_up() const;

    void next_hero();
    void next_key();
    void act(contract::Frame const& frame, double gap);
    void trace_step(contract::Frame const& frame);
    void setup(contract::Frame const& frame);
    void approach(contract::Frame const& frame);
    void begin_quiet();
    void quiet(contract::Frame const& frame, double gap);
    void press(contract::Frame const& frame, contract::SlotState const& slot);
    void pick_from_arc(native::Point aim, double wall);
    void cast_watch(contract::Frame const& frame, double gap);

    // The foe: the nearest live unit of another team whose character is a hero.
    contract::Unit const* foe_of(contract::Frame const& frame, contract::Unit const& me) const;
    native::Point far_spawn(contract::Frame const& frame, contract::Unit const& me);
    native::Point spot(contract::Frame const& frame, contract::Unit const& me);
    native::Point aim(contract::Frame const& frame, contract::Unit const* me);
    contract::SlotState const* slot_of(contract::Frame const& frame) const;

    std::int64_t m_rounds { 3 };
    std::int64_t m_gap_ms { 1500 };
    bool m_trace { false };
    std::vector<std::string> m_heroes;
    std::set<std::string, std::less<>> m_roster;

    Step m_step { Step::Walk };
    // Steps entered so far, and the entry the trace last spoke of.
    int m_entered { 0 };
    int m_traced { 0 };
    std::int64_t m_step_us { 0 };
    int m_hero { -1 };
    int m_round { 1 };
    std::size_t m_key { 0 };
    std::string m_answered;
    std::optional<std::int64_t> m_last_us;
    int m_settle { 0 };
    std::deque<double> m_quiet;
    double m_quiet_sum { 0.0 };
    std::vector<double> m_cast;
    int m_peak { 0 };
    int m_floor { 0 };
    bool m_seen { false };
    std::optional<std::int64_t> m_emptied_us;
    bool m_held { false };
    int m_recasts { 0 };
    std::optional<std::int64_t> m_press_us;
    std::int64_t m_cast_t { 0 };
    std::string m_cast_ability;
    std::optional<native::Point> m_spawn;
    std::string m_spawn_hero;
    int m_lines { 0 };
};

}
