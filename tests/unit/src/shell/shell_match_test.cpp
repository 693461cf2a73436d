// The core's screens and matches as the page sees them, the result hold, and the page unloaded during a match
// and woken after it. The driver shows the screens the test sets; no core runs.

#include "tests/unit/src/shell/shell_world.h"

#include "engine/draw/canvas_item.h"

#include <gtest/gtest.h>

namespace {

using tavik::shell::ShellHost;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

// The adjacent raw literals join into one JSON text without line breaks. The tests pass it to
// `match_ended` as the finished match's result message.
constexpr std::string_view RESULT = R"({"type":"result","result":{"won":true,"mode":"bots","kind":"bots",)"
                                    R"("map":"yinyang","score":[3,1],"length":60000,)"
                                    R"("best":{"id":"seat-1","name":"N","hero":"cirdtan","look":"","mine":true,)"
                                    R"("you":true,"bot":false},"mine":[],"theirs":[]}})";

// A room message that reaches the host while the page is unloaded. It lets the wake test check
// that missed replies come after the result and in order.
constexpr std::string_view ROOM = R"({"type":"room_status","code":"AB12C","team":1,"host":true,"seats":[]})";

class ShellMatchTest : public ShellWorld {
protected:
    ShellHost& up(Strings args = { "--shell-no-splash" })
    {
        use("Android", std::move(args));
        // The end panel is read through the fixture's `panel` flag, so a test raises or drops the
        // panel by setting that field. The closure is installed before start-up and stays valid as
        // long as the fixture.
        ShellHost& made = start([this](ShellHost& shell) { shell.end_panel = [this] { return panel; }; });
        show("home");
        frame();
        says(R"({"type":"hello"})");
        frame();
        return made;
    }

    // The page plays, its search comes, and its match is drawn; the page asks for the glass at the match.
    void into_match(std::string const& play = R"({"type":"play","hero":"cirdtan","mode":"bots","size":2})")
    {
        // The play has to come before the match screen. It marks the match as the page's own;
        // without it the host would treat the match as the game's and handle the glass by other
        // rules.
        says(play);
        frame();
        show("queueing");
        frame();
        show("match");
        frame();
        says(R"({"type":"front","who":"game"})");
        frame();
    }

    // Counts whole words from a mark on, so a test can leave out what start-up had posted.
    std::size_t count(std::string_view word, std::size_t from = 0) const
    {
        Strings const all = words(from);
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), word));
    }

    std::size_t calls(std::string_view call) const
    {
        return static_cast<std::size_t>(std::count(page->calls.begin(), page->calls.end(), call));
    }

    bool panel { false };
};

TEST_F(ShellMatchTest, ThePageIsUnloadedOnceTheGameHasDrawnTheMatchOnTopForLongEnough)
{
    ShellHost& shell = up({ "--shell-no-splash", "--shell-unload-page" });
    says(R"({"type":"play","hero":"cirdtan","mode":"bots"})");
    frame();
    show("match");
    frame();
    EXPECT_EQ(shell.cover_alpha(), 1.0) << "the page's match is covered at once";
    EXPECT_EQ(count("match"), 1u);
    says(R"({"type":"front","who":"game"})");
    frame();
    // The glass time counts from the next frame, 16 ms a frame.
    int counted = 0;
    // The limit of 200 frames ends the loop if the page is never unloaded, so the count below
    // fails instead of the test hanging.
    while (calls("unload") == 0 && counted < 200) {
        frame();
        ++counted;
    }
    // 93 frames of 16 ms make 1,488 ms, still short of 1,500, and the 94th makes 1,504. The frame
    // that handled the request for the front does not count.
    EXPECT_EQ(counted, 94) << "at the first frame with 1,500 ms counted";
    EXPECT_EQ(shell.cover_alpha(), 0.0) << "the game's glass faded the cover out";
    EXPECT_TRUE(said("shell: the page is unloaded for the match"));
    EXPECT_FALSE(shell.page_up());

    std::size_t const asleep = mark();
    // Even a real change, a chat opened over the match, must not be posted to an unloaded page.
    // The mark staying where it was proves that nothing went out.
    show("match", "chat");
    frame();
    EXPECT_EQ(mark(), asleep) << "a sleeping page is told nothing";
}

