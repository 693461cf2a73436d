// The device file as the host keeps and tells it, "ready" and what follows it, the packs replies and the
// performance reply.

#include "tests/unit/src/shell/shell_world.h"

#include "engine/text/catalogue.h"

#include <gtest/gtest.h>

namespace {

using tavik::shell::ShellHost;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

// Tests here begin with a host that already shows home and has answered one page's hello. What the
// host hands to its language and pace hooks is recorded, to be compared with what it posts.
class ShellStatusTest : public ShellWorld {
protected:
    // The platform and arguments are set before the host is made, since start-up runs as it enters
    // the tree. The hooks are in place by then too. The test's own `before` runs last, so it can
    // replace any of them.
    ShellHost& up(std::string os = "Android", Strings args = { "--shell-no-splash" },
        std::function<void(ShellHost&)> const& before = {})
    {
        use(std::move(os), std::move(args));
        ShellHost& made = start([&](ShellHost& shell) {
            shell.speak = [this](std::string const& code) { spoken.push_back(code); };
            shell.pace = [this](engine::Dict const& settings) { paced.push_back(engine::json::write(settings)); };
            shell.playable = [this] { return playable; };
            if (before)
                before(shell);
        });
        show("home");
        frame();
        hello();
        return made;
    }

    void hello()
    {
        // The message just waits in the inbox; the host reads it when it polls during the next
        // frame. Without that frame no "ready" would have been posted yet.
        says(R"({"type":"hello"})");
        frame();
    }

    // The packs records posted since the mark.
    std::vector<engine::Dict> packs_since(std::size_t from) const
    {
        std::vector<engine::Dict> found;
        auto const all = posted();
        // The index runs over all replies, not just packs records, so `from` has to be a value
        // taken from mark().
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].get("type").string_or() == "packs")
                found.push_back(all[i]);
        }
        return found;
    }

    Strings spoken;
    Strings paced;
    // The hook reads this at each call, so a test can change it between frames without a new host.
    bool playable { true };
};

TEST_F(ShellStatusTest, KeepingAKeyWritesTheFileAndTellsThePageUnlessThePageSetIt)
{
    ShellHost& shell = up();
    std::size_t const before = mark();
    // Both messages are handled in one frame. The rate is sent as 30 and reaches the pace hook as
    // 30.0, because a number parsed from the page's JSON is written back with its decimal.
    says(R"({"type":"device_set","key":"lang","value":"en"})");
    says(R"({"type":"device_set","key":"settings","value":{"fps":30,"mute":true}})");
    frame();
    EXPECT_EQ(spoken, Strings { "en" });
    EXPECT_EQ(paced, Strings { R"({"fps":30.0,"mute":true})" });
    auto const kept = ShellHost::device_of(shell.device_file());
    EXPECT_EQ(kept.get("lang").string_or(), "en");
    EXPECT_TRUE(last("device").empty()) << "no echo of the page's own change";
    EXPECT_EQ(words(before), Strings { "packs" });

    // The value is already "en", yet the page is told and the language spoken again: keep does not
    // skip an unchanged value. The difference from the page's own change is that the host made
    // this one.
    shell.keep("lang", engine::Value("en"));
    EXPECT_EQ(last("device").get("key").string_or(), "lang");
    shell.keep("lang", engine::Value("xx"));
    EXPECT_EQ(spoken, (Strings { "en", "en" })) << "a language not offered is kept, not spoken";
    EXPECT_EQ(ShellHost::device_of(shell.device_file()).get("lang").string_or(), "xx");

    // The measured rate and the owned goods are written to the file without a reply. They are the
    // same two keys that device() leaves out of what it tells the page.
    std::size_t const quiet = mark();
    shell.keep("fps_measured", engine::Dict { { "rate", 60 } });
    shell.own({ "g1" });
    EXPECT_EQ(mark(), quiet);
    EXPECT_EQ(engine::json::write(ShellHost::device_of(shell.device_file()).get("owned_goods")), R"(["g1"])");
}

