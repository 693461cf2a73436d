// The built client's smoke run with a shot, on the on-device match server and with no display: the frames are
// drawn offscreen, so the shot is a PNG of the match at the viewport's size with both teams' units on it; a
// headless run draws nothing, so it says no image can be taken and fails. The client's path comes in
// TAVIK_PROGRAM.

#include "engine/draw/image.h"
#include "engine/draw/renderer.h"
#include "native/match/top_down.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Ended {
    std::optional<int> code;
    std::vector<std::string> lines;
};

Ended run_tavik(std::vector<std::string> const& args)
{
    char const* path = std::getenv("TAVIK_PROGRAM");
    tavik::test::ChildProcess tavik(path ? path : "tavik", args);
    EXPECT_TRUE(tavik.started());
    // The run ends by itself once it has its answer; the bound only stops one that hangs.
    auto const deadline = std::chrono::steady_clock::now() + 45s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!tavik.line(left))
            break;
    }
    Ended run;
    run.code = tavik.wait(10s);
    run.lines = tavik.lines();
    return run;
}

bool has_line(Ended const& run, std::string const& line)
{
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

bool starts_a_line(Ended const& run, std::string const& start)
{
    return std::any_of(run.lines.begin(), run.lines.end(), [&](auto const& line) { return line.starts_with(start); });
}

// Pixels within a few steps of the colour on every channel.
std::size_t pixels_of(engine::Image const& image, engine::Color const& color)
{
    auto near = [](std::uint8_t channel, double wanted) { return std::abs(channel - wanted * 255.0) <= 6.0; };
    std::size_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t const* p = image.at(x, y);
            if (near(p[0], color.r) && near(p[1], color.g) && near(p[2], color.b))
                ++count;
        }
    }
    return count;
}

std::string joined(Ended const& run)
{
    std::string text;
    for (auto const& line : run.lines)
        text += line + "\n";
    return text;
}

TEST(SmokeShot, WithoutADisplayTheMatchIsDrawnOffscreenAndSavedAsPng)
{
    tavik::test::TempDir dir;
    std::string const shot = (dir / "shot.png").string();
    Ended const run
        = run_tavik({ "--local", "--smoke", "--smoke-shot=" + shot, "--user-dir=" + (dir / "user").string() });

    ASSERT_EQ(run.code, 0) << joined(run);
    EXPECT_TRUE(has_line(run, "smoke: shot " + shot)) << joined(run);
    EXPECT_TRUE(starts_a_line(run, "smoke: match_found on ")) << joined(run);

    auto image = engine::read_image(shot);
    ASSERT_TRUE(image.ok()) << image.detail();
    engine::DrawingOptions const viewport;
    EXPECT_EQ(image->width(), viewport.width);
    EXPECT_EQ(image->height(), viewport.height);
    // A disc of the smallest size covers some fifty pixels; each team has a base's unit and a hero on the map.
    EXPECT_GE(pixels_of(image.value(), native::match::look::team_color(1)), 100U);
    EXPECT_GE(pixels_of(image.value(), native::match::look::team_color(2)), 100U);
    EXPECT_GE(pixels_of(image.value(), native::match::look::GROUND), 10000U);
}

TEST(SmokeShot, AHeadlessRunSaysNoImageCanBeTakenAndFails)
{
    tavik::test::TempDir dir;
    std::string const shot = (dir / "shot.png").string();
    Ended const run = run_tavik(
        { "--headless", "--local", "--smoke", "--smoke-shot=" + shot, "--user-dir=" + (dir / "user").string() });

    EXPECT_EQ(run.code, 1) << joined(run);
    EXPECT_TRUE(has_line(run, "smoke: no shot " + shot + ": no image can be taken (nothing draws in this run)"))
        << joined(run);
    EXPECT_FALSE(starts_a_line(run, "smoke: match_found")) << joined(run);
    EXPECT_FALSE(std::filesystem::exists(shot));
}

}
