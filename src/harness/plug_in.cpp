/*
 * Fills the hooks through which the main scene, the core and the on-device link start or question
 * the harnesses. The three functions store lambdas and return: no run is built and no launch word
 * is read until a hook is called. The makers in plug_runs hand a new node the caller's accessors
 * before giving it up as a plain engine::Node. plug_core ties its hooks to one core by reference,
 * while plug_words sets hooks shared by the whole program.
 */
#include "src/harness/plug_in.h"

#include "engine/os/platform.h"
#include "src/app/threaded_reads.h"
#include "src/core/core.h"
#include "src/harness/desk.h"
#include "src/harness/launch_words.h"
#include "src/harness/live_reload.h"
#include "src/harness/moment_stage.h"
#include "src/harness/parade.h"
#include "src/harness/parade_words.h"
#include "src/harness/smoke.h"
#include "src/harness/storm.h"
#include "src/harness/storm_words.h"
#include "src/harness/touch_loop.h"
#include "src/net/local_link.h"

namespace tavik::harness {

void plug_runs(app::MainScene::Setup& setup)
{
    setup.smoke = [] { return std::make_unique<Smoke>(); };
    setup.parade_wanted = [] { return ParadeWords::wanted(); };
    setup.storm_wanted = [] { return StormWords::wanted(); };
    setup.parade = [](app::MainScene::FrameOf frame_of, app::MainScene::MatchOf match_of) {
        auto parade = std::make_unique<Parade>();
        // The accessors go in while the concrete type is still at hand; the engine::Node pointer
        // returned below no longer shows these members.
        parade->frame_of = std::move(frame_of);
        parade->match_of = std::move(match_of);
        return std::unique_ptr<engine::Node>(std::move(parade));
    };
    setup.storm = [](app::MainScene::FrameOf frame_of, app::MainScene::MatchOf match_of,
                      app::MainScene::CoreOf core_of) {
        auto storm = std::make_unique<Storm>();
        storm->frame_of = std::move(frame_of);
        storm->match_of = std::move(match_of);
        storm->core_of = std::move(core_of);
        return std::unique_ptr<engine::Node>(std::move(storm));
    };
    setup.desk = [](std::vector<std::string> const& args, std::string const& env_hero) {
        auto desk = std::make_unique<Desk>();
        desk->configure(args, env_hero);
        return std::unique_ptr<engine::Node>(std::move(desk));
    };
    // A null core is answered with one text that gives the reason, so the caller may ask before a
    // core exists.
    setup.take_stage = [](std::string const& name, std::string const& fetched, core::Core* core) {
        return core ? MomentStage::take(name, fetched, *core) : native::Texts { "no core to reseed" };
    };
    // An empty pointer tells the caller that no reload node is wanted on this platform.
    setup.desk_reload = [] {
        auto const& facts = engine::platform();
        return DeskReload::wanted(true, facts.debugger, facts.exported) ? std::make_unique<DeskReload>() : nullptr;
    };
}

void plug_core(core::Core& core)
{
    core.touch_loop_address = [&core] { return TouchLoop::now_address(core.tree()); };
    core.make_touch_loop = [](std::string const& address, core::Core& owner) {
        auto loop = std::make_unique<TouchLoop>();
        loop->address = address;
        loop->core = &owner;
        return std::unique_ptr<engine::Node>(std::move(loop));
    };
    // This hook is static and holds a reference, so the core must still be alive whenever the
    // storm asks for its picks.
    StormWords::picks = [&core] { return core.picks(); };
}

void plug_words()
{
    app::ThreadedReads::launch_word = [](std::string_view key) { return LaunchWords::value(key); };
    // The on-device link plays the parade's and the storm's matches, and their lines go out as its cost lines.
    net::LocalLink::Harness& link = net::LocalLink::harness();
    link.permitted = [] { return LaunchWords::permitted(); };
    link.parade_wanted = [] { return ParadeWords::wanted(); };
    link.storm_wanted = [] { return StormWords::wanted(); };
    link.storm = [] { return StormWords::storm(); };
    link.storm_seed = [] { return StormWords::seed_of(StormWords::launch()); };
    // From here on the lines go to the link. A Storm reads StormWords::say afresh for each line,
    // so one made earlier follows the change too.
    ParadeWords::say = [](std::string const& line) { net::LocalLink::log_cost(line); };
    StormWords::say = [](std::string const& line) { net::LocalLink::log_cost(line); };
}

}