TEST_F(ShellStatusTest, AWriteThatFailsIsSaidAndStillTakesEffect)
{
    ShellHost& shell = up();
    // The folder "gone" is never created, so the write has no place to go. The path is changed
    // after start-up, so the failure comes from keep alone.
    shell.set_device_file(user.path() / "gone" / "page.json");
    shell.keep("lang", engine::Value("en"));
    EXPECT_TRUE(said("shell: the device's settings could not be kept in " + shell.device_file().string()));
    EXPECT_EQ(spoken, Strings { "en" });
    EXPECT_EQ(last("device").get("value").string_or(), "en");
}

TEST_F(ShellStatusTest, TheDeviceRecordLeavesOutWhatThePageIsNeverToldAndComputesTheCutouts)
{
    // These keys go into the file start() gives the host, before the host exists, so it starts as
    // on a device used earlier. The kept cutouts are nonsense on purpose: if they came through,
    // the computed ones would not match.
    ASSERT_TRUE(ShellHost::keep_at(user.path() / "page.json", "owned_goods", engine::Array { "g1" }));
    ASSERT_TRUE(ShellHost::keep_at(user.path() / "page.json", "fps_measured", engine::Dict { { "rate", 48 } }));
    ASSERT_TRUE(ShellHost::keep_at(user.path() / "page.json", "cutouts", engine::Array { 1 }));
    ASSERT_TRUE(ShellHost::keep_at(user.path() / "page.json", "hero", engine::Value("bora")));
    // Captured by reference in the hook below, so emptying it later changes what the running host
    // sees of the display.
    engine::Array rects { engine::Array { 0, 0, 20, 80 } };
    ShellHost& shell = up("Android", { "--shell-no-splash" }, [&](ShellHost& made) {
        made.display_cutouts = [&] { return rects; };
        made.window_size = [] { return std::pair { 1080.0, 2400.0 }; };
        made.kept_language = [] { return std::string("tr"); };
    });
    engine::Dict device = shell.device();
    EXPECT_FALSE(device.contains("owned_goods"));
    EXPECT_FALSE(device.contains("fps_measured"));
    EXPECT_EQ(engine::json::write(device.get("cutouts")), "[[0.0,0.0,0.0185,0.0333]]");
    EXPECT_EQ(device.get("hero").string_or(), "bora");
    // The file has no "lang", so this value can come only from the kept_language hook.
    EXPECT_EQ(device.get("lang").string_or(), "tr");
    EXPECT_EQ(engine::json::write(device.get("fps_options")), "[30,60]");
    // The rate is fitted downwards, not to the nearest: 48 is 12 away from 60 and 18 from 30, and
    // still gives 30.
    EXPECT_EQ(device.get("fps_recommended").int_or(), 30) << "the measured 48, fitted to the offered rates";
    EXPECT_EQ(lines("shell host: display cutouts "),
        Strings { "shell host: display cutouts [[0,0,20,80]] in a [1080.0,2400.0] window: [[0.0,0.0,0.0185,0.0333]]" })
        << "said once while it stays the same";

    rects = {};
    device = shell.device();
    EXPECT_FALSE(device.contains("cutouts")) << "a kept one is dropped";
    EXPECT_EQ(lines("shell host: display cutouts ").back(),
        "shell host: display cutouts [] in a [1080.0,2400.0] window: none");

    // The system is changed on the running host. The measured 48 is still in the file, but where
    // no rates are offered none is recommended either.
    for (std::string os : { "Web", "Linux" }) {
        shell.os_name = os;
        EXPECT_FALSE(shell.device().contains("fps_options")) << os;
        EXPECT_FALSE(shell.device().contains("fps_recommended")) << os;
    }
}

TEST_F(ShellStatusTest, ReadyTellsWhatAPageNeedsAndOnlyTheFirstPageIsTheFirst)
{
    ShellHost& shell = up("iOS", { "--shell-no-splash" }, [](ShellHost& made) {
        made.test_build = true;
        // This is the host's own label, told in "ready"; it has nothing to do with the fixture's
        // mark(), which counts replies.
        made.mark = "LOOP · PC";
        made.resuming = [] { return true; };
    });
    (void)shell;
    auto ready = last("ready");
    EXPECT_TRUE(ready.get("test_build").bool_or());
    EXPECT_EQ(ready.get("mark").string_or(), "LOOP · PC");
    EXPECT_FALSE(ready.contains("open"));
    EXPECT_EQ(last("resuming").get("on").bool_or(), true);
    std::size_t const before = mark();
    hello();
    // The default is true so that a missing key fails the test: the second page must be told false
    // outright.
    EXPECT_FALSE(last("ready").get("first_page").bool_or(true));
    EXPECT_EQ(words(before), (Strings { "packs", "ready", "resuming" }))
        << "the packs record again, then the new page's ready";
}

