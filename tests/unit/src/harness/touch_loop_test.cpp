/*
 * Runs the touch loop against a local HTTP server and a scripted core, and checks what it sends,
 * applies, shows and logs. The loop polls /controls, sets what the core lists, and posts to
 * /client what it now runs with; a press of the button sends the core's recording to /wrong ahead
 * of such a report. The loop's time comes from a manual clock but the answers come over real
 * sockets, so the tests run frames until a condition holds and do not count them. The last tests
 * call the loop's static functions on plain values.
 */
#include "src/harness/touch_loop.h"

#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/core/core.h"
#include "src/harness/plug_in.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/peers/loop_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using engine::Array;
using engine::Dict;
using engine::Value;
using tavik::harness::TouchLoop;
using tavik::test::LoopServer;
using tavik::test::ScriptedCore;
using Lines = std::vector<std::string>;

namespace {

constexpr char const* WRONG_SENDING = "that was wrong · sending";

// One live setting, as the core lists it.
struct Live {
    // Kept as text whatever the type of the setting, so a number from the server is stored in its
    // written form.
    std::string value;
    std::string fallback;
};

// The touch loop as the app makes it: a Core node over a scripted core, given "--touch-loop=" and the loop
// server's address, in a tree on a manual clock that moves a tenth of a second a frame. The core lists its
// live settings from `live`, takes a setting unless it is in `refused`, and records a text of 12 bytes.
class TouchLoopTest : public ::testing::Test {
protected:
    // The arguments belong to the whole process. They are saved before the body replaces them, and
    // the destructor puts them back, so later tests do not see this server's address.
    TouchLoopTest()
        : m_arguments(engine::arguments())
        , tree(clock)
    {
        // The slash at the end is there to be cut off: the loop's address must come out equal to
        // the server's.
        engine::set_arguments(engine::Arguments::parse("tavik", { "--touch-loop=" + server.address() + "/" }).value());
        auto made = std::make_unique<ScriptedCore>();
        // The Core takes ownership of the scripted core below; this pointer stays for scripting it
        // and reading its calls.
        native = made.get();
        native->answer("loop_recording", "the-inputs-1");
        // Runs during the call and before its answer is given. That lets set_setting be answered
        // by its key, and live_settings with the values as they are at that moment.
        native->on_call = [this](ScriptedCore::Call const& call) {
            if (call.method == "set_setting") {
                std::string const key(call.args.get(0).string_or());
                bool const takes = !refused.contains(key);
                native->answer("set_setting", takes);
                // A refused value leaves `live` as it was, so the next list still shows the old
                // one.
                if (takes && live.contains(key))
                    live[key].value = call.args.get(1).string_or();
            }
            if (call.method == "live_settings")
                native->answer("live_settings", live_text());
        };
        m_core = std::make_unique<tavik::core::Core>(std::move(made));
        core = m_core.get();
        // Has to come before the core enters the tree, since that is when it makes its TouchLoop.
        tavik::harness::plug_core(*core);
    }

    // The core enters the tree and makes its touch loop.
    void start()
    {
        // The tree owns the core from here on, and `core` and `loop` point into it.
        tree.root().add_child(std::move(m_core));
        loop = core->find_child_as<TouchLoop>("TouchLoop");
        ASSERT_NE(loop, nullptr);
    }

    ~TouchLoopTest() override { engine::set_arguments(m_arguments); }

    std::string live_text() const
    {
        Array list;
        // The map yields the names in sorted order, which the report body compared below relies
        // on.
        for (auto const& [name, setting] : live)
            list.push_back(Dict { { "name", name }, { "value", setting.value }, { "default", setting.fallback } });
        return engine::json::write(list);
    }

