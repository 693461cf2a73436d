/*
 * Runs the loading screen against a scripted site and checks what it shows, logs, asks for and
 * ends with. Apart from the plain rules test at the top, a test sets the site's answer first, then
 * calls `make()`, which adds the screen to a scene tree, and steps frames on a manual clock so
 * that waits of 30 or 60 seconds pass without real time. The site, the ports and the signal
 * handlers share the fixture's members, so changing one between frames changes what the living
 * screen sees next. Results are read from the screen itself, from the caught log, and from the
 * `finished`, `opened` and `releases` lists.
 */
#include "src/packs/loading.h"

#include "src/packs/loading_view.h"
#include "tests/unit/src/packs/loading_world.h"

#include <gtest/gtest.h>

namespace {

using tavik::packs::Launch;
using tavik::packs::Loading;
using tavik::packs::LoadingLook;
using tavik::packs::Pack;
using tavik::test::held_reply;
using tavik::test::SiteReply;

// Adds short translations and a button reader to the world, so the tests below can compare whole
// lines of text.
class LoadingTest : public tavik::test::LoadingWorld {
protected:
    // The expected lines below are built from these formats: "Get %s MB?" becomes "Get 50 MB?".
    // Changing a word here breaks the tests that compare it. The reason in `progress()` does not
    // come from this table, so one failure reads "no site" on the screen and "the site did not
    // answer" in the progress.
    tavik::test::ScopedTranslations words { { "en",
        {
            { "LOADING_CHECKING", "Checking" },
            { "LOADING_ASKING", "Get %s MB?" },
            { "LOADING_DOWNLOADING", "Pack %d of %d" },
            { "LOADING_BYTES", "%s / %s MB" },
            { "LOADING_FAILED", "Failed: %s" },
            { "LOADING_FAILED_BEHIND", "Failed behind: %s" },
            { "LOADING_WHY_NO_SITE", "no site" },
            { "LOADING_NEWER_SITE", "Newer on the site" },
            { "LOADING_UPDATE_SITE", "Update on the site" },
            { "LOADING_RESTART_SITE", "Close and start again" },
        } } };

    // The names of the buttons shown, in order.
    std::vector<std::string> buttons() const
    {
        // Needs a screen still in the tree: `screen()` is null once the check has ended, and it is
        // dereferenced here.
        std::vector<std::string> names;
        for (auto const& button : screen()->view()->shown().buttons)
            names.push_back(button.name);
        return names;
    }
};

// The scheme, host and port of the `--manifest` argument that `make()` passes, with the manifest's
// own path replaced by the update route.
std::string const ROUTE = "https://site.test:8443/api/update";

}

// Covers the static rules, which need no tree, site or clock.
TEST(LoadingRules, AppliesToAnExportedNativeApp)
{
    struct Case {
        std::vector<std::string> args;
        bool exported;
        bool web;
        bool applies;
    };
    // A `--server` alone turns the check off, and a `--manifest` beside it turns it on again in
    // either order. On the web, or in an app that is not exported, it stays off.
    Case const cases[] = {
        { {}, true, false, true },
        { { "--server=ws://h:1/ws" }, true, false, false },
        { { "--server=ws://h:1/ws", "--manifest=https://s/m.json" }, true, false, true },
        { { "--manifest=https://s/m.json", "--server=ws://h:1/ws" }, true, false, true },
        { {}, true, true, false },
        { {}, false, false, false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Loading::applies(c.args, c.exported, c.web), c.applies);
        // With the last argument true, `needed` gives the same result as `applies`.
        EXPECT_EQ(Loading::needed(c.args, c.exported, c.web, true), c.applies);
    }
    // A false last argument makes the screen needed even where `--server` alone would have turned
    // it off, though the web case below still says no.
    EXPECT_TRUE(Loading::needed(std::vector<std::string> { "--server=ws://h:1/ws" }, true, false, false)) << "the match scene is missing";
    EXPECT_FALSE(Loading::needed(std::vector<std::string> {}, true, true, false));
    // This key has a dash of its own, so the cut must come at the dash before the hash: cutting at
    // the first one would leave "shaders.metal".
    EXPECT_EQ(Loading::key_of("/p/shaders.metal-ios-0123456789abcdef.pck"), "shaders.metal-ios");
    EXPECT_EQ(Loading::key_of("map.dunes-0123456789abcdef.pck"), "map.dunes");
    EXPECT_EQ(Loading::site_address({}, "ws://own:9840/ws"), "ws://own:9840/ws");
    // The argument wins over the app's own address, and what follows the space is dropped from it.
    EXPECT_EQ(Loading::site_address(std::vector<std::string> { "--server=ws://other:9/ws pin=ab" }, "ws://own:9840/ws"),
        "ws://other:9/ws");
}

