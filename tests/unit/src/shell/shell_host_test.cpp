// The shell host node over a fake page host: start-up, polling, the wait for a drawn frame, the glass, the
// splash and the idle rule. The driver shows the screens the test sets; no core runs.

#include "tests/unit/src/shell/shell_world.h"

#include "engine/text/catalogue.h"
#include "src/app/bridge_contract.h"
#include "src/app/splash/lantern.h"
#include "src/core/text_case.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using tavik::shell::ShellHost;
using tavik::shell::SplashSeam;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

// A splash the test cuts by hand.
struct HandSplash {
    // The seam hands out this signal's address and closures over this struct, so a HandSplash has
    // to stay at the same place for as long as a host may call into the seam made from it.
    engine::Signal<> cut;
    bool held { false };
    bool drawn { false };
    bool is_cut { false };
    engine::Node* node { nullptr };

    // The returned maker ignores the set-up it is given and builds a fresh node per call.
    // Ownership of the node goes out with the seam, while the raw pointer kept in `node` lets a
    // test free the node later. The closures write `held` and `drawn` back here, which is how a
    // test sees what the host told the splash.
    SplashSeam::Maker maker()
    {
        return [this](SplashSeam::Setup const&) {
            SplashSeam seam;
            seam.node = std::make_unique<engine::Node>("Splash");
            node = seam.node.get();
            seam.set_held = [this](bool on) { held = on; };
            seam.first_screen_drawn = [this] { drawn = true; };
            seam.is_cut = [this] { return is_cut; };
            seam.cut = &cut;
            return seam;
        };
    }

    void reach_cut()
    {
        // The flag is set before the signal goes out, so a listener that asks `is_cut` from inside
        // the emit already gets true.
        is_cut = true;
        cut.emit();
    }
};

// The web page's side of the `Bridge` node: the shell listener and the posts to the parent window.
class PageBridge final : public tavik::app::BridgeContract {
public:
    std::function<void(std::string const&)> heard;
    Strings posts;

    std::string location() const override { return "https://tavik.example/?shell=1"; }
    std::string shell_language() const override { return {}; }
    bool public_build() const override { return true; }
    void splash_done() override { }
    bool dumping() const override { return false; }
    engine::Dict dump(std::string const&, std::string const&, engine::Dict const&, engine::Dict const&,
        engine::Dict const&) const override
    {
        return {};
    }
    void publish(engine::Dict const&) override { }
    std::string version() const override { return {}; }
    void listen_shell(std::function<void(std::string const&)> listener) override { heard = std::move(listener); }
    void post_shell(std::string const& text) override { posts.push_back(text); }
};

// Messages queued with `says` wait in the fake page's inbox until a frame polls them, whereas
// `heard` hands a message to the host in the same call. Tests pick one or the other depending on
// whether a frame may pass.
class ShellHostTest : public ShellWorld {
protected:
    // A host whose page is up: started, its first frame drawn, its hello heard.
    ShellHost& up(std::string os_name = "Android", Strings args = { "--shell-no-splash" })
    {
        use(std::move(os_name), std::move(args));
        ShellHost& made = start();
        // The first frame gets the start-up replies out before the page speaks. The hello then
        // needs a frame of its own to be polled, so a test that begins here has both behind it.
        frame();
        says(R"({"type":"hello"})");
        frame();
        return made;
    }
};