TEST_F(ShellStatusTest, AutomaticMatchesAreToldAtTheFirstReadyOnly)
{
    // The argument's two numbers arrive under names: 30000 as leave_ms and 2 as matches. The
    // second hello below is a new page in the same run, which must not start the count again.
    up("Android", { "--shell-no-splash", "--shell-auto=30000,2" });
    auto const told = last("auto");
    EXPECT_EQ(told.get("leave_ms").int_or(), 30000);
    EXPECT_EQ(told.get("matches").int_or(), 2);
    std::size_t const before = mark();
    hello();
    Strings const later = words(before);
    EXPECT_EQ(std::count(later.begin(), later.end(), "auto"), 0);
}

TEST_F(ShellStatusTest, NoAutomaticMatchesWithoutTheArgument)
{
    up();
    // A second hello, so that neither the first page's ready nor a later one brings the reply.
    hello();
    EXPECT_TRUE(last("auto").empty());
}

TEST_F(ShellStatusTest, PacksAreToldAsTheyChangeAtMostEveryQuarterSecondWhileDownloading)
{
    up();
    std::size_t const before = mark();
    // Forty frames of 10 ms make 400 ms, and the loaded count differs in each, so every frame has
    // news to tell. What keeps the replies few is the time between them.
    for (int i = 0; i < 40; ++i) {
        packs_state = engine::Dict { { "state", "downloading" }, { "n", 1 }, { "of", 2 },
            { "loaded", 1'000'000.0 * (i + 1) }, { "total", 9.9e7 } };
        frame(10);
    }
    auto const downloading = packs_since(before);
    ASSERT_GE(downloading.size(), 2u);
    // The division is between whole numbers: 400 / 250 is 1, so at most 3 of the 40 changes may be
    // told.
    EXPECT_LE(downloading.size(), 2u + 400 / 250) << "at most every 250 ms";
    packs_state = engine::Dict { { "state", "ready" } };
    frame(10);
    EXPECT_EQ(last("packs").get("state").string_or(), "ready") << "a change of state at once";

    // The loaded count is cut down, not rounded: 1'299'999 is told as 1'200'000. A total that is
    // text and an "n" that is absent both become 0, so the page still gets numbers.
    packs_state = engine::Dict { { "state", "downloading" }, { "loaded", 1'299'999 }, { "total", "big" } };
    frame();
    auto const cut = last("packs");
    EXPECT_EQ(cut.get("loaded").int_or(), 1'200'000);
    EXPECT_EQ(cut.get("total").int_or(), 0);
    EXPECT_EQ(cut.get("n").int_or(), 0);
}

TEST_F(ShellStatusTest, ReadyWhileNoMatchCanBeDrawnIsPreparingAndARestartIsNeverPlayable)
{
    up();
    playable = false;
    packs_state = engine::Dict { { "state", "" } };
    frame();
    EXPECT_EQ(last("packs").get("state").string_or(), "preparing");
    EXPECT_FALSE(last("packs").get("playable").bool_or(true));
    // Just the hook's answer changes here, while the packs record stays the same. The host must
    // still tell the page, so it cannot go by a change of the record alone.
    playable = true;
    frame();
    EXPECT_EQ(last("packs").get("state").string_or(), "ready");
    EXPECT_TRUE(last("packs").get("playable").bool_or());
    // The hook still says true, but a pending restart overrules it.
    packs_state = engine::Dict { { "state", "restart" } };
    frame();
    EXPECT_FALSE(last("packs").get("playable").bool_or(true));
}