// Reads the report from `asked()` and `bodies()`, which record it even when the screen is offline
// and the site gets no request.
TEST_F(LoadingTest, StartSendsTheReportToTheSitesRoute)
{
    Pack const kept = hold("map.dunes", { { "content/maps/dunes.json", "{}" } });
    Pack const short_one = hold("unit.ayla", { { "content/models/ayla.glb", "glb" } });
    // The record keeps the full size while the file is cut to 3 bytes, which is enough for the
    // report to leave the pack out.
    std::filesystem::resize_file(packs_dir() / short_one.file, 3);
    // With `online` off, adding the screen asks nothing, so the state before `start()` can be
    // checked.
    auto& loading = make([](Loading& l) { l.online = false; });
    EXPECT_EQ(loading.state(), "checking");
    EXPECT_EQ(loading.line(), "Checking");
    EXPECT_TRUE(loading.asked().empty()) << "not online: nothing starts by itself";

    loading.start();
    ASSERT_EQ(loading.asked().size(), 1u);
    EXPECT_EQ(loading.asked()[0], ROUTE);
    auto const report = engine::json::parse_dict(loading.bodies()[0]);
    ASSERT_TRUE(report.ok());
    // The number comes from the fixture's `wire` member through the port.
    EXPECT_EQ(report->get("wire").whole(), 11);
    EXPECT_EQ(report->get("flavour").string_or(), "s3tc");
    engine::Dict const& app = *report->get("app").if_dict();
    EXPECT_EQ(app.get("binary").string_or(), packs_node().binary());
    EXPECT_EQ(app.get("platform").string_or(), "linux");
    EXPECT_EQ(app.get("engine").string_or(), loading.engine_version());
    engine::Array const& packs = *report->get("packs").if_array();
    ASSERT_EQ(packs.size(), 1u) << "a pack shorter than its record is not held";
    EXPECT_EQ(packs[0].if_dict()->get("key").string_or(), kept.key());
    EXPECT_TRUE(site->requests.empty());

    // A pack that failed to mount this run is not held either.
    packs_node().mount((packs_dir() / "missing.pck").string());
    // The refused path belongs to no recorded pack, so the one held pack still counts.
    auto const refused = loading.held_now(packs_node().binary(), packs_node().refused());
    EXPECT_EQ(refused.size(), 1u);
    // The same call with the held pack's full path in the refused list leaves nothing, so it is
    // the path that rules a pack out.
    std::vector<std::string> const gone { (packs_dir() / kept.file).string() };
    EXPECT_TRUE(loading.held_now(packs_node().binary(), gone).empty());
}

// The two records are merged by key, which is the id and the flavour: "shaders.s3tc" stands in
// both, "shaders.etc2" only in the extra one.
TEST_F(LoadingTest, APackHeldInBothRecordsIsReportedOnceWithTheMainRecordsSource)
{
    // Must come before the extra packs: `hold()` makes the `Packs` node, which prunes files no
    // record names at its making, and the extra files are not recorded yet.
    Pack main_one = hold("shaders", { { "content/engine/shader_cache/mobile_scene/a.bin", "1" } }, "s3tc");
    Pack extra_same = tavik::test::held_pack(packs_dir(), "shaders", "s3tc",
        { { "content/engine/shader_cache/mobile_scene/a.bin", "2" } });
    Pack extra_other = tavik::test::held_pack(packs_dir(), "shaders", "etc2",
        { { "content/engine/shader_cache/mobile_scene/a.bin", "3" } });
    extra_same.source = "00000000000000bb";
    extra_other.source = "00000000000000cc";
    std::vector<Pack> const extra { extra_same, extra_other };
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the screen reads it.
    std::ofstream(packs_dir() / tavik::packs::HeldPacks::EXTRA)
        << tavik::packs::PackManifest::held_text(packs_node().binary(), extra);
    auto& loading = make([](Loading& l) { l.online = false; });
    loading.start();
    auto const report = engine::json::parse_dict(loading.bodies().at(0));
    ASSERT_TRUE(report.ok());
    std::vector<std::pair<std::string, std::string>> listed;
    for (auto const& item : *report->get("packs").if_array())
        listed.emplace_back(item.if_dict()->get("key").string_or(), item.if_dict()->get("source").string_or());
    // The order counts too: the main record's packs come first, then those only the extra record
    // has.
    EXPECT_EQ(listed,
        (std::vector<std::pair<std::string, std::string>> {
            { "shaders.s3tc", main_one.source }, { "shaders.etc2", "00000000000000cc" } }));
}