TEST_F(ShellHostTest, StartUpOnAndroidShowsThePageUnseenAndSaysReadyAfterTheFirstDrawnFrame)
{
    use("Android", { "--shell-no-splash" });
    ShellHost& shell = start();
    EXPECT_EQ(page->calls, (Strings { "inspectable 1", "front game", "show" }));
    EXPECT_EQ(page->shown, Strings { std::string(PAGE) });
    EXPECT_EQ(page->grounds[0], "#000000");
    EXPECT_EQ(shell.front, "host") << "the page loads unseen while the glass stays the page's";
    EXPECT_TRUE(tree.has_group(ShellHost::GROUP));
    EXPECT_EQ(lines("shell host: up on "),
        Strings { "shell host: up on Android, page in the pck, platform , template false, house false, saved play '', "
                  "args [\"--shell-no-splash\"]" });
    // Start-up may load and show the page but must not post to it: the screen, ready and home
    // words are due with the first frame below.
    EXPECT_TRUE(page->posted.empty());

    frame();
    EXPECT_EQ(words(), (Strings { "screen", "ready", "home" })) << "the guest screen is Home to the page";
    auto const ready = last("ready");
    EXPECT_EQ(ready.get("platform").string_or(), "Android");
    EXPECT_TRUE(ready.get("first_page").bool_or());
    EXPECT_EQ(ready.get("words").if_array()->size(), 95u);
    EXPECT_EQ(fed, Strings { "sign_in" });
    frame();
    // The argument skips the three words checked above, so this sees just what the second frame
    // added.
    EXPECT_EQ(words(3), Strings { "packs" }) << "the packs record follows from the next frame";
}

TEST_F(ShellHostTest, StartUpOnIosProbesAfterShowingAndLogsToTheHostObject)
{
    use("iOS", { "--shell-no-splash", "--shell-probe" }, true);
    ShellHost& shell = start();
    EXPECT_FALSE(shell.debug);
    // The probe has to come last, after the page is shown. The list is compared whole, so an added
    // or reordered page call fails here too.
    EXPECT_EQ(page->calls, (Strings { "front game", "show", "probe 1" }));
    EXPECT_FALSE(page->grounds[0].has_value()) << "iOS is given no ground";
    ASSERT_FALSE(page->logged.empty());
    EXPECT_TRUE(page->logged.back().starts_with("shell host: up on iOS"));
}

TEST_F(ShellHostTest, OnTheWebThePageIsTheParentWindowThroughTheBridge)
{
    // The bridge goes into the tree before the host starts, because the host must have registered
    // its listener by the time `start` returns. The tree owns the node and the test keeps a
    // reference to it.
    auto& bridge = tree.root().add_child(std::make_unique<PageBridge>());
    use("Web", {});
    ShellHost& shell = start();
    EXPECT_EQ(page->made, 0) << "no host object on the web";
    // This has to be an ASSERT: the lines below call `heard` directly, and calling an empty
    // std::function throws.
    ASSERT_TRUE(bridge.heard);
    EXPECT_FALSE(shell.splashing());
    frame();
    bridge.heard(R"({"type":"hello"})");
    // No frame runs between the hello and this check. On the bridge a message acts inside the
    // listener call and does not wait for a poll.
    EXPECT_TRUE(shell.page_up());
    bridge.heard(R"({"type":"front","who":"game"})");
    EXPECT_EQ(shell.front, "game") << "kept as the page asked";
    ASSERT_FALSE(bridge.posts.empty());
    EXPECT_NE(bridge.posts.front().find(R"("type":"screen")"), std::string::npos);
    EXPECT_TRUE(std::any_of(bridge.posts.begin(), bridge.posts.end(),
        [](std::string const& text) { return text.find(R"("type":"ready")") != std::string::npos; }));
    bridge.heard(R"({"type":"front","who":"host"})");
    EXPECT_TRUE(std::none_of(bridge.posts.begin(), bridge.posts.end(),
        [](std::string const& text) { return text.find(R"("type":"door")") != std::string::npos; }))
        << "no door on the web";
}

