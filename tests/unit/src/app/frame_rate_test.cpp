// The frame-rate rules start-up and pacing use.

#include "src/app/frame_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavik::app::FrameRate;

TEST(FrameRate, PanelsOptionsFitAndCaps)
{
    for (auto [refresh, hz] : std::vector<std::pair<double, int>> {
             { 0, 60 }, { -1, 60 }, { 59.94, 60 }, { 75, 60 }, { 100, 90 }, { 105, 90 }, { 132, 120 }, { 165, 144 } })
        EXPECT_EQ(FrameRate::panel_hz(refresh), hz) << refresh;
    EXPECT_EQ(FrameRate::options(60), (std::vector<int> { 30, 60 }));
    EXPECT_EQ(FrameRate::options(90), (std::vector<int> { 30, 45, 90 }));
    EXPECT_EQ(FrameRate::options(120), (std::vector<int> { 30, 40, 60, 120 }));
    EXPECT_EQ(FrameRate::options(144), (std::vector<int> { 36, 48, 72, 144 }));
    EXPECT_EQ(FrameRate::fit(50, 120), 40);
    EXPECT_EQ(FrameRate::fit(20, 60), 30);
    EXPECT_EQ(FrameRate::fit(1000, 90), 90);
    EXPECT_EQ(FrameRate::cap_for(0, 60), 0);
    EXPECT_EQ(FrameRate::cap_for(60, 60), 0);
    EXPECT_EQ(FrameRate::cap_for(60, 120), 60);
    EXPECT_EQ(FrameRate::cap_for(45, 60), 30);
}

TEST(FrameRate, TheRateToRunAtAndTheStartUpCap)
{
    engine::Value const none;
    EXPECT_EQ(FrameRate::recommended("Windows", 120, none), 0);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, none), 120);
    EXPECT_EQ(FrameRate::recommended("Android", 120, none), 60);
    EXPECT_EQ(FrameRate::recommended("Android", 120, engine::Dict { { "rate", 120.0 } }), 60);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", 40.0 } }), 40);
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", "40" } }), 120) << "a text is no measurement";
    EXPECT_EQ(FrameRate::recommended("iOS", 120, engine::Dict { { "rate", 0.0 } }), 120);

    engine::Dict const chose_90 { { "settings", engine::Dict { { "fps", 90.0 }, { "fps_chosen", true } } } };
    engine::Dict const unchosen { { "settings", engine::Dict { { "fps", 90.0 } } } };
    EXPECT_EQ(FrameRate::of(chose_90, "iOS", 120), 60);
    EXPECT_EQ(FrameRate::of(unchosen, "iOS", 120), 120);
    EXPECT_EQ(FrameRate::of(chose_90, "Linux", 120), 0) << "off phones the choice is never used";

    std::vector<std::string> const capped { "--headless", "--max-fps", "30" };
    EXPECT_EQ(FrameRate::boot_cap("Android", chose_90, 120, capped), -1);
    EXPECT_EQ(FrameRate::boot_cap("Linux", chose_90, 60, {}), 0);
    EXPECT_EQ(FrameRate::boot_cap("iOS", chose_90, 120, {}), 60);
}
