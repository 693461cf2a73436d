// Whole page sessions over a fake page host, with the stand-in core and the house carried in process: the page
// says hello, is told "ready", signs in, plays against bots with a hero and a look of his, is unloaded during the
// match and woken at its result, asks for the glass under the end panel, and goes home after "Davam". Every reply
// posted passes the page protocol's strict check, and the log says what the host did, in its own words.

#include "tests/unit/src/shell/shell_world.h"

#include "native/core/core_stand_in.h"
#include "tests/fakes/house_link.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tavik::shell::ShellHost;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

class ShellSessionTest : public ShellWorld, public ::testing::WithParamInterface<std::string> {
protected:
    ShellSessionTest()
    {
        // A sprint ends in twelve seconds of match time.
        setenv("TAVIK_LOCAL_MAP", "sprint", 1);
        core = &tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
        link.emplace(*core, clock);
        core->net = &*link;
        pump = [this] { link->poll(); };
    }

    ~ShellSessionTest() override { unsetenv("TAVIK_LOCAL_MAP"); }

    // Runs frames of 50 ms until the condition holds; false when it did not within the limit.
    bool until(std::function<bool()> const& holds, int most = 600)
    {
        for (int i = 0; i < most; ++i) {
            if (holds())
                return true;
            frame(50);
        }
        return holds();
    }

    std::string screen() const { return std::string(core->frame().get("screen").string_or()); }

    bool posted_word(std::string_view word, std::size_t from = 0) const
    {
        Strings const all = words(from);
        return std::find(all.begin(), all.end(), word) != all.end();
    }

    std::optional<tavik::test::HouseLink> link;
    bool panel { false };
};

TEST_P(ShellSessionTest, HelloPlayTheMatchSleepWakeDavamAndHome)
{
    use(GetParam(), { "--shell", "--shell-unload-page" });
    ShellHost& shell = start([this](ShellHost& made) {
        made.connected = [this] { return link->is_open(); };
        made.end_panel = [this] { return panel; };
    });
    ASSERT_TRUE(shell.splashing()) << "the splash plays over the page as it loads";

    // The first drawn frame: "ready" to nobody yet, and the sign-in as a guest.
    frame(50);
    EXPECT_TRUE(posted_word("ready"));
    ASSERT_TRUE(until([&] { return screen() == "home"; }));
    frame(50);
    EXPECT_FALSE(last("account").contains("account")) << "a guest: no account";

    // The page's script runs: hello, and its first screen is drawn under the splash.
    std::size_t const hello_at = mark();
    says(R"({"type":"hello"})");
    says(R"({"type":"front","who":"host"})");
    // The splash still runs to its cut: at its earliest, 1.37 s after it started.
    ASSERT_TRUE(until([&] { return !shell.splashing(); }, 40));
    frame(50);
    EXPECT_EQ(words(hello_at)[0], "ready");
    EXPECT_TRUE(last("ready").get("first_page").bool_or());
    EXPECT_TRUE(posted_word("door", hello_at));
    EXPECT_EQ(shell.front, "host");
    EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "front host"), 1) << "the page raised once";

    // Play against bots with a look of the hero's own.
    std::size_t const play_at = mark();
    says(R"({"type":"play","hero":"cirdtan","look":"cirdtan.cirdtan_dusk","mode":"bots","size":1})");
    ASSERT_TRUE(until([&] { return screen() == "match" && posted_word("match", play_at); }));
    EXPECT_TRUE(posted_word("screen", play_at));
    EXPECT_FALSE(posted_word("look_refused", play_at));
    EXPECT_EQ(core->frame().get("units").if_array()->empty(), false);

    // The page hands the game the glass; after 1.5 s of drawn match the page is unloaded.
    says(R"({"type":"front","who":"game"})");
    ASSERT_TRUE(until([&] { return shell.asleep(); }, 60));
    EXPECT_TRUE(said("shell: the page is unloaded for the match"));
    EXPECT_EQ(page->calls.back(), "unload");

    // The match ends with its end panel up: the page is woken at its result, not covered while the panel holds.
    std::size_t const asleep_at = mark();
    ASSERT_TRUE(until([&] { return core->frame().get("ended").bool_or(); }, 400));
    panel = true;
    ASSERT_TRUE(until([&] { return shell.waking(); }, 5));
    EXPECT_TRUE(said("shell: the match's result is told the page"));
    EXPECT_TRUE(said("shell: the match is over (result): the page is loaded again under the game's cover"));
    EXPECT_EQ(mark(), asleep_at) << "nothing reaches a page that is not there";
    EXPECT_NE(page->shown.back().find("data-wake=\"1\""), std::string::npos);

    // The woken page says hello and is told where it opens, then the result it missed.
    says(R"({"type":"hello"})");
    frame(50);
    Strings const woken = words(asleep_at);
    ASSERT_GE(woken.size(), 2u);
    EXPECT_EQ(woken[0], "ready");
    EXPECT_EQ(engine::json::write(*last("ready").get("open").if_dict()),
        R"({"at":"result","hero":"cirdtan","mode":"bots","size":1})");
    EXPECT_TRUE(posted_word("result", asleep_at));
    auto const result = last("result");
    EXPECT_EQ(result.get("result").if_dict()->get("kind").string_or(), "bots");

    // It asks for the glass under the end panel: held until Davam.
    says(R"({"type":"front","who":"host"})");
    frame(50);
    EXPECT_TRUE(said("shell: the page asks for the glass at its result: held until Davam"));
    EXPECT_EQ(shell.front, "game");
    frames(10, 50);
    EXPECT_EQ(screen(), "match") << "the hold keeps the ended match";

    shell.continue_to_result();
    EXPECT_TRUE(said("shell: Davam: the page takes the glass (it asked: true), then its leave (held: false)"));
    EXPECT_EQ(shell.front, "host");
    EXPECT_FALSE(shell.waking());
    EXPECT_EQ(lines("shell wake: the match ended at ").size(), 1u);

    // The page leaves the finished match, and Home is told once it is drawn.
    std::size_t const leave_at = mark();
    says(R"({"type":"leave"})");
    ASSERT_TRUE(until([&] { return screen() == "home" && posted_word("home", leave_at); }, 20));
    auto const home_screen = last("screen");
    EXPECT_EQ(home_screen.get("screen").string_or(), "home");

    // Every reply the host posted passed the strict check (posted() checks each); none was refused.
    EXPECT_EQ(shell.refused_replies, Strings {});
    (void)posted();
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Phones, ShellSessionTest, ::testing::Values("Android", "iOS"));

}
