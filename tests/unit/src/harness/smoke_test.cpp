/*
 * Drives a Smoke run frame by frame against a scripted core and checks its inputs, log lines and
 * exit code. The rule tests call its static functions directly; the SmokeTest cases set hooks on
 * `run`, enter it with start() and feed it core frames through show(). A plain run answers the
 * screens on the way to a match and succeeds once a match is found, while options add gates for
 * round-trip times, a touch loop, a shot or the match end. Home and resume modes take their own
 * path through the match.
 */
#include "src/harness/smoke.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/os/arguments.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/core/core.h"
#include "src/harness/touch_loop.h"
#include "src/net/net.h"
#include "tests/fakes/app_fakes.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/loop_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using engine::Array;
using engine::Dict;
using tavik::harness::Smoke;
using tavik::test::ScriptedCore;
using Lines = std::vector<std::string>;

namespace {

constexpr char const* URL = "ws://127.0.0.1:9840/ws";

Dict screen(std::string_view word, std::string_view page = "", std::string_view notice = "")
{
    return Dict { { "screen", word }, { "page", page }, { "notice", notice } };
}

// `owner` is the player behind the unit and 0 means none, which is how a bot is told from a foe to
// aim at.
Dict unit(std::int64_t id, std::int64_t team, std::int64_t owner, std::int64_t x, std::int64_t y, bool alive = true)
{
    return Dict { { "id", id }, { "team", team }, { "owner", owner }, { "x", x }, { "y", y }, { "alive", alive } };
}

// A match frame: the player's unit 1 at (1000, 2000) on team 1, a bot of team 2 without an owner, a dead foe
// and a live foe of team 2 at (4000, 6000); nothing pending on the link.
Dict match(Dict extra = {}, bool with_units = true)
{
    Dict frame { { "screen", "match" }, { "page", "" }, { "me", 1 },
        { "net", Dict { { "pending", 0 }, { "rtt_ms", 30 } } } };
    if (with_units) {
        // From (1000, 2000) the bot is 500 away, the dead foe 200 and the live foe 5000. The two
        // wrong choices are nearer and come earlier in the list, so an aim at (4000, 6000) shows
        // that owner and life were looked at.
        frame.set("units",
            Array { unit(1, 1, 7, 1000, 2000), unit(2, 2, 0, 1500, 2000), unit(3, 2, 8, 1200, 2000, false),
                unit(4, 2, 9, 4000, 6000) });
    }
    for (auto const& item : extra)
        frame.set(item.key, item.value);
    return frame;
}

std::string json(engine::Value const& value)
{
    return engine::json::write(value);
}

// A smoke run under the root beside a Core node over a scripted core and a Net node with no link, in a tree on a manual
// clock that moves 100 ms a frame; the run's arguments are set before it enters.
class SmokeTest : public ::testing::Test {
protected:
    // The run is built here but stays outside the tree, so a test can set its hooks first; `run`
    // goes on pointing at it after start() moves the ownership to the root. The process-wide
    // arguments are saved because start() replaces them.
    SmokeTest()
        : m_arguments(engine::arguments())
        , tree(clock)
    {
        auto made = std::make_unique<ScriptedCore>();
        native = made.get();
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(made)));
        native->answer("picks", Array { Dict { { "id", "dornik" } }, Dict { { "id", "vela" } } });
        net = &tree.root().add_child(std::make_unique<tavik::net::Net>());
        net->address = URL;
        run_owned = std::make_unique<Smoke>();
        run = run_owned.get();
    }

    ~SmokeTest() override { engine::set_arguments(m_arguments); }

    void start(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--smoke");
        engine::set_arguments(engine::Arguments::parse("tavik", args).value());
        tree.root().add_child(std::move(run_owned));
    }

    // One frame showing this core frame.
    void show(Dict const& frame, int frames = 1)
    {
        // The answer has to be in place before the step, in which the run asks the core for its
        // frame. The loop stops once the run has finished, so `frames` is an upper bound.
        native->answer("frame", frame);
        for (int i = 0; i < frames && !run->finished(); ++i) {
            clock.advance_us(100'000);
            tree.step();
        }
    }

    // The flow inputs handed to the core since the last call, as JSON.
    Lines flows()
    {
        // Reading also forgets every recorded call, presses included, so a check on earlier calls
        // of another kind has to come before this one.
        Lines said;
        for (auto const& call : native->calls()) {
            if (call.method == "flow")
                said.push_back(json(call.args.get(0)));
        }
        native->forget_calls();
        return said;
    }

    Lines calls_of(std::string_view method) const
    {
        Lines said;
        for (auto const& call : native->calls()) {
            if (call.method == method)
                said.push_back(json(call.args));
        }
        return said;
    }

    tavik::test::CaughtLog log;

private:
    engine::Arguments m_arguments;
    std::unique_ptr<Smoke> run_owned;

protected:
    engine::ManualClock clock;
    engine::SceneTree tree;
    ScriptedCore* native { nullptr };
    tavik::core::Core* core { nullptr };
    tavik::net::Net* net { nullptr };
    Smoke* run { nullptr };
};

}