// With no scheme in the manifest's address there is no origin to put before the route, so the bare
// path is asked.
TEST_F(LoadingTest, AManifestWithoutASchemeGetsNoAnswer)
{
    auto& loading = make([](Loading& l) {
        l.args = { "--manifest=tavik/manifest.json" };
        // The real client is used because `SiteHttp` takes whatever address it is given. No frame
        // runs after this, so the refusal is handled while the screen is being added.
        l.make_http = engine::make_http_client;
    });
    EXPECT_EQ(loading.asked().front(), "/api/update");
    EXPECT_TRUE(said("packs: no answer from /api/update (result 2, status 0)"));
    EXPECT_EQ(finished, std::vector<std::string> { "play" });
}

TEST_F(LoadingTest, AnAnswerOverTheLimitIsNoAnswer)
{
    // Read whole, this would be a valid "up_to_date" answer. The padding alone is 1,048,576 bytes,
    // and with the JSON around it the body passes the limit, so `SiteHttp` cuts it and reports
    // `BodyTooBig`.
    site->launch_answer = R"({"answer": "up_to_date", "pad": ")" + std::string(1 << 20, 'x') + "\"}";
    make();
    run_for(0.1);
    // The limit has to travel with the request, since the client is what enforces it.
    EXPECT_EQ(site->requests.at(0).body_limit, Loading::MOST_ANSWER);
    EXPECT_TRUE(said("packs: play, fetch 0, keep 0 (the site did not answer: playing with what this Tavik has)"));
}

