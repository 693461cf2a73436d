/*
 * Tests how launch words are cut up, when a build may take them, and where a value comes from. The
 * first three tests call functions that work on their arguments alone; the rest set the facts and
 * files of a LaunchScope and ask LaunchWords for the result. Words are kept after the first
 * reading, so changed facts or files count only after forget(). A value is looked up on the
 * command line first, then in the file.
 */
#include "src/harness/launch_words.h"

#include "tests/unit/src/harness/launch_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavik::harness::LaunchWords;
using Words = std::vector<std::string>;

namespace {

constexpr char const* PERF_FILE = "/sdcard/Android/data/com.tavik.perf/files/perf.txt";
// The app id in this folder, com.tavik.perf, leads to PERF_FILE although that file lies in another
// folder, so a test with this user_dir has to put its words under PERF_FILE.
constexpr char const* PERF_DIR = "/data/user/0/com.tavik.perf/files";

}

TEST(LaunchWords, WordsOfRawWords)
{
    struct Case {
        Words raw;
        Words words;
    };
    // A word is split at line feeds, then each part is trimmed and loses its "--"; trimming first
    // is what lets "  --parade_rounds=2  " lose its dashes. A "perf=" word is split again at
    // commas, so "storm_heroes=a, b ,c" comes apart as three pieces, and b and c, having no "=",
    // rejoin the hero list.
    Case const cases[] = {
        { { "--parade", "  --parade_rounds=2  " }, { "parade", "parade_rounds=2" } },
        // Only line feeds split a command-line word; its spaces stay.
        { { "--parade_heroes=a b" }, { "parade_heroes=a b" } },
        { { "storm\n\n --storm_secs=5 \n" }, { "storm", "storm_secs=5" } },
        // One leading "--" goes, not two; empty words go.
        { { "----x", "--", "", "  " }, { "--x" } },
        { { "--perf=parade,parade_heroes=a,b,parade_rounds=2" }, { "parade", "parade_heroes=a,b", "parade_rounds=2" } },
        { { "--perf=storm,storm_heroes=a, b ,c" }, { "storm", "storm_heroes=a,b,c" } },
        // A piece without "=" that follows no hero list is a switch of its own; any other key closes the list.
        { { "--perf=lone,x=1,tail" }, { "lone", "x=1", "tail" } },
        { { "--perf=parade_heroes=a,b,gap=3,c" }, { "parade_heroes=a,b", "gap=3", "c" } },
        { { "perf=,, ,storm" }, { "storm" } },
        { { "--perf=" }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.raw.empty() ? "" : c.raw.front());
        EXPECT_EQ(LaunchWords::words_of(c.raw), c.words);
    }
}

TEST(LaunchWords, AppIdAndItsFile)
{
    struct Case {
        std::string_view user_dir;
        std::string_view app;
    };
    // The id is the piece right before "files", and it must have a dot: "tavik" in
    // /data/user/0/tavik/files gives nothing. What follows "files" does not matter, as the cache
    // folder shows.
    Case const cases[] = {
        { "/data/user/0/com.tavik.perf/files", "com.tavik.perf" },
        { "/data/user/0/com.tavik.perf/files/", "com.tavik.perf" },
        { "/storage/emulated/0/Android/data/com.tavik/files/cache", "com.tavik" },
        // The last "files" after a dotted piece counts.
        { "/a.b/files/c.d/files", "c.d" },
        { "/home/me/.local/share/tavik", "" },
        { "/data/user/0/tavik/files", "" },
        { "files", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.user_dir);
        EXPECT_EQ(LaunchWords::app_id(c.user_dir), c.app);
    }
    EXPECT_EQ(LaunchWords::android_file("com.tavik.perf"), PERF_FILE);
    EXPECT_EQ(LaunchWords::android_file(""), "");
}

TEST(LaunchWords, PermissionRule)
{
    struct Case {
        bool exported;
        bool debug;
        std::string_view app;
        bool marked;
        bool allowed;
    };
    // A build that is not exported takes words without further conditions. An exported one needs
    // one of three things: debug, an app id ending in ".perf", or the mark.
    Case const cases[] = {
        { false, false, "", false, true },
        { true, false, "", false, false },
        { true, false, "com.tavik", false, false },
        { true, true, "com.tavik", false, true },
        { true, false, "com.tavik.perf", false, true },
        // ".perf" must end the id.
        { true, false, "com.tavik.perf.x", false, false },
        { true, false, "com.tavik", true, true },
        { true, true, "com.tavik.perf", true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exported << c.debug << " " << c.app << " " << c.marked);
        EXPECT_EQ(LaunchWords::allowed(c.exported, c.debug, c.app, c.marked), c.allowed);
    }

    struct Mark {
        std::string_view build_text;
        bool marked;
    };
    // Only a JSON object with the boolean true counts; the string "true", the number 1 and text
    // that does not parse leave the build unmarked.
    Mark const marks[] = {
        { "", false },
        { "not json", false },
        { "[true]", false },
        { "{}", false },
        { R"({"perf_app": true})", true },
        { R"({"perf_app": false})", false },
        { R"({"perf_app": "true"})", false },
        { R"({"perf_app": 1})", false },
    };
    for (auto const& m : marks) {
        SCOPED_TRACE(m.build_text);
        EXPECT_EQ(LaunchWords::perf_mark(m.build_text), m.marked);
    }
}

