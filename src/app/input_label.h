#pragma once

// The input label (page query `debug` = "input"): a layer at 100 listing the last input events, one JSON text
// a line, oldest first. A run of mouse motions keeps only its latest; above MOST entries the oldest goes. The
// entries also go into the developer dump under "input", as they are at every event; the label shows them at
// most every REFRESH_US, since laying down outlined text anew at every mouse motion would cost the loop more
// than the whole frame's other overlays together.
//
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/draw/input.h"
#include "engine/value/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavik::app {

class TextLines;

class InputLabel final : public engine::CanvasLayer {
public:
    static constexpr std::string_view NAME = "InputLabel";
    static constexpr int LAYER = 100;
    static constexpr std::size_t MOST = 10;
    static constexpr engine::Vec2 AT { 12.0, 60.0 };
    static constexpr double FONT_SIZE = 14.0;
    static constexpr double OUTLINE = 4.0;
    // The device number of events the system made from another kind of input.
    static constexpr int EMULATED_DEVICE = -1;
    static constexpr std::int64_t REFRESH_US = 100'000;

    InputLabel();

    // {"class", "device", "emulated"}, and by kind: a mouse button "button", "pressed", "x", "y"; a touch
    // "index", "pressed", "x", "y"; a mouse motion "x", "y"; a key "key", "pressed". Positions are whole pixels.
    static engine::Dict describe(engine::InputEvent const& event);
    // The engine's class name of an event's kind ("MouseMotion", "Touch", ...).
    static std::string_view class_of(engine::InputEvent::Kind kind);

    // Microseconds; by default the tree's clock.
    std::function<std::int64_t()> clock;

    // Records one event; the label shows it once REFRESH_US have passed since it last changed.
    void record(engine::InputEvent const& event);
    // The entries, oldest first; shared, read only.
    engine::Array const& entries() const { return m_entries; }
    TextLines const& label() const { return *m_label; }

protected:
    void process(double delta) override;

private:
    void show_if_due();
    std::int64_t now_us() const;

    engine::Array m_entries;
    TextLines* m_label;
    bool m_pending { false };
    std::optional<std::int64_t> m_shown_us;
};

}
