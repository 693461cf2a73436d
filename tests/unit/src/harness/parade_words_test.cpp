/*
 * Checks the text side of the parade: reading numbers and hero names from launch words, the
 * statistics over frame times, and the exact wording of the lines. The last test checks that the
 * decision whether to parade is taken once and then kept until forgotten.
 */
#include "src/harness/parade_words.h"

#include "tests/fakes/packs.h"
#include "tests/unit/src/harness/launch_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavik::harness::ParadeWords;
using Words = std::vector<std::string>;
using Gaps = std::vector<double>;

TEST(ParadeWords, Numbers)
{
    struct Case {
        Words words;
        std::int64_t rounds;
    };
    // A value counts only when it is a whole number above zero; `2.0`, 0 and an empty value give
    // the default. An unusable first word is not passed over for a later one, so 0 followed by 5
    // still gives 3.
    Case const cases[] = {
        { {}, 3 },
        { { "parade_rounds=2" }, 2 },
        { { "parade_rounds=0" }, 3 },
        { { "parade_rounds=-2" }, 3 },
        { { "parade_rounds=two" }, 3 },
        { { "parade_rounds=2.0" }, 3 },
        { { "parade_rounds=" }, 3 },
        // Only the first word with the key is read.
        { { "parade_rounds=0", "parade_rounds=5" }, 3 },
        { { "parade_rounds=4", "parade_rounds=5" }, 4 },
        { { "parade_roundsx=4" }, 3 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : c.words.front());
        EXPECT_EQ(ParadeWords::number(c.words, ParadeWords::ROUNDS, ParadeWords::DEFAULT_ROUNDS), c.rounds);
    }
}

TEST(ParadeWords, HeroesAreNotTrimmed)
{
    // Empty parts are dropped and the second word is not read.
    EXPECT_EQ(ParadeWords::heroes(Words { "parade_heroes=a, b,,c", "parade_heroes=d" }), (Words { "a", " b", "c" }));
    EXPECT_TRUE(ParadeWords::heroes(Words { "parade" }).empty());
}

TEST(ParadeWords, Statistics)
{
    Gaps const none;
    EXPECT_EQ(ParadeWords::mean(none), 0.0);
    EXPECT_EQ(ParadeWords::p95(none), 0.0);
    EXPECT_EQ(ParadeWords::most(none), 0.0);
    EXPECT_EQ(ParadeWords::slow(none), 0);

    Gaps twenty;
    for (int i = 20; i >= 1; --i)
        twenty.push_back(i);
    // ceil(0.95 × 20) = 19: the 19th smallest, not the largest.
    EXPECT_EQ(ParadeWords::p95(twenty), 19.0);
    EXPECT_EQ(ParadeWords::p95(Gaps { 7.0 }), 7.0);
    // ceil(0.95 × 2) = 2, so the second smallest counts, though it comes first in the list.
    EXPECT_EQ(ParadeWords::p95(Gaps { 3.0, 1.0 }), 3.0);
    EXPECT_DOUBLE_EQ(ParadeWords::mean(twenty), 10.5);
    EXPECT_EQ(ParadeWords::most(twenty), 20.0);
    // A frame of exactly SLOW_MS is not slow.
    EXPECT_EQ(ParadeWords::slow(Gaps { 33.4, 33.5, 16.7, 50.0 }), 2);
}

TEST(ParadeWords, Lines)
{
    Gaps const quiet { 16.0, 17.0 };
    Gaps const cast { 10.0, 40.0, 20.0 };
    // The mean is 70 / 3 = 23.33; p95 is the ceil(0.95 × 3) = 3rd smallest, so it equals the
    // maximum.
    EXPECT_EQ(ParadeWords::line(2, "dornik", "Q", "dornik_q", 51200, quiet, cast, 4),
        "parade: r=2 hero=dornik key=Q ability=dornik_q at=51200 quiet_n=2 quiet_mean_ms=16.50 cast_n=3 "
        "cast_mean_ms=23.33 cast_p95_ms=40.00 cast_max_ms=40.00 slow=1 fx=4");
    EXPECT_EQ(ParadeWords::line(1, "a", "R", "", 0, {}, {}, 0),
        "parade: r=1 hero=a key=R ability= at=0 quiet_n=0 quiet_mean_ms=0.00 cast_n=0 cast_mean_ms=0.00 "
        "cast_p95_ms=0.00 cast_max_ms=0.00 slow=0 fx=0");
    EXPECT_EQ(ParadeWords::skipped(0, "dornik", "-", "no_match"), "parade: skip r=0 hero=dornik key=- why=no_match");
}

TEST(ParadeWords, LaunchIsTakenOnceAndARefusalIsSaid)
{
    tavik::test::LaunchScope scope;
    tavik::test::CaughtLog log;
    scope.facts.exported = true;
    scope.facts.user_dir = "/data/user/0/com.tavik/files";
    scope.facts.args = { "--perf=parade,parade_rounds=2" };
    // wanted() and launch() both ask, yet the refusal is logged once. The app name in it is the
    // folder above `files` in `user_dir`.
    EXPECT_FALSE(ParadeWords::wanted());
    EXPECT_TRUE(ParadeWords::launch().empty());
    EXPECT_EQ(log.out, (Words { "parade: refused, a release build of app 'com.tavik' never parades" }));

    // A permitted run keeps the launch words from its first use on.
    tavik::test::LaunchScope::forget();
    log.out.clear();
    scope.facts.exported = false;
    EXPECT_TRUE(ParadeWords::wanted());
    scope.facts.args = {};
    // Forgetting the launch words alone changes nothing here, because ParadeWords has its own kept
    // copy.
    tavik::harness::LaunchWords::forget();
    EXPECT_EQ(ParadeWords::launch(), (Words { "parade", "parade_rounds=2" }));
    EXPECT_TRUE(log.out.empty());
}
