#pragma once

// The perf overlay: a layer at 100 that the main scene makes in every run and feeds once a frame with the
// costs of its step. It will show the fps and ping line and the developer readout; until that is built it
// keeps what it is fed, so the dump and the moment hooks have it to ask.
//
// Main thread.

#include "engine/draw/canvas_item.h"
#include "engine/value/value.h"

#include <cstdint>
#include <string_view>

namespace tavik::app {

class PerfOverlay final : public engine::CanvasLayer {
public:
    static constexpr std::string_view NAME = "PerfOverlay";
    static constexpr int LAYER = 100;

    PerfOverlay()
        : CanvasLayer(std::string(NAME), LAYER)
    {
    }

    // Every frame: the microseconds of the core step and of the routing, and the core's frame.
    void add(std::int64_t core_us, std::int64_t draw_us, engine::Dict const& frame);
    // Counting starts afresh from now.
    void count_from_now();
    // What goes into the developer dump under "perf".
    engine::Dict state() const;

private:
    bool m_in_match { false };
    std::int64_t m_frames { 0 };
    std::int64_t m_core_us { 0 };
    std::int64_t m_draw_us { 0 };
};

}
