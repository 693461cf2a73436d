// The frame-rate policy: its rules, and applying a cap on the desktop, on Android's surfaces and on the iOS
// display, over the stand-ins of the Android runtime and the display-rate class.

#include "src/app/frame_rate.h"

#include "engine/os/class_registry.h"
#include "engine/os/platform.h"
#include "native/hosts/android_stand_in.h"
#include "native/hosts/display_rate_stand_in.h"
#include "src/app/android_rate.h"
#include "src/app/device_file.h"
#include "tests/fakes/app_fakes.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using tavik::app::AndroidRate;
using tavik::app::FrameRate;
using Rates = std::vector<int>;

namespace {

// The policy's state put back after each test, and the platform and stand-ins a test asks for.
class Policy : public ::testing::Test {
protected:
    Policy()
    {
        // The policy and its Android part keep their state in statics, so whatever an earlier test
        // remembered is dropped before this one begins.
        FrameRate::forget_display();
        AndroidRate::forget();
    }

    ~Policy() override
    {
        engine::classes().remove(native::DisplayRate::CLASS_NAME);
        FrameRate::forget_display();
        // -1.0 stands for no panel given; a value left here would decide the panel for later
        // tests.
        FrameRate::panel_given = -1.0;
        FrameRate::kept = true;
        FrameRate::engine_cap = [](int) {};
        FrameRate::display_refresh = [] { return -1.0; };
        AndroidRate::forget();
    }

    void on(std::string os_name)
    {
        engine::Platform facts;
        facts.os_name = std::move(os_name);
        // The old platform scope is closed before the new one opens, so a test may change systems
        // half-way.
        m_platform.reset();
        m_platform.emplace(std::move(facts));
    }

    // Android, with the stand-in runtime as its bridge.
    native::android::StandInRuntime& android()
    {
        on("Android");
        // The pointer and its flag are set together. AndroidRate::forget() drops the bridge, so a
        // test that forgets half-way must come through here again or set both itself.
        AndroidRate::runtime = &runtime;
        AndroidRate::runtime_given = true;
        return runtime;
    }

    // iOS, with the display-rate class registered (taking rates up to its panel); what it is asked lands in
    // `asked`.
    void ios(bool with_class = true, int panel = native::DisplayRateStandIn::PANEL)
    {
        on("iOS");
        // The old class goes first, so that ios() can be called twice in one test with a different
        // panel or none.
        engine::classes().remove(native::DisplayRate::CLASS_NAME);
        if (with_class) {
            engine::classes().add(std::string(native::DisplayRate::CLASS_NAME),
                [asked = asked, panel] { return std::make_unique<native::DisplayRateStandIn>(asked, panel); });
        }
    }

    // Every engine cap applied from now on goes to `caps`, in order.
    void caps_applied()
    {
        FrameRate::engine_cap = [this](int cap) { caps.push_back(cap); };
    }

    native::android::StandInRuntime runtime;
    std::shared_ptr<native::DisplayRateStandIn::Asked> asked = std::make_shared<native::DisplayRateStandIn::Asked>();
    std::vector<int> caps;

private:
    // Empty until a test calls on(), so tests that pass the system's name as a text run without
    // replacing the platform.
    std::optional<engine::ScopedPlatform> m_platform;
};

}

TEST_F(Policy, PanelsOptionsFitAndCaps)
{
    // A refresh goes to the nearest of 60, 90, 120 and 144, and a tie goes to the lower one: 75 is
    // 15 away from both 60 and 90 and gives 60. Zero or less means unknown and counts as 60.
    for (auto [refresh, hz] : std::vector<std::pair<double, int>> { { 0, 60 }, { -1, 60 }, { 59.94, 60 }, { 75, 60 },
             { 100, 90 }, { 105, 90 }, { 132, 120 }, { 165, 144 } })
        EXPECT_EQ(FrameRate::panel_hz(refresh), hz) << refresh;
    // The options are the panel's rate divided by 1, 2, 3 and so on, as long as the result is not
    // below 30. For 144 that ends at 36, because 144 / 5 is 28.8.
    EXPECT_EQ(FrameRate::options(60), (Rates { 30, 60 }));
    EXPECT_EQ(FrameRate::options(90), (Rates { 30, 45, 90 }));
    EXPECT_EQ(FrameRate::options(120), (Rates { 30, 40, 60, 120 }));
    EXPECT_EQ(FrameRate::options(144), (Rates { 36, 48, 72, 144 }));
    // The highest option not above the wish is taken, so 50 on a 120 panel gives 40. A wish below
    // all the options gives the lowest.
    EXPECT_EQ(FrameRate::fit(50, 120), 40);
    EXPECT_EQ(FrameRate::fit(20, 60), 30);
    EXPECT_EQ(FrameRate::fit(1000, 90), 90);
    // Zero means no cap, and a wish equal to the panel's rate also becomes zero. Others are fitted
    // first: 45 on a 60 panel becomes 30.
    EXPECT_EQ(FrameRate::cap_for(0, 60), 0);
    EXPECT_EQ(FrameRate::cap_for(60, 60), 0);
    EXPECT_EQ(FrameRate::cap_for(60, 120), 60);
    EXPECT_EQ(FrameRate::cap_for(45, 60), 30);
}