TEST_F(ShellMatchTest, WithoutTheArgumentThePageStaysLoadedButANewPagePackStillReloadsIt)
{
    ShellHost& shell = up();
    into_match();
    // 200 frames of 16 ms are 3,200 ms, more than twice the 1,500 ms after which a page would be
    // unloaded if the argument were given.
    frames(200);
    EXPECT_EQ(calls("unload"), 0u);

    shell.reload_page();
    EXPECT_TRUE(said("shell: the page's own pack is new: the page is loaded again at the next quiet moment"));
    // The reload is remembered but not done during the match. Arriving at Home is what sets it
    // off, with the unload and the new page both inside that one frame.
    frames(3);
    EXPECT_EQ(calls("unload"), 0u) << "a match is no quiet moment";
    show("home");
    frame();
    EXPECT_TRUE(said("shell: the page's new pack is loaded again under the game's cover (a quiet moment: home)"));
    EXPECT_EQ(calls("unload"), 1u);
    EXPECT_NE(page->shown.back().find(R"(<html data-wake="1" lang="az")"), std::string::npos);
    EXPECT_EQ(page->grounds.back(), "#12ab34") << "the page's own colour while it wakes";
    // The game keeps the glass while the new page loads beneath its cover. The page gets it back
    // when it asks, after its hello.
    EXPECT_EQ(shell.front, "game");

    says(R"({"type":"hello"})");
    frame();
    EXPECT_EQ(last("ready").get("open").if_dict()->get("at").string_or(), "home");
    says(R"({"type":"front","who":"host"})");
    frame();
    EXPECT_EQ(shell.front, "host");
    EXPECT_FALSE(shell.waking());
    EXPECT_EQ(lines("shell wake: ").size(), 1u);
}

TEST_F(ShellMatchTest, AMatchThatEndsWhileThePageSleepsWakesItAtTheResult)
{
    ShellHost& shell = up({ "--shell-no-splash", "--shell-unload-page" });
    into_match();
    // 100 frames of 16 ms are 1,600 ms, just past the 1,500 needed for the unload. The ASSERT
    // stops here if the page is still awake, as the rest would then mean nothing.
    frames(100);
    ASSERT_TRUE(shell.asleep());
    std::size_t const before = mark();
    // The result and the room message both arrive while the page sleeps, in this order. Neither
    // may be posted yet: the host keeps them until the woken page says hello.
    shell.match_ended(std::string(RESULT));
    host->game_said(engine::Dict { { "kind", "effect" }, { "effect", "account" }, { "frame", std::string(ROOM) } });
    show("match", "", true);
    frame();
    EXPECT_TRUE(said("shell: the match is over (result): the page is loaded again under the game's cover"));
    EXPECT_EQ(mark(), before) << "held for the wake";

    says(R"({"type":"hello"})");
    frame();
    EXPECT_GT(shell.cover_alpha(), 0.0) << "the game's cover fades in over the ended match";
    Strings const told = words(before);
    ASSERT_GE(told.size(), 3u);
    // Ready must come first, because its `open` part tells the woken page where to start. The
    // hero, mode and size in it come from the play that `into_match` sent before the page was
    // unloaded.
    EXPECT_EQ(told[0], "ready");
    auto const open = *last("ready").get("open").if_dict();
    EXPECT_EQ(engine::json::write(open), R"({"at":"result","hero":"cirdtan","mode":"bots","size":2})");
    auto const result_at = std::find(told.begin(), told.end(), "result");
    ASSERT_NE(result_at, told.end());
    // The result is followed directly by the room message, so the held replies go out in the order
    // they came in.
    EXPECT_EQ(*(result_at + 1), "room_status") << "the missed replies in order";

    says(R"({"type":"front","who":"host"})");
    frame();
    EXPECT_EQ(shell.front, "host");
    EXPECT_FALSE(shell.waking());
}

