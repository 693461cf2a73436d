// The frame-rate measure: when it is due, and its life through settling, sampling, storing and stopping, on a
// tree of its own whose clock the test moves.

#include "src/app/frame_measure.h"

#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/user_dir.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/app/frame_rate.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using tavik::app::FrameMeasure;
using tavik::app::FrameRate;

namespace {

// Holds one measure in a tree whose time moves only when the test moves the clock. The tree owns
// the measure; the three callbacks are replaced so that a test can count what it stored, when the
// new rate was applied and when it stopped.
class Measure : public ::testing::Test {
protected:
    Measure()
    {
        // `m_user_before` has its value already, because member initialisers run before this body,
        // so it holds the directory from before this call.
        engine::set_user_dir(user.path());
        auto made = std::make_unique<FrameMeasure>();
        made->refresh = 120.0;
        made->binary = "b1";
        made->scripts = "shipped";
        made->keep = [this](std::string const& key, engine::Value const& value) {
            kept.emplace_back(key, value);
        };
        made->after = [this] { ++afters; };
        made->stopped = [this] {
            ++stops;
            // The measure leaves the tree after it stops, so the pointer is cleared here; frames()
            // looks at it before each round.
            measure = nullptr;
        };
        measure = &tree.root().add_child(std::move(made));
    }

    ~Measure() override
    {
        // `kept` is shared by the whole program and one test turns it off, so it is put back for
        // the tests that follow.
        FrameRate::kept = true;
        engine::set_user_dir(m_user_before);
    }