TEST_F(Policy, AnAndroidDisplayOffersTheDivisorsOfEveryMode)
{
    android().refresh_rates = engine::Array { 60.0, 90.0, 120.0 };
    // The union of three sets: 60 gives 30 and 60, 90 adds 45 and 90, and 120 adds 40 and 120.
    EXPECT_EQ(FrameRate::options(120), (Rates { 30, 40, 45, 60, 90, 120 }));
    EXPECT_EQ(FrameRate::options(60), (Rates { 30, 60 })) << "the top mode's panel is not this one";
    EXPECT_EQ(FrameRate::panel(), 120.0) << "the top mode is the panel";

    // The modes are remembered after the first read, so they must be forgotten before the new list
    // can be seen.
    AndroidRate::forget();
    android().refresh_rates = engine::Array { 59.94, "fast", -1.0, engine::Dict {} };
    EXPECT_EQ(AndroidRate::rates(), (std::vector<double> { 59.94 })) << "only numbers above 0";
    EXPECT_EQ(FrameRate::options(60), (Rates { 30, 60 }));
}

TEST_F(Policy, DecideTakesTheHighestRateTheSeventyFifthPercentileAllows)
{
    auto same = [](double ms) { return std::vector<double>(60, ms); };
    struct Case {
        std::vector<double> samples;
        double refresh;
        int rate;
    };
    // A rate is allowed when the percentile is within 0.7 of its frame time. At 12 ms, 60 fails
    // with 11.67 ms and 40 passes with 17.5 ms. The pair 11.7 and 11.6 stands on either side of
    // the limit for 60. Without samples the panel's own rate is taken.
    Case const cases[] = {
        { same(5.0), 120, 120 },
        { same(12.0), 120, 40 },
        { same(30.0), 120, 30 }, // nothing qualifies: the lowest
        { same(5.8), 120, 120 }, // 0.7 × 1000 / 120 = 5.83
        { same(11.7), 60, 30 },
        { same(11.6), 60, 60 },
        { {}, 90, 90 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.samples.empty() ? 0.0 : c.samples[0]));
        EXPECT_EQ(FrameRate::decide(c.samples, c.refresh), c.rate);
    }
    // The 75th percentile is element ⌊0.75 n⌋ of the sorted samples: 45 slow ones of 60 are not enough to
    // hold 120, 46 are.
    std::vector<double> mixed(60, 1.0);
    // Fourteen slow samples leave 46 fast ones, at places 0 to 45 once sorted, so element 45 is
    // still 1.0.
    std::fill(mixed.begin(), mixed.begin() + 14, 12.0);
    EXPECT_EQ(FrameRate::p75(mixed), 1.0);
    EXPECT_EQ(FrameRate::decide(mixed, 120), 120);
    // The fifteenth slow sample leaves the fast ones at places 0 to 44, and element 45 becomes
    // 12.0.
    mixed[14] = 12.0;
    EXPECT_EQ(FrameRate::p75(mixed), 12.0);
    EXPECT_EQ(FrameRate::p75(std::vector<double> { 3.0 }), 3.0);
    EXPECT_EQ(FrameRate::p75({}), 0.0);

    // With a 90 Hz mode 45 becomes an option. It allows 15.56 ms, so 12 ms now gives 45 where the
    // 120 panel alone gave 40.
    android().refresh_rates = engine::Array { 60.0, 90.0, 120.0 };
    EXPECT_EQ(FrameRate::decide(same(12.0), 120), 45);
}

