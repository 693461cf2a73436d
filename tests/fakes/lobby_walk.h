#pragma once

// The walk of the end-to-end tests of the stand-ins: as a player would, from the guest screen into a bots match
// with the first hero offered, and, once a match frame shows units (or once `leave` says so), back to the
// lobby, until home shows again.

#include "engine/scene/scene_tree.h"
#include "src/core/core.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavik::test {

struct Walked {
    // Every screen and page the core showed, "screen/page", each change once.
    std::vector<std::string> seen;
    // The most units a match frame held.
    std::size_t most_units { 0 };
    // Whether the core said it plays on a match link while the match showed units.
    bool on_match_link { false };
    // Home came again after the match.
    bool home_again { false };
    // A match frame held the match for a redialled match link.
    bool held { false };
};

// Whether the walk leaves the match now, given a match frame that shows units.
using Leave = std::function<bool(engine::Dict const& frame, Walked const& so_far)>;

// Runs at most `frames` frames of the tree: each frame `pump` (moves the clock, polls the link), then the tick
// flow input, the walk's answer to the frame, and one step of the tree (the Core node drains the link).
Walked walk_into_a_match_and_home(
    engine::SceneTree& tree, core::Core& core, std::function<void()> const& pump, int frames, Leave const& leave = {});

}