    // Frames of the main loop: began() with the screen, `busy_us` of work, then the tree draws.
    void frames(int n, bool in_match, std::int64_t busy_us = 5'000, std::int64_t idle_us = 0)
    {
        // The order inside the loop makes the numbers: the time between began() and the tree's
        // step is the busy part, and the time added after the step is idle and belongs to no
        // sample.
        for (int i = 0; i < n && measure; ++i) {
            measure->began(in_match);
            clock.advance_us(busy_us);
            tree.step();
            clock.advance_us(idle_us);
        }
    }

    // Seconds of frames at one frame a second.
    void seconds(int n, bool in_match, std::int64_t busy_us = 5'000)
    {
        // The idle time fills up whatever the work leaves, 988'000 µs after 12'000 µs of work, so
        // each frame lasts exactly one second.
        frames(n, in_match, busy_us, FrameMeasure::SECOND_US - busy_us);
    }

    tavik::test::TempDir user;
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree { clock };
    FrameMeasure* measure { nullptr };
    std::vector<std::pair<std::string, engine::Value>> kept;
    int afters { 0 };
    int stops { 0 };

private:
    std::filesystem::path m_user_before { engine::user_dir() };
};

}

TEST(FrameMeasureRules, DueUnlessTheRecordWasMadeUnderTheSameKeys)
{
    engine::Dict const same { { "fps_measured", engine::Dict { { "binary", "b1" }, { "scripts", "s1" } } } };
    EXPECT_FALSE(FrameMeasure::due(same, "b1", "s1"));
    EXPECT_TRUE(FrameMeasure::due(same, "b2", "s1"));
    EXPECT_TRUE(FrameMeasure::due(same, "b1", "s2"));
    EXPECT_TRUE(FrameMeasure::due({}, "b1", "s1"));
    // A record that is no object can match nothing, so it is due even when both keys are empty. An
    // empty object does match empty keys, as the next check shows.
    EXPECT_TRUE(FrameMeasure::due(engine::Dict { { "fps_measured", "40" } }, "", ""));
    EXPECT_FALSE(FrameMeasure::due(engine::Dict { { "fps_measured", engine::Dict {} } }, "", ""))
        << "absent keys read as empty texts";

    tavik::test::TempDir user;
    std::filesystem::path const before = engine::user_dir();
    engine::set_user_dir(user.path());
    EXPECT_EQ(FrameMeasure::scripts_now(), "shipped") << "no held-packs record";
    engine::set_user_dir(before);
}

TEST(FrameMeasureRules, TheStoredRecordHoldsTheRateAndTheRoundedPercentile)
{
    // At 12.004 ms the rate of 60 is out of reach, since it allows 0.7 × 1000 / 60 = 11.67 ms,
    // while 40 allows 17.5 ms. The stored percentile is rounded to two decimals, which gives 12.0
    // here and turns 3.456 into 3.46 below.
    std::vector<double> samples(60, 12.004);
    EXPECT_EQ(FrameMeasure::value(samples, 120, "b", "s"),
        (engine::Dict { { "rate", 40 }, { "busy_p75", 12.0 }, { "binary", "b" }, { "scripts", "s" } }));
    samples.assign(60, 3.456);
    EXPECT_EQ(FrameMeasure::value(samples, 60, "b", "s").get("busy_p75"), engine::Value(3.46));
}

TEST_F(Measure, SettlesSixtySecondsThenSamplesOneASecondAndStoresAtTheSixtieth)
{
    frames(1, false);
    // The frames of this match start at seconds 0 to 59, all inside the settling time. The frame
    // at second 60 opens the first window and each later one closes a window, so the 60th sample
    // comes with the frame at second 120, the 121st of the match.
    seconds(60, true, 12'000);
    EXPECT_TRUE(measure->samples().empty()) << "still settling";
    seconds(60, true, 12'000);
    EXPECT_EQ(measure->samples().size(), 59u) << "the first second opens the first window";
    EXPECT_TRUE(kept.empty());
    seconds(1, true, 12'000);
    ASSERT_EQ(measure->samples().size(), 60u);
    EXPECT_DOUBLE_EQ(measure->samples()[0], 12.0) << "busy ms per drawn frame";
    EXPECT_TRUE(measure->done());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, "fps_measured");
    EXPECT_EQ(kept[0].second.if_dict()->get("rate"), engine::Value(40));
    EXPECT_EQ(kept[0].second.if_dict()->get("busy_p75"), engine::Value(12.0));

    seconds(30, true);
    EXPECT_EQ(afters, 0) << "the rate never changes in the middle of the measured match";
    EXPECT_EQ(stops, 0);
    // The first frame outside the match applies the new rate and then ends the measure.
    frames(1, false);
    EXPECT_EQ(afters, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(measure, nullptr);
    tree.step();
    EXPECT_EQ(tree.root().child_count(), 0u) << "freed";
}

TEST_F(Measure, AnEarlyEndKeepsTheSamplesAndTheNextMatchSettlesAgain)
{
    // Of 70 seconds, 60 go to settling and one frame opens the first window, which leaves nine
    // samples.
    seconds(70, true);
    auto const first = measure->samples().size();
    EXPECT_EQ(first, 9u);
    seconds(1, false);
    seconds(59, true);
    EXPECT_EQ(measure->samples().size(), first) << "settling again";
    // The second match has run 59 seconds already. The first of these 52 frames ends the settling,
    // the second opens a window and the other 50 each close one: 9 + 50 = 59.
    seconds(52, true);
    EXPECT_EQ(measure->samples().size(), 59u);
    EXPECT_TRUE(kept.empty());
    seconds(1, true);
    EXPECT_EQ(kept.size(), 1u) << "the 60th sample finishes";
}

TEST_F(Measure, APausedSecondOrOneWithNothingDrawnYieldsNoSample)
{
    seconds(62, true);
    ASSERT_EQ(measure->samples().size(), 1u);
    // The mark falls on the window that is open now, which the next frame closes without a sample.
    measure->paused();
    seconds(1, true);
    EXPECT_EQ(measure->samples().size(), 1u) << "paused";
    seconds(1, true);
    EXPECT_EQ(measure->samples().size(), 2u) << "the flag is cleared when the next window opens";
    tree.set_drawing(false);
    // The window open at this point drew its frame before drawing went off, so the first of these
    // seconds still adds a sample. The second closes a window in which nothing was drawn.
    seconds(2, true);
    EXPECT_EQ(measure->samples().size(), 3u) << "the window opened with drawing off drew nothing";
}

TEST_F(Measure, WithoutWritingItStopsAtTheLastSample)
{
    FrameRate::kept = false;
    // 121 seconds reach the 60th sample. With nothing to store, the measure stops while the match
    // is still on, and no new rate is applied.
    seconds(121, true);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(afters, 0);
    EXPECT_EQ(measure, nullptr);
}

TEST_F(Measure, ByDefaultTheResultGoesIntoTheDeviceFile)
{
    // The constructor replaced `keep`, so the default one is taken from a newly made measure.
    measure->keep = FrameMeasure().keep;
    seconds(121, true);
    auto const text = engine::read_text(user / "page.json", 1 << 16);
    ASSERT_TRUE(text.ok()) << text.detail();
    EXPECT_NE(text.value().find("\"fps_measured\""), std::string::npos) << text.value();
}

TEST(FrameMeasureEvents, LosingFocusOrBeingPausedSpoilsTheSecond)
{
    engine::ManualClock clock { 1'000'000 };
    engine::SceneTree tree { clock };
    // The focus and pause events are sent through this renderer's signal, so it is made before the
    // measure joins its tree.
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(64, 64));
    auto& measure = tree.root().add_child(std::make_unique<FrameMeasure>());
    // The clock does not move between began() and the step, so every sample is zero milliseconds;
    // only the number of samples matters here.
    auto second = [&] {
        measure.began(true);
        tree.step();
        clock.advance_us(FrameMeasure::SECOND_US);
    };
    for (int i = 0; i < 62; ++i)
        second();
    ASSERT_EQ(measure.samples().size(), 1u);
    // Each event falls into the window opened by the last second(), and the next second() closes
    // that window and shows whether it counted.
    renderer.app_event.emit(engine::AppEvent::FocusGained);
    second();
    EXPECT_EQ(measure.samples().size(), 2u) << "gaining focus spoils nothing";
    renderer.app_event.emit(engine::AppEvent::FocusLost);
    second();
    EXPECT_EQ(measure.samples().size(), 2u);
    renderer.app_event.emit(engine::AppEvent::Paused);
    second();
    EXPECT_EQ(measure.samples().size(), 2u);
    // A second without an event counts again, so a spoiled window does not affect the one after
    // it.
    second();
    EXPECT_EQ(measure.samples().size(), 3u);
}
