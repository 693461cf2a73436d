// The Android web view's layout after a raise, over a fake Android runtime whose UI thread the test runs.

#include "src/shell/android_layout.h"

#include "tests/fakes/fake_android.h"
#include "tests/fakes/packs.h"

#include <gtest/gtest.h>

namespace {

using tavik::shell::AndroidLayout;
using tavik::test::FakeAndroid;

// Each test gets its own fake window, but AndroidLayout keeps its runtime and counters in static
// members, so the constructor points them at this fake and the destructor takes the pointer back
// before the fake dies. The web view starts hidden: a test that wants a layout sets `shown`
// itself, and work queued by after_raise() runs only when the test moves the fake's clock with
// run_until().
class AndroidLayoutTest : public ::testing::Test {
protected:
    AndroidLayoutTest()
    {
        AndroidLayout::runtime = &android;
        AndroidLayout::runtime_given = true;
        // The destructor leaves this count alone, so without the reset a layout from an earlier
        // test would be added to the one expected here.
        AndroidLayout::laid = 0;
        auto& frame = android.decor().add("android.widget.FrameLayout");
        // A sibling stands before the web view, so the search has to go on past a child that does
        // not match.
        frame.add("android.view.SurfaceView");
        web = &frame.add("android.webkit.WebView");
    }

    ~AndroidLayoutTest() override
    {
        AndroidLayout::runtime = nullptr;
        AndroidLayout::runtime_given = false;
    }

    FakeAndroid android;
    FakeAndroid::View* web { nullptr };
    tavik::test::CaughtLog log;
};

TEST_F(AndroidLayoutTest, AVisibleWebViewIsLaidOutAtTheFirstLook)
{
    web->shown = AndroidLayout::VISIBLE;
    ASSERT_TRUE(AndroidLayout::after_raise());
    EXPECT_EQ(web->layouts, 0) << "the look runs on the UI thread";
    android.run_until(0);
    EXPECT_EQ(web->layouts, 1);
    EXPECT_EQ(AndroidLayout::laid, 1);
    EXPECT_EQ(log.out, std::vector<std::string> {
        "android: the page's web view shows after 1 looks: its window is laid out again" });
}

TEST_F(AndroidLayoutTest, AWebViewThatShowsLaterIsLaidOutAtThatLook)
{
    ASSERT_TRUE(AndroidLayout::after_raise());
    // Looks are 16 apart and the first is at 0, so this runs five of them (0, 16, 32, 48, 64) on a
    // hidden view. The sixth falls at 80, after the view shows.
    android.run_until(16 * 4);
    web->shown = AndroidLayout::VISIBLE;
    android.run_until(16 * 5);
    EXPECT_EQ(web->layouts, 1);
    EXPECT_EQ(log.out.back(), "android: the page's web view shows after 6 looks: its window is laid out again");
}

TEST_F(AndroidLayoutTest, AHiddenWebViewIsLookedAtSixtyTimesAndNeverLaidOut)
{
    ASSERT_TRUE(AndroidLayout::after_raise());
    // Sixty looks end at 59 * 16 = 944, so the clock goes far past the last one. An empty queue
    // then proves that the chain ended by itself.
    android.run_until(10'000);
    EXPECT_EQ(web->layouts, 0);
    EXPECT_EQ(android.waiting(), 0u);
    EXPECT_EQ(log.out, std::vector<std::string> {
        "android: the page's web view still hidden after 60 looks: not laid out" });
}

TEST_F(AndroidLayoutTest, ANewerRaiseStopsTheOlderChain)
{
    ASSERT_TRUE(AndroidLayout::after_raise());
    android.run_until(48);
    ASSERT_TRUE(AndroidLayout::after_raise());
    // The new chain has looked once by now, and the view is still hidden. Had the old chain gone
    // on, both would have a look due at 64 and the view would be laid out twice.
    android.run_until(50);
    web->shown = AndroidLayout::VISIBLE;
    android.run_until(200);
    EXPECT_EQ(web->layouts, 1) << "one chain goes on";
    EXPECT_EQ(android.waiting(), 0u);
}

TEST_F(AndroidLayoutTest, NoRuntimeNoActivityAndRefusedPosts)
{
    AndroidLayout::runtime = nullptr;
    EXPECT_FALSE(AndroidLayout::after_raise());
    AndroidLayout::runtime = &android;
    android.has_activity = false;
    EXPECT_FALSE(AndroidLayout::after_raise());
    android.has_activity = true;

    // Only the view's own queue refuses. The first look still runs, so after_raise() returns true
    // and the failure shows up in the log alone, when that look asks for the next one.
    web->takes_posts = false;
    ASSERT_TRUE(AndroidLayout::after_raise());
    android.run_until(100);
    EXPECT_EQ(log.out.back(), "android: the web view took no next look (postDelayed: false): not laid out");
}

TEST_F(AndroidLayoutTest, TheWebViewIsFoundOnlyUnderLayouts)
{
    EXPECT_EQ(AndroidLayout::web_view(&android.decor()), web);
    EXPECT_EQ(AndroidLayout::web_view(nullptr), nullptr);

    FakeAndroid other;
    other.decor().add("android.widget.TextView").add("android.webkit.WebView");
    EXPECT_EQ(AndroidLayout::web_view(&other.decor()), nullptr) << "a plain view is not searched";
    auto& group = other.decor().add("org.tavik.PageViewGroup");
    auto& hidden = group.add("org.tavik.ShellWebView");
    EXPECT_EQ(AndroidLayout::web_view(&other.decor()), &hidden);
    // The tree is the same as in the check before, so the changed answer can come only from the
    // unreadable child count.
    group.no_count = true;
    EXPECT_EQ(AndroidLayout::web_view(&other.decor()), nullptr) << "a child count that is no number";

    FakeAndroid empty;
    AndroidLayout::runtime = &empty;
    // True means that a look was queued, not that there is a web view. The search happens inside
    // the look, so its message comes after run_until().
    ASSERT_TRUE(AndroidLayout::after_raise());
    empty.run_until(0);
    EXPECT_EQ(log.out.back(), "android: no web view under the window: nothing to lay out");
}

}