// Goes through the states that stand still first, then checking and downloading, which need a
// transfer held open.
TEST_F(LoadingTest, ProgressInEveryState)
{
    Pack const map = site_pack("map.dunes", { { "content/maps/dunes.json", "{}" } });
    struct Case {
        std::string_view name;
        std::string answer;
        bool behind;
        std::string_view state;
        std::vector<std::string> buttons;
        LoadingLook::Layout layout;
    };
    // Only the recorded size is raised, to one byte over the limit for asking. The real file stays
    // small, as nothing is fetched in this case.
    std::string const big = [&] {
        Pack large = map;
        large.size = 50'000'001;
        return tavik::test::download_answer({ large });
    }();
    // A "store" answer gives three states: `play` false is "update", `play` true is "newer", and
    // `play` true while behind with no match to play is "failed", shown as a strip with a retry.
    Case const cases[] = {
        { "update", R"({"answer": "store", "play": false, "why": "wire"})", false, "update", { "get_it" },
            LoadingLook::Layout::Full },
        { "newer", R"({"answer": "store", "play": true})", false, "newer", { "get_it", "play" },
            LoadingLook::Layout::Full },
        { "asking", big, false, "asking", { "download", "play" }, LoadingLook::Layout::Full },
        { "failed", R"({"answer": "store", "play": true, "why": "scripts"})", true, "failed", { "retry" },
            LoadingLook::Layout::Strip },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        site->launch_answer = c.answer;
        auto& loading = make([&](Loading& l) {
            l.behind = c.behind;
            // A text is the reason the match can't be made, and an empty one means it can. It is
            // set in each case, but here it only turns the one that is behind into a failure.
            l.ready_check = [] { return std::string("no scenes/match/match.scene"); };
        });
        run_for(0.05);
        EXPECT_EQ(loading.state(), c.state);
        EXPECT_EQ(buttons(), c.buttons);
        EXPECT_EQ(loading.view()->shown().layout, c.layout);
        engine::Dict const progress = loading.progress();
        // Five keys are the base: state, n, of, loaded and total. "update" and "newer" add
        // `store_why` for 6, and "failed" adds `why` and `why_code` for 7.
        EXPECT_EQ(progress.keys().size(), c.state == "failed" ? 7u : c.state == "asking" ? 5u : 6u);
        EXPECT_EQ(progress.get("n").int_or(-1), 0);
        EXPECT_EQ(progress.get("total").int_or(-1), 0);
        if (c.state == "update") {
            EXPECT_EQ(progress.get("store_why").string_or(), "wire");
        }
        // This answer gives no "why", so "binary" is the value used in its place.
        if (c.state == "newer") {
            EXPECT_EQ(progress.get("store_why").string_or(), "binary");
        }
        if (c.state == "failed") {
            EXPECT_EQ(progress.get("why_code").string_or(), "newer");
            EXPECT_EQ(progress.get("why").string_or(),
                "this Tavik keeps the scripts it was built with, and the site's are newer");
        }
        // The step carries out the queued free, so that `screen()`, which looks up by name, can't
        // find this one after the next `make()`.
        loading.queue_free();
        tree->step();
    }

    // Checking and downloading, on a site that holds the pack's body.
    site->launch_answer = tavik::test::download_answer({ map });
    // The report is answered at once and the pack's request hangs, which keeps the screen in
    // "downloading" with its bytes set by `site->received`.
    site->answer = [&](engine::HttpRequest const& request) {
        return request.method == engine::HttpMethod::Post ? SiteReply { 200, site->launch_answer }
                                                          : held_reply();
    };
    auto& loading = make();
    // Read before the first frame, while the report has not been answered.
    engine::Dict const checking = loading.progress();
    EXPECT_EQ(checking.get("state").string_or(), "checking");
    EXPECT_EQ(checking.keys(), (std::vector<std::string> { "state", "n", "of", "loaded", "total" }));
    run_for(0.05);
    ASSERT_EQ(loading.state(), "downloading");
    site->received = map.size / 2;
    run_for(0.05);
    engine::Dict const downloading = loading.progress();
    EXPECT_EQ(downloading.get("n").int_or(), 1);
    EXPECT_EQ(downloading.get("of").int_or(), 1);
    EXPECT_EQ(downloading.get("loaded").int_or(), map.size / 2);
    EXPECT_EQ(downloading.get("total").int_or(), map.size);
    EXPECT_TRUE(loading.view()->shown().bar);
    // The tolerance covers an odd size, whose half is rounded down.
    EXPECT_NEAR(loading.view()->shown().fill, 0.5, 0.01);
    EXPECT_EQ(loading.line(), "Pack 1 of 1");
    EXPECT_EQ(loading.bytes(), Launch::bytes_label(map.size / 2, map.size));
    EXPECT_EQ(loading.view()->shown().bytes, loading.bytes());
}

TEST_F(LoadingTest, AskingAboveFiftyMegabytesUnlessBehind)
{
    Pack map = site_pack("map.dunes", { { "content/maps/dunes.json", "{}" } });
    struct Case {
        std::int64_t size;
        bool behind;
        std::string_view state;
    };
    // The limit itself still downloads, one byte more asks, and being behind skips the question at
    // that same size.
    Case const cases[] = {
        { 50'000'000, false, "downloading" },
        { 50'000'001, false, "asking" },
        { 50'000'001, true, "downloading" },
    };
    site->answer = [&](engine::HttpRequest const& request) {
        return request.method == engine::HttpMethod::Post ? SiteReply { 200, site->launch_answer }
                                                          : held_reply();
    };
    for (auto const& c : cases) {
        // Requests pile up over the cases on the shared site, so the count is compared with the
        // one before this screen.
        std::size_t const before = site->requests.size();
        map.size = c.size;
        site->launch_answer = tavik::test::download_answer({ map });
        auto& loading = make([&](Loading& l) { l.behind = c.behind; });
        run_for(0.05);
        EXPECT_EQ(loading.state(), c.state) << c.size;
        if (c.state == "asking") {
            // The label is rounded: 50,000,001 bytes still read as 50 MB.
            EXPECT_EQ(loading.line(), "Get 50 MB?");
            loading.press(Loading::PLAY);
            EXPECT_EQ(finished.back(), "fetch") << "Later ends the check with the plan's action";
            EXPECT_EQ(site->requests.size(), before + 1) << "nothing downloaded";
        }
        // Pressing Play may already have removed the screen or queued it, while the downloading
        // cases leave it alive with its request hanging.
        if (auto* alive = screen(); alive && !alive->is_queued_for_deletion())
            alive->queue_free();
        tree->step();
    }
}

