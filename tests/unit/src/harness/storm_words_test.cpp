/*
 * Checks how launch words become a storm's heroes, keys, length and seed, and how recorded gaps
 * become its log lines. The earlier tests call static functions on plain lists and compare the
 * results. The last two need a LaunchScope, because there the answer comes from the launch facts
 * and is kept for the run; they also check that a refusal is said once and how often the heroes
 * are asked for.
 */
#include "src/harness/storm_words.h"

#include "engine/value/json.h"
#include "tests/fakes/packs.h"
#include "tests/unit/src/harness/launch_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavik::harness::StormWords;
using Words = std::vector<std::string>;
using Gaps = std::vector<double>;

namespace {

// Counts from 1: a prefix of h and n = 3 give h1, h2, h3.
Words ids(std::string_view prefix, int n)
{
    Words made;
    for (int i = 1; i <= n; ++i)
        made.push_back(std::string(prefix) + std::to_string(i));
    return made;
}

std::string joined(Words const& words)
{
    std::string text;
    for (auto const& word : words)
        text += (text.empty() ? "" : ",") + word;
    return text;
}

// A seat carries just its hero, the field that played() compares.
engine::Array roster_of(Words const& heroes)
{
    engine::Array roster;
    for (auto const& hero : heroes)
        roster.push_back(engine::Dict { { "hero", hero } });
    return roster;
}

}

TEST(StormWords, Heroes)
{
    Words const offered { "a", "b", "c" };
    Words const eleven = ids("h", 11);
    struct Case {
        std::string_view what;
        Words words;
        Words offered;
        Words heroes;
        Words unoffered;
    };
    // A storm takes an even number of heroes, ten at most: 11 come down to 10, 9 to 8 and 1 to
    // none. A blank list falls back to the offered heroes, but a list with one usable name does
    // not. Names keep the order they were given in, and unoffered() keeps repeats, so x named
    // twice is listed twice.
    Case const cases[] = {
        { "three offered, none named: the first two", {}, offered, { "a", "b" }, {} },
        { "eleven named: ten, even already", { "storm_heroes=" + joined(eleven) }, eleven, ids("h", 10), {} },
        { "nine named: eight", { "storm_heroes=" + joined(ids("h", 9)) }, eleven, ids("h", 8), {} },
        { "trimmed, each once, unoffered left out", { "storm_heroes= b ,x,b,, c,x" }, offered, { "b", "c" },
            { "x", "x" } },
        { "a blank list names none: the offered", { "storm_heroes=,," }, offered, { "a", "b" }, {} },
        { "one left: none", { "storm_heroes=a" }, offered, {}, {} },
        { "the first key counts", { "storm_heroes=c,a", "storm_heroes=b" }, offered, { "c", "a" }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StormWords::heroes(c.words, c.offered), c.heroes);
        EXPECT_EQ(StormWords::unoffered(c.words, c.offered), c.unoffered);
    }
}

