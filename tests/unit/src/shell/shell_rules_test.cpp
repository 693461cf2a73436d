// The shell host's static rules, as tables of cases.

#include "src/shell/shell_host.h"

#include "engine/draw/canvas_item.h"
#include "engine/io/file.h"
#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/value/json.h"
#include "src/app/threaded_reads.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using tavik::shell::ShellHost;
using Words = std::vector<std::string>;

// The answer depends on where the host runs. On the Web the query's "shell" decides and an
// exported build alone is not enough. On a phone an export or "--shell" turns the host on. Windows
// stays off even with "--shell", and Linux even when exported.
TEST(ShellRules, Asked)
{
    struct Case {
        Words args;
        std::string shell;
        bool exported;
        std::string os;
        bool hosted;
    };
    // The fifth case gives both words at once: "--no-shell" wins over "--shell". The sixth and
    // seventh differ in more than the system: iOS is exported and hosted without any word, Android
    // is neither.
    Case const cases[] = {
        { {}, "1", false, "Web", true },
        { {}, "0", false, "Web", false },
        { {}, "", true, "Web", false },
        { { "--shell" }, "", false, "Windows", false },
        { { "--shell", "--no-shell" }, "", false, "Android", false },
        { {}, "", true, "iOS", true },
        { {}, "", false, "Android", false },
        { { "--shell" }, "", false, "Android", true },
        { {}, "", true, "Linux", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.os + " shell=" + c.shell);
        engine::Dict query;
        // An empty shell stands for a query without the key, so the third case tests an absent key
        // and not an empty value.
        if (!c.shell.empty())
            query.set("shell", c.shell);
        EXPECT_EQ(ShellHost::asked(c.args, query, c.exported, c.os == "Web", c.os), c.hosted);
    }
}