// The wait doubles from 3 seconds and stops at 60, where another doubling of 48 would give 96.
TEST_F(LoadingTest, NoSiteRetriesWithAGrowingDelayWhileBehind)
{
    site->answer = [](engine::HttpRequest const&) { return SiteReply { 500, "" }; };
    bool playable = false;
    auto& loading = make([&](Loading& l) {
        l.behind = true;
        // `playable` is captured by reference, so the test can make the match playable later
        // without a new screen.
        l.ready_check = [&] { return playable ? std::string() : std::string("no scenes/match/match.scene"); };
    });
    run_for(0.05);
    ASSERT_TRUE(loading.failed());
    EXPECT_EQ(loading.progress().get("why").string_or(), "the site did not answer");
    EXPECT_EQ(loading.progress().get("why_code").string_or(), "no_site");
    EXPECT_EQ(loading.line(), "Failed behind: no site");
    EXPECT_EQ(buttons(), std::vector<std::string> { "retry" });

    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(loading.retry_planned());
        // The extra 0.05 seconds is three frames, enough for the new report to be sent, answered
        // with 500 and planned again.
        run_for(loading.retry_left() + 0.05);
    }
    std::vector<std::string> delays;
    for (auto const& line : log.out) {
        // 17 is the length of the text searched for, so what is left of the line is just the
        // delay, such as "3 s". The first failure and seven retries make eight of them.
        if (auto at = line.find(", asked again in "); at != std::string::npos)
            delays.push_back(line.substr(at + 17));
    }
    EXPECT_EQ(delays, (std::vector<std::string> { "3 s", "6 s", "12 s", "24 s", "48 s", "60 s", "60 s", "60 s" }));
    EXPECT_TRUE(said("packs: failed (the site did not answer), asked again in 3 s"));
    EXPECT_TRUE(said("packs: failed (the site did not answer), asked again in 60 s"));
    EXPECT_TRUE(said("packs: asking the site again (the site did not answer)"));

    // A valid answer in between sets the delay back to 3.
    site->answer = [](engine::HttpRequest const&) {
        return SiteReply { 200, R"({"answer": "store", "play": true, "why": "scripts"})" };
    };
    run_for(loading.retry_left() + 0.05);
    EXPECT_EQ(loading.why_code(), "newer");
    EXPECT_FALSE(loading.retry_planned()) << "a newer plan is not retried on its own";
    site->answer = [](engine::HttpRequest const&) { return SiteReply { 500, "" }; };
    // Pressed by hand, because the "newer" failure has no retry planned that would ask again.
    loading.press(Loading::RETRY);
    run_for(0.05);
    ASSERT_TRUE(loading.retry_planned());
    EXPECT_TRUE(said("packs: failed (the site did not answer), asked again in 3 s"));
    EXPECT_GT(loading.retry_left(), 2.9);

    // Once the match can be made, the failure stands without a retry, and Play is not offered behind.
    playable = true;
    // `ready_check` now returns an empty text, so the same 500 ends the check with "play" where it
    // failed before.
    loading.start();
    run_for(0.05);
    EXPECT_EQ(finished, std::vector<std::string> { "play" });
}