TEST(SmokeRules, InputsFor)
{
    Array const picks { Dict { { "id", "dornik" } }, Dict { { "id", "vela" } } };
    struct Case {
        Dict frame;
        Array picks;
        std::string inputs;
    };
    // The first hero offered is the one chosen. With none on offer the hero page gives no inputs
    // at all, and neither do the pages and screens here that the walk has no answer for.
    Case const cases[] = {
        { screen("home"), picks, R"([{"kind":"play"}])" },
        { screen("guest"), picks, R"([{"kind":"submit_name","name":"Smoke"}])" },
        { screen("page", "opponents"), picks, R"([{"kind":"pick_opponents","opponents":"bots"},{"kind":"next"}])" },
        { screen("page", "pick_hero"), picks, R"([{"hero":"dornik","kind":"choose_hero"},{"kind":"lock_in"}])" },
        { screen("page", "pick_hero"), {}, "[]" },
        { screen("page", "profile"), picks, "[]" },
        { screen("queueing"), picks, "[]" },
        { screen("match"), picks, "[]" },
    };
    for (auto const& c : cases) {
        tavik::contract::Frame const frame(c.frame);
        SCOPED_TRACE(std::string(frame.screen()) + "/" + std::string(frame.page()));
        Array said;
        for (auto const& input : Smoke::inputs_for(frame, c.picks))
            said.push_back(input);
        EXPECT_EQ(json(said), c.inputs);
    }
}

TEST(SmokeRules, Options)
{
    struct Rtt {
        Lines args;
        std::int64_t n;
    };
    // The first value that is a whole number counts: `x` and `2.5` are passed over for 2. A
    // negative one also ends the search, as 0, so the 5 after -4 is not used.
    Rtt const rtts[] = {
        { {}, 0 },
        { { "--smoke-rtt=3" }, 3 },
        { { "--smoke-rtt=x", "--smoke-rtt=2.5", "--smoke-rtt=2" }, 2 },
        { { "--smoke-rtt=1", "--smoke-rtt=5" }, 1 },
        { { "--smoke-rtt=-4", "--smoke-rtt=5" }, 0 },
        { { "--smoke-rtt=" }, 0 },
    };
    for (auto const& c : rtts) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
        EXPECT_EQ(Smoke::rtt_count(c.args), c.n);
    }
    // Here the last readable value wins instead, and `x` does not undo the 3.
    EXPECT_EQ(Smoke::loop_seconds(Lines { "--smoke-loop=3", "--smoke-loop=x" }), 3.0);
    EXPECT_EQ(Smoke::loop_seconds(Lines { "--smoke-loop=3", "--smoke-loop=1.5" }), 1.5);
    EXPECT_EQ(Smoke::loop_seconds(Lines { "--smoke" }), 0.0);
    EXPECT_EQ(Smoke::shot_path(Lines { "--smoke-shot=a.png", "--smoke-shot=b.png" }), "b.png");
    EXPECT_EQ(Smoke::shot_path(Lines { "--smoke-shot=a.png", "--smoke-shot=" }), "");
    EXPECT_TRUE(Smoke::asked(Lines { "--x", "--smoke" }));
    // The word must match whole; `--smoke-home` alone does not ask for a run.
    EXPECT_FALSE(Smoke::asked(Lines { "--smoke-home" }));
}

