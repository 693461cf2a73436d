#include "tests/fakes/lobby_walk.h"

#include "engine/value/value.h"

namespace tavik::test {

namespace {

engine::Dict input(std::string_view kind, engine::Dict fields = {})
{
    engine::Dict d { { "kind", kind } };
    for (auto const& item : fields)
        d.set(item.key, item.value);
    return d;
}

}

Walked walk_into_a_match_and_home(
    engine::SceneTree& tree, core::Core& core, std::function<void()> const& pump, int frames)
{
    Walked walked;
    bool left = false;
    std::string answered;
    auto see = [&] {
        engine::Dict frame = core.frame();
        std::string key
            = std::string(frame.get("screen").string_or()) + "/" + std::string(frame.get("page").string_or());
        if (walked.seen.empty() || walked.seen.back() != key)
            walked.seen.push_back(key);
        return frame;
    };
    for (int i = 0; i < frames && !walked.home_again; ++i) {
        pump();
        core.flow(input("tick"));
        engine::Dict frame = see();
        std::string_view screen = frame.get("screen").string_or();
        std::string key = walked.seen.back();
        if (screen == "match") {
            engine::Array const* units = frame.get("units").if_array();
            std::size_t count = units ? units->size() : 0;
            walked.most_units = std::max(walked.most_units, count);
            if (count > 0 && !left) {
                walked.on_match_link = core.match_link();
                left = true;
                core.flow(input("back_to_lobby"));
                see();
            }
        } else if (key != answered) {
            answered = key;
            if (screen == "home" && left) {
                walked.home_again = true;
            } else if (screen == "guest") {
                core.flow(input("submit_name", engine::Dict { { "name", "Walker" } }));
            } else if (screen == "home") {
                core.flow(input("play"));
            } else if (key == "page/opponents") {
                core.flow(input("pick_opponents", engine::Dict { { "opponents", "bots" } }));
                core.flow(input("next"));
            } else if (key == "page/pick_hero") {
                engine::Array picks = core.picks();
                if (!picks.empty()) {
                    core.flow(input("choose_hero", engine::Dict { { "hero", picks[0].if_dict()->get("id") } }));
                    core.flow(input("lock_in"));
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
