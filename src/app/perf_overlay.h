#pragma once

// The perf overlay: a layer at 100 that the main scene makes in every run and feeds once a frame with the
// costs of its step. During a match it
// 1. tells the core once a second the frame rate the player gets (the median and lowest of the engine's
//    frames-per-second counter over the match so far) and the device's name, shown or not;
// 2. shows, when the player switched it on (`fps_ping` in section `performance` of settings.cfg), a line of
//    frames per second, ping and transport: its own label in a corner, or in the match HUD's pill when the HUD
//    offers one;
// 3. shows, for developers (page query "perf=1"), a readout of frame, core, drawing, effect, fog and renderer
//    costs, and prints it once a second ("perf=1: " and its lines joined by " | ").
// Outside a match nothing is shown and nothing is told.
//
// The switch is kept in settings.cfg with its other settings; a settings.cfg that does not load reads as off and
// is never written over (ConfigFile::keep_in).
//
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/scene/signal.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native {
class MatchHud;
}

namespace tavik::app {

class TextLines;

class PerfOverlay final : public engine::CanvasLayer {
public:
    static constexpr std::string_view NAME = "PerfOverlay";
    static constexpr int LAYER = 100;
    static constexpr std::int64_t EVERY_US = 1'000'000;
    static constexpr std::string_view GROUP = "perf_settings";
    static constexpr std::string_view SETTINGS = "settings.cfg";
    static constexpr std::string_view SECTION = "performance";
    static constexpr std::string_view KEY = "fps_ping";
    static constexpr std::string_view LINE_NAME = "PerfLine";
    static constexpr std::string_view READOUT_NAME = "Perf";
    static constexpr std::string_view MEASURING = "perf: measuring";
    // The HUD regions the line must leave clear.
    static constexpr std::array<std::string_view, 11> ART { "Minimap", "Purse", "Inspect", "Score", "FireBar", "Clock",
        "Kda", "LeaveButton", "Feed", "Attack", "Bar" };
    static constexpr engine::Color TEXT_COLOR { 1.0, 1.0, 0.75, 1.0 };
    static constexpr double CORNER_INSET = 12.0;
    static constexpr int DEFAULT_PX = 15;

    PerfOverlay();
    ~PerfOverlay() override;

    // Where the switch is stored: settings.cfg in the user data folder.
    std::filesystem::path settings_file;
    // The transport word of the link in use (`Net.transport_label()`); empty when there is none.
    std::function<std::string()> transport_label;

    // Every frame: the microseconds of the core step and of the routing, and the core's frame.
    void add(std::int64_t core_us, std::int64_t draw_us, engine::Dict const& frame);
    // A measured pass starts again: the fps samples, the report clock and the developer sums are cleared.
    void count_from_now();
    // For the developer dump: {"on", "line", "detail", "pill", "rect" [x, y, w, h], "clear"}.
    engine::Dict state() const;

    // Offered to the settings screens through the group "perf_settings".
    bool fps_on() const { return m_on; }
    void set_fps(bool on);
    bool detail_on() const { return m_detail; }
    void set_detail(bool on);
    int ping_ms() const { return m_ping; }

    // The stored switch: false when the file or key is missing or the file does not load.
    static bool saved_on(std::filesystem::path const& path);
    // Sets the switch and keeps the file's other settings; refuses to write over a file that does not load.
    [[nodiscard]] static engine::Result<void> save_on(std::filesystem::path const& path, bool on);
    // {"median" (the lower middle of an even count), "low"}; 0 and 0 for none.
    static engine::Dict summary(std::span<int const> samples);
    static std::string line_text(int fps, int ping, std::string_view via = {});
    static std::string pill_text(int fps, int ping);
    // The device's model name, else the operating system's name.
    static std::string device_name();
    // The developer readout over the span of the current second; takes the fog's counters as the new base.
    std::string text(std::int64_t span_us);

    bool in_match() const { return m_in_match; }
    std::vector<int> const& fps_samples() const { return m_fps; }
    TextLines const& line() const { return *m_line; }
    TextLines const& readout() const { return *m_readout; }
    bool carried() const { return m_carried; }

protected:
    void enter_tree() override;
    void exit_tree() override;

private:
    std::int64_t now_us() const;
    int fps_counter() const;
    native::MatchHud* hud() const;
    void report(std::int64_t now);
    bool offer_pill(std::string const& text);
    void sync();
    void place();
    void add_detail(std::int64_t core_us, std::int64_t draw_us, std::int64_t now);
    void clear_detail();
    std::optional<engine::Dict> fog_counters() const;

    bool m_forced { false };
    bool m_on { false };
    bool m_detail { false };
    bool m_in_match { false };
    TextLines* m_line { nullptr };
    TextLines* m_readout { nullptr };
    int m_ping { -1 };
    bool m_carried { false };
    std::optional<std::int64_t> m_line_since;
    std::optional<std::int64_t> m_report_since;
    std::vector<int> m_fps;

    // The developer readout's current second.
    std::optional<std::int64_t> m_since;
    std::optional<std::int64_t> m_last;
    std::int64_t m_frames { 0 };
    std::int64_t m_worst_us { 0 };
    std::int64_t m_core_us { 0 };
    std::int64_t m_draw_us { 0 };
    std::int64_t m_picture_us { 0 };
    std::int64_t m_rig_us { 0 };
    engine::Dict m_counters_before;

    engine::Connection m_resized;
    engine::Connection m_place_later;
};

}