TEST(SmokeRules, RttLine)
{
    struct Case {
        std::vector<std::int64_t> samples;
        std::string_view line;
    };
    // For an even count the median is the lower of the two middle values: 10, 20, 30, 40 gives 20,
    // not 25. The samples need not come sorted, as the third row shows.
    Case const cases[] = {
        { {}, "rtt n=0" },
        { { 30 }, "rtt n=1 p50=30 min=30 max=30 ms" },
        { { 5, 1, 3 }, "rtt n=3 p50=3 min=1 max=5 ms" },
        { { 40, 10, 30, 20 }, "rtt n=4 p50=20 min=10 max=40 ms" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Smoke::rtt_line(c.samples), c.line);
    }
}

TEST(SmokeRules, LoopPhases)
{
    using Move = Smoke::LoopMove;
    struct Case {
        double s;
        Move move;
    };
    // A phase includes its start and excludes its end: 3.99 is still Stick and 4.0 is LetGo. Later
    // times are taken modulo 8, so 14.65 is 6.65, inside CastUp from 6.6 to 6.7.
    Case const cases[] = {
        { 0.0, Move::Stick },
        { 3.99, Move::Stick },
        { 4.0, Move::LetGo },
        { 4.1, Move::AttackOn },
        { 5.99, Move::AttackOn },
        { 6.0, Move::AttackOff },
        { 6.5, Move::CastDown },
        { 6.6, Move::CastUp },
        { 6.7, Move::Rest },
        { 7.99, Move::Rest },
        // The cycle repeats every 8 seconds.
        { 8.0, Move::Stick },
        { 12.2, Move::AttackOn },
        { 14.65, Move::CastUp },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(Smoke::loop_move(c.s), c.move);
    }
}