TEST_F(LoadingTest, AFailureWithAPlayableMatchPlansNoRetry)
{
    Pack map = site_pack("map.dunes", { { "content/maps/dunes.json", "{}" } });
    // The site serves the real bytes, so the pack arrives in full size and is turned down only
    // when its hash is compared.
    map.sha256 = std::string(64, 'a');
    site->launch_answer = tavik::test::download_answer({ map });
    auto& loading = make();
    // The hash is checked on a worker thread in real time, so a fixed number of simulated frames
    // would not be sure to reach the failure.
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    EXPECT_EQ(loading.why_code(), "broken");
    EXPECT_FALSE(loading.retry_planned());
    // `said()` compares whole lines, so this also shows that no ", asked again in" follows.
    EXPECT_TRUE(said("packs: failed (" + map.file + " did not arrive whole)"));
    EXPECT_EQ(buttons(), std::vector<std::string> { "play" });
    EXPECT_FALSE(std::filesystem::exists(packs_dir() / map.file));
    // Neither the finished name nor the partial file may stay behind after a broken download.
    EXPECT_FALSE(std::filesystem::exists(packs_dir() / (map.file + ".part")));
    loading.press(Loading::PLAY);
    // The action is the plan's own, even though the fetch it names did not succeed.
    EXPECT_EQ(finished, std::vector<std::string> { "fetch" });
}

TEST_F(LoadingTest, ASitesFileNameReachesTheLogCut)
{
    Pack map = site_pack("map.dunes", { { "content/maps/dunes.json", "{}" } });
    // The name is 1,504 bytes long, and the site has nothing to serve under it.
    map.file = std::string(1500, 'n') + ".pck";
    site->launch_answer = tavik::test::download_answer({ map });
    auto& loading = make();
    ASSERT_TRUE(run_until([&] { return loading.failed(); }));
    EXPECT_EQ(loading.why(), map.file + " did not arrive whole") << "the page is told the whole reason";
    auto const line = std::find_if(
        log.out.begin(), log.out.end(), [](std::string const& l) { return l.starts_with("packs: failed ("); });
    ASSERT_NE(line, log.out.end());
    // The log line ends with a note of how many more bytes there were, while `why()` above keeps
    // all of them.
    EXPECT_LT(line->size(), 1200u);
    EXPECT_NE(line->find("more bytes)"), std::string::npos);
}

// Three broken downloads are tried again on their own. The fourth in a row is left for the Retry
// button, so a pack that can't arrive whole is not fetched forever.
TEST_F(LoadingTest, FourBreaksInARowWaitForRetry)
{
    Pack map = site_pack("map.dunes", { { "content/maps/dunes.json", "{}" } });
    map.sha256 = std::string(64, 'b');
    site->launch_answer = tavik::test::download_answer({ map });
    auto& loading = make([](Loading& l) {
        l.behind = true;
        l.ready_check = [] { return std::string("no scenes/match/match.scene"); };
    });
    std::vector<bool> retried;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(run_until([&] { return loading.failed(); })) << i;
        retried.push_back(loading.retry_planned());
        // Running 0.05 seconds past the delay lets the next attempt start. Otherwise `failed()`
        // could still be true from the old failure and be counted twice.
        if (loading.retry_planned())
            run_for(loading.retry_left() + 0.05);
        else
            break;
    }
    EXPECT_EQ(retried, (std::vector<bool> { true, true, true, false }));
    EXPECT_TRUE(loading.failed());
    EXPECT_TRUE(loading.busy() == false);
}

// A report that gets no bytes for 30 seconds is sent again with the same body, and a second
// silence is taken as no answer.
TEST_F(LoadingTest, AStalledReportIsSentOnceMore)
{
    site->answer = [](engine::HttpRequest const&) { return held_reply(); };
    auto& loading = make();
    run_for(29.9);
    EXPECT_EQ(loading.asked().size(), 1u);
    // Goes from 29.9 to 30.1 seconds, just over the limit.
    run_for(0.2);
    EXPECT_TRUE(said("packs: nothing for 30 s of " + ROUTE));
    ASSERT_EQ(loading.asked().size(), 2u);
    EXPECT_EQ(loading.asked()[1], ROUTE);
    EXPECT_EQ(loading.bodies()[1], loading.bodies()[0]);
    EXPECT_EQ(site->requests.size(), 2u);
    EXPECT_EQ(loading.state(), "checking");
    // The second report went out shortly after 30 seconds, so by 60.1 its own wait is over too.
    // The screen leaves the tree here, so `loading` must not be used below.
    run_for(30.0);
    EXPECT_EQ(site->requests.size(), 2u) << "the second stall counts as no answer";
    EXPECT_FALSE(screen()) << "and the screen is done";
    EXPECT_TRUE(said("packs: no answer from " + ROUTE + " (result 9, status 0)"));
    EXPECT_EQ(finished, std::vector<std::string> { "play" });
}

