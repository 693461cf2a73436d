#pragma once

// The frame-rate measure: on phones, once per build of the code and scripts, how long each frame of a real
// match keeps the device busy (from the start of the main scene's per-frame work to the end of drawing), and
// the rate the device can hold from that (FrameRate::decide), stored in the device file under "fps_measured".
//
// Its life: waiting while no match shows; settling for SETTLE seconds of every new match; then sampling in
// one-second windows, one sample per window that counts (a window in which nothing was drawn, or the app was
// paused or lost focus, yields none); stored once SECONDS samples are in, waiting for the match to end; then the
// game is paced again (`after`) and the node stops and frees itself. Samples of a match that ends early are
// kept for the next one. When writing is not allowed (FrameRate::kept false) it stops at the last sample
// without storing.
//
// Main thread: began() in the main scene's per-frame work, drawn() on the tree's after-draw signal.

#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::app {

class FrameMeasure final : public engine::Node {
public:
    static constexpr std::string_view NAME = "FrameMeasure";
    // The scripts key when no held pack of id "scripts" is recorded.
    static constexpr std::string_view SHIPPED = "shipped";
    static constexpr int SETTLE = 60;
    static constexpr int SECONDS = 60;
    static constexpr std::int64_t SECOND_US = 1'000'000;

    FrameMeasure();

    // The device record's "fps_measured" is not an object, or was made under another binary or scripts key.
    static bool due(engine::Dict const& device, std::string_view binary_now, std::string_view scripts_now);
    // The hash of the held pack "scripts", else SHIPPED.
    static std::string scripts_now();
    // The record stored: {"rate", "busy_p75" (ms, to 0.01), "binary", "scripts"}.
    static engine::Dict value(
        std::span<double const> samples, double refresh, std::string_view binary_now, std::string_view scripts_now);

    // Set before the node enters the tree.
    // Stores the result; by default into the device file.
    std::function<void(std::string const& key, engine::Value const& value)> keep;
    std::function<void()> after = [] {};
    std::function<void()> stopped = [] {};
    std::string binary;
    std::string scripts;
    // Microseconds; by default the tree's clock (the engine's monotonic one).
    std::function<std::int64_t()> clock;
    // The refresh rate handed to decide(); the panel's when the node is made.
    double refresh;

    // At the very start of the main scene's per-frame work: whether the last frame showed the match.
    void began(bool in_match);
    // A frame has been drawn.
    void drawn();
    // The current second is not counted. Called also when the app is paused or loses focus.
    void paused();
    // Disconnects drawn(), runs `stopped` and frees the node at the end of the frame.
    void stop();
    bool done() const { return m_done; }
    std::vector<double> const& samples() const { return m_samples; }

protected:
    void enter_tree() override;
    void exit_tree() override;

private:
    void open_window(std::int64_t now);
    void finish();
    std::int64_t now_us() const;

    bool m_on { false };
    std::int64_t m_match_began { 0 };
    std::optional<std::int64_t> m_window;
    std::optional<std::int64_t> m_frame_began;
    std::int64_t m_busy_us { 0 };
    int m_draws { 0 };
    bool m_paused { false };
    std::vector<double> m_samples;
    bool m_done { false };
    bool m_stored { false };
    bool m_stopped { false };
    engine::Connection m_drawn;
    engine::Connection m_app_events;
};

}
