#pragma once

// Screens: the nodes that draw only from the frame they are handed. Every frame the moment runner routes the
// core's frame to each of them, in the main scene's order (the match scene first once it is made, then the
// reconnecting overlay). Main thread.

#include "engine/value/value.h"
#include "views/contract/keywords.h"

namespace tavik::app {

// The frame shows the match screen.
inline bool shows_match(engine::Dict const& frame)
{
    return frame.get("screen").string_or() == contract::Screen::MATCH;
}

class Screen {
public:
    virtual ~Screen() = default;

    // One frame record of the core, shared (not copied), with the wall clock in milliseconds.
    virtual void show_frame(engine::Dict const& frame, double wall_ms) = 0;
    // Whether the screen shows now.
    virtual bool visible() const = 0;
};

}