TEST_F(ShellStatusTest, AnUpdateIsToldOnceAndAgainAfterARetryOrANewPage)
{
    up();
    std::size_t const before = mark();
    packs_state = engine::Dict { { "state", "update" }, { "store_why", "wire" } };
    // Three frames show the same state, so a notice sent on every frame instead of once would
    // appear here three times.
    frames(3);
    EXPECT_EQ(words(before), (Strings { "packs", "update_needed" }));
    EXPECT_EQ(last("packs").get("why").string_or(), "wire");
    EXPECT_EQ(last("update_needed").get("yours").int_or(), 0);
    EXPECT_EQ(last("update_needed").get("needed").int_or(), 0);

    // The retry has the packs record and the notice told again although the state never changed.
    // The list is still counted from the first mark, so it shows both rounds.
    says(R"({"type":"packs_retry"})");
    frames(2);
    EXPECT_EQ(words(before), (Strings { "packs", "update_needed", "packs", "update_needed" }));
    std::size_t const again = mark();
    hello();
    frame();
    Strings const after = words(again);
    EXPECT_EQ(std::count(after.begin(), after.end(), "update_needed"), 1);

    // A reason the host does not know is told as "binary", while the known "wire" above passed
    // through as it was.
    packs_state = engine::Dict { { "state", "newer" }, { "store_why", "odd" } };
    frame();
    EXPECT_EQ(last("packs").get("why").string_or(), "binary");
}

TEST_F(ShellStatusTest, AFailureIsToldByItsCodeAndInThePlayersWords)
{
    up();
    // With a known code the page gets the code and the catalogue's sentence, and the raw reason is
    // not shown. With an unknown code it gets "other" and the raw reason as the text, so the
    // player still reads something.
    packs_state = engine::Dict { { "state", "failed" }, { "why", "the site did not answer" }, { "why_code", "no_site" } };
    frame();
    EXPECT_EQ(last("packs").get("why").string_or(), "no_site");
    // Compared with the catalogue and not with a fixed sentence, so the check holds in whichever
    // language is loaded.
    EXPECT_EQ(last("packs").get("why_text").string_or(), engine::translations().translate("LOADING_WHY_NO_SITE"));
    packs_state = engine::Dict { { "state", "failed" }, { "why", "disk full" }, { "why_code", "odd" } };
    frame();
    EXPECT_EQ(last("packs").get("why").string_or(), "other");
    EXPECT_EQ(last("packs").get("why_text").string_or(), "disk full");
}

TEST_F(ShellStatusTest, ThePerformanceReplyOnceASecondOfMatchFrames)
{
    struct Case {
        std::string os;
        std::int64_t footprint;
    };
    Case const cases[] = { { "Android", -1 }, { "iOS", 123 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.os);
        ShellHost& shell = up(c.os);
        shell.fps = [] { return 59.6; };
        std::size_t const before = mark();
        show("match");
        // Seventy frames of 16 ms are 1120 ms. The second reply falls due after a full second, and
        // a third would need two.
        frames(70);
        std::size_t perf = 0;
        for (auto const& word : words(before))
            perf += word == "perf" ? 1 : 0;
        EXPECT_EQ(perf, 2u) << "at the first match frame, then a second later";
        auto const told = last("perf");
        EXPECT_EQ(told.get("footprint_mb").int_or(), c.footprint);
        EXPECT_EQ(told.get("front").string_or(), "game");
        EXPECT_EQ(told.get("fps").number_or(), 59.6);
        // The page gets 59.6 as measured, while the log line cuts it to 59. The log keeps the
        // lines of the earlier case, so the last one is taken.
        EXPECT_EQ(lines("shell perf: ").back(), "shell perf: fps=59 front=game footprint_mb=" + std::to_string(c.footprint));
        driver->remove_child(shell);
        // Cleared before the next frame, since drive() would otherwise hand a frame to the host
        // just removed. The next round then makes a new host and a new page record, so its replies
        // are counted from zero.
        host = nullptr;
        frame();
    }
}

TEST_F(ShellStatusTest, ThePerformanceReplyCarriesTheEnginesFrameCounter)
{
    // No fps hook is set in this test, so the rate has to come from the tree's own counter.
    up();
    show("match");
    // 16 ms frames: the counter says 63 a second, where one frame's delta would say 62.5.
    frames(130);
    ASSERT_EQ(tree.frames_per_second(), 63);
    EXPECT_EQ(last("perf").get("fps").number_or(), 63.0);
    EXPECT_EQ(lines("shell perf: ").back(), "shell perf: fps=63 front=game footprint_mb=-1");
}

}