TEST_F(ShellHostTest, AMissingHostClassIsSaidAndTheGameGoesOnWithoutAPage)
{
    struct Case {
        std::string os;
        std::string line;
    };
    Case const cases[] = {
        { "Android", "shell: no org.tavik.htmlshell.HtmlShell in this APK" },
        { "iOS", "shell: this extension has no HtmlShell class" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.os);
        use(c.os, { "--shell-no-splash" });
        // Both names are taken out whatever the system, so neither case can find a page host under
        // the other's name.
        registry.remove(native::HtmlShell::CLASS_NAME);
        registry.remove(native::HtmlShell::ANDROID_CLASS);
        ShellHost& shell = start();
        EXPECT_TRUE(faulted(c.line));
        EXPECT_TRUE(said(c.line));
        EXPECT_EQ(shell.android_host(), nullptr);
        EXPECT_EQ(shell.ios_host(), nullptr);
        frames(3);
        // The wait for a drawn frame must not depend on a page. Otherwise whatever is queued
        // behind it would hang on a device without the host class.
        EXPECT_TRUE(shell.drawn());
        EXPECT_TRUE(shell.heard(R"({"type":"ping"})")) << "a message is still heard, its answer goes nowhere";
        EXPECT_EQ(page->made, 0);
        // The host is detached and the fixture's pointer to it cleared before the next case starts
        // its own, so two hosts never hang under the driver together.
        driver->remove_child(shell);
        host = nullptr;
        frame();
    }
}

TEST_F(ShellHostTest, AFrameWithNoScreenYetIsNoChangeOfScreen)
{
    use("Android", { "--shell-no-splash" });
    ShellHost& shell = start();
    // An empty screen frame stands for a driver that has nothing to show yet. Ready and packs
    // still go out, as they don't depend on a screen, but the screen and home words must wait for
    // a real one.
    screen_frame = {};
    frames(3);
    EXPECT_EQ(words(), (Strings { "ready", "packs" })) << "no screen to tell, no Home";
    EXPECT_TRUE(shell.refused_replies.empty());

    show("guest");
    frame();
    EXPECT_EQ(last("screen").get("screen").string_or(), "guest");
}

TEST_F(ShellHostTest, TwelveWaitingMessagesAreEightInOneFrameAndFourInTheNext)
{
    up();
    // The mark is taken after the start-up words, so the pongs counted below can only answer the
    // pings sent here.
    std::size_t const before = mark();
    for (int i = 0; i < 12; ++i)
        says(engine::Dict { { "type", "ping" }, { "echo", i } });
    frame();
    auto pongs = [&] {
        int n = 0;
        for (auto const& word : words(before))
            n += word == "pong" ? 1 : 0;
        return n;
    };
    // A frame handles at most eight messages, which keeps a chatty page from stalling the game. Of
    // the 12 pings, 8 are answered here and 12 - 8 = 4 stay in the inbox for the next frame, none
    // of them lost.
    EXPECT_EQ(pongs(), 8);
    EXPECT_EQ(page->inbox.size(), 4u);
    frame();
    EXPECT_EQ(pongs(), 12);
}

TEST_F(ShellHostTest, ADrawnFrameWaitWhileDrawingIsStoppedRunsAtTheNextFrame)
{
    ShellHost& shell = up();
    Strings ran;
    // While the tree draws, the callback waits for a drawn frame and must not run inside
    // `after_draw` itself.
    shell.after_draw([&] { ran.push_back("drawn"); });
    EXPECT_TRUE(ran.empty());
    frame();
    EXPECT_EQ(ran, Strings { "drawn" });

    // With drawing off no drawn frame will come, so a callback that kept waiting for one would
    // never run. The host falls back to the next plain frame, still not to the call itself.
    tree.set_drawing(false);
    shell.after_draw([&] { ran.push_back("stopped"); });
    EXPECT_EQ(ran.size(), 1u);
    frame();
    EXPECT_EQ(ran, (Strings { "drawn", "stopped" }));
}

TEST_F(ShellHostTest, OnIosDrawingStopsOnlyAfterTheHelloAndThreeFramesAndStartsAtTheGlass)
{
    use("iOS", { "--shell-no-splash" });
    ShellHost& shell = start();
    show("home");
    // Six frames are twice the three that are needed, so the missing hello is the one thing that
    // still keeps drawing on.
    frames(6);
    EXPECT_TRUE(tree.drawing()) << "no hello yet";
    EXPECT_FALSE(shell.may_stop());
    says(R"({"type":"hello"})");
    // One frame is enough here because the drawn frames were counted before the hello. The count
    // does not start again when the hello arrives.
    frame();
    EXPECT_FALSE(tree.drawing()) << "the hello came after three drawn frames";
    EXPECT_TRUE(said("shell: stops drawing behind the page"));
    EXPECT_EQ(caps.back(), 0);

    // The message goes through `heard` so that no frame can pass before the next check. If drawing
    // came back a frame later, the glass would show the game's old picture first.
    EXPECT_TRUE(shell.heard(R"({"type":"front","who":"game"})"));
    EXPECT_TRUE(tree.drawing()) << "in the same call";
    EXPECT_TRUE(said("shell: starts drawing behind the page"));
    EXPECT_EQ(page->calls.back(), "front game");
}

