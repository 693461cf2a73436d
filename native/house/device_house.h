#pragma once

// The on-device match server: one match of the house (native/house/match.h) played for the person in seat 1,
// behind the LocalHouse call table. Asked ticks run when what they said is collected (take or wait), on the
// caller's thread, so a take after tick_later always holds those ticks' frames.

#include "native/house/match.h"
#include "native/local_house.h"

#include <memory>
#include <string>
#include <vector>

namespace native::house {

class DeviceHouse final : public LocalHouse {
public:
    // The most ticks asked and not yet run: half a second.
    static constexpr int MOST_ASKED = 10;
    // A cost line sums up this many ticks: one second of the match.
    static constexpr int TICKS_A_LINE = 20;

    Frames open(std::string const& options) override;
    std::string error() override { return m_error; }
    void close() override;
    bool is_open() override { return m_match && !m_over; }

    bool tick_later() override;
    Frames take() override;
    Frames wait() override { return take(); }
    void say_later(std::string const& text) override;

    std::string fault() override { return m_match ? m_match->fault() : std::string(); }
    void own(std::vector<std::string> const& goods) override { m_owned = goods; }

    void measure_ticks() override { m_measuring = true; }
    std::vector<std::string> tick_costs() override;

private:
    void run_asked();
    void sum_up_match();

    std::unique_ptr<Match> m_match;
    bool m_over { false };
    std::string m_error;
    int m_asked { 0 };
    Frames m_said;
    std::vector<std::string> m_owned;
    bool m_measuring { false };
    std::vector<double> m_line_ms; // ticks since the last cost line
    std::vector<double> m_match_ms; // every tick of the match
    std::vector<std::string> m_cost_lines;
};

}