TEST_F(SmokeTest, WalksIntoAMatchAnsweringEachScreenOnce)
{
    bool fetching = true;
    bool loading = true;
    run->net.fetching = [&] { return fetching; };
    run->loading_holds = [&] { return loading; };
    run->net.transport = [] { return std::string("local"); };
    run->net.open_ms = [] { return std::int64_t { 12 }; };
    start({});

    // Nothing while the server file is fetched or the loading screen holds.
    show(screen("guest"), 3);
    fetching = false;
    show(screen("guest"), 2);
    // While either hold lasts the core is not even asked for a frame.
    EXPECT_EQ(native->count("frame"), 0u);
    loading = false;

    show(screen("guest"), 3);
    EXPECT_EQ(flows(), (Lines { R"({"kind":"submit_name","name":"Smoke"})" }));
    show(screen("home"), 2);
    EXPECT_EQ(flows(), (Lines { R"({"kind":"play"})" }));
    // A screen seen again after another key was answered is answered again.
    show(screen("guest"));
    EXPECT_EQ(flows(), (Lines { R"({"kind":"submit_name","name":"Smoke"})" }));
    show(screen("page", "opponents"));
    EXPECT_EQ(flows(), (Lines { R"({"kind":"pick_opponents","opponents":"bots"})", R"({"kind":"next"})" }));

    // No hero offered: no answer, and the key stays unanswered until one is.
    native->answer("picks", Array {});
    show(screen("page", "pick_hero"), 2);
    EXPECT_TRUE(flows().empty());
    // An empty list of heroes leaves the last answered key in place. Were the hero page marked as
    // answered here, the hero offered later would not be chosen and the walk would stop.
    EXPECT_EQ(run->answered(), "page/opponents");
    native->answer("picks", Array { Dict { { "id", "vela" } } });
    show(screen("page", "pick_hero"), 2);
    EXPECT_EQ(flows(), (Lines { R"({"hero":"vela","kind":"choose_hero"})", R"({"kind":"lock_in"})" }));
    show(screen("queueing"), 2);
    EXPECT_TRUE(flows().empty());

    show(match());
    EXPECT_EQ(log.out,
        (Lines { "smoke: match_found on ws://127.0.0.1:9840/ws transport=local open_ms=12 link_rtt_ms=-1.0" }));
    EXPECT_EQ(run->exit_code(), 0);
    EXPECT_TRUE(tree.quitting());
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST_F(SmokeTest, ReadsTheNetNodeUnderTheRoot)
{
    auto http = std::make_shared<tavik::test::FakeHttp::Shared>();
    net->make_http = [http] { return std::make_unique<tavik::test::FakeHttp>(http); };
    net->fetch("https://site.example/server.json");
    net->transport = "quic";
    net->open_ms = 40;
    start({});

    // The server file is out: the run waits for it.
    show(match(), 3);
    EXPECT_EQ(native->count("frame"), 0u);
    // A 404 ends the fetch as well: what the run waits for is an answer, not a good one, and the
    // address stays the one set before.
    http->answers.push_back(tavik::test::FakeHttp::answer(404, ""));
    show(match(), 2);
    EXPECT_EQ(
        log.out, (Lines { "smoke: match_found on ws://127.0.0.1:9840/ws transport=quic open_ms=40 link_rtt_ms=-1.0" }));
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST_F(SmokeTest, AnOfflineScreenFails)
{
    start({ "--smoke-rtt=2" });
    show(screen("offline", "", "no answer"));
    // An offline screen ends the run at once with code 1, without the round-trip gate that was
    // asked for.
    EXPECT_EQ(log.out, (Lines { "smoke: offline on ws://127.0.0.1:9840/ws" }));
    EXPECT_EQ(tree.exit_code(), 1);
}

TEST_F(SmokeTest, TheRttGateOrdersRightThenLeftAndSamplesOnceNothingIsPending)
{
    run->net.link_rtt_ms = [] { return 12.34; };
    start({ "--smoke-rtt=2" });
    show(match());
    // 1000 + 1500 = 2500, with -1 for no target unit. The last value is the manual clock in ms,
    // 100 after one frame; the second order comes on the fourth, at 400.
    EXPECT_EQ(calls_of("press"), (Lines { R"(["order",[2500.0,2000.0],-1,100.0])" }));
    native->forget_calls();

    // While an order is pending nothing is sampled or ordered.
    show(match(Dict { { "net", Dict { { "pending", 1 }, { "rtt_ms", 99 } } } }), 2);
    EXPECT_TRUE(calls_of("press").empty());
    EXPECT_TRUE(run->samples().empty());

    // The unit walked to 2500: the second order goes 1500 to its left.
    Dict moved = match(Dict { { "net", Dict { { "pending", 0 }, { "rtt_ms", 40 } } } });
    // `mine` shares its contents with the unit inside `moved`, so setting x here changes the frame
    // shown next.
    Dict mine = *moved.get("units").if_array()->get(0).if_dict();
    mine.set("x", 2500);
    show(moved);
    EXPECT_EQ(calls_of("press"), (Lines { R"(["order",[1000.0,2000.0],-1,400.0])" }));
    show(match(Dict { { "net", Dict { { "pending", 0 }, { "rtt_ms", 50 } } } }));
    // The 99 read while the order was pending is left out. The fourth frame gives 40 and sends the
    // second order, the fifth gives 50 and ends the gate.
    EXPECT_EQ(run->samples(), (std::vector<std::int64_t> { 40, 50 }));
    EXPECT_EQ(log.out,
        (Lines { "smoke: match_found on ws://127.0.0.1:9840/ws transport=websocket open_ms=-1 link_rtt_ms=12.3 "
                 "rtt n=2 p50=40 min=40 max=50 ms" }));
}

TEST_F(SmokeTest, TheGatesAimFromUnitsAtTheEdgesOfTheRangeWithoutWrapping)
{
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    tavik::test::LoopServer server;
    auto owned = std::make_unique<tavik::harness::TouchLoop>();
    owned->address = server.address();
    owned->core = core;
    auto& loop = core->add_child(std::move(owned));
    start({ "--smoke-rtt=1", "--smoke-loop=8" });
    Dict far = match();
    // In 64-bit arithmetic MAX + 1500 would wrap to a large negative number and MIN - MAX to 1.
    // The order would then go far left and the stick would point right, so the results below tell
    // a wrapped sum from a correct one.
    far.set("units", Array { unit(1, 1, 7, MAX, 0), unit(4, 2, 9, MIN, 0) });

    // The order goes 1500 to the right of a unit at the very right of the range.
    show(far);
    ASSERT_NE(native->last("press"), nullptr);
    EXPECT_GT(native->last("press")->args.get(1).if_array()->get(0).number_or(), 9e18);
    // The stick points from the right edge to the foe at the left one.
    show(far, 3);
    ASSERT_NE(native->last("stick"), nullptr);
    EXPECT_EQ(native->last("stick")->args.get(0).int_or(), -100000);
    EXPECT_EQ(native->last("stick")->args.get(1).int_or(), 0);
    // The server is a local and is destroyed before the fixture's tree, so the loop has to be
    // taken out and closed while the server still exists.
    core->take_child(loop).reset();
}

TEST_F(SmokeTest, TheRttGateHoldsWithoutThePlayersUnit)
{
    start({ "--smoke-rtt=1" });
    // Unit 77 is not in the list, so there is no place to aim from; the gate waits and neither
    // passes nor fails.
    show(match(Dict { { "me", 77 } }), 5);
    EXPECT_EQ(native->count("press"), 0u);
    EXPECT_FALSE(run->finished());
}

TEST_F(SmokeTest, TheEndGateWaitsForTheMatchToEnd)
{
    start({ "--smoke-to-end" });
    show(match(), 5);
    EXPECT_FALSE(run->finished());
    show(match(Dict { { "ended", true } }));
    EXPECT_EQ(run->exit_code(), 0);
}

TEST_F(SmokeTest, AHeadlessShotSaysNoImageCanBeTakenAndFails)
{
    start({ "--smoke-shot=/nowhere/shot.png" });
    // Frames without units do not count toward the shot. The count starts with the first full
    // match frame below, so 239 frames are too few and the 241st is the one that tries.
    show(match({}, false), 40);
    EXPECT_FALSE(run->finished());
    show(match(), 239);
    EXPECT_FALSE(run->finished());
    show(match(), 2);
    EXPECT_EQ(
        log.out, (Lines { "smoke: no shot /nowhere/shot.png: no image can be taken (nothing draws in this run)" }));
    EXPECT_EQ(tree.exit_code(), 1);
}

TEST_F(SmokeTest, AShotThatCannotBeWrittenSaysSoAndFails)
{
    // Frames are drawn, so there is an image; its folder is missing.
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(32, 18));
    tavik::test::TempDir dir;
    std::string const shot = (dir / "missing" / "shot.png").string();
    start({ "--smoke-shot=" + shot });
    show(match(), 241);
    ASSERT_EQ(log.out.size(), 1u);
    EXPECT_TRUE(log.out[0].starts_with("smoke: no shot " + shot + ": the image cannot be written (")) << log.out[0];
    EXPECT_EQ(tree.exit_code(), 1);
    EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(SmokeTest, AShotIsTaken240FramesAfterTheFirstFrameWithUnitsWhileTheHeroGoesAtItsFoe)
{
    std::vector<std::uint64_t> saved_at;
    // Takes the place of the real saver, notes the frame and reports success, so no file is
    // written.
    tree.viewport_saver = [&](std::filesystem::path const&) {
        saved_at.push_back(tree.frames());
        return engine::Result<void>();
    };
    start({ "--smoke-shot=shot.png" });
    std::uint64_t const first = tree.frames();
    show(match(), 251);
    ASSERT_EQ(saved_at.size(), 1u);
    EXPECT_EQ(saved_at[0] - first, 240u);
    // One order in the whole run: 4 is the id of the foe, and the stamp of 100.0 is that of the
    // first frame.
    EXPECT_EQ(calls_of("press"), (Lines { R"(["order",[4000.0,6000.0],4,100.0])" }))
        << "once, at the first living foe with a player";
    EXPECT_EQ(log.out,
        (Lines { "smoke: shot shot.png",
            "smoke: match_found on ws://127.0.0.1:9840/ws transport=websocket open_ms=-1 link_rtt_ms=-1.0" }));
}

TEST_F(SmokeTest, ALoopWithoutALoopAddressCountsAsDone)
{
    start({ "--smoke-loop=3" });
    show(match());
    EXPECT_EQ(log.out,
        (Lines { "smoke: --smoke-loop without a loop address (--touch-loop=)",
            "smoke: match_found on ws://127.0.0.1:9840/ws transport=websocket open_ms=-1 link_rtt_ms=-1.0" }));
}

TEST_F(SmokeTest, TheLoopPlaysItsPhasesThenMarksTheMomentAndWaitsForThePost)
{
    tavik::test::LoopServer server;
    // Holds back the answer to the mark's post until release(), so the test can watch the run wait
    // for it.
    server.hold("/wrong");
    auto owned = std::make_unique<tavik::harness::TouchLoop>();
    owned->address = server.address();
    owned->core = core;
    auto& loop = core->add_child(std::move(owned));
    start({ "--smoke-loop=8" });

    // 80 frames of 100 ms: the whole cycle once, each call on every frame of its window.
    show(match(), 80);
    Lines moves;
    for (auto const& call : native->calls()) {
        if (call.method == "stick" || call.method == "attack" || call.method == "slot")
            moves.push_back(call.method + json(call.args.get(0)) + json(call.args.get(1)));
    }
    // Toward the foe at (4000, 6000) from (1000, 2000): (3, 4) scaled to 100000.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "stick6000080000"), 40);
    // At 100 ms a frame the windows give 40 stick frames, 1 letting go, 19 attacking from 4.1 to
    // 5.9 s, 5 with attack off, 1 down and 1 up. The other 13 rest, which makes 80.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "stick00"), 1);
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](auto const& m) { return m.starts_with("attacktrue"); }), 19);
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](auto const& m) { return m.starts_with("attackfalse"); }), 5);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), R"(slot"q""down")"), 1);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), R"(slot"q""up")"), 1);
    EXPECT_EQ(native->last("slot")->args.get(2).string_or(), "touch");
    EXPECT_EQ(json(native->last("slot")->args.get(3)), "[4000.0,6000.0]");
    EXPECT_FALSE(run->finished());

    // Then the mark, and success only once its post is answered.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The server answers in real time, which the manual clock does not move, so these loops wait
    // with short sleeps and share one limit of ten real seconds.
    while (server.count("/wrong") == 0 && std::chrono::steady_clock::now() < end) {
        show(match());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.count("/wrong"), 1u);
    EXPECT_EQ(native->last("loop_recording")->args.get(1).string_or().substr(0, 9), "smoke on ");
    // The answer is still held: sending the mark is not enough.
    show(match(), 5);
    EXPECT_FALSE(run->finished());
    server.release();
    while (!run->finished() && std::chrono::steady_clock::now() < end) {
        show(match());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(run->exit_code(), 0);
    EXPECT_TRUE(log.out.back().starts_with("smoke: match_found on "));
    // The loop's connections close before the server stops.
    core->take_child(loop).reset();
}