TEST_F(ShellHostTest, OnAndroidThePageIdlesAtTwentyAndTheMatchRunsAtTheDevicesCap)
{
    use("Android", { "--shell-no-splash" });
    ShellHost& shell = start();
    // The device's cap is given before the first idle frame. Idling lowers it to 20 without
    // forgetting it, and the match screen must bring back this 60.
    shell.set_cap(60);
    show("home");
    frames(2);
    EXPECT_TRUE(shell.idling());
    EXPECT_EQ(caps.back(), 20);
    EXPECT_TRUE(tree.low_processor());
    show("match");
    frame();
    EXPECT_FALSE(shell.idling());
    EXPECT_EQ(caps.back(), 60);
    EXPECT_FALSE(tree.low_processor());
    EXPECT_TRUE(tree.drawing()) << "Android never stops drawing";
}

TEST_F(ShellHostTest, AGameGlassThatCannotBeDrawnIsOwedAndGrantedOnceAMatchCan)
{
    bool playable = false;
    use("Android", { "--shell-no-splash" });
    // The closure reads the local by reference, so flipping `playable` later changes the host's
    // answer without telling the host anything.
    ShellHost& shell = start([&](ShellHost& made) { made.playable = [&] { return playable; }; });
    show("home");
    frame();
    says(R"({"type":"hello"})");
    says(R"({"type":"front","who":"game"})");
    // The page asks twice on purpose. The second ask must neither add another log line nor change
    // what is owed.
    says(R"({"type":"front","who":"game"})");
    frame();
    EXPECT_EQ(shell.front, "host");
    EXPECT_EQ(lines("shell: no match can be drawn yet").size(), 1u) << "logged once";
    show("match");
    frame();
    EXPECT_EQ(shell.front, "host") << "still no match to draw";
    // The page sends nothing new here. The host asks `playable` again on a later frame and grants
    // the glass from the request it remembered.
    playable = true;
    frame();
    EXPECT_EQ(shell.front, "game");
    EXPECT_TRUE(said("shell: the match can be drawn now: the game takes the glass it asked for"));

    // A screen change elsewhere first drops what was owed.
    shell.set_front("host");
    playable = false;
    show("home");
    frame();
    // The request is owed again while Home shows. The move to queueing then drops it, so the match
    // that becomes drawable below finds nothing to grant.
    shell.set_front("game");
    show("queueing");
    frame();
    // Without this message the match would count as one the page never asked for, and the game
    // would take such a match's glass by itself. The last check would then fail for a reason that
    // has nothing to do with the owed request.
    EXPECT_TRUE(shell.heard(R"({"type":"room_start"})")) << "the line is the page's: no match of the game's own";
    playable = true;
    show("match");
    frame();
    EXPECT_EQ(shell.front, "host");
}

