// The whole per-frame cost of the app's loop in a match of ten heroes: the Core node's drain of the links, the
// main scene's tick flow, the frame asked of the core, and its routing to the match scene stand-in and the
// reconnecting overlay, as one tree frame (nothing is drawn). `of_frame` is that time as a share of one frame at
// 60 Hz (16.7 ms).
//
// BM_LoopFrameInATenUnitMatch, BM_LoopFrameInA160UnitMatch: the scripted test core answers a frame of ten (or
// 160) units it keeps ready, and the link hands two home frames and one match frame, so the figure is the app's
// own cost.
//
// BM_LoopFrameOnTheStandIns: what the app runs on the device, so the figure adds the core's and the house's own
// work: the stand-in core made by class name, on the `Net` node's on-device link, in a bots match of five a side
// walked into before the timing (`heroes` and `units`, the nexus among them, count the frame it starts at). The
// clock moves 16.7 ms a frame, so the house's 50 ms tick (run in the `Net` node's poll, on this thread) falls in
// one timed frame of three: the time is the mean over frames with and without one (`ticks_per_frame`).

#include "bench/timed.h"
#include "engine/io/resource_loader.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/scene/clock.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "native/match/match_stand_in.h"
#include "native/register.h"
#include "src/app/main_scene.h"
#include "src/shell/bridge.h"
#include "src/core/core.h"
#include "src/net/local_link.h"
#include "src/net/net.h"
#include "tests/fakes/scripted_core.h"
#include "views/contract/flow_input.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

using engine::Array;
using engine::Dict;

// Past the first ten, units stand in rows of ten further along the lane.
Dict match_frame(int count)
{
    Array units;
    for (int i = 0; i < count; ++i) {
        int const row = i / 10;
        int const col = i % 10;
        units.push_back(Dict { { "id", i + 1 }, { "team", i % 2 }, { "owner", i + 1 }, { "name", "hero" },
            { "character", i % 2 ? "ayla" : "bors" }, { "x", 1200 + 150 * col + 40 * row },
            { "y", -400 + 90 * col + 60 * row },
            { "health", 620 }, { "max_health", 800 }, { "alive", true }, { "walking", i % 3 == 0 },
            { "doing", Dict { { "what", "walk" }, { "since", 1000 } } } });
    }
    return Dict { { "screen", "match" }, { "page", "" }, { "t", 52000 }, { "me", 1 }, { "units", units },
        { "net", Dict { { "pending", 0 }, { "rtt_ms", 48 } } },
        { "casts", Array { Dict { { "unit", 3 }, { "slot", "q" } } } },
        { "slots", Array { Dict { { "slot", "q" }, { "state", "ready" } } } } };
}

struct BenchLink : tavik::core::NetContract {
    BenchLink()
    {
        port.drain = [] { return std::vector<engine::Bytes>(2, engine::Bytes(180, std::uint8_t { '{' })); };
        port.match_drain = [] { return std::vector<engine::Bytes>(1, engine::Bytes(180, std::uint8_t { '{' })); };
        port.send = [](std::string const&) {};
        port.open = [](std::string const&) {};
        port.close = [] {};
    }
    tavik::core::NetPort const& net_port() const override { return port; }
    tavik::core::NetPort port;
};

void loop_frame_in_a_match(benchmark::State& state, int units)
{
    // The loop's own 600-frame lines would be timed too.
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());
    BenchLink link;
    engine::SceneTree tree;
    tree.set_headless(true);
    auto scripted = std::make_unique<tavik::test::ScriptedCore>();
    scripted->keep_calls = false;
    scripted->answer("frame", match_frame(units));
    scripted->answer("hear", Array { Dict { { "kind", "unit_walked" } } });
    scripted->answer("hear_match", Array { Dict { { "kind", "unit_walked" } } });
    auto& core = tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
    core.net = &link;
    tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
    auto& main = tree.root().add_child(std::make_unique<tavik::app::MainScene>());
    if (!main.match()) {
        state.SkipWithError("the match scene stand-in was not made");
        return;
    }
    tree.step();

    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        tree.step();
    engine::set_log_sink({});
    double const ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.counters["of_frame"] = ns / (1e9 / 60.0);
}

void BM_LoopFrameInATenUnitMatch(benchmark::State& state)
{
    loop_frame_in_a_match(state, 10);
}

void BM_LoopFrameInA160UnitMatch(benchmark::State& state)
{
    loop_frame_in_a_match(state, 160);
}

constexpr std::int64_t FRAME_US = 16'667;
constexpr std::int64_t A_SIDE = 5;
constexpr int WALK_FRAMES = 1200;