TEST_F(SmokeTest, HomeModeLeavesTheMatchAndChecksTheHomeScreen)
{
    run->net.transport_label = [] { return std::string("This device"); };
    run->net.is_open = [] { return true; };
    start({ "--smoke-home", "--smoke-rtt=3", "--smoke-to-end" });
    // Match frames without units do not count as a match yet, so nothing is said and the match is
    // not left.
    show(match({}, false), 3);
    EXPECT_TRUE(log.out.empty());
    (void)flows();
    show(match());
    EXPECT_EQ(log.out, (Lines { "smoke: match frames on the Home link transport=This device units=4" }));
    EXPECT_EQ(flows(), (Lines { R"({"kind":"back_to_lobby"})" }));
    EXPECT_EQ(native->count("press"), 0u);

    // Once left, the walk no longer answers any screen; home ends the run.
    show(screen("guest"), 2);
    EXPECT_TRUE(flows().empty());
    show(screen("home"));
    // `open` comes from the is_open hook; the next test has no hook and no link and reads closed.
    EXPECT_EQ(log.out.back(), "smoke: home after the match, the Home link open");
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST_F(SmokeTest, HomeModeNamesTheMatchLink)
{
    native->answer("match_link", true);
    start({ "--smoke-home" });
    show(match());
    EXPECT_EQ(log.out, (Lines { "smoke: match frames on the match link transport= units=4" }));
    show(screen("home"));
    EXPECT_EQ(log.out.back(), "smoke: home after the match, the Home link closed");
}

TEST_F(SmokeTest, ResumeWaitsOutADropAndShootsTheHeldMatch)
{
    std::vector<std::uint64_t> saved_at;
    tree.viewport_saver = [&](std::filesystem::path const&) {
        saved_at.push_back(tree.frames());
        return engine::Result<void>();
    };
    start({ "--smoke-resume", "--smoke-shot=held.png", "--smoke-rtt=2" });
    show(match(), 5);
    EXPECT_TRUE(log.out.empty());
    // Resume mode waits in the match for the drop, so the round trips asked for do not start here.
    EXPECT_EQ(native->count("press"), 0u);

    auto held = [](std::int64_t left, std::int64_t dials) {
        return match(Dict { { "reconnecting", Dict { { "left_s", left }, { "failed_dials", dials } } } });
    };
    std::uint64_t const dropped = tree.frames();
    show(held(20, 0));
    show(held(19, 0), 3);
    show(held(18, 1), 2);
    show(held(17, 1), 30);
    show(match({}, true));
    // 36 held frames pass before the match is back: 1 + 3 + 2 + 30, which is the 3600 ms said. A
    // line comes at the drop and when the count of failed dials changes, so the 19 s and 17 s
    // frames add no such line.
    EXPECT_EQ(log.out,
        (Lines {
            "smoke: dropped; the match is held, Reconnecting… 20 s left",
            "smoke: still reconnecting, 1 dials failed, 18 s left",
            "smoke: shot held.png",
            "smoke: resumed after 3600 ms on ws://127.0.0.1:9840/ws transport=websocket",
        }));
    ASSERT_EQ(saved_at.size(), 1u);
    // In this mode the count for the shot starts at the drop and is 30 frames, not 240.
    EXPECT_EQ(saved_at[0] - dropped, 30u);
    EXPECT_EQ(tree.exit_code(), 0);
}

TEST_F(SmokeTest, ResumeFailsWhenTheDropEndsTheMatch)
{
    start({ "--smoke-resume" });
    show(match(Dict { { "reconnecting", Dict { { "left_s", 3 } } } }));
    show(screen("offline", "", "the server is gone"));
    // The notice is part of the line here, and the code is 1: a match that is gone after the drop
    // cannot be resumed.
    EXPECT_EQ(log.out.back(), "smoke: lost the match after the drop: offline (the server is gone)");
    EXPECT_EQ(tree.exit_code(), 1);
}

TEST_F(SmokeTest, TheLoadingScreenHoldsWhileBusyOrOwingARestart)
{
    tavik::test::Trace trace;
    auto& loading = tree.root().add_child(std::make_unique<tavik::test::FakeLoading>(trace));
    start({});
    struct Case {
        std::string_view state;
        bool restart;
        bool holds;
    };
    // A failed download holds the walk only while a restart is owed; without one the run goes on.
    Case const cases[] = {
        { "checking", false, true },
        { "downloading", false, true },
        { "failed", true, true },
        { "failed", false, false },
        { "ready", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.state);
        loading.state = Dict { { "state", c.state } };
        loading.restart = c.restart;
        EXPECT_EQ(run->loading_holds(), c.holds);
    }
}
