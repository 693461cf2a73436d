/*
 * Drives the core through its screens by answering what each frame shows, and records what it saw
 * on the way. Each round pumps, ticks the core, reads the frame, answers it and steps the tree.
 * The `see` helper runs after each of these changes, so a screen that lasts for only part of a
 * round is still recorded.
 */
#include "tests/fakes/lobby_walk.h"

#include "engine/value/value.h"
#include "views/contract/flow_input.h"

namespace tavik::test {

using tavik::contract::FlowInput;

Walked walk_into_a_match_and_home(
    engine::SceneTree& tree, core::Core& core, std::function<void()> const& pump, int frames, Leave const& leave)
{
    Walked walked;
    bool left = false;
    std::string answered;
    auto see = [&] {
        engine::Dict frame = core.frame();
        std::string key
            = std::string(frame.get("screen").string_or()) + "/" + std::string(frame.get("page").string_or());
        // Only neighbouring repeats are merged; a screen that returns later is listed again.
        if (walked.seen.empty() || walked.seen.back() != key)
            walked.seen.push_back(key);
        return frame;
    };
    for (int i = 0; i < frames && !walked.home_again; ++i) {
        pump();
        core.flow(FlowInput::tick());
        engine::Dict frame = see();
        std::string_view screen = frame.get("screen").string_or();
        std::string key = walked.seen.back();
        if (screen == "match") {
            engine::Array const* units = frame.get("units").if_array();
            std::size_t count = units ? units->size() : 0;
            walked.most_units = std::max(walked.most_units, count);
            walked.held = walked.held || frame.contains("reconnecting");
            // The leave test isn't asked until units show, and without one the first such frame
            // ends the match. The link is read before the lobby input, while the match is still
            // on.
            if (count > 0 && !left && (!leave || leave(frame, walked))) {
                walked.on_match_link = core.match_link();
                left = true;
                core.flow(FlowInput::back_to_lobby());
                see();
            }
        } else if (key != answered) {
            // Remembering the answered key keeps a screen that stays up for several frames from
            // getting its input twice.
            answered = key;
            // This has to come before the plain home case, which would start another match. The
            // round still steps the tree once before the loop ends.
            if (screen == "home" && left) {
                walked.home_again = true;
            } else if (screen == "guest") {
                core.flow(FlowInput::submit_name("Walker"));
            } else if (screen == "home") {
                core.flow(FlowInput::play());
            } else if (key == "page/opponents") {
                core.flow(FlowInput::pick_opponents("bots"));
                core.flow(FlowInput::next());
            } else if (key == "page/pick_hero") {
                engine::Array picks = core.picks();
                if (!picks.empty()) {
                    core.flow(FlowInput::choose_hero(picks[0].if_dict()->get("id").string_or()));
                    core.flow(FlowInput::lock_in());
                }
            } else {
                answered.clear(); // nothing to answer: look again next frame
            }
            see();
        }
        tree.step();
        see();
    }
    return walked;
}

}