TEST(LaunchWords, AReleaseBuildRefusesWordsFromEverySource)
{
    tavik::test::LaunchScope scope;
    scope.facts.exported = true;
    scope.facts.android = true;
    scope.facts.user_dir = "/data/user/0/com.tavik/files";
    scope.facts.args = { "--parade", "--storm_secs=3" };
    scope.files["/sdcard/Android/data/com.tavik/files/perf.txt"] = "storm";
    EXPECT_FALSE(LaunchWords::permitted());
    EXPECT_TRUE(LaunchWords::all().empty());
    EXPECT_EQ(LaunchWords::value("storm_secs"), "");
    EXPECT_EQ(scope.reads, 0);

    // The same build marked in its build facts takes them.
    LaunchWords::forget();
    // The mark alone now permits the build, as its app id has no ".perf" ending. The file's word
    // follows the two from the command line.
    scope.facts.build_text = R"({"perf_app": true, "binary": "x"})";
    EXPECT_EQ(LaunchWords::all(), (Words { "parade", "storm_secs=3", "storm" }));
}

TEST(LaunchWords, TheCommandLineComesBeforeTheFile)
{
    tavik::test::LaunchScope scope;
    scope.facts.exported = true;
    scope.facts.android = true;
    scope.facts.user_dir = PERF_DIR;
    scope.facts.args = { "--storm_secs=3", "--empty=", "--spaced=a b" };
    // In the file spaces part words as line feeds do, so the first line holds two; on the command
    // line "spaced=a b" stays one.
    scope.files[PERF_FILE] = "storm_secs=9  parade_gap_ms=7\nempty=x\n";

    EXPECT_EQ(LaunchWords::args(), (Words { "storm_secs=3", "empty=", "spaced=a b" }));
    EXPECT_EQ(LaunchWords::file(), (Words { "storm_secs=9", "parade_gap_ms=7", "empty=x" }));
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string_view source;
    };
    // Keys match whole: "storm_sec" does not find "storm_secs". For "empty" the file's x is not
    // used, because the command line has the key.
    Case const cases[] = {
        { "storm_secs", "3", LaunchWords::FROM_ARGS },
        { "parade_gap_ms", "7", LaunchWords::FROM_FILE },
        // A key and "=" with nothing after reads as "" like an absent key, and still comes from the command line.
        { "empty", "", LaunchWords::FROM_ARGS },
        { "spaced", "a b", LaunchWords::FROM_ARGS },
        { "absent", "", "" },
        { "storm_sec", "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LaunchWords::value(c.key), c.value);
        EXPECT_EQ(LaunchWords::source(c.key), c.source);
    }
}

TEST(LaunchWords, TheFileIsReadOnAndroidOnlyAndOncePerRun)
{
    tavik::test::LaunchScope scope;
    scope.facts.user_dir = PERF_DIR;
    scope.files[PERF_FILE] = "parade";
    EXPECT_TRUE(LaunchWords::all().empty());
    EXPECT_EQ(scope.reads, 0);

    LaunchWords::forget();
    scope.facts.android = true;
    EXPECT_EQ(LaunchWords::all(), (Words { "parade" }));
    // The file changes after it was read, and the calls below still see parade with one read
    // counted; only forget() lets storm in.
    scope.files[PERF_FILE] = "storm";
    (void)LaunchWords::all();
    (void)LaunchWords::value("x");
    EXPECT_EQ(LaunchWords::file(), (Words { "parade" }));
    EXPECT_EQ(scope.reads, 1);

    LaunchWords::forget();
    EXPECT_EQ(LaunchWords::file(), (Words { "storm" }));
    EXPECT_EQ(scope.reads, 2);

    // A folder without an app id has no file to read.
    LaunchWords::forget();
    scope.facts.user_dir = "/home/me/.local/share/tavik";
    EXPECT_TRUE(LaunchWords::file().empty());
    EXPECT_EQ(scope.reads, 2);
}

TEST(LaunchWords, HoldFixesTheWords)
{
    tavik::test::LaunchScope scope;
    Words const said { "--parade", "perf=storm,storm_secs=2" };
    Words const file { "x=1" };
    // Held command-line words go through the same splitting as real ones, so the perf= word
    // becomes two, and the file's words come last. With false as the third argument nothing is let
    // through.
    LaunchWords::hold(said, file);
    EXPECT_EQ(LaunchWords::all(), (Words { "parade", "storm", "storm_secs=2", "x=1" }));
    LaunchWords::hold(said, file, false);
    EXPECT_TRUE(LaunchWords::all().empty());
}