TEST_F(ShellMatchTest, AWokenPageThatSaysHelloButNeverAsksForTheGlassIsRaisedAfterEightSeconds)
{
    ShellHost& shell = up({ "--shell-no-splash", "--shell-unload-page" });
    into_match();
    frames(100);
    show("home");
    frame(100);
    ASSERT_TRUE(shell.waking());
    // A second passes before the hello to show which moment the eight seconds count from. Counted
    // from the wake, the page would be raised about 6,900 ms after `hello_at` and the lower bound
    // below would fail.
    frame(1000);
    says(R"({"type":"hello"})");
    frame(100);
    std::int64_t const hello_at = now_ms();
    // The steps are 100 ms long, so the raise can land a little after 8,000 ms, which the upper
    // bound of 8,200 allows. The limit of 9,000 ends the loop if the page is never raised.
    while (shell.waking() && now_ms() - hello_at < 9000)
        frame(100);
    EXPECT_FALSE(shell.waking());
    EXPECT_GE(now_ms() - hello_at, 8000);
    EXPECT_LT(now_ms() - hello_at, 8200);
    EXPECT_TRUE(said("shell: the page coming back has not taken the glass in 8000 ms: it is raised as it is"));
    EXPECT_EQ(shell.front, "host");
}

TEST_F(ShellMatchTest, AWokenPageThatNeverSaysHelloIsMadeAgainThenRaised)
{
    ShellHost& shell = up({ "--shell-no-splash", "--shell-unload-page" });
    into_match();
    frames(100);
    show("home");
    frame(100);
    std::size_t const shown = page->shown.size();
    // 80 frames of 100 ms are the full 8,000 ms without a hello. The first time this happens the
    // page is made once more, hence the one extra entry in `shown`, and the wait starts over.
    frames(80, 100);
    EXPECT_TRUE(said("shell: the page coming back has not taken the glass in 8000 ms: it is made again"));
    EXPECT_EQ(page->shown.size(), shown + 1);
    EXPECT_TRUE(shell.waking());
    // The second wait ends differently: the page is raised without a hello, so a page that stays
    // silent cannot keep the game's cover up forever.
    frames(81, 100);
    EXPECT_FALSE(shell.waking());
    EXPECT_TRUE(said("shell: the page coming back has not taken the glass in 8000 ms: it is raised as it is"));
}

TEST_F(ShellMatchTest, TheCoverFadesOverThreeHundredMilliseconds)
{
    ShellHost& shell = up({ "--shell-no-splash", "--shell-unload-page" });
    shell.set_front("game");
    // The cover layer is made when it is first needed. Asking for a cover of 0 when none exists
    // must not create one.
    EXPECT_EQ(shell.cover_layer(), nullptr) << "a goal of 0 makes no layer";
    shell.set_front("host");
    // The page's own match begins while the page still holds the glass, which brings the cover to
    // full. That gives the fade below a starting point of 1.
    says(R"({"type":"play","hero":"cirdtan"})");
    frame();
    show("match");
    frame();
    ASSERT_NE(shell.cover_layer(), nullptr);
    EXPECT_TRUE(shell.cover_layer()->visible());
    shell.set_front("game");
    frame(150);
    // Half of the 300 ms has passed, so 1 - 150 / 300 = 0.5. After the second half the layer is
    // hidden but kept, as the last check still reads it.
    EXPECT_DOUBLE_EQ(shell.cover_alpha(), 0.5);
    frame(150);
    EXPECT_EQ(shell.cover_alpha(), 0.0);
    EXPECT_FALSE(shell.cover_layer()->visible());
}