    // Frames until `done` holds; false after 10 s of real time.
    bool frames_until(std::function<bool()> const& done)
    {
        // The limit is in real time because the server's answers do not follow the manual clock. A
        // frame moves the loop by 100 ms but sleeps just 1 ms, which gives the sockets a chance to
        // deliver.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is checked before the first frame, so one that holds already runs none.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            clock.advance_us(100'000);
            tree.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Frames until the server has heard `polls` more polls and the loop has nothing out or queued.
    bool polls(std::size_t more)
    {
        // Counted from now and as a minimum, since further polls may go out before the loop is
        // quiet. The wait for quiet matters: by then the report that a poll brings about has been
        // dealt with, and a test can compare the number of /client posts exactly.
        std::size_t const wanted = server.count("/controls") + more;
        return frames_until([&] {
            return server.count("/controls") >= wanted && !loop->poll_out() && !loop->posting()
                && loop->queue().empty();
        });
    }

    Dict report(std::size_t i) const
    {
        // Counts from 0, where 0 is the report of the start. A missing or unreadable report
        // becomes an empty Dict, so a test fails on its expectation and not on the access.
        auto const reports = server.heard("/client");
        return i < reports.size() ? engine::json::parse_dict(reports[i].body).value_or(Dict {}) : Dict {};
    }

    LoopServer server;
    tavik::test::CaughtLog log;
    std::map<std::string, Live> live { { "aim_assist", { "0.25", "0.25" } }, { "tap_aim", { "false", "false" } } };
    std::set<std::string> refused;

private:
    engine::Arguments m_arguments;
    std::unique_ptr<tavik::core::Core> m_core;

protected:
    // Declared before the tree so that it outlives it. The server and `live` stand further up for
    // the same reason: the loop in the tree talks to the server, and the scripted core's hook
    // reads `live`.
    engine::ManualClock clock;
    engine::SceneTree tree;
    ScriptedCore* native { nullptr };
    tavik::core::Core* core { nullptr };
    TouchLoop* loop { nullptr };
};

}

TEST_F(TouchLoopTest, StartsRecordingShowsTheButtonAndBadgeAndReports)
{
    start();
    EXPECT_EQ(loop->address, server.address());
    // Recording is asked for as the loop enters the tree, before a frame has run.
    EXPECT_EQ(native->count("loop_record"), 1u);
    EXPECT_EQ(log.out, (Lines { "touch-loop: recording; the loop server is " + server.address() }));
    ASSERT_NE(loop->layer(), nullptr);
    EXPECT_EQ(loop->layer()->layer(), 120);
    auto* badge = loop->layer()->find_child_as<engine::Label>("LoopBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "LOOP · PC");
    // Ignore keeps the badge from taking touches meant for what lies under it.
    EXPECT_EQ(badge->mouse_filter(), engine::MouseFilter::Ignore);
    EXPECT_EQ(loop->button_text(), "that was wrong");
    EXPECT_DOUBLE_EQ(loop->button()->alpha(), 0.75);

    ASSERT_TRUE(polls(1));
    // The report of the start and the first poll, in the first frame. They go out on two connections at once,
    // so the server may hear them in either order.
    auto const reports = server.heard("/client");
    auto const controls = server.heard("/controls");
    ASSERT_GE(reports.size(), 1u);
    ASSERT_GE(controls.size(), 1u);
    EXPECT_EQ(reports[0].content_type, "application/json");
    EXPECT_EQ(reports[0].body,
        R"({"build":"editor-or-headless","commit":"","fields":[{"default":"0.25","name":"aim_assist","value":"0.25"},)"
        R"({"default":"false","name":"tap_aim","value":"false"}],"version":0})");
    EXPECT_EQ(controls[0].build, "editor-or-headless");
    // No answer has come yet at the first poll, so there is no tag to send back.
    EXPECT_EQ(controls[0].if_none_match, "");
    // 0 is the version reported before the server has named one. It differs from -1, which means
    // that no report has been taken yet.
    EXPECT_EQ(loop->version_reported(), 0);
}

TEST_F(TouchLoopTest, A304GivesNoReportAndAVersionBumpAloneGivesOne)
{
    server.set_controls("{}", "3", "\"v3\"");
    start();
    ASSERT_TRUE(polls(1));
    EXPECT_EQ(loop->etag(), "\"v3\"");
    // The first is the report of the start, with version 0. The second follows because the poll
    // brought version 3, although it held no settings.
    EXPECT_EQ(server.count("/client"), 2u);
    EXPECT_EQ(report(1).get("version").whole(), 3);

    // The tag goes back with every poll; the server keeps answering 304.
    ASSERT_TRUE(polls(3));
    EXPECT_EQ(server.heard("/controls").back().if_none_match, "\"v3\"");
    EXPECT_EQ(server.count("/client"), 2u);
    EXPECT_EQ(native->count("set_setting"), 0u);

    // A version given as a text, with no setting changed.
    server.set_controls("{}", "\"4\"", "\"v4\"");
    ASSERT_TRUE(polls(2));
    EXPECT_EQ(server.count("/client"), 3u);
    // The server's text "4" goes back as the whole number 4, and this change of version is enough
    // for a third report.
    EXPECT_EQ(report(2).get("version").whole(), 4);
    EXPECT_EQ(loop->version_reported(), 4);
}

TEST_F(TouchLoopTest, AppliesListedSettingsAndADroppedKeyReturnsToItsDefault)
{
    refused.insert("tap_aim");
    // One setting that the core takes, one that it refuses and one that it does not list.
    server.set_controls(R"({"aim_assist": 0.7, "tap_aim": true, "account_id": "someone"})", "1", "\"a\"");
    start();
    ASSERT_TRUE(polls(1));
    // Unlisted keys are logged before the changes, although account_id comes last in the body.
    EXPECT_EQ(log.out,
        (Lines {
            "touch-loop: recording; the loop server is " + server.address(),
            "touch-loop: account_id is not a live setting here; left alone",
            "touch-loop: aim_assist 0.25 -> 0.7",
            "touch-loop: tap_aim false -> true (refused)",
        }));
    // A refused value is noted as applied all the same; a setting the core does not list is never set.
    EXPECT_EQ(loop->applied(), (Dict { { "aim_assist", "0.7" }, { "tap_aim", "true" } }));
    EXPECT_EQ(native->count("set_setting"), 2u);
    EXPECT_EQ(live["aim_assist"].value, "0.7");
    // The report goes out after the settings were applied and holds the values the core lists by
    // then, so it shows 0.7 and not 0.25.
    EXPECT_EQ(report(1).get("fields").if_array()->get(0).if_dict()->get("value").string_or(), "0.7");

    // The server stops sending aim_assist and tap_aim: aim_assist goes back to its default; tap_aim's current
    // value is its default already.
    log.out.clear();
    server.set_controls(R"({"account_id": "someone"})", "2", "\"b\"");
    ASSERT_TRUE(polls(1));
    EXPECT_EQ(log.out, (Lines { "touch-loop: aim_assist 0.7 -> 0.25" }));
    EXPECT_EQ(live["aim_assist"].value, "0.25");
    // A dropped key leaves the applied ones once it is back at its default, so later polls have
    // nothing to undo.
    EXPECT_FALSE(loop->applied().contains("aim_assist"));
    // One for the start and one for each of the two sets of controls.
    EXPECT_EQ(server.count("/client"), 3u);
}

TEST_F(TouchLoopTest, TheServersKeysAndValuesReachTheLogEscaped)
{
    // The JSON escapes decode to the control characters ESC and BEL, which a terminal would act
    // on. The log has to show them as visible text, in a key as well as in a value.
    server.set_controls(R"({"aim_assist": "\u001b[2J\u0007", "x\u001b]0;t\u0007": 1})", "1", "\"a\"");
    start();
    ASSERT_TRUE(polls(1));
    EXPECT_EQ(log.out,
        (Lines {
            "touch-loop: recording; the loop server is " + server.address(),
            "touch-loop: x\\x1b]0;t\\x07 is not a live setting here; left alone",
            "touch-loop: aim_assist 0.25 -> \\x1b[2J\\x07",
        }));
}

TEST_F(TouchLoopTest, AWrongPressCancelsTheReportInFlightWhichIsSentAgainAfterwards)
{
    // The server keeps back its answer to the first report, so the loop is still posting when the
    // button is pressed.
    server.hold("/client");
    start();
    ASSERT_TRUE(frames_until([&] { return server.count("/client") == 1; }));
    ASSERT_TRUE(loop->posting());
    log.out.clear();

    engine::InputEvent tap;
    tap.kind = engine::InputEvent::Kind::MouseButton;
    tap.button = 1;
    tap.pressed = true;
    loop->button()->gui_input.emit(tap);
    // Nothing happens on the way down; the press counts when the button is let go.
    EXPECT_TRUE(log.out.empty());
    tap.pressed = false;
    loop->button()->gui_input.emit(tap);

    ASSERT_EQ(log.out.size(), 2u);
    EXPECT_TRUE(log.out[0].starts_with("touch-loop: that was wrong at "));
    // 12 is the length of "the-inputs-1", the recording that the fixture answers with.
    EXPECT_TRUE(log.out[0].ends_with(" ms, 12 bytes recorded"));
    EXPECT_EQ(log.out[1], "touch-loop: /client was still sending; it goes again after the press");
    EXPECT_EQ(loop->button_text(), WRONG_SENDING);
    EXPECT_EQ(native->last("loop_recording")->args.get(1).string_or(), "button on " + engine::platform().model);
    // The report was cancelled before its answer came, so it does not count as reported, even
    // though the server has heard it.
    EXPECT_EQ(loop->version_reported(), -1);

    ASSERT_TRUE(frames_until([&] { return loop->button_text() == "that was wrong · sent"; }));
    // This report is answered while release() has not been called yet: the hold kept back the
    // first one and not this one.
    ASSERT_TRUE(frames_until([&] { return server.count("/client") == 2 && !loop->posting(); }));
    std::vector<std::string> posts;
    for (auto const& heard : server.heard()) {
        if (heard.method == "POST")
            posts.push_back(heard.path);
    }
    // The cancelled report is in the server's list too, so /client stands there twice, with the
    // press between.
    EXPECT_EQ(posts, (Lines { "/client", "/wrong", "/client" }));
    EXPECT_EQ(server.heard("/wrong").at(0).body, "the-inputs-1");
    // Neither a setting nor the version changed in between, so the report sent again has the same
    // body.
    EXPECT_EQ(server.heard("/client").at(1).body, server.heard("/client").at(0).body);
    EXPECT_EQ(loop->version_reported(), 0);
    server.release();

    // The outcome shows for four seconds.
    ASSERT_TRUE(frames_until([&] { return loop->button_text() == "that was wrong"; }));
}

TEST_F(TouchLoopTest, ASecondPressReplacesTheFirstAndASavedAnswerIsPrintedCapped)
{
    start();
    ASSERT_TRUE(polls(1));
    server.hold("/wrong");
    // 11 + 600 + 2 = 613 bytes, more than the 512 that the log shows of an answer.
    std::string const saved = R"({"saved": ")" + std::string(600, 'x') + "\"}";
    server.set_answer("/wrong", 200, saved);
    loop->wrong("first");
    ASSERT_TRUE(frames_until([&] { return server.count("/wrong") == 1; }));
    log.out.clear();
    loop->wrong("second");
    // Entry 0 is the line of the press itself. An earlier press is given up for the new one,
    // unlike a report, which waits and is sent again.
    EXPECT_EQ(log.out.at(1), "touch-loop: /wrong was still sending; a new press replaces it");
    server.release();
    ASSERT_TRUE(frames_until([&] { return server.count("/wrong") == 2 && !loop->posting(); }));
    EXPECT_EQ(log.out.back(), "touch-loop: saved " + saved.substr(0, 512) + "…");
    EXPECT_EQ(loop->button_text(), "that was wrong · sent");
}

TEST_F(TouchLoopTest, APostTheServerRefusesIsReportedAndNotRetried)
{
    start();
    ASSERT_TRUE(polls(1));
    server.set_answer("/wrong", 500, "no");
    log.out.clear();
    loop->wrong("smoke");
    ASSERT_TRUE(frames_until([&] { return !loop->posting(); }));
    // The pair at the end is the result's number and the HTTP status. The exchange itself
    // succeeded, which is 0, and the server answered 500.
    EXPECT_EQ(log.out.back(), "touch-loop: the loop server did not take /wrong: not sent (500) (0, 500)");
    EXPECT_EQ(loop->button_text(), "that was wrong · not sent (500)");
    // Two more polls give a retry time to show up; the count has to stay at one.
    ASSERT_TRUE(polls(2));
    EXPECT_EQ(server.count("/wrong"), 1u);
}

TEST(TouchLoop, AServerThatIsNotThere)
{
    // A port that was just free, with nothing listening on it now.
    int port = 0;
    {
        LoopServer gone;
        port = gone.port();
    }
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    tavik::test::CaughtLog log;
    auto made = std::make_unique<ScriptedCore>();
    // plug_core() is not called here. The test adds its own TouchLoop and so sets the address
    // without touching the launch arguments.
    auto& core = tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(made)));
    auto owned = std::make_unique<TouchLoop>();
    // Address and core must be set before add_child(), because entering the tree already brings
    // the first report. The wait below depends on that: with nothing out or queued it would stop
    // before its first frame.
    owned->address = "http://127.0.0.1:" + std::to_string(port);
    owned->core = &core;
    auto& loop = core.add_child(std::move(owned));
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops as soon as the report has failed, so that its line is still the last one in the log.
    while ((loop.posting() || !loop.queue().empty()) && std::chrono::steady_clock::now() < end) {
        clock.advance_us(100'000);
        tree.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 2 is the number of CannotConnect, and the status is 0 because no answer came.
    EXPECT_EQ(log.out.back(), "touch-loop: the loop server did not take /client: not sent (no connection) (2, 0)");
    EXPECT_EQ(loop.version_reported(), -1);
}

TEST(TouchLoop, AddressOf)
{
    struct Case {
        std::string_view what;
        Lines args;
        bool exported;
        std::string_view build_loop;
        std::string_view address;
    };
    // The build's own address comes first, exported or not. After it comes the first argument that
    // still holds something once trimmed, and that only in a build that is not exported. A single
    // slash is cut from the end, so an address with two keeps one.
    Case const cases[] = {
        { "none", {}, false, "", "" },
        { "the argument", { "--touch-loop=http://10.0.0.2:8765/" }, false, "", "http://10.0.0.2:8765" },
        { "the first that is not empty, trimmed",
            { "--touch-loop= ", "--touch-loop= http://a// ", "--touch-loop=http://b" }, false, "", "http://a/" },
        { "the build facts win", { "--touch-loop=http://a" }, false, " http://desk:1/ ", "http://desk:1" },
        { "the build facts work exported", {}, true, "http://desk:1", "http://desk:1" },
        { "the argument is ignored exported", { "--touch-loop=http://a" }, true, "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TouchLoop::address_of(c.args, c.exported, c.build_loop), c.address);
    }
}

TEST(TouchLoop, Changes)
{
    // if_array() points into the parsed value, which is gone at the end of this statement, so the
    // list is copied out of it.
    Array const live = engine::json::parse(R"([
        {"name": "aim_assist", "value": 0.5, "default": 0.25},
        {"name": "tap_aim", "value": true, "default": false},
        {"name": "hud_scale", "value": 100.0, "default": 100.0},
        {"name": "no_value", "default": "x"},
        {"name": "no_default", "value": "y"}
    ])")
                           .value()
                           .if_array()
                           ->deep_copy();
    using Change = TouchLoop::Change;
    struct Case {
        std::string_view what;
        std::string_view values;
        Dict applied;
        std::vector<Change> changes;
    };
    // Values are compared by their written form, in which 100 and 100.0 are the same and a text
    // such as "0.75" is as good as a number. A change holds the name, the value now and the value
    // to set; a setting without a value starts from an empty text.
    Case const cases[] = {
        { "same values change nothing", R"({"aim_assist": 0.5, "tap_aim": true, "hud_scale": 100})", {}, {} },
        { "a value that differs, in the server's order", R"({"tap_aim": false, "aim_assist": "0.75"})", {},
            { { "tap_aim", "true", "false" }, { "aim_assist", "0.5", "0.75" } } },
        { "a setting without a value", R"({"no_value": "x"})", {}, { { "no_value", "", "x" } } },
        { "a key not listed is no change", R"({"secret": 1})", {}, {} },
        { "a dropped key returns to its default", "{}", Dict { { "aim_assist", "0.5" }, { "hud_scale", "100" } },
            { { "aim_assist", "0.5", "0.25" } } },
        { "without a default it stays", "{}", Dict { { "no_default", "z" } }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const values = engine::json::parse_dict(c.values).value();
        // In the case of the dropped key, hud_scale is dropped too, but its value of 100 is its
        // default already, so aim_assist gives the one change. A setting without a default has
        // nothing to return to and keeps its value.
        EXPECT_EQ(TouchLoop::changes(values, live, c.applied), c.changes);
    }
    // tap_aim is left out because the core lists it, whatever value the server gives it.
    EXPECT_EQ(TouchLoop::unlisted(engine::json::parse_dict(R"({"secret": 1, "tap_aim": 0, "x": 2})").value(), live),
        (Lines { "secret", "x" }));
}

TEST(TouchLoop, OutcomesAndCappedBodies)
{
    struct Case {
        engine::HttpResult result;
        int code;
        std::string_view outcome;
    };
    // Success means that an answer came, not that it was a good one, so 404 is still "not sent".
    // Results with no words of their own show their number, 5 for TlsFailed and 6 for BodyTooBig.
    // For the latter the status is 200, and the text is "not sent" all the same.
    Case const cases[] = {
        { engine::HttpResult::Success, 200, "sent" },
        { engine::HttpResult::Success, 404, "not sent (404)" },
        { engine::HttpResult::CannotConnect, 0, "not sent (no connection)" },
        { engine::HttpResult::CannotResolve, 0, "not sent (no address)" },
        { engine::HttpResult::ConnectionBroke, 0, "not sent (connection broke)" },
        { engine::HttpResult::NoResponse, 0, "not sent (no answer)" },
        { engine::HttpResult::RequestFailed, 0, "not sent (request failed)" },
        { engine::HttpResult::TimedOut, 0, "not sent (timeout)" },
        { engine::HttpResult::TlsFailed, 0, "not sent (error 5)" },
        { engine::HttpResult::BodyTooBig, 200, "not sent (error 6)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.outcome);
        EXPECT_EQ(TouchLoop::outcome(c.result, c.code), c.outcome);
    }

    EXPECT_EQ(TouchLoop::capped("short"), "short");
    // 512 bytes is the longest text that passes whole, and it gets no mark at the end.
    EXPECT_EQ(TouchLoop::capped(std::string(512, 'a')), std::string(512, 'a'));
    // A letter across the cut is left out whole.
    std::string const letters = std::string(511, 'a') + "éé";
    // The first é takes bytes 512 and 513, so a cut after 512 would leave half a letter. The cut
    // moves back to 511, and the mark is added after it.
    EXPECT_EQ(TouchLoop::capped(letters), std::string(511, 'a') + "…");
}
