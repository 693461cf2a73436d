#pragma once

// The storm: frame time while many heroes fight at once. It plays one practice match on the device, in which
// the house seats the storm's heroes (an even number from 2 to 10) and has them press the storm's keys. For a
// set number of seconds it records every frame's gap, the time the main scene spent in the core's frame, and
// the most effects alive; it prints one line per second and a summary, leaves the match and quits with code 0,
// or with 1 on a refusal or a time-out.
//
// A node under the main scene, acting once a frame on the main scene's last frame (`frame_of`). Its clock,
// quit, say and flow are replaceable, so tests drive it with scripted frames and a manual clock. Main thread.

#include "engine/scene/node.h"
#include "engine/value/value.h"
#include "src/harness/storm_words.h"
#include "views/contract/frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native {
class MatchScene;
}

namespace tavik::harness {

class Storm final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Storm";
    static constexpr std::string_view NAME_GIVEN = "Storm";
    static constexpr int SETTLE_FRAMES = 90;
    static constexpr std::int64_t MATCH_MS = 120000;

    enum class Step { Walk, Load, Record, Leave, Done };
    // The words of a step that ran out of time, for Walk, Load, Record and Leave in that order.
    static constexpr std::array<std::string_view, 4> OVERDUE { "no match", "the match never loaded",
        "the record never ended", "the match was never left" };
    // OVERDUE of a step; "" for Done, which has no limit.
    static std::string_view overdue(Step step);

    Storm();
    ~Storm() override;

    // Set by the main scene: its last frame (empty before the first), the match node (none before it is made),
    // and its running total of microseconds spent in `Core.frame` (it may fall back to 0).
    std::function<engine::Dict()> frame_of;
    std::function<native::MatchScene*()> match_of;
    std::function<std::int64_t()> core_of;
    // Seams with working defaults: the tree's clock in microseconds, the tree's quit, the line printer
    // (StormWords::say), and the flow (`Core.flow` of the node `Core` under the root).
    std::function<std::int64_t()> clock;
    std::function<void(int code)> quit;
    std::function<void(std::string const& line)> say;
    std::function<void(engine::Dict const& input)> flow;

    // The walk's answer to a frame, given the storm's first hero and whether the match node exists.
    static std::vector<engine::Dict> inputs_for(contract::Frame const& frame, std::string_view hero, bool match_made);

    // What the run has done, for tests.
    Step step() const { return m_step; }
    int exit_code() const { return m_exit; }
    std::int64_t secs() const { return m_secs; }
    std::int64_t seed_value() const { return m_seed; }
    StormWords::Words const& heroes() const { return m_heroes; }
    StormWords::Words const& keys() const { return m_keys; }
    StormWords::Seconds const& seconds() const { return m_seconds; }
    StormWords::Seconds const& core_times() const { return m_core; }

protected:
    void ready() override;
    void process(double delta) override;

private:
    std::int64_t now_us() const;
    void go(Step step);
    void give(engine::Dict const& input);
    void fail(std::string const& line);
    void leave();
    void act(contract::Frame const& frame, double gap, double core_ms);
    void record(double gap, double core_ms);
    void open_second();
    void close_second();

    std::int64_t m_secs { StormWords::DEFAULT_SECS };
    std::int64_t m_seed { StormWords::DEFAULT_SEED };
    StormWords::Words m_heroes;
    StormWords::Words m_keys;

    Step m_step { Step::Walk };
    std::int64_t m_step_us { 0 };
    int m_exit { 0 };
    std::string m_answered;
    std::optional<std::int64_t> m_last_us;
    std::optional<std::int64_t> m_last_core;
    int m_settle { 0 };
    std::int64_t m_record_us { 0 };
    StormWords::Seconds m_seconds;
    StormWords::Seconds m_core;
    int m_most { 0 };
    int m_peak { 0 };
};

}