TEST_F(ShellMatchTest, AMatchThePageDidNotAskForIsTheGamesUntilHome)
{
    ShellHost& shell = up();
    // No play came before this match, so the host takes it as the game's own and gives the game
    // the glass without being asked.
    show("match");
    frame();
    EXPECT_TRUE(said("shell: a match the page did not ask for: the game takes the glass"));
    EXPECT_EQ(shell.front, "game");
    says(R"({"type":"front","who":"host"})");
    frame();
    EXPECT_TRUE(said(
        "shell: a page's front host while the game's own match is on: it is raised at Home, not over the match"));
    EXPECT_EQ(shell.front, "game");
    says(R"({"type":"hello"})");
    frame();
    EXPECT_FALSE(said("shell: a new page under the game's match: the game keeps the glass until Home"))
        << "the game already holds it";
    show("home");
    frame();
    EXPECT_TRUE(said("shell: the game's own match is over: the page takes the glass back"));
    EXPECT_EQ(shell.front, "host");
}

TEST_F(ShellMatchTest, ANewPageIsGreetedByWhoHoldsTheGlass)
{
    ShellHost& shell = up();
    // This play makes the match the page's. That is why the page still holds the glass when the
    // match shows, unlike a match nobody asked for.
    says(R"({"type":"play","hero":"cirdtan"})");
    frame();
    show("match");
    frame();
    EXPECT_EQ(shell.front, "host") << "the page's own match, the page not yet asking for the glass";
    // A second hello means a new page, which knows nothing of the running match. The game takes
    // the glass until Home so that the fresh page does not cover the match.
    says(R"({"type":"hello"})");
    frame();
    EXPECT_TRUE(said("shell: a new page under the game's match: the game keeps the glass until Home"));
    EXPECT_EQ(shell.front, "game");
    show("home");
    frame();
    EXPECT_EQ(shell.front, "host") << "Home gives the page its glass back";

    // The same hello with no match running goes the other way: the game has nothing to show, so
    // the page gets the glass.
    shell.set_front("game");
    says(R"({"type":"hello"})");
    frame();
    EXPECT_TRUE(said("shell: a new page and no match: the page takes the glass"));
    EXPECT_EQ(shell.front, "host");
}

TEST_F(ShellMatchTest, AfterThePagesLineWasLostAnUnaskedQueueOrMatchIsLeft)
{
    up();
    says(R"({"type":"play","hero":"cirdtan","mode":"bots"})");
    frame();
    show("queueing");
    frame();
    // Going from the queue to Home without a match is what counts as the line being lost. From
    // here an unasked queue or match is taken as a leftover and left, not given to the game.
    show("home");
    frame();
    std::size_t const before = inputs.size();
    show("queueing");
    frame();
    EXPECT_TRUE(said("shell: a queueing the page did not ask for after its line was lost: the host leaves it"));
    EXPECT_EQ(fed_since(before), Strings { "cancel_queue" });
    show("match");
    frame();
    EXPECT_EQ(fed_since(before), (Strings { "cancel_queue", "back_to_lobby" }));
}

TEST_F(ShellMatchTest, AnEndedMatchLeftAloneIsLeftFiveSecondsAfterItsEnd)
{
    up();
    into_match();
    std::size_t const before = inputs.size();
    show("match", "", true);
    // The frame that first sees the end starts the count, so 100 frames of 50 ms have counted just
    // 99 x 50 = 4,950 ms. The next frame makes 5,000 and leaves the match.
    frames(100, 50);
    EXPECT_EQ(fed_since(before), Strings {});
    frame(50);
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" });
    EXPECT_TRUE(said("shell: the ended match is still up 5000 ms after its end: the host leaves it"));
    EXPECT_EQ(host->front, "host");
}

