/*
 * Checks the decisions the main scene takes when it starts and when it brings up a match: what is
 * hosted, which packs are checked, which settings a page's query may change, when a match may
 * load. They are static functions fed with plain values, so no scene is built and no order of
 * calls matters between the tests. Tables hold the larger rules, where neighbouring rows often
 * differ in one input to show what that input decides. Reading the kept name needs a real file,
 * and the end of a played moment is also judged by what it logs.
 */
#include "src/app/loading_contract.h"
#include "src/app/main_scene.h"
#include "src/app/shell_host_contract.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using tavik::app::LoadingContract;
using tavik::app::MainScene;
using tavik::app::ShellHostContract;
using Words = std::vector<std::string>;

// On a desktop the answer is no, whatever is asked. A phone is hosted when the app is exported or
// `--shell` is given, and `--no-shell` overrules both. On the web the query decides alone: with
// `0` there, neither `--shell` nor an exported build helps.
TEST(MainRules, HostingIsAPhoneOrPageMatter)
{
    struct Case {
        Words args;
        std::string_view shell_query;
        bool exported;
        bool web;
        std::string_view os;
        bool hosted;
    };
    Case const cases[] = {
        { { "--shell" }, "", true, false, "Linux", false },
        { { "--shell" }, "1", false, false, "Windows", false },
        { {}, "", false, false, "macOS", false },
        { {}, "", false, false, "Android", false },
        { { "--shell" }, "", false, false, "Android", true },
        { {}, "", true, false, "iOS", true },
        { { "--shell", "--no-shell" }, "", true, false, "Android", false },
        { {}, "1", false, true, "Web", true },
        { { "--shell" }, "0", true, true, "Web", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.os) + (c.args.empty() ? "" : " " + c.args[0]));
        EXPECT_EQ(ShellHostContract::asked(c.args, c.shell_query, c.exported, c.web, c.os), c.hosted);
    }
}

// `run` and `behind` are separate answers. A named server alone stops the check if the app has the
// match, but a manifest brings it back, and so does a missing match. The web never runs it, yet
// without the match it still gives `behind`. A moment turns off both, and being hosted turns on
// `behind`.
TEST(MainRules, PackCheckRunsTheLoadingSceneOnlyWithoutAMoment)
{
    struct Case {
        Words args;
        bool exported;
        bool web;
        bool has_match;
        std::string_view moment;
        bool hosted;
        bool run;
        bool behind;
    };
    Case const cases[] = {
        { {}, false, false, true, "", false, false, false },
        { {}, true, false, true, "", false, true, false },
        { { "--server=1.2.3.4" }, true, false, true, "", false, false, false },
        { { "--server=1.2.3.4", "--manifest=m.json" }, true, false, true, "", false, true, false },
        { { "--server=1.2.3.4" }, true, false, false, "", false, true, true },
        { {}, true, true, false, "", false, false, true },
        { {}, true, false, true, "storm@5", false, false, false },
        { {}, true, false, true, "", true, true, true },
    };
    for (auto const& c : cases) {
        auto const check = MainScene::pack_check(c.args, c.exported, c.web, c.has_match, c.moment, c.hosted);
        EXPECT_EQ(check.run, c.run);
        EXPECT_EQ(check.behind, c.behind);
    }
    EXPECT_FALSE(LoadingContract::needed({}, false, false, false)) << "never outside an exported app";
}

TEST(MainRules, ScreenAndSessionRules)
{
    // The lower scale goes by the model as well as the system: an iPad also runs iOS but keeps the
    // full 1.0.
    EXPECT_EQ(MainScene::scale_3d("iOS", "iPhone14,2"), 0.8);
    EXPECT_EQ(MainScene::scale_3d("iOS", "iPad13,1"), 1.0);
    EXPECT_EQ(MainScene::scale_3d("Android", "Pixel"), 1.0);
    EXPECT_EQ(MainScene::msaa_3d("iOS"), 4);
    EXPECT_EQ(MainScene::msaa_3d("Linux"), 0);

    EXPECT_TRUE(MainScene::covers(false, "screen", false));
    EXPECT_FALSE(MainScene::covers(true, "screen", false));
    EXPECT_FALSE(MainScene::covers(false, "headless", false));
    EXPECT_FALSE(MainScene::covers(false, "screen", true));

    // The first call meets every condition, and each later one breaks exactly one of them, so any
    // single one is enough to keep no session.
    EXPECT_TRUE(MainScene::keeps_session("screen", false, "", ""));
    EXPECT_FALSE(MainScene::keeps_session("headless", false, "", ""));
    EXPECT_FALSE(MainScene::keeps_session("screen", true, "", ""));
    EXPECT_FALSE(MainScene::keeps_session("screen", false, "storm@5", ""));
    EXPECT_FALSE(MainScene::keeps_session("screen", false, "", "arena"));
}

TEST(MainRules, QuerySettingsInTheirOrderAndOnlyTheAimKeysTheCoreLists)
{
    // The keys stand in a different order from the expected result, which shows that the order is
    // the function's own and not the query's. `assist=0` becomes `aim_assist` = `false`, while the
    // query's own `aim_assist` is not on the list and is dropped, as is the key with the path in
    // it.
    engine::Dict const q {
        { "aim_zoom", "3" },
        { "volume", "40" },
        { "aim_assist", "0" },
        { "assist", "0" },
        { "aim_curve", "fast" },
        { "aim_../../etc", "x" },
        { "mute", "1" },
        { "delay", "80" },
    };
    // Stands in for the core's list of aim keys. An `aim_` key passes only if it is found here,
    // whatever its value is.
    auto const listed = [](std::string_view key) { return key == "aim_zoom" || key == "aim_curve"; };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(MainScene::query_settings(q, listed),
        (Pairs {
            { "render_delay_ms", "80" },
            { "muted", "true" },
            { "volume", "40" },
            { "aim_assist", "false" },
            { "aim_curve", "fast" },
            { "aim_zoom", "3" },
        }));
    EXPECT_EQ(MainScene::query_settings(engine::Dict { { "assist", "1" }, { "mute", "0" } }, listed), Pairs {})
        << "only assist=0 and mute=1 set anything";
    // What remains is the delay, the mute, the volume and the `aim_assist` that comes from
    // `assist=0`.
    EXPECT_EQ(MainScene::query_settings(q, {}).size(), 4u) << "no list: no aim_ key passes";
}