// With no answer from the site, the plan still depends on the server file, so the screen keeps
// checking while that fetch runs.
TEST_F(LoadingTest, AFailedReportWaitsForTheServerFile)
{
    site->answer = [](engine::HttpRequest const&) { return SiteReply { 503, "" }; };
    fetching = true;
    auto& loading = make();
    run_for(1.0);
    EXPECT_EQ(loading.state(), "checking");
    EXPECT_TRUE(finished.empty());
    // The fetch ends with a server that takes wire 12 and newer.
    choice = engine::Dict { { "min_client", 12.0 } };
    // Both members change between frames, so the next step sees the fetch ended and its result
    // together. The file asks for at least 12 and the port gives 11, which makes the plan
    // "update".
    fetching = false;
    run_for(0.05);
    EXPECT_EQ(loading.state(), "update");
    EXPECT_EQ(loading.progress().get("store_why").string_or(), "wire");
    EXPECT_TRUE(said("packs: update, fetch 0, keep 0 (this Tavik speaks wire 11; the server takes 12 and newer)"));
    EXPECT_TRUE(finished.empty()) << "update never finishes";
}

TEST_F(LoadingTest, NewerNamesTheReleaseAndGetItOpensTheSite)
{
    site->launch_answer = R"({"answer": "store", "play": true, "release": "2.4.0"})";
    auto& loading = make();
    run_for(0.05);
    EXPECT_EQ(loading.state(), "newer");
    EXPECT_EQ(releases, std::vector<std::string> { "2.4.0" });
    EXPECT_TRUE(said("packs: newer, the site is at 2.4.0, fetch 0, keep 0 (the site's packs are for a newer Tavik)"));
    // Opening the site does not end the check: the state stays "newer" and Play can still be
    // pressed.
    loading.press(Loading::GET_IT);
    EXPECT_EQ(opened, std::vector<std::string> { Launch::SITE });
    EXPECT_EQ(loading.state(), "newer");
    loading.press(Loading::RETRY);
    EXPECT_EQ(loading.asked().size(), 1u) << "a button not shown does nothing";
    loading.press(Loading::PLAY);
    EXPECT_EQ(finished, std::vector<std::string> { "newer" });

    // Behind, a newer plan finishes at once when the match can be made.
    make([](Loading& l) { l.behind = true; });
    run_for(0.05);
    EXPECT_EQ(finished, (std::vector<std::string> { "newer", "newer" }));
}

TEST_F(LoadingTest, HeadlessLinesAtMostOnceASecond)
{
    // About 3 MB, so that the label shows the bytes growing in tenths of a megabyte.
    Pack const map = site_pack("map.dunes", { { "content/maps/dunes.json", std::string(3'000'000, 'x') } });
    site->launch_answer = tavik::test::download_answer({ map });
    site->answer = [&](engine::HttpRequest const& request) {
        return request.method == engine::HttpMethod::Post ? SiteReply { 200, site->launch_answer }
                                                          : held_reply();
    };
    make();
    // Lets the report be answered and the pack's request begin with no bytes received, which is
    // why the first line reads 0.0.
    run_for(0.05);
    for (int i = 1; i <= 30; ++i) {
        // Thirty passes of 0.1 seconds spread the whole pack over three seconds, with the bytes
        // changing ten times a second.
        site->received = map.size * i / 30;
        run_for(0.1);
    }
    std::vector<std::string> progress;
    for (auto const& line : log.out) {
        if (line.starts_with("packs: Pack 1 of 1"))
            progress.push_back(line);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "packs: Pack 1 of 1 (0.0 / 3.0 MB)");
    // One line at the start and one for each second passed is about four. The bounds leave one to
    // either side, far below the thirty that a line for each change would give.
    EXPECT_GE(progress.size(), 3u);
    EXPECT_LE(progress.size(), 5u) << "three seconds of bytes";
}
