/*
 * Drives one match on the caller's thread and collects the frames it says. tick_later only counts
 * a request; take runs the counted steps and hands over their frames, with the end frame after the
 * last tick. Commands go straight into the match and act on its next step. When measuring is on,
 * the time of each tick gathers in lists that become cost lines.
 */
#include "native/house/device_house.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace native::house {

namespace {

double mean(std::vector<double> const& ms)
{
    return ms.empty() ? 0.0 : std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
}

double worst(std::vector<double> const& ms)
{
    return ms.empty() ? 0.0 : *std::ranges::max_element(ms);
}

// Takes a copy because it sorts, which leaves the caller's list in its order. Picks the nearest
// rank: 10 samples give ceil(9.5) - 1 = index 9, the last one.
double p95(std::vector<double> ms)
{
    if (ms.empty())
        return 0.0;
    std::ranges::sort(ms);
    auto at = static_cast<std::size_t>(std::max(0.0, std::ceil(0.95 * static_cast<double>(ms.size())) - 1.0));
    return ms[at];
}

constexpr double BUDGET_MS = static_cast<double>(LocalHouse::TICK_US) / 1000.0;

}

LocalHouse::Frames DeviceHouse::open(std::string const& options)
{
    // An earlier match is closed even if the new options turn out bad. A failure gives no frames
    // and leaves its reason in m_error.
    close();
    auto parsed = parse_options(options);
    if (!parsed.ok()) {
        m_error = parsed.detail();
        return {};
    }
    auto match = Match::open(std::move(parsed.value()), m_owned);
    if (!match.ok()) {
        m_error = match.detail();
        return {};
    }
    m_error.clear();
    m_match = std::move(match.value());
    m_over = false;
    return { m_match->start_frame(PLAYER_SEAT), m_match->tick_frame(PLAYER_SEAT) };
}

void DeviceHouse::close()
{
    if (!m_match)
        return;
    sum_up_match();
    m_match.reset();
    m_over = false;
    m_asked = 0;
    m_said.clear();
}

bool DeviceHouse::tick_later()
{
    if (!is_open() || m_asked >= MOST_ASKED)
        return false;
    ++m_asked;
    return true;
}

LocalHouse::Frames DeviceHouse::take()
{
    run_asked();
    Frames said = std::move(m_said);
    m_said.clear();
    return said;
}

void DeviceHouse::say_later(std::string const& text)
{
    if (is_open())
        m_match->command(PLAYER_SEAT, text);
}

void DeviceHouse::run_asked()
{
    // is_open turns false on the tick that ends the match, so the loop stops there and the ticks
    // still asked for are dropped below.
    for (; m_asked > 0 && is_open(); --m_asked) {
        auto began = std::chrono::steady_clock::now();
        m_match->step();
        m_said.push_back(m_match->tick_frame(PLAYER_SEAT));
        if (m_match->ended()) {
            m_said.push_back(m_match->end_frame());
            m_over = true;
        }
        if (!m_measuring)
            continue;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        m_line_ms.push_back(ms);
        m_match_ms.push_back(ms);
        if (static_cast<int>(m_line_ms.size()) == TICKS_A_LINE) {
            m_cost_lines.push_back(fmt::format("house: ticks n={} mean_ms={:.3f} worst_ms={:.3f} budget_ms={:.0f}",
                m_line_ms.size(), mean(m_line_ms), worst(m_line_ms), BUDGET_MS));
            m_line_ms.clear();
        }
    }
    if (m_over)
        m_asked = 0;
}

void DeviceHouse::sum_up_match()
{
    if (!m_measuring || m_match_ms.empty())
        return;
    // Has to run before close resets the match for the next one, or the samples of two matches
    // would mix.
    m_cost_lines.push_back(
        fmt::format("house: match ticks n={} mean_ms={:.3f} p95_ms={:.3f} worst_ms={:.3f} budget_ms={:.0f}",
            m_match_ms.size(), mean(m_match_ms), p95(m_match_ms), worst(m_match_ms), BUDGET_MS));
    m_match_ms.clear();
    m_line_ms.clear();
}

std::vector<std::string> DeviceHouse::tick_costs()
{
    std::vector<std::string> lines = std::move(m_cost_lines);
    m_cost_lines.clear();
    return lines;
}

}