TEST(StormWords, KeysSecsAndSeed)
{
    struct Case {
        std::string_view said;
        std::string_view capitals;
    };
    // Letters other than q, w, e and r are dropped, case does not matter, and a repeat counts
    // once. When nothing is left, as with xyz, the storm gets all four keys.
    Case const cases[] = {
        { "storm_keys=rrq", "RQ" },
        { "storm_keys=WqX", "WQ" },
        { "storm_keys=xyz", "QWER" },
        { "storm_keys=", "QWER" },
        { "storm", "QWER" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(StormWords::capitals(StormWords::keys(Words { std::string(c.said) })), c.capitals);
    }
    // keys() gives small letters in the order named; the capitals are for the log.
    EXPECT_EQ(StormWords::keys(Words { "storm_keys=rrq" }), (Words { "r", "q" }));
    EXPECT_EQ(StormWords::secs(Words {}), 60);
    EXPECT_EQ(StormWords::secs(Words { "storm_secs=1" }), 1);
    // Zero seconds would record nothing, so it falls back to 60 as a missing word does.
    EXPECT_EQ(StormWords::secs(Words { "storm_secs=0" }), 60);
    EXPECT_EQ(StormWords::seed_of(Words {}), 1058);
    EXPECT_EQ(StormWords::seed_of(Words { "storm_seed=7" }), 7);
}

TEST(StormWords, PlayedComparesSortedSeatsWithDuplicates)
{
    // Sorted, this is a, a, b, c. The seats c, a, b, b hold the same three heroes but sort to a,
    // b, b, c, so a comparison of sets would pass where this one has to fail.
    Words const storm { "a", "b", "a", "c" };
    EXPECT_TRUE(StormWords::played(roster_of({ "c", "a", "b", "a" }), storm));
    EXPECT_FALSE(StormWords::played(roster_of({ "c", "a", "b", "b" }), storm));
    EXPECT_FALSE(StormWords::played(roster_of({ "c", "a", "b" }), storm));
    // Two empty lists are equal, yet an empty roster counts as not played.
    EXPECT_FALSE(StormWords::played(roster_of({}), {}));
}

TEST(StormWords, Statistics)
{
    Gaps const none;
    EXPECT_EQ(StormWords::percentile(none, 50), 0.0);
    EXPECT_EQ(StormWords::worst(none), 0.0);
    // Listed from high to low, so the function has to sort. The rank is p percent of the count,
    // rounded up: 50 gives the 5th of ten, 95 gives 9.5 and so the 10th. For p = 0 the rank is
    // raised to the first.
    Gaps const ten { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    EXPECT_EQ(StormWords::percentile(ten, 50), 5.0);
    EXPECT_EQ(StormWords::percentile(ten, 95), 10.0);
    EXPECT_EQ(StormWords::percentile(ten, 99), 10.0);
    EXPECT_EQ(StormWords::percentile(ten, 0), 1.0);
    EXPECT_EQ(StormWords::percentile(ten, 100), 10.0);

    StormWords::Seconds const seconds { { 16.0, 17.0 }, {}, { 40.0, 10.0 }, { 23.0 } };
    EXPECT_EQ(StormWords::joined(seconds), (Gaps { 16.0, 17.0, 40.0, 10.0, 23.0 }));
    // This is a share of seconds, not of frames: a second counts once if a gap in it is above the
    // limit. 17, 40 and 23 lie in three of the four seconds, which makes 75, where frames would
    // give 3 of 5, or 60. The empty second still counts in the four.
    EXPECT_EQ(StormWords::over(seconds, 16.7), 75.0);
    EXPECT_EQ(StormWords::over(seconds, 22.2), 50.0);
    EXPECT_EQ(StormWords::over(seconds, 33.3), 25.0);
    EXPECT_EQ(StormWords::over({}, 16.7), 0.0);
    // Means 16.5, 0, 25, 23: the third; ties go to the first.
    EXPECT_EQ(StormWords::busiest(seconds), 3);
    // Seconds are numbered from 1, as in the log, which leaves 0 to mean that there was none.
    EXPECT_EQ(StormWords::busiest({ { 5.0 }, { 5.0 } }), 1);
    EXPECT_EQ(StormWords::busiest({}), 0);
}

TEST(StormWords, Lines)
{
    EXPECT_EQ(StormWords::second_line(3, Gaps { 16.0, 18.0 }, 12, Gaps { 1.0, 2.0 }),
        "storm: s=3 frames=2 mean=17.00 worst=18.00 fx=12 core=1.50");
    EXPECT_EQ(StormWords::second_line(4, {}, 0, {}), "storm: s=4 frames=0 mean=0.00 worst=0.00 fx=0 core=0.00");

    StormWords::Seconds const seconds { { 16.0, 17.0 }, { 40.0 } };
    StormWords::Seconds const core { { 1.0 }, { 2.0, 3.0 } };
    // The means run over the frames of both seconds together: (16 + 17 + 40) / 3 = 24.33 and, for
    // the core, (1 + 2 + 3) / 3 = 2.00. A mean of the two core means would be 1.75.
    EXPECT_EQ(StormWords::summary(4, Words { "q", "r" }, 1058, seconds, 9, core),
        "storm: summary heroes=4 keys=QR seed=1058 secs=2 frames=3 mean=24.33 p50=17.00 p95=40.00 p99=40.00 "
        "worst=40.00 over16.7=100.0 over22.2=50.0 over33.3=50.0 busiest_s=2 fx_peak=9 core=2.00");
}

TEST(StormWords, LaunchRefusals)
{
    struct Case {
        std::string_view what;
        bool exported;
        Words args;
        bool wanted;
        Words said;
    };
    // --perf=storm is a way of asking too, with the storm's words after the comma, so a release
    // build has something to refuse. The parade alone gives no line, as no storm was asked for.
    Case const cases[] = {
        { "asked", false, { "--storm" }, true, {} },
        { "beside the parade", false, { "--storm", "--parade" }, false,
            { "storm: refused, the parade was asked too: one at a time" } },
        { "a release build", true, { "--perf=storm,storm_secs=2" }, false,
            { "storm: refused, a release build of app 'com.tavik' never storms" } },
        { "not asked", false, { "--parade" }, false, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Scope and log are new in each pass, so a refusal said in one case does not count for the
        // next.
        tavik::test::LaunchScope scope;
        tavik::test::CaughtLog log;
        scope.facts.exported = c.exported;
        scope.facts.user_dir = "/data/user/0/com.tavik/files";
        scope.facts.args = c.args;
        EXPECT_EQ(StormWords::wanted(), c.wanted);
        (void)StormWords::launch();
        (void)StormWords::wanted();
        // wanted() ran twice and launch() once, yet the refusal is in the log a single time.
        EXPECT_EQ(log.out, c.said);
    }
}

TEST(StormWords, TheHouseOptionsAreWorkedOutOncePerRun)
{
    tavik::test::LaunchScope scope;
    // The storm's words are read with leading dashes as well.
    scope.facts.args = { "--storm", "--storm_heroes=b, x ,a", "--storm_keys=ew" };
    int asked = 0;
    StormWords::picks = [&] {
        ++asked;
        return engine::Array { engine::Dict { { "id", "a" } }, engine::Dict { { "id", "b" } },
            engine::Dict { { "id", "c" } } };
    };
    EXPECT_EQ(StormWords::offered(), (Words { "a", "b", "c" }));
    EXPECT_EQ(engine::json::write(StormWords::storm()), R"({"heroes":["b","a"],"keys":["e","w"]})");
    (void)StormWords::storm();
    // One for offered() and one for the first storm(); the second storm() returns the answer that
    // was kept.
    EXPECT_EQ(asked, 2);

    // Not asked: an empty object, and the core is not asked for its heroes.
    tavik::test::LaunchScope::forget();
    tavik::test::CaughtLog log;
    // These take effect because forget() came first; the options kept from above would hide them.
    scope.facts.args = { "--parade", "--storm" };
    EXPECT_TRUE(StormWords::storm().empty());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(log.out, (Words { "storm: refused, the parade was asked too: one at a time" }));
}
