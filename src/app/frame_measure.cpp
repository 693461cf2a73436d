/*
 * Measures how long the client is busy per drawn frame during matches and keeps the frame rate
 * decided from it. The owner calls began() at the start of each frame, and the tree's after-draw
 * signal closes the frame in drawn(); their difference adds up in windows of about a second.
 * Enough good windows end the measure, and the node removes itself once the match is over, or at
 * once when nothing is to be kept.
 */
#include "src/app/frame_measure.h"

#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"
#include "src/app/device_file.h"
#include "src/app/frame_rate.h"
#include "src/packs/held_packs.h"

#include <cmath>

namespace tavik::app {

FrameMeasure::FrameMeasure()
    : Node(std::string(NAME))
    , refresh(FrameRate::panel())
{
    keep = [](std::string const& key, engine::Value const& value) {
        // A failed write is the next start's: the measure is then due again.
        (void)DeviceFile::keep_at(DeviceFile::path(), key, value);
    };
}

// A new binary or new scripts can change the cost of a frame, so a difference in either makes the
// measure due again.
bool FrameMeasure::due(engine::Dict const& device, std::string_view binary_now, std::string_view scripts_now)
{
    auto const* measured = device.get(DeviceFile::MEASURED_KEY).if_dict();
    if (!measured)
        return true;
    return measured->get("binary").string_or() != binary_now || measured->get("scripts").string_or() != scripts_now;
}

std::string FrameMeasure::scripts_now()
{
    auto const record = packs::HeldPacks::record(packs::HeldPacks::dir());
    if (record) {
        for (auto const& pack : record->packs) {
            if (pack.id == "scripts")
                return pack.hash;
        }
    }
    return std::string(SHIPPED);
}

engine::Dict FrameMeasure::value(
    std::span<double const> samples, double refresh, std::string_view binary_now, std::string_view scripts_now)
{
    return engine::Dict {
        { "rate", static_cast<std::int64_t>(FrameRate::decide(samples, refresh)) },
        { "busy_p75", std::round(FrameRate::p75(samples) * 100.0) / 100.0 },
        { "binary", binary_now },
        { "scripts", scripts_now },
    };
}

std::int64_t FrameMeasure::now_us() const
{
    if (clock)
        return clock();
    // Outside a tree there is no tree clock, so the default one serves.
    return tree() ? tree()->clock().now_us() : engine::default_clock().now_us();
}

void FrameMeasure::enter_tree()
{
    if (m_stopped)
        return;
    m_drawn = tree()->after_draw.connect([this] { drawn(); });
    if (auto* renderer = engine::Renderer::of(*tree())) {
        m_app_events = renderer->app_event.connect([this](engine::AppEvent event) {
            if (event == engine::AppEvent::FocusLost || event == engine::AppEvent::Paused)
                paused();
        });
    }
}

void FrameMeasure::exit_tree()
{
    m_drawn.disconnect();
    m_app_events.disconnect();
}

void FrameMeasure::began(bool in_match)
{
    if (m_stopped)
        return;
    std::int64_t const now = now_us();
    m_frame_began = now;
    if (in_match != m_on) {
        m_on = in_match;
        m_match_began = now;
        // Entering or leaving a match drops the window under way and starts the settling time
        // again, but samples already taken stay, so several short matches can add up to one
        // measure.
        m_window.reset();
        if (!in_match && m_stored) {
            m_stored = false;
            after();
            stop();
            return;
        }
    }
    if (m_done || !m_on || now - m_match_began < SETTLE * SECOND_US)
        return;
    if (!m_window) {
        open_window(now);
        return;
    }
    if (now - *m_window < SECOND_US)
        return;
    // A window with 480,000 busy microseconds over 60 draws gives 8 ms. One with a pause or no
    // draws adds no sample, so the measure just takes longer.
    if (!m_paused && m_draws > 0)
        m_samples.push_back(static_cast<double>(m_busy_us) / 1000.0 / m_draws);
    open_window(now);
    if (static_cast<int>(m_samples.size()) >= SECONDS)
        finish();
}

void FrameMeasure::open_window(std::int64_t now)
{
    m_window = now;
    m_busy_us = 0;
    m_draws = 0;
    m_paused = false;
}

void FrameMeasure::drawn()
{
    // Draws before the first window, or after the last, are not counted.
    if (!m_window || !m_frame_began)
        return;
    m_busy_us += now_us() - *m_frame_began;
    ++m_draws;
}

void FrameMeasure::paused()
{
    m_paused = true;
}

void FrameMeasure::finish()
{
    m_done = true;
    m_window.reset();
    if (!FrameRate::kept) {
        stop();
        return;
    }
    if (keep)
        keep(std::string(DeviceFile::MEASURED_KEY), value(m_samples, refresh, binary, scripts));
    // Only marks the result; began() acts on it when the match ends.
    m_stored = true;
}

void FrameMeasure::stop()
{
    if (m_stopped)
        return;
    // Set before the callback, so a stop() called from within it returns at once.
    m_stopped = true;
    m_drawn.disconnect();
    m_app_events.disconnect();
    if (stopped)
        stopped();
    if (is_inside_tree())
        queue_free();
}

}