TEST_F(Policy, TheRateToRunAtAndTheStartUpCap)
{
    engine::Value const none;
    EXPECT_EQ(FrameRate::recommended("Windows", 120, none), 0);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, none), 120);
    // Android is held to 60 whatever was measured, as the next line shows with a measured 120,
    // while iOS may run at the panel's rate.
    EXPECT_EQ(FrameRate::recommended("Android", 120, none), 60);
    EXPECT_EQ(FrameRate::recommended("Android", 120, engine::Dict { { "rate", 120.0 } }), 60);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", 40.0 } }), 40);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", "40" } }), 120) << "a text is no measurement";
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", 0.0 } }), 120);

    // The four records differ in whether the choice is marked with `fps_chosen` and in the type of
    // `fps`. Only a marked number is used; otherwise the recommended rate applies.
    engine::Dict const chose_90 { { "settings", engine::Dict { { "fps", 90.0 }, { "fps_chosen", true } } } };
    engine::Dict const unchosen { { "settings", engine::Dict { { "fps", 90.0 } } } };
    engine::Dict const chose_text { { "settings", engine::Dict { { "fps", "90" }, { "fps_chosen", true } } } };
    engine::Dict const chose_fraction { { "settings", engine::Dict { { "fps", 90.9 }, { "fps_chosen", true } } } };
    // 90 is no divisor of 120, so the choice falls to the next option below it, 60.
    EXPECT_EQ(FrameRate::of(chose_90, "iOS", 120), 60);
    EXPECT_EQ(FrameRate::of(unchosen, "iOS", 120), 120);
    EXPECT_EQ(FrameRate::of(chose_text, "iOS", 120), 120) << "a text counts as 0";
    EXPECT_EQ(FrameRate::of(chose_fraction, "iOS", 90), 90) << "the fraction is cut off";
    EXPECT_EQ(FrameRate::of(chose_90, "Linux", 120), 0) << "off phones the choice is never used";

    std::vector<std::string> const capped { "--headless", "--max-fps", "30" };
    // -1 means that a cap given on the command line is left alone, which is not the same as 0,
    // meaning no cap.
    EXPECT_EQ(FrameRate::boot_cap("Android", chose_90, 120, capped), -1);
    EXPECT_EQ(FrameRate::boot_cap("Linux", chose_90, 60, capped), -1);
    EXPECT_EQ(FrameRate::boot_cap("Linux", chose_90, 60, {}), 0);
    EXPECT_EQ(FrameRate::boot_cap("Linux", {}, 144, {}), 0) << "a desktop is always uncapped";
    EXPECT_EQ(FrameRate::boot_cap("iOS", chose_90, 120, {}), 60);
    EXPECT_EQ(FrameRate::boot_cap("iOS", {}, 120, {}), 0) << "the panel itself: no cap";
    EXPECT_EQ(FrameRate::boot_cap("Android", {}, 120, {}), 60);

    // The options for 144 are 36, 48, 72 and 144, so the highest one within Android's limit of 60
    // is 48.
    android().refresh_rates = engine::Array { 144.0 };
    EXPECT_EQ(FrameRate::recommended("Android", FrameRate::panel(), none), 48) << "60 is no option on 144 Hz";
}

TEST_F(Policy, OnTheDesktopACapIsTheEnginesOwn)
{
    on("Linux");
    caps_applied();
    FrameRate::apply(30, {}, false, 60);
    // The third argument says that the page's glass is up. It changes the wish on phones, but on
    // the desktop the cap goes through as given.
    FrameRate::apply(0, {}, true, 60);
    EXPECT_EQ(caps, (std::vector<int> { 30, 0 }));
}

