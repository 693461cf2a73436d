/*
 * Checks how engine::Arguments sorts a command line into the engine's own options and the user's
 * arguments. Parsing gives a result that holds either the arguments or a reason word from why(),
 * so the tests assert ok() before they read through it. A bare "--" ends the engine's part: what
 * follows is neither interpreted nor checked.
 */
#include "engine/os/arguments.h"

#include <gtest/gtest.h>

using engine::Arguments;
using Words = std::vector<std::string>;

TEST(Arguments, SplitsEngineOptionsFromUserArguments)
{
    // The words are split between own and user with their order kept; the first "--" lands in
    // neither, though all() still has it. An empty optional means the option was not given.
    struct Case {
        Words words;
        Words own;
        Words user;
        bool headless;
        std::optional<std::string> user_dir;
        std::optional<std::string> content;
    };
    // In the repeated --user-dir row the last one wins, so user_dir() is "b", while own() keeps
    // both words. An engine option counts only when spelled exactly, so "--headless=1" passes to
    // the user without an error.
    Case const cases[] = {
        { {}, {}, {}, false, {}, {} },
        { { "--headless", "--smoke" }, { "--headless" }, { "--smoke" }, true, {}, {} },
        { { "--server=a:1", "--user-dir=/tmp/u", "--content=/c", "--local" }, { "--user-dir=/tmp/u", "--content=/c" },
            { "--server=a:1", "--local" }, false, "/tmp/u", "/c" },
        // After the first "--" every word is the user's, engine options and later "--" included.
        { { "--smoke", "--", "--headless", "--", "--user-dir=/x" }, {},
            { "--smoke", "--headless", "--", "--user-dir=/x" }, false, {}, {} },
        { { "--user-dir=a", "--user-dir=b" }, { "--user-dir=a", "--user-dir=b" }, {}, false, "b", {} },
        // Near misses are the user's.
        { { "--user-dir", "--headless=1", "-headless", "--contents=/c" }, {},
            { "--user-dir", "--headless=1", "-headless", "--contents=/c" }, false, {}, {} },
        { { "plain", "--", "" }, {}, { "plain", "" }, false, {}, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto args = Arguments::parse("tavik", c.words);
        ASSERT_TRUE(args.ok()) << args.detail();
        EXPECT_EQ(args->all(), c.words);
        EXPECT_EQ(args->own(), c.own);
        EXPECT_EQ(args->user(), c.user);
        EXPECT_EQ(args->headless(), c.headless);
        EXPECT_EQ(args->user_dir(), c.user_dir);
        EXPECT_EQ(args->content(), c.content);
    }
}

// One bad option refuses the whole command line, even beside a good word such as "--smoke".
TEST(Arguments, RefusesAnOptionWithoutItsFolder)
{
    for (auto const* word : { "--user-dir=", "--content=" }) {
        SCOPED_TRACE(word);
        auto args = Arguments::parse("tavik", { "--smoke", word });
        ASSERT_FALSE(args.ok());
        EXPECT_EQ(args.why(), "empty_option");
    }
    // The user's own words may be anything.
    EXPECT_TRUE(Arguments::parse("tavik", { "--", "--user-dir=" }).ok());
}

// The name must match exactly: "ios" and "Linux " with its trailing space are refused, not
// corrected or ignored. Without the option platform() is empty and does not fall back to the
// running system.
TEST(Arguments, PlatformNamesTheSystemTheRunStandsFor)
{
    for (std::string_view system : { "Android", "iOS", "Web", "Windows", "macOS", "Linux" }) {
        SCOPED_TRACE(system);
        auto args = Arguments::parse("tavik", { "--platform=" + std::string(system), "--shell" });
        ASSERT_TRUE(args.ok());
        EXPECT_EQ(args->platform(), std::string(system));
        EXPECT_EQ(args->own(), std::vector<std::string> { "--platform=" + std::string(system) });
        EXPECT_EQ(args->user(), std::vector<std::string> { "--shell" });
    }
    EXPECT_FALSE(Arguments::parse("tavik", {}).value().platform());
    for (std::string word : { "--platform=", "--platform=ios", "--platform=Linux ", "--platform=Haiku" }) {
        SCOPED_TRACE(word);
        auto args = Arguments::parse("tavik", { word });
        ASSERT_FALSE(args.ok());
        EXPECT_EQ(args.why(), "unknown_platform");
    }
    // After "--" it is the user's word.
    auto args = Arguments::parse("tavik", { "--", "--platform=Haiku" });
    ASSERT_TRUE(args.ok());
    EXPECT_FALSE(args->platform());
}

// Unlike the options written with "=", --max-fps takes the following word as its value, and both
// words go to own().
TEST(Arguments, TheEngineCapTakesTheNextWord)
{
    auto args = Arguments::parse("tavik", { "--smoke", "--max-fps", "30", "--local" });
    ASSERT_TRUE(args.ok()) << args.detail();
    EXPECT_EQ(args->max_fps(), 30);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(args->own(), (Words { "--max-fps", "30" }));
    EXPECT_EQ(args->user(), (Words { "--smoke", "--local" }));
    EXPECT_EQ(args->all(), (Words { "--smoke", "--max-fps", "30", "--local" }));
    // Zero is a valid value and differs from an absent option, which leaves max_fps() empty.
    EXPECT_EQ(Arguments::parse("tavik", { "--max-fps", "0" })->max_fps(), 0);
    EXPECT_FALSE(Arguments::parse("tavik", { "--local" })->max_fps().has_value());
    EXPECT_EQ(Arguments::parse("tavik", { "--", "--max-fps" })->user(), (Words { "--max-fps" }));
    // Refused are a missing value, a word that is no number, a negative number and a fraction.
    for (Words const& bad : { Words { "--max-fps" }, Words { "--max-fps", "fast" }, Words { "--max-fps", "-1" },
             Words { "--max-fps", "30.5" } }) {
        SCOPED_TRACE(testing::PrintToString(bad));
        auto refused = Arguments::parse("tavik", bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.why(), "bad_max_fps");
    }
}

TEST(Arguments, KeepsTheProgramFromArgv)
{
    // The first entry becomes program() and the remaining three are the words to sort.
    // "--headless" stands before the "--", so it is the engine's and has_user() does not find it.
    char const* argv[] = { "/usr/bin/tavik", "--headless", "--", "--restarted" };
    auto args = Arguments::parse(4, argv);
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(args->program(), "/usr/bin/tavik");
    EXPECT_TRUE(args->has_user("--restarted"));
    EXPECT_FALSE(args->has_user("--headless"));
}