TEST_F(ShellHostTest, TheSplashIsSetUpFromTheSystemTheArgumentsAndTheDeviceFile)
{
    struct Case {
        std::string os;
        Strings args;
        std::string device;
        bool ios;
        double speed;
        bool muted;
    };
    // The rows take the speed from the default, from an accepted argument and from a refused one:
    // 2.5 is used as given, while 9 falls back to `Lantern::SPEED`. The mute flag comes from the
    // device file, and a missing file means not muted.
    Case const cases[] = {
        { "Android", {}, "", false, tavik::app::Lantern::SPEED, false },
        { "iOS", { "--splash-speed=2.5" }, R"({"settings":{"mute":true}})", true, 2.5, true },
        { "Android", { "--splash-speed=9" }, R"({"settings":{"mute":false}})", false, tavik::app::Lantern::SPEED,
            false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.os + (c.args.empty() ? "" : " " + c.args[0]));
        // The file from the row before is removed first, so a row with an empty `device` really
        // starts without one.
        std::filesystem::remove(user.path() / "page.json");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the host starts and reads the file.
        if (!c.device.empty())
            std::ofstream(user.path() / "page.json") << c.device;
        use(c.os, c.args);
        std::optional<SplashSeam::Setup> given;
        ShellHost& shell = start([&](ShellHost& made) {
            // The maker is set before start-up runs, copies the set-up out and returns an empty
            // seam, since the test needs no splash to play. `given` stays empty if the host never
            // asks for a splash, which the ASSERT below catches.
            made.make_splash = [&](SplashSeam::Setup const& setup) {
                given = setup;
                return SplashSeam {};
            };
        });
        ASSERT_TRUE(given.has_value());
        EXPECT_EQ(given->ios, c.ios);
        EXPECT_EQ(given->speed, c.speed);
        EXPECT_EQ(given->muted, c.muted);
        EXPECT_EQ(given->words, tavik::core::TextCase::upper(engine::translations().translate("SPLASH_LOADING")));
        driver->remove_child(shell);
        host = nullptr;
        frame();
    }
}