TEST_F(ShellMatchTest, TheEndPanelHoldsThePageUntilDavam)
{
    ShellHost& shell = up();
    into_match();
    host->match_ended(std::string(RESULT));
    panel = true;
    show("match", "", true);
    frame(50);
    EXPECT_TRUE(shell.holding());
    std::size_t const before = inputs.size();
    says(R"({"type":"front","who":"host"})");
    says(R"({"type":"leave"})");
    // 200 frames of 50 ms are 10 s, twice the time after which an ended match is normally left.
    // The hold must stop that as well as the page's own leave.
    frames(200, 50);
    EXPECT_TRUE(said("shell: the page asks for the glass at its result: held until Davam"));
    EXPECT_TRUE(said("shell: the page leaves its finished match: held until Davam"));
    EXPECT_EQ(shell.front, "game");
    EXPECT_EQ(fed_since(before), Strings {}) << "the hold keeps the ended match";

    // Both held requests are carried out here, the glass first and the leave second. The second
    // call finds no hold any more and must not log or leave again.
    shell.continue_to_result();
    shell.continue_to_result();
    EXPECT_EQ(lines("shell: Davam: ").size(), 1u);
    EXPECT_TRUE(said("shell: Davam: the page takes the glass (it asked: true), then its leave (held: true)"));
    EXPECT_EQ(shell.front, "host");
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" });
}

TEST_F(ShellMatchTest, AfterDavamAnEndedMatchIsLeftFiveSecondsLater)
{
    ShellHost& shell = up();
    into_match();
    panel = true;
    show("match", "", true);
    frames(100, 50);
    shell.continue_to_result();
    EXPECT_TRUE(said("shell: Davam: the page takes the glass (it asked: false), then its leave (held: false)"));
    std::size_t const before = inputs.size();
    // Here the count starts in the `continue_to_result` call and not at a frame, so 99 frames make
    // 4,950 ms and the 100th makes 5,000. The time spent under the panel does not count.
    frames(99, 50);
    EXPECT_EQ(fed_since(before), Strings {});
    frame(50);
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" });
    EXPECT_TRUE(said("shell: the ended match is still up 5000 ms after Davam: the host leaves it"));
}

TEST_F(ShellMatchTest, HomeIsToldAfterItIsDrawnUnlessThePageMovedOn)
{
    up();
    show("queueing");
    frame();
    std::size_t const before = mark();
    show("home");
    frame();
    EXPECT_EQ(words(before), (Strings { "screen", "home" }));

    show("queueing");
    frame();
    show("home");
    // The play is in the inbox before the frame that draws Home. Telling the page about Home after
    // it has asked for a new start would report a place it is already leaving.
    says(R"({"type":"play","hero":"cirdtan"})");
    frame();
    EXPECT_TRUE(said("shell: Home drawn after the page asked its next start: not said"));
}

TEST_F(ShellMatchTest, AnOwedUpdateLeavesARoomOnce)
{
    bool owed = false;
    ShellHost& shell = up();
    shell.update_owed = [&] { return owed; };
    show("room");
    frame();
    owed = true;
    std::size_t const before = inputs.size();
    // The driver keeps showing the room for all five frames, as nothing here reacts to the leave.
    // The host must therefore remember that it has left and not send the leave again each frame.
    frames(5);
    EXPECT_EQ(fed_since(before), Strings { "room_leave" });
    EXPECT_TRUE(said("shell: a download is owed: the room is left, and no line or room is joined until the fresh start"));
}

TEST_F(ShellMatchTest, APlayWithAnAutomaticLeaveLeavesByItself)
{
    up();
    into_match(R"({"type":"play","hero":"cirdtan","auto_leave_ms":30000})");
    std::size_t const before = inputs.size();
    std::size_t const posts = mark();
    // `into_match` takes four short frames and 290 x 100 ms adds 29,000, so the 30,000 ms are not
    // up whichever of those frames began the count. Another 2,000 ms carry it past the limit. The
    // match never ends here, so the rule for ended matches plays no part.
    frames(290, 100);
    EXPECT_EQ(fed_since(before), Strings {});
    frames(20, 100);
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" });
    // The page is told of the leave as well, and just once, although frames go on after it.
    EXPECT_EQ(count("auto_leave", posts), 1u);
}

}