// The heroes among a match frame's units (the nexus are units too).
std::int64_t heroes_in(Dict const& frame)
{
    std::int64_t heroes = 0;
    if (Array const* units = frame.get("units").if_array()) {
        for (auto const& unit : *units) {
            Dict const* u = unit.if_dict();
            std::string_view const character = u ? u->get("character").string_or() : std::string_view();
            heroes += !character.empty() && character != "nexus" ? 1 : 0;
        }
    }
    return heroes;
}

// The walk of a player into a bots match of A_SIDE a side, one tree frame at a time; the main scene flows the
// ticks. Answers whether a match frame showed ten heroes (and so at least ten units).
bool walk_in(engine::SceneTree& tree, engine::ManualClock& clock, tavik::core::Core& core)
{
    using tavik::contract::FlowInput;
    std::string answered;
    for (int i = 0; i < WALK_FRAMES; ++i) {
        Dict const frame = core.frame();
        std::string const screen(frame.get("screen").string_or());
        std::string const key = screen + "/" + std::string(frame.get("page").string_or());
        if (screen == "match") {
            if (heroes_in(frame) >= 10)
                return true;
        } else if (key != answered) {
            answered = key;
            if (screen == "guest") {
                core.flow(FlowInput::submit_name("Bench"));
            } else if (screen == "home") {
                core.flow(FlowInput::play());
            } else if (key == "page/opponents") {
                core.flow(FlowInput::pick_opponents("bots"));
                core.flow(FlowInput::set_side(A_SIDE));
                core.flow(FlowInput::next());
            } else if (key == "page/pick_hero") {
                Array const picks = core.picks();
                if (picks.empty() || !picks[0].if_dict()) {
                    answered.clear();
                } else {
                    core.flow(FlowInput::choose_hero(picks[0].if_dict()->get("id").string_or()));
                    core.flow(FlowInput::lock_in());
                }
            } else {
                answered.clear(); // nothing to answer: look again next frame
            }
        }
        clock.advance_us(FRAME_US);
        tree.step();
    }
    return false;
}

void BM_LoopFrameOnTheStandIns(benchmark::State& state)
{
    engine::set_log_sink([](engine::Channel, std::string_view) {});
    // The core keeps its session and settings in the user folder: a folder of the run's own, removed after.
    std::filesystem::path const dir
        = std::filesystem::temp_directory_path() / ("tavik-loop-bench-" + std::to_string(::getpid()));
    engine::set_user_dir(dir);
    // Every home link of the run on the device, as `--local` asks.
    engine::set_arguments(engine::Arguments::parse("tavik", { "--local" }).value());
    engine::ManualClock clock(1'000'000);
    engine::set_default_clock(&clock);
    native::register_classes(engine::classes());
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());
    tavik::net::LocalLink* local = nullptr;
    {
        engine::SceneTree tree(clock);
        tree.set_headless(true);
        auto& core = tree.root().add_child(std::make_unique<tavik::core::Core>());
        auto& net = tree.root().add_child(std::make_unique<tavik::net::Net>());
        net.make_seed = [] { return std::int64_t { 7 }; };
        net.make_local = [&](std::int64_t wire, std::int64_t seed) {
            auto made = tavik::net::LocalLink::create(wire, seed);
            made->clock = [&clock] { return clock.now_us(); };
            local = made.get();
            return made;
        };
        tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        auto& main = tree.root().add_child(std::make_unique<tavik::app::MainScene>());
        if (!main.match()) {
            state.SkipWithError("the match scene stand-in was not made");
        } else if (!walk_in(tree, clock, core) || !local) {
            state.SkipWithError("the walk did not reach a match of ten heroes on the device");
        } else {
            Dict const frame = core.frame();
            std::int64_t ticks = 0;
            double const ns = tavik::bench::timed(state, [&] {
                clock.advance_us(FRAME_US);
                tree.step();
                ticks += local->ticks_asked();
            });
            if (core.frame().get("screen").string_or() != "match")
                state.SkipWithError("the match ended while it was timed");
            state.counters["of_frame"] = ns / (1e9 / 60.0);
            state.counters["units"] = static_cast<double>(frame.get("units").if_array()->size());
            state.counters["heroes"] = static_cast<double>(heroes_in(frame));
            state.counters["ticks_per_frame"]
                = static_cast<double>(ticks) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
        }
    }
    engine::set_default_clock(nullptr);
    engine::set_arguments(engine::Arguments::parse("tavik", {}).value());
    engine::set_user_dir({});
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    engine::set_log_sink({});
}

BENCHMARK(BM_LoopFrameInATenUnitMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopFrameInA160UnitMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopFrameOnTheStandIns)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