TEST_F(ShellHostTest, TheSplashCutRaisesThePageAndOpensItsDoor)
{
    HandSplash hand;
    use("Android", {});
    ShellHost& shell = start([&](ShellHost& made) {
        made.make_splash = hand.maker();
        made.set_cap(60);
    });
    EXPECT_TRUE(shell.splashing());
    EXPECT_TRUE(said("shell: the engine's splash plays, and the page loads unseen beneath it"));
    frame();
    // The cap of 60 set above is held back while the splash plays, and 0 means no limit. Idling is
    // off as well, or the splash would run at the page's slow rate.
    EXPECT_EQ(caps.back(), 0) << "no cap while the splash plays";
    EXPECT_FALSE(shell.idling());

    says(R"({"type":"hello"})");
    says(R"({"type":"front","who":"host"})");
    frame();
    EXPECT_TRUE(hand.drawn) << "the page's first screen lets the splash burst";
    EXPECT_EQ(shell.front, "host");
    EXPECT_TRUE(last("door").empty());

    // Two seconds pass before the cut so that the door's `at_ms` can be told from the time of
    // start-up or of the hello. It must carry the clock at the cut itself.
    clock.advance_us(2'000'000);
    hand.reach_cut();
    EXPECT_FALSE(shell.splashing());
    EXPECT_EQ(last("door").get("at_ms").int_or(), now_ms());
    // The page asked for the front during the splash and the cut raises it as well, yet the page
    // host may get the call just once over the whole test.
    EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "front host"), 1);
    EXPECT_TRUE(lines("shell: the splash's cut at ").back().ends_with("ms: the page is raised and opens its door"));
    // The splash counts as up for 600 ms after its cut: 599 ms is still inside and one more
    // millisecond ends it. No frame runs in between, so the answer follows the clock and not the
    // frame count.
    clock.advance_us(599'000);
    EXPECT_TRUE(shell.splash_up());
    clock.advance_us(1'000);
    EXPECT_FALSE(shell.splash_up());
}

TEST_F(ShellHostTest, ACutWhileTheGlassIsOwedRaisesThePageAndKeepsItOwed)
{
    HandSplash hand;
    bool playable = false;
    use("iOS", {});
    ShellHost& shell = start([&](ShellHost& made) {
        made.make_splash = hand.maker();
        made.playable = [&] { return playable; };
    });
    frame();
    // No match is drawable, so the request becomes a debt and the splash is told to hold.
    shell.set_front("game");
    frame();
    EXPECT_TRUE(hand.held) << "a held splash waits for the match";
    // The cut comes although the splash was held. The page is raised so that something is on the
    // glass, but unlike a move to another screen the cut does not cancel the debt.
    hand.reach_cut();
    EXPECT_EQ(shell.front, "host");
    EXPECT_TRUE(said(
        "shell: the splash's cut at " + std::to_string(now_ms())
        + " ms: the page is raised and opens its door (a match owed the glass is not drawable yet)"));
    EXPECT_TRUE(shell.heard(R"({"type":"room_start"})")) << "the line is the page's: no match of the game's own";
    playable = true;
    // Going to the match screen keeps the debt alive. With `playable` now true, the next frame
    // pays it and the game takes the glass from the page.
    show("match");
    frame();
    EXPECT_EQ(shell.front, "game") << "still owed";
}

TEST_F(ShellHostTest, TheGameGlassEndsTheSplashAndTheFirstHelloAfterTheDoorSaysItAgain)
{
    HandSplash hand;
    use("Android", {});
    ShellHost& shell = start([&](ShellHost& made) { made.make_splash = hand.maker(); });
    frame();
    hand.reach_cut();
    EXPECT_EQ(words(), (Strings { "screen", "ready", "home", "door" }));
    // The first splash's node is freed and a frame lets that happen before the page speaks. The
    // door was said before any hello, so the late page could have missed it and has to be told
    // again.
    hand.node->queue_free();
    frame();
    says(R"({"type":"hello"})");
    frame();
    EXPECT_TRUE(said("shell: the first page says hello after its door was said: it is said again"));
    auto const all = words();
    EXPECT_EQ(std::count(all.begin(), all.end(), "door"), 2);

    HandSplash second;
    shell.make_splash = second.maker();
    // The second splash is begun by hand, as start-up is long past. It has not reached its cut
    // when the game asks for the glass, so the host must end it early and drop its seam.
    shell.begin_splash(shell.make_splash({}));
    shell.set_front("game");
    EXPECT_TRUE(said("shell: the splash ends before its cut: a match takes the glass"));
    EXPECT_EQ(shell.splash, nullptr);
}

TEST_F(ShellHostTest, TheRestartHoldKeepsTheGameOnTop)
{
    ShellHost& shell = up();
    show("home");
    frame();
    shell.hold_for_restart();
    // The second call must change nothing: one log line and one hold, however often the download
    // is reported.
    shell.hold_for_restart();
    EXPECT_EQ(lines("shell: a download is in and needs a fresh start").size(), 1u);
    EXPECT_EQ(shell.front, "game");
    EXPECT_TRUE(shell.restart_owed);
    EXPECT_EQ(page->calls.back(), "front game");
    // An ordinary request for the front is ignored during the hold. The page must not cover the
    // game again before the fresh start.
    says(R"({"type":"front","who":"host"})");
    frame();
    EXPECT_EQ(shell.front, "game");

    std::size_t const before = mark();
    says(R"({"type":"play","hero":"cirdtan","mode":"bots"})");
    frame();
    EXPECT_TRUE(said("shell: play refused: a download is in, and nothing is started until the app is closed and "
                     "opened again"));
    auto const refused = last("refused");
    EXPECT_EQ(refused.get("code").string_or(), "downloading");
    // The refusal has to be the sole answer. Any other word after the mark would mean that the
    // play had been partly started.
    EXPECT_EQ(words(before), Strings { "refused" });
}

TEST_F(ShellHostTest, TheStartCoverIsFreedOnceTheHostStopsIdling)
{
    ShellHost& shell = up();
    show("home");
    frame();
    auto& cover = driver->add_child(std::make_unique<engine::Node>("StartCover"));
    shell.set_cover(&cover);
    frame();
    // Home keeps the host idling, so the cover has to stay through this frame.
    EXPECT_FALSE(cover.is_queued_for_deletion());
    show("match");
    frame();
    // The cover is looked up by name because the reference above is dead once the node is freed.
    // The host must clear its own pointer too, or it would keep one to a freed node.
    EXPECT_EQ(driver->find_child("StartCover"), nullptr);
    EXPECT_EQ(shell.cover(), nullptr);
}

}