// An empty result means there is nothing to send. The first call gives a link; each of the others
// changes one argument, and that alone is enough to empty it.
TEST(MainRules, LinkInputOnlyForAPracticeLinkUnhosted)
{
    EXPECT_EQ(MainScene::link_input(false, "", "ayla", "max"),
        (engine::Dict { { "kind", "practice_link" }, { "hero", "ayla" }, { "level", "max" } }));
    EXPECT_TRUE(MainScene::link_input(true, "", "ayla", "max").empty());
    EXPECT_TRUE(MainScene::link_input(false, "ABCD", "ayla", "max").empty());
    EXPECT_TRUE(MainScene::link_input(false, "", "", "max").empty());
}

TEST(MainRules, MatchLoadingRules)
{
    // Only the exact text `0` turns threading off, so `00` and an empty value leave it on, even
    // where the fallback is false. The fallback counts only when the argument is absent.
    EXPECT_FALSE(MainScene::threaded_from(Words { "--match-threaded=0" }, true));
    EXPECT_TRUE(MainScene::threaded_from(Words { "--match-threaded=00" }, false));
    EXPECT_TRUE(MainScene::threaded_from(Words { "--match-threaded=" }, false));
    EXPECT_FALSE(MainScene::threaded_from(Words { "--match-threaded=0", "--match-threaded=1" }, true))
        << "the first decides";
    EXPECT_FALSE(MainScene::threaded_from(Words { "--shell" }, false));

    EXPECT_TRUE(MainScene::match_waits(true, false, "", {}));
    EXPECT_FALSE(MainScene::match_waits(false, false, "", {}));
    EXPECT_FALSE(MainScene::match_waits(true, true, "", {}));
    EXPECT_FALSE(MainScene::match_waits(true, false, "m@1", {}));
    for (auto key : { "view", "tiles", "gallery" })
        EXPECT_FALSE(MainScene::match_waits(true, false, "", engine::Dict { { key, "x" } })) << key;

    // With the first flag off the match is due at once. With it on, the second must be on too and
    // the count must reach 5: 4 is too early, and 9 does not help without the second flag.
    EXPECT_TRUE(MainScene::match_due(false, false, 0));
    EXPECT_FALSE(MainScene::match_due(true, true, 4));
    EXPECT_TRUE(MainScene::match_due(true, true, 5));
    EXPECT_FALSE(MainScene::match_due(true, false, 9));
    EXPECT_TRUE(MainScene::match_held(true, false));
    EXPECT_FALSE(MainScene::match_held(true, true));
    // The first flag is always needed. The third matters only while the second is on, as the last
    // two calls show.
    EXPECT_FALSE(MainScene::match_playable(false, false, true));
    EXPECT_FALSE(MainScene::match_playable(true, true, false)) << "a restart owed and no match on screen";
    EXPECT_TRUE(MainScene::match_playable(true, true, true));
    EXPECT_TRUE(MainScene::match_playable(true, false, false));
}

TEST(MainRules, KeptNameFromTheSettingsFile)
{
    tavik::test::TempDir dir;
    auto const file = dir / "tavik.cfg";
    EXPECT_EQ(MainScene::kept_name(file), "Player") << "no file";
    // Each write opens the file anew and so replaces the text before it, and the stream closes
    // within the statement, before the name is read. Whatever goes wrong with the file, the result
    // is the same fallback name and not an error.
    std::ofstream(file) << "[player]\nname=\"Ayla\"\n";
    EXPECT_EQ(MainScene::kept_name(file), "Ayla");
    std::ofstream(file) << "[player]\nname=\n";
    EXPECT_EQ(MainScene::kept_name(file), "Player") << "empty";
    std::ofstream(file) << "[other]\nname=Bo\n";
    EXPECT_EQ(MainScene::kept_name(file), "Player") << "another section";
    std::ofstream(file) << "[player\nname=Bo\n";
    EXPECT_EQ(MainScene::kept_name(file), "Player") << "unreadable";
}

TEST(MainRules, PlayedToGivesTheLoopsEnd)
{
    tavik::test::CaughtLog log;
    // -1 means that there is no end to play to. A fraction, a word or a time that is not after the
    // start at 100 gives it silently.
    EXPECT_EQ(MainScene::played_to("", 100, false), -1);
    EXPECT_EQ(MainScene::played_to("2.5", 100, false), -1);
    EXPECT_EQ(MainScene::played_to("abc", 100, false), -1);
    EXPECT_EQ(MainScene::played_to("100", 100, false), -1) << "not later";
    EXPECT_EQ(MainScene::played_to("900", 100, false), 900);
    EXPECT_TRUE(log.errors.empty());
    // The same 900 that was accepted above is refused once the last argument marks the public
    // build, and this refusal is the one that is logged.
    EXPECT_EQ(MainScene::played_to("900", 100, true), -1);
    EXPECT_EQ(log.errors, (std::vector<std::string> { "moment: play= is a dev build's, not the public one's" }));
}