TEST_F(Policy, AndroidAsksTheSurfacesOnTheUiThreadAndSetsTheEnginesCapToo)
{
    auto& device = android();
    caps_applied();
    FrameRate::apply(30, {}, false, 120);
    EXPECT_EQ(caps, (std::vector<int> { 30 }));
    // The engine's cap is set at once, but the surfaces may be asked only on the UI thread, so
    // their request waits until run_ui_tasks().
    EXPECT_TRUE(device.frame_rates().empty()) << "posted, not yet run";
    EXPECT_EQ(device.run_ui_tasks(), 1);
    EXPECT_EQ(device.frame_rates(), (std::vector<std::pair<std::string, double>> { { "org.tavik.EngineView", 30.0 } }));

    device.forget_calls();
    FrameRate::apply(30, {}, false, 120);
    EXPECT_EQ(device.tasks_waiting(), 0u) << "the same rate is not sent again";
    FrameRate::apply(0, {}, false, 120);
    device.run_ui_tasks();
    EXPECT_EQ(device.frame_rates().back().second, 120.0) << "no cap asks for the panel";

    device.forget_calls();
    FrameRate::apply(0, {}, true, 120);
    device.run_ui_tasks();
    EXPECT_EQ(device.frame_rates().back().second, 0.0) << "the page's glass withdraws the rate";
    // Withdrawing the rate above already let go of what was held, so clear() finds nothing to do
    // and posts no task.
    EXPECT_FALSE(AndroidRate::clear()) << "nothing held any more";
    EXPECT_EQ(device.tasks_waiting(), 0u);
}

TEST_F(Policy, AndroidSurfaceViewsAreFoundDepthFirstThroughLayouts)
{
    using native::android::ViewSpec;
    auto& device = android();
    // The flag at the end of a view says whether it has a surface. The SurfaceView in the
    // LinearLayout is taken, so the one inside it is not reached; the TextView is no layout, so
    // its child is not reached either; GameRenderView has no surface. That leaves two views, asked
    // in depth-first order.
    device.decor = ViewSpec { "com.android.internal.policy.DecorView",
        { ViewSpec { "android.widget.LinearLayout",
              { ViewSpec { "android.view.SurfaceView", { ViewSpec { "android.view.SurfaceView", {}, true } }, true },
                  ViewSpec { "android.widget.TextView", { ViewSpec { "android.view.SurfaceView", {}, true } } } } },
            ViewSpec { "android.view.ViewGroup", { ViewSpec { "org.tavik.GameRenderView", {}, false } } },
            ViewSpec { "org.tavik.EngineView", {}, true } } };
    EXPECT_TRUE(AndroidRate::ask(60));
    device.run_ui_tasks();
    EXPECT_EQ(device.frame_rates(),
        (std::vector<std::pair<std::string, double>> { { "android.view.SurfaceView", 60.0 },
            { "org.tavik.EngineView", 60.0 } }))
        << "a taken view is not searched; a plain view is skipped; a view without a surface is asked nothing";
}

TEST_F(Policy, AndroidSendsNothingBelowApi30OrWithoutAnActivityOrBridge)
{
    auto& device = android();
    device.sdk_int = std::int64_t { 29 };
    EXPECT_FALSE(AndroidRate::ask(60));
    EXPECT_EQ(AndroidRate::sdk(), 29);
    // The calls made by ask() are cleared, so that the index below counts from the start of
    // rates().
    device.forget_calls();
    // Reading the display's modes still works below API 30; only asking for a rate does not.
    EXPECT_TRUE(AndroidRate::rates().size() == 3);
    EXPECT_EQ(device.calls()[1], "getWindowManager.getDefaultDisplay") << "below API 30 the older display call";

    AndroidRate::forget();
    android().sdk_int = {};
    AndroidRate::os_version = [] { return std::string("11.0.2"); };
    EXPECT_EQ(AndroidRate::sdk(), 30) << "no SDK_INT: Android 11 or later means 30";
    // Only the remembered level is cleared, so the bridge and its missing SDK_INT stay as they are
    // and the new version text is read.
    AndroidRate::sdk_read = -1;
    AndroidRate::os_version = [] { return std::string("10"); };
    EXPECT_EQ(AndroidRate::sdk(), 0);
    // A given level wins over the remembered 0 without anything being cleared.
    AndroidRate::sdk_given = 31;
    EXPECT_EQ(AndroidRate::sdk(), 31);

    AndroidRate::forget();
    android().has_activity = false;
    EXPECT_FALSE(AndroidRate::ask(60));

    AndroidRate::forget();
    // on() alone names the system but sets no bridge, unlike android().
    on("Android");
    EXPECT_FALSE(AndroidRate::ask(60)) << "no bridge";
    EXPECT_TRUE(AndroidRate::rates().empty());
    runtime.has_activity = true;
    AndroidRate::runtime = &runtime;
    AndroidRate::runtime_given = true;
    // The empty list found without a bridge was not remembered; otherwise this second read would
    // give nothing.
    EXPECT_EQ(AndroidRate::rates().size(), 3u) << "read again once the bridge is there";
    EXPECT_EQ(AndroidRate::top_rate(), 120.0);
}