TEST(ShellRules, TheWordsAndTablesOfTheHost)
{
    struct Case {
        std::string_view name;
        std::string_view value;
        std::string_view wanted;
    };
    // The words are spelled out here because a command line carries them as plain text. Those that
    // end in "=" are prefixes, with the value in the same argument. Other tests pass
    // "--shell-no-splash" and "--shell-auto=" as literals, so a changed constant would no longer
    // match them.
    Case const cases[] = {
        { "NO_SHELL_ARG", ShellHost::NO_SHELL_ARG, "--no-shell" },
        { "NO_SPLASH_ARG", ShellHost::NO_SPLASH_ARG, "--shell-no-splash" },
        { "SPEED_ARG", ShellHost::SPEED_ARG, "--splash-speed=" },
        { "PROBE_ARG", ShellHost::PROBE_ARG, "--shell-probe" },
        { "AUTO_ARG", ShellHost::AUTO_ARG, "--shell-auto=" },
        { "UNLOAD_PAGE_ARG", ShellHost::UNLOAD_PAGE_ARG, "--shell-unload-page" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.value, c.wanted) << c.name;
    EXPECT_EQ(ShellHost::HOSTED, (std::array<std::string_view, 2> { "Android", "iOS" }));
    // Just the tail of the class name is fixed here, so the package in front of it may change
    // without breaking this test.
    EXPECT_TRUE(ShellHost::ANDROID_CLASS.ends_with("htmlshell.HtmlShell"));
    EXPECT_EQ(ShellHost::POLL_MOST, 8);
    // Ties the table to the rule: for every system listed, idle_rule must answer the table's rate
    // as its cap when idle, not the 60 passed in.
    for (auto const& [system, fps] : ShellHost::IDLE_FPS)
        EXPECT_EQ(ShellHost::idle_rule(system, true, 60, true).cap, fps) << system;
}

TEST(ShellRules, SplashesAndTheirSpeed)
{
    EXPECT_TRUE(ShellHost::splashes("Android", Words {}));
    EXPECT_TRUE(ShellHost::splashes("iOS", Words { "--shell" }));
    EXPECT_FALSE(ShellHost::splashes("iOS", Words { "--shell-no-splash" }));
    EXPECT_FALSE(ShellHost::splashes("Web", Words {}));
    EXPECT_FALSE(ShellHost::splashes("Linux", Words {}));

    struct Case {
        Words args;
        double speed;
    };
    // Half speed is the lowest accepted: 0.5 is taken, while 0.49 falls back to the default. 3.0
    // is still accepted. The whole rest of the argument must be a number, so "2x" is refused and
    // not read as 2. With 4 and then 2 given, the answer is 2.
    Case const cases[] = {
        { { "--splash-speed=4", "--splash-speed=2" }, 2.0 },
        { { "--splash-speed=fast" }, 1.7 },
        { { "--splash-speed=0.5" }, 0.5 },
        { { "--splash-speed=3.0" }, 3.0 },
        { { "--splash-speed=0.49" }, 1.7 },
        { { "--splash-speed=2x" }, 1.7 },
        { { "--splash-speed=" }, 1.7 },
        { {}, 1.7 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        // The 1.7 is the caller's default and lies inside the accepted range, so a refused word
        // shows up as 1.7. Exact comparison works because 0.5, 2 and 3 have exact binary forms and
        // the default comes back untouched.
        EXPECT_EQ(ShellHost::splash_speed(c.args, 1.7), c.speed);
    }
}

TEST(ShellRules, AutoWords)
{
    struct Case {
        Words args;
        // First the milliseconds before leaving, then the number of matches, as the "auto" reply
        // later names them. An empty list means the argument was not given, which differs from an
        // argument without values, { 40000, 1 }.
        std::vector<std::int64_t> words;
    };
    // Empty pieces are skipped, but a piece that is no number keeps its place and takes that
    // place's default. So ",,5000,,2" gives 5000 and 2, while "soon,3" gives 40000 and 3. When the
    // argument is given twice, the first one counts.
    Case const cases[] = {
        { {}, {} },
        { { "--shell" }, {} },
        { { "--shell-auto=" }, { 40000, 1 } },
        { { "--shell-auto=30000" }, { 30000, 1 } },
        { { "--shell-auto=soon,3" }, { 40000, 3 } },
        { { "--shell-auto=,,5000,,2" }, { 5000, 2 } },
        { { "--shell-auto=5000,many" }, { 5000, 1 } },
        { { "--shell-auto=1,2", "--shell-auto=3,4" }, { 1, 2 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        EXPECT_EQ(ShellHost::auto_words(c.args), c.words);
    }
}

TEST(ShellRules, PageGroundReadsOnlyTheHtmlTagNearTheTop)
{
    // The fallback is set in capitals on purpose: it comes back as "#abcdef", while a colour found
    // in the page keeps its own case, as "#A0b1C2" shows. A result in small letters therefore
    // tells that the page's colour was not used.
    ShellHost::boot_ground = "#ABCDEF";
    // The comment puts 4 + 400 + 3 = 407 characters before the html tag. Its colour is valid, so
    // the fallback in this case can come only from the tag's distance from the top.
    std::string const far = "<!--" + std::string(400, ' ') + R"(--><html style="background:#123456">)";
    struct Case {
        std::string text;
        std::string colour;
    };
    Case const cases[] = {
        { R"(<!doctype html><html style="background: #12ab34">)", "#12ab34" },
        { R"(<html lang="az" style="color:#fff;background:#A0b1C2;">)", "#A0b1C2" },
        { R"(<html style="background:	 #000fff">)", "#000fff" },
        { R"(<html><body style="background:#123456">)", "#abcdef" },
        { R"(<html style="background:red">)", "#abcdef" },
        { R"(<html style="background:#12345">)", "#abcdef" },
        { far, "#abcdef" },
        { "no tag at all", "#abcdef" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShellHost::page_ground(c.text), c.colour);
    }
    // With no usable boot colour the ground is black, whether the text is wrong or empty. Clearing
    // the static also leaves no colour behind for the tests that run after this one.
    ShellHost::boot_ground = "not a colour";
    EXPECT_EQ(ShellHost::ground(), "#000000");
    ShellHost::boot_ground.clear();
    EXPECT_EQ(ShellHost::ground(), "#000000");
}

TEST(ShellRules, MarkedAndProbes)
{
    EXPECT_EQ(ShellHost::marked("<body>no tag</body>"), "<body>no tag</body>");
    // The mark goes directly behind "<html", before the attributes already there, and the doctype
    // stays first. Text without that tag comes back unchanged.
    EXPECT_EQ(ShellHost::marked(R"(<!doctype html><html lang="az"><body>)"),
        R"(<!doctype html><html data-wake="1" lang="az"><body>)");

    // Each of the three inputs is enough by itself. The last check has none of them: "--shell" is
    // not the probe's word.
    EXPECT_TRUE(ShellHost::probes(true, false, Words {}));
    EXPECT_TRUE(ShellHost::probes(false, true, Words {}));
    EXPECT_TRUE(ShellHost::probes(false, false, Words { "--shell-probe" }));
    EXPECT_FALSE(ShellHost::probes(false, false, Words { "--shell" }));
}

TEST(ShellRules, TheIdleRule)
{
    using Rule = ShellHost::IdleRule;
    struct Case {
        std::string platform;
        bool idle;
        bool page_glass;
        Rule rule;
    };
    // The first number of a rule is its cap. A busy host gets the 60 passed in, except on iOS
    // while the page has the glass, where it is 0. An idle host ignores the 60: Android gets 20,
    // the Web and Linux 5, and iOS stays at 0.
    Case const cases[] = {
        { "iOS", false, true, { 0, false, true } },
        { "iOS", false, false, { 60, false, true } },
        { "Android", false, true, { 60, false, true } },
        { "Web", false, false, { 60, false, true } },
        { "iOS", true, true, { 0, false, false } },
        { "Android", true, true, { 20, true, true } },
        { "Web", true, true, { 5, true, true } },
        { "Linux", true, true, { 5, true, true } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.platform + (c.idle ? " idle" : " busy"));
        EXPECT_EQ(ShellHost::idle_rule(c.platform, c.idle, 60, c.page_glass), c.rule);
    }
}

TEST(ShellRules, LooksAndTheSkinsABuildDraws)
{
    struct Skin {
        std::string hero;
        std::string look;
        std::string skin;
    };
    // A look is the hero, a dot and the skin. "aylax.gold" shows that the dot must follow the
    // whole hero name, since a bare prefix test would accept it. With an empty hero, ".gold" has
    // the right shape and still names no skin.
    Skin const skins[] = {
        { "ayla", "ayla.gold", "gold" },
        { "ayla", "ayla", "" },
        { "ayla", "ayla.", "" },
        { "ayla", "aylax.gold", "" },
        { "ayla", "bora.gold", "" },
        { "", ".gold", "" },
    };
    for (auto const& c : skins) {
        SCOPED_TRACE(c.look);
        EXPECT_EQ(ShellHost::skin_of(c.hero, c.look), c.skin);
    }

    auto const offered = engine::json::parse(R"([
        {"id": "ayla", "skins": [{"id": "ayla_stock", "stock": true}, {"id": "gold", "stock": false}]},
        {"id": "bora", "skins": []}
    ])")
                             .value();
    // A reference into the parsed value, so offered must stay alive as long as picks is used.
    engine::Array const& picks = *offered.if_array();
    EXPECT_TRUE(ShellHost::draws(picks, "ayla", "gold"));
    EXPECT_FALSE(ShellHost::draws(picks, "ayla", "ayla_stock")) << "the stock look is no skin";
    EXPECT_FALSE(ShellHost::draws(picks, "ayla", "silver"));
    EXPECT_FALSE(ShellHost::draws(picks, "bora", "gold"));
    EXPECT_FALSE(ShellHost::draws(picks, "cem", "gold"));
}

TEST(ShellRules, CutoutsAsFractionsOfTheWindow)
{
    // Each rect comes as x, y, width, height and leaves as left, top, right, bottom in fractions
    // with four places. For the second, the right edge is (540.5 + 10) / 1080 = 0.5097 and the
    // bottom 40.25 / 2400 = 0.0168. Entries that are not lists of four are dropped without losing
    // the others.
    auto const rects = engine::json::parse(R"([[0, 0, 20, 80], [540.5, 0, 10, 40.25], "no rect", [1, 2, 3]])").value();
    engine::Array const cut = ShellHost::cutouts_of(*rects.if_array(), { 1080, 2400 });
    EXPECT_EQ(engine::json::write(cut), "[[0.0,0.0,0.0185,0.0333],[0.5005,0.0,0.5097,0.0168]]");
    // A window side of zero or less gives no cutouts at all, which also keeps the division from
    // running on a zero size.
    EXPECT_TRUE(ShellHost::cutouts_of(*rects.if_array(), { 0, 2400 }).empty());
    EXPECT_TRUE(ShellHost::cutouts_of(*rects.if_array(), { 1080, -1 }).empty());
}

TEST(ShellRules, TheDeviceFileIsReadAsAnObjectAndNeverLeftCut)
{
    tavik::test::TempDir dir;
    auto const file = dir / "page.json";
    struct Case {
        std::string text;
        bool object;
    };
    Case const cases[] = {
        { "", false },
        { R"({"lang": "az", "set)", false },
        { "not json", false },
        { "[1, 2]", false },
        { R"({"lang": "az"})", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before device_of reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(!ShellHost::device_of(file).empty(), c.object);
        // Keeping a key must also work over a broken file. The unreadable text is replaced by an
        // object with the new key, while a readable one keeps "lang" beside it.
        ASSERT_TRUE(ShellHost::keep_at(file, "name", engine::Value("Ayla")));
        engine::Dict const kept = ShellHost::device_of(file);
        EXPECT_EQ(kept.get("name").string_or(), "Ayla");
        EXPECT_EQ(kept.contains("lang"), c.object);
        EXPECT_FALSE(std::filesystem::exists(dir / "page.json.part"));
    }

    std::filesystem::remove(file);
    ASSERT_TRUE(ShellHost::keep_at(file, "firstOpen", engine::Value(true)));
    EXPECT_EQ(engine::read_text(file, 1000).value(), R"({"firstOpen":true})") << "a missing file holds the one key";

    // A write that cannot finish leaves the old file whole.
    std::filesystem::create_directory(dir / "page.json.part");
    // The directory has taken the ".part" name, so the new text has no file to go to. The call
    // must report this, and the old value must still be readable.
    EXPECT_FALSE(ShellHost::keep_at(file, "firstOpen", engine::Value(false)));
    EXPECT_EQ(engine::read_text(file, 1000).value(), R"({"firstOpen":true})");
}

TEST(ShellRules, TheCoverLayer)
{
    tavik::test::TempDir content;
    // The content folder starts empty, so the first covers find no logo. The file copied in
    // further down is found through the same loader by the next cover.
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(content.path()) } };
    engine::ResourceLoader loader { resources };
    tavik::app::ThreadedReads::loader = &loader;

    auto plain = ShellHost::cover_of("#ff0000");
    EXPECT_EQ(plain->name(), "Cover");
    EXPECT_EQ(plain->layer(), 127);
    auto* plate = plain->find_child_as<engine::ColorRect>("Plate");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->color(), engine::Color::rgb8(255, 0, 0));
    EXPECT_EQ(plate->mouse_filter(), engine::MouseFilter::Stop);
    EXPECT_EQ(plate->child_count(), 0u) << "no logo file, no logo";
    // "red" is a colour name and not in the "#rrggbb" form, so the plate turns black. The
    // temporary cover lives to the end of the statement, long enough to read its child.
    EXPECT_EQ(ShellHost::cover_of("red")->find_child_as<engine::ColorRect>("Plate")->color(), engine::colors::BLACK);

    std::filesystem::create_directories(content.path() / "home");
    std::filesystem::copy_file(
        std::filesystem::path(TAVIK_CONTENT_DIR) / "splash/boot.png", content.path() / "home/launch-logo.png");
    auto with_logo = ShellHost::cover_of("#000000");
    // The cast gives null both for a missing child and for one that is no canvas item, so the one
    // check below covers both.
    auto* logo = dynamic_cast<engine::CanvasItem*>(with_logo->find_child("Plate")->find_child("Logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->mouse_filter(), engine::MouseFilter::Ignore);
    tavik::app::ThreadedReads::loader = nullptr;
}

}
