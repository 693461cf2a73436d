#include "src/app/perf_overlay.h"

#include "native/match_scene.h"

namespace tavik::app {

void PerfOverlay::add(std::int64_t core_us, std::int64_t draw_us, engine::Dict const& frame)
{
    bool const in_match = native::shows_match(frame);
    if (in_match != m_in_match) {
        m_in_match = in_match;
        if (in_match)
            count_from_now();
    }
    if (!in_match)
        return;
    ++m_frames;
    m_core_us += core_us;
    m_draw_us += draw_us;
}

void PerfOverlay::count_from_now()
{
    m_frames = 0;
    m_core_us = 0;
    m_draw_us = 0;
}

engine::Dict PerfOverlay::state() const
{
    return engine::Dict {
        { "in_match", m_in_match },
        { "frames", m_frames },
        { "core_us", m_core_us },
        { "draw_us", m_draw_us },
    };
}

}