TEST_F(Policy, IosAsksTheDisplayOnceForEachWishAndLiftsTheEnginesCapWhenItTakesIt)
{
    ios();
    caps_applied();
    // Under the page's glass the wish is 60 whatever the cap is, so the second apply asks for
    // nothing new. Without the glass, a cap of 0 asks for the panel's 120.
    FrameRate::apply(0, {}, true, 120);
    FrameRate::apply(30, {}, true, 120);
    EXPECT_EQ(*asked, (std::vector<int> { 60 })) << "the page's glass wants 60, asked once";
    FrameRate::apply(40, {}, false, 120);
    FrameRate::apply(0, {}, false, 120);
    EXPECT_EQ(*asked, (std::vector<int> { 60, 40, 120 }));
    // The engine's cap is set on each of the four applies, even when the display is not asked
    // again. It is 0 because two limits at once would pace the frames twice.
    EXPECT_EQ(caps, (std::vector<int> { 0, 0, 0, 0 })) << "the display took every rate";

}

TEST_F(Policy, IosFallsBackToTheEnginesCapWhenTheDisplayRefuses)
{
    // This display takes rates only up to 60, so it refuses the 90 asked for below.
    ios(true, 60);
    caps_applied();
    FrameRate::apply(90, {}, false, 120);
    EXPECT_EQ(*asked, (std::vector<int> { 90 }));
    EXPECT_FALSE(FrameRate::display_took);
    EXPECT_EQ(caps, (std::vector<int> { 90 }));
    // A refusal is not final: the next wish is asked again, and once it is taken the engine's cap
    // is lifted.
    FrameRate::apply(30, {}, false, 120);
    EXPECT_TRUE(FrameRate::display_took);
    EXPECT_EQ(caps.back(), 0);
}

TEST_F(Policy, IosWithoutTheDisplayClassUsesTheEnginesCap)
{
    ios(false);
    caps_applied();
    FrameRate::apply(40, {}, false, 120);
    EXPECT_EQ(caps, (std::vector<int> { 40 }));
    // The search is marked as done even though it found nothing, so the class registered below is
    // not looked up until forget_display().
    EXPECT_TRUE(FrameRate::display_sought);
    ios();
    FrameRate::apply(40, {}, false, 120);
    EXPECT_TRUE(asked->empty()) << "looked for once only";
}

TEST_F(Policy, ChoosingARateKeepsItInTheDeviceFileOrThroughTheHost)
{
    tavik::test::TempDir dir;
    auto const file = dir / "page.json";
    // A setting is already there, so the check below shows that the choice is merged into the
    // settings and does not replace them.
    ASSERT_TRUE(tavik::app::DeviceFile::keep_at(file, "settings", engine::Dict { { "sfx", 30 } }));
    on("iOS");
    FrameRate::panel_given = 120.0;
    caps_applied();
    // Without a host the policy writes to the file and sets the cap itself.
    EXPECT_EQ(FrameRate::choose(60, nullptr, file), 60);
    auto const settings = tavik::app::DeviceFile::device_of(file).get("settings");
    EXPECT_EQ(settings, (engine::Value(engine::Dict { { "sfx", 30.0 }, { "fps", 60.0 }, { "fps_chosen", true } })));
    EXPECT_EQ(caps, (std::vector<int> { 60 }));

    FrameRate::kept = false;
    EXPECT_EQ(FrameRate::choose(40, nullptr, file), 40);
    EXPECT_EQ(tavik::app::DeviceFile::device_of(file).get("settings").if_dict()->get("fps"), engine::Value(60.0))
        << "not kept: paced only";
    EXPECT_EQ(caps.back(), 40);

    tavik::test::Trace trace;
    tavik::test::FakeShellHost host(trace);
    host.file = file;
    // 120 is the panel's own rate, so the result is 0, no cap.
    EXPECT_EQ(FrameRate::choose(120, &host, file), 0);
    EXPECT_EQ(trace, (tavik::test::Trace { "shell.set_cap 0" })) << "not kept: the host is only paced";
    FrameRate::kept = true;
    trace.clear();
    EXPECT_EQ(FrameRate::choose(40, &host, file), 40);
    // With writing on, the host gets a single call that keeps the settings, and no separate
    // set_cap.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].starts_with("shell.keep settings")) << trace[0];
}
