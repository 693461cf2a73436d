#pragma once

// What the harness runs share of the frames they play: the walk through the lobby screens, and the units they
// look for. Main thread.

#include "engine/value/value.h"
#include "views/contract/frame.h"
#include "views/contract/unit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace native {
class MatchScene;
}

namespace tavik::harness {

// The frame's screen word, "/" and its page word.
std::string key_of(contract::Frame const& frame);

// The walk: when the frame's key equals `answered` nothing happens; otherwise `answer` gives the inputs for the
// frame. An empty answer leaves the key unanswered, so that it is tried again on the next frame; else the key
// becomes the answered one and each input goes to `flow`, in order, in this frame. True when inputs went.
bool walk(contract::Frame const& frame, std::string& answered,
    std::function<std::vector<engine::Dict>(contract::Frame const&)> const& answer,
    std::function<void(engine::Dict const&)> const& flow);

// The walk of the parade and the storm into a practice match with a hero: "guest" names the player, "home"
// asks for practice once the match node exists, the opponents page takes side 1, the pick locks the hero in.
std::vector<engine::Dict> practice_inputs(
    contract::Frame const& frame, std::string_view player, std::string_view hero, bool match_made);

// The unit of the frame with the id, or nullptr.
contract::Unit const* unit_with_id(contract::Frame const& frame, std::int64_t id);

// The player's own unit (the frame's `me`), or nullptr.
contract::Unit const* me_of(contract::Frame const& frame);

// The match's own loading screen (its child `loading`) shows; false without a match or that child.
bool match_loading(native::MatchScene const* match);
// The effects alive now (`choreo` -> `pictures` -> `live()`); 0 when a part is missing.
int live_effects(native::MatchScene const* match);

}
