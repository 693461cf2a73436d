// The splash model: the timeline and its cues, the framing on several screens, the flight, the light and the
// seeded tables, with their designed numbers.

#include "src/app/splash/lantern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tavik::app {
namespace {

using L = Lantern;

// Half a unit in the third decimal (E4: in the fourth), so a computed value passes when it rounds
// to the figure written in a table. Expected values need at least that many digits, or the
// rounding of the literal alone can fail the check.
constexpr double E3 = 0.0005;
constexpr double E4 = 0.00005;

TEST(LanternTimeline, DefaultMoments)
{
    auto const tl = L::timeline();
    // The lamps are not evenly spaced: the first two gaps are equal at about 0.0844, then the gaps
    // shrink to 0.0502 before the last lamp.
    double const lamps[] = { 0.4, 0.4844, 0.5687, 0.6529, 0.7365, 0.8190, 0.9002, 0.9795, 1.0566, 1.1311, 1.2025,
        1.2705, 1.3346, 1.3945, 1.4498, 1.5 };
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(tl.lamp_at[i], lamps[i], E4) << "lamp " << i;
    EXPECT_DOUBLE_EQ(tl.lamp_at[0], 0.4);
    EXPECT_NEAR(tl.lamp_at[15], 1.5, 1e-12);
    EXPECT_NEAR(tl.lamp_at[1] - tl.lamp_at[0], tl.lamp_at[2] - tl.lamp_at[1], 1e-12);
    EXPECT_NEAR(tl.lamp_at[1] - tl.lamp_at[0], 0.0844, E4);
    EXPECT_NEAR(tl.lamp_at[15] - tl.lamp_at[14], 0.0502, E4);

    struct Moment {
        char const* name;
        double got;
        double want;
    };
    // Several moments hang on the lamps: road0 lies one first gap before lamp 0 (0.4 - 0.0844 =
    // 0.3156) and road1 falls on the last lamp at 1.5.
    Moment const moments[] = { { "tc", tl.tc, 1.74 }, { "bloom", tl.bloom, 2.02 }, { "road0", tl.road0, 0.3156 },
        { "road1", tl.road1, 1.5 }, { "lc", tl.lc, 1.608 }, { "fill0", tl.fill0, 1.92 }, { "fill1", tl.fill1, 2.29 },
        { "words_at", tl.words_at, 0.08 }, { "hs", tl.hs, 2.04 } };
    for (auto const& m : moments)
        EXPECT_NEAR(m.got, m.want, E4) << m.name;
    // The second argument moves hs, which is 2.04 by default.
    EXPECT_DOUBLE_EQ(L::timeline(L::ACC, 3.0).hs, 3.0);

    // wp and wt run in parallel, a point and its time: three lead-in entries, the 16 lamps at
    // indexes 3 to 18, then three more up to the castle. The sizes are asserted because the fixed
    // indexes below would otherwise read past the end.
    ASSERT_EQ(tl.wp.size(), 22u);
    ASSERT_EQ(tl.wt.size(), 22u);
    double const times[] = { 0.08, 0.2144, 0.3232 };
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(tl.wt[i], times[i], E4);
    EXPECT_NEAR(tl.wt[19], 1.5272, E4);
    EXPECT_NEAR(tl.wt[20], 1.6221, E4);
    // The last path time equals tc, so the wisp arrives just as the castle starts to light.
    EXPECT_NEAR(tl.wt[21], 1.74, 1e-9);
    EXPECT_EQ(tl.wp[3], L::LAMPS[0]);
    EXPECT_EQ(tl.wp[21], (Point3 { 2040, 585, 40 }));
}

TEST(LanternTimeline, CastleLightAndRoad)
{
    auto const tl = L::timeline();
    struct Case {
        double u;
        double light;
    };
    // Here u is the time since tc. The light flickers before it settles: up to 0.45, down, up to
    // 0.85, down to 0.2 at u = 0.28, then an ease-out to 1 at 0.53. For u = 0.3 the eased part is
    // 0.02 / 0.25 = 0.08, and 0.2 + 0.8 * (1 - 0.92^3) = 0.37705.
    Case const lights[] = { { -0.1, 0.0 }, { 0.0, 0.0 }, { 0.035, 0.45 }, { 0.05, 0.2914 }, { 0.12, 0.85 },
        { 0.28, 0.2 }, { 0.3, 0.37705 }, { 0.53, 1.0 }, { 2.0, 1.0 } };
    for (auto const& c : lights)
        EXPECT_NEAR(L::castle_light(tl, tl.tc + c.u), c.light, E4) << "u " << c.u;
    EXPECT_DOUBLE_EQ(L::castle_light(tl, tl.tc + 0.28), 0.2);

    EXPECT_DOUBLE_EQ(L::road_frac(tl, tl.road0), 0.0);
    // Lamp i stands at (i + 1) / 16 of the road, and the fraction is linear in time between
    // neighbours: halfway from lamp 3 (4/16) to lamp 4 (5/16) gives 4.5/16.
    EXPECT_NEAR(L::road_frac(tl, tl.lamp_at[0]), 1.0 / 16, 1e-12);
    EXPECT_NEAR(L::road_frac(tl, tl.lamp_at[7]), 8.0 / 16, 1e-12);
    EXPECT_NEAR(L::road_frac(tl, (tl.lamp_at[3] + tl.lamp_at[4]) / 2), 4.5 / 16, 1e-12);
    EXPECT_DOUBLE_EQ(L::road_frac(tl, 1.5), 1.0);
}

TEST(LanternTimeline, Easings)
{
    EXPECT_DOUBLE_EQ(L::clamp01(1.5), 1.0);
    EXPECT_DOUBLE_EQ(L::clamp01(-1.0, -0.5, 2.0), -0.5);
    EXPECT_DOUBLE_EQ(L::ss(0, 1, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(L::ss(0, 1, -3), 0.0);
    // The eases are cubic: 1 - 0.5^3 = 0.875 here, and below 4 * 0.25^3 = 0.0625 for the first
    // half, mirrored to 0.9375 for the second. Input past 1 is held at the end value.
    EXPECT_DOUBLE_EQ(L::ease_out(0.5), 0.875);
    EXPECT_DOUBLE_EQ(L::ease_in_out(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(L::ease_in_out(0.75), 0.9375);
    EXPECT_DOUBLE_EQ(L::ease_in_out(2.0), 1.0);
}

TEST(LanternClock, StepsAndTheBurst)
{
    auto const tl = L::timeline();
    // A frame of 2 real seconds moves the clock by MAX_STEP at the speed.
    L::Clock clock;
    // The 2 seconds are cut to 0.5, and 0.5 * 1.7 = 0.85. Readiness alone does not bring the
    // burst: the clock is still short of hs.
    EXPECT_FALSE(L::step(tl, clock, 2.0, [] { return true; }));
    EXPECT_NEAR(clock.t, 0.85, 1e-12);
    // A negative frame time must leave the clock where it is, since time running backwards would
    // undo moments already passed.
    L::step(tl, clock, -1.0, [] { return true; });
    EXPECT_NEAR(clock.t, 0.85, 1e-12);

    // Ready is never asked before hs - LEAD; first true at t = 2.0 fixes the burst on hs, at 5.0 on the time.
    struct Case {
        double ready_from;
        double burst;
    };
    // The burst falls on the later of hs and the moment the program is ready. Ready at 2.0 still
    // waits for 2.04, while ready at 5.0 bursts at 5.0.
    for (Case c : { Case { 2.0, 2.04 }, Case { 5.0, 5.0 } }) {
        L::Clock k;
        int asked_early = 0;
        bool reached = false;
        // The limit of 6.0 ends the loop even if the burst is never reached, so a failure shows in
        // the checks below rather than as a hang.
        while (k.t < 6.0 && !reached) {
            // Dividing by the speed of 1.7 makes each step 0.01 of splash time. The sums gather
            // rounding error, hence the small margins in the comparisons.
            reached = L::step(tl, k, 0.01 / 1.7, [&] {
                if (k.t < tl.hs - L::LEAD - 1e-9)
                    ++asked_early;
                return k.t >= c.ready_from - 1e-9;
            });
            if (k.t < c.burst - 1e-6) {
                EXPECT_FALSE(reached);
            }
        }
        EXPECT_EQ(asked_early, 0);
        EXPECT_NEAR(k.burst, c.burst, 1e-6);
        EXPECT_TRUE(k.burst_now);
        // The flight starts 0.2 after the burst.
        EXPECT_NEAR(k.flight(), c.burst + 0.2, 1e-6);
    }
    L::Clock none;
    // With no burst fixed the result is -1 itself, not -1 + 0.2, so callers can tell that there is
    // no flight yet.
    EXPECT_EQ(none.flight(), -1.0);
}

TEST(LanternClock, BedFade)
{
    L::Clock clock;
    clock.t = 2.04;
    clock.burst = 2.04;
    auto const [wait, length] = L::bed_out(clock);
    // The wait runs up to the flight at 2.24 and is in real seconds, so the 0.2 of splash time is
    // divided by the speed.
    EXPECT_NEAR(wait, 0.2 / 1.7, 1e-12);
    EXPECT_NEAR(wait, 0.118, E3);
    EXPECT_NEAR(length, 0.265, E3);
    clock.t = 3.0;
    // At 3.0 the flight has already begun. The wait is held at 0 instead of turning into (2.24 -
    // 3.0) / 1.7, about -0.45.
    EXPECT_DOUBLE_EQ(L::bed_out(clock).first, 0.0);
}

TEST(LanternCues, TimesAndOrder)
{
    auto const tl = L::timeline();
    L::Clock clock;
    // The four cues tied to the burst join the list only once clock.burst is set, which takes it
    // from 8 to 12.
    EXPECT_EQ(L::sound_ids(clock).size(), 8u);
    clock.burst = 2.04;
    auto const ids = L::sound_ids(clock);
    ASSERT_EQ(ids.size(), 12u);
    struct Case {
        char const* cue;
        double at;
    };
    // The table is also the order that sound_ids must return. The last four follow the burst at
    // fixed offsets of -0.02, 0, 0.18 and 0.2.
    Case const cases[]
        = { { "splash_bed", 0 }, { "splash_run", 0.08 }, { "splash_road", 0.3156 }, { "splash_lamp", 0.4 },
              { "splash_climb", 1.608 }, { "splash_blink", 1.74 }, { "splash_ignite", 1.74 }, { "splash_gold", 1.74 },
              { "splash_bloom", 2.02 }, { "splash_burst", 2.04 }, { "splash_door", 2.22 }, { "splash_open", 2.24 } };
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(ids[i], cases[i].cue);
        EXPECT_NEAR(L::sound_at(tl, clock, cases[i].cue), cases[i].at, E4) << cases[i].cue;
    }
    // An unknown cue gets an infinite time, so no clock value can reach it.
    EXPECT_EQ(L::sound_at(tl, clock, "splash_nothing"), std::numeric_limits<double>::infinity());
    // Before a burst is fixed the burst's cues are timed from its -1, and only sound_ids keeps them from coming due.
    L::Clock unfixed;
    Case const before[]
        = { { "splash_bloom", -1.02 }, { "splash_burst", -1.0 }, { "splash_door", -0.82 }, { "splash_open", -0.8 } };
    for (auto const& c : before)
        EXPECT_NEAR(L::sound_at(tl, unfixed, c.cue), c.at, 1e-12) << c.cue;
    unfixed.t = 1.0;
    L::Done done;
    // The bed plays although it is 1.0 late, as it is exempt from the lateness limit. Run, road
    // and lamp are too late and are dropped, but still count as handled, which makes four entries
    // in done.
    EXPECT_EQ(L::due(tl, unfixed, done), (std::vector<std::string_view> { "splash_bed" }));
    EXPECT_EQ(done.size(), 4u);
    // Had the bloom been marked here, its time of -1.02 would have used it up and it would stay
    // silent at the real burst.
    EXPECT_FALSE(done.contains("splash_bloom"));
}

TEST(LanternCues, DueDropsLateCuesButNeverTheBurst)
{
    auto const tl = L::timeline();
    L::Done done;
    L::Clock clock;
    // A first step to 0.35: the run cue (0.08) is too late to play, the road cue (0.3156) is not.
    clock.t = 0.35;
    // The limit is 0.06 * 1.7 = 0.102 in splash time. The run is 0.27 late and is dropped; the
    // road is 0.0344 late and plays.
    auto first = L::due(tl, clock, done);
    EXPECT_EQ(first, (std::vector<std::string_view> { "splash_bed", "splash_road" }));
    EXPECT_TRUE(done.contains("splash_run"));
    // A step to 0.6 at 1.7 finds the lamp cue 0.2 late: dropped, yet handled.
    clock.t = 0.6;
    EXPECT_TRUE(L::due(tl, clock, done).empty());
    EXPECT_TRUE(done.contains("splash_lamp"));
    // Late by less than 0.06 real seconds (0.102 splash seconds) still plays.
    clock.t = tl.lc + 0.1;
    EXPECT_EQ(L::due(tl, clock, done), (std::vector<std::string_view> { "splash_climb" }));
    clock.t = 2.0;
    // Blink, ignite and gold were all set for 1.74, so at 2.0 they are 0.26 late. They are dropped
    // together and complete the eight cues that do not depend on the burst.
    EXPECT_TRUE(L::due(tl, clock, done).empty());
    EXPECT_EQ(done.size(), 8u);

    // The burst cues play however late they come.
    clock.burst = 2.04;
    clock.t = 3.5;
    EXPECT_EQ(L::due(tl, clock, done),
        (std::vector<std::string_view> { "splash_bloom", "splash_burst", "splash_door", "splash_open" }));
    // A second call at the same clock returns nothing, because done already holds every cue. The
    // caller must keep one set for the whole splash.
    EXPECT_TRUE(L::due(tl, clock, done).empty());

    // The bed never starts once the burst is reached.
    L::Done fresh;
    EXPECT_EQ(L::due(tl, clock, fresh),
        (std::vector<std::string_view> { "splash_bloom", "splash_burst", "splash_door", "splash_open" }));
    EXPECT_TRUE(fresh.contains("splash_bed"));
}

TEST(LanternCues, SpeedWord)
{
    struct Case {
        std::vector<std::string> args;
        double speed;
    };
    // A value counts only if the whole text is a number from 0.5 to 3, both ends included;
    // otherwise the speed stays 1.7. A refused word does not block a later good one: 5 is passed
    // over and 2 is used.
    Case const cases[] = {
        { {}, 1.7 },
        { { "--splash-speed=5", "--splash-speed=2" }, 2.0 },
        { { "--splash-speed=abc" }, 1.7 },
        { { "--splash-speed=0.5" }, 0.5 },
        { { "--splash-speed=3" }, 3.0 },
        { { "--splash-speed=0.49" }, 1.7 },
        { { "--splash-speed=" }, 1.7 },
        { { "--splash-speed=1.5x" }, 1.7 },
    };
    // The empty list is checked first because calling front() on an empty vector is undefined.
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(L::splash_speed(c.args), c.speed) << (c.args.empty() ? "" : c.args.front());
}

TEST(LanternFrame, LogoAndVisibleBoxes)
{
    struct Case {
        double w, h;
        engine::Rect v;
        double s;
        L::LogoBox box;
    };
    // The visible box v is in stage units, the logo box in screen units, and s converts between
    // them. It is the larger of w / 2400 and h / 1324: 800 x 360 gives 1/3 by width, 960 x 540
    // gives 540 / 1324 = 0.4079 by height. The logo is centred across and starts 4% down, and
    // either height or width limits it: 0.66 * 360 = 237.6 in the first row, 0.56 * 960 = 537.6 in
    // the second.
    Case const cases[] = {
        { 800, 360, { { 0, 122 }, { 2400, 1080 } }, 1.0 / 3, { 187.38, 14.4, 425.25, 237.6, 0.2643 } },
        { 960, 540, { { 23.11, 0 }, { 2353.78, 1324 } }, 0.4079, { 211.2, 21.6, 537.6, 300.37, 0.3341 } },
        { 800, 600, { { 524.67, 0 }, { 1765.33, 1324 } }, 0.4532, { 144, 24, 512, 286.07, 0.3182 } },
        { 1280, 720, { { 23.11, 0 }, { 2353.78, 1324 } }, 0.5438, { 281.6, 28.8, 716.8, 400.49, 0.4455 } },
        { 2400, 1000, { { 0, 162 }, { 2400, 1000 } }, 1.0, { 609.38, 40, 1181.24, 660, 0.7341 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto const v = L::visible_box(c.w, c.h);
        EXPECT_NEAR(v.position.x, c.v.position.x, 0.01);
        EXPECT_NEAR(v.position.y, c.v.position.y, 0.01);
        EXPECT_NEAR(v.size.x, c.v.size.x, 0.01);
        EXPECT_NEAR(v.size.y, c.v.size.y, 0.01);
        auto const g = L::geometry(c.w, c.h);
        EXPECT_NEAR(g.s, c.s, E4);
        EXPECT_NEAR(g.box.lx, c.box.lx, 0.01);
        EXPECT_NEAR(g.box.ly, c.box.ly, 0.01);
        EXPECT_NEAR(g.box.lw, c.box.lw, 0.01);
        EXPECT_NEAR(g.box.lh, c.box.lh, 0.01);
        EXPECT_NEAR(g.box.k, c.box.k, E4);
    }
    auto const wide = L::geometry(800, 360);
    EXPECT_NEAR(wide.star.x, 405.15, 0.01);
    EXPECT_NEAR(wide.star.y, 82.06, 0.01);
    EXPECT_NEAR(wide.star_end, 12.486, E3);
    // The stage is shifted by the top of the visible box times the scale: -122 * 1/3.
    EXPECT_NEAR(wide.stage().position.y, -122.0 / 3, 1e-9);
}

TEST(LanternFrame, IosFraming)
{
    // With the third argument true the view starts at x = 415 and keeps the right edge at 2400, so
    // it is 1985 wide and s = 844 / 1985 = 0.4252.
    auto const g = L::geometry(844, 390, true);
    EXPECT_NEAR(g.v.position.x, 415, 1e-9);
    EXPECT_NEAR(g.v.position.y, 203.38, 0.01);
    EXPECT_NEAR(g.v.size.x, 1985, 1e-9);
    EXPECT_NEAR(g.v.size.y, 917.24, 0.01);
    EXPECT_NEAR(g.s, 0.4252, E4);
    EXPECT_NEAR(g.box.lx, 209.41, 0.01);
    EXPECT_NEAR(g.box.ly, 15.83, 0.01);
    EXPECT_NEAR(g.box.lw, 425.19, 0.01);
}

TEST(LanternFrame, Flight)
{
    auto const g = L::geometry(800, 360);
    // At progress 0 the flight must match the resting picture exactly, or the image would jump as
    // the flight starts.
    auto const rest = L::flight(g, 0);
    EXPECT_DOUBLE_EQ(rest.scale, 1.0);
    EXPECT_NEAR(rest.window.x, g.star.x, 1e-9);
    EXPECT_NEAR(rest.window.y, g.star.y, 1e-9);
    EXPECT_NEAR(rest.flame.x, g.flame.x, 1e-9);
    struct Case {
        double p;
        double scale;
    };
    // The scale ends at star_end, 12.486, and progress past 1 is held there.
    for (Case c : { Case { 0.25, 1.6134 }, Case { 0.5, 3.001 }, Case { 0.75, 5.975 }, Case { 1.0, 12.486 },
             Case { 2.0, 12.486 } }) {
        EXPECT_NEAR(L::flight(g, c.p).scale, c.scale, E3) << "p " << c.p;
    }
    auto const end = L::flight(g, 1.0);
    // The flight brings the star window to the centre of the 800 x 360 screen.
    EXPECT_NEAR(end.window.x, 400, 1e-6);
    EXPECT_NEAR(end.window.y, 180, 1e-6);
    // Every stage is a zoom about one pivot: carry keeps the star window on the flight's window.
    auto const mid = L::flight(g, 0.5);
    auto const carried = mid.carry(g, g.star);
    EXPECT_NEAR(carried.x, mid.window.x, 1e-9);
    EXPECT_NEAR(carried.y, mid.window.y, 1e-9);
}

TEST(LanternFrame, StarAndPaths)
{
    auto const star = L::star_points(1);
    // Points go round in steps of 22.5 degrees from the top, with y pointing down and the radius
    // alternating between 1 and 0.66. Index 4 is therefore a quarter turn on, at (r, 0).
    engine::Vec2 const first[] = { { 0, -1 }, { 0.2526, -0.6098 }, { 0.7071, -0.7071 }, { 0.6098, -0.2526 } };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(star[i].x, first[i].x, E4);
        EXPECT_NEAR(star[i].y, first[i].y, E4);
    }
    EXPECT_NEAR(L::star_points(2)[4].x, 2.0, 1e-12);

    EXPECT_NEAR(L::ROAD_P.length, 409.36, 0.01);
    EXPECT_NEAR(L::HILL_P.length, 40.25, 0.01);
    EXPECT_NEAR(L::CLIMB_P.length, 355.16, 0.01);
    EXPECT_EQ(L::ROAD_P.at(0), (Point3 { 680, 712, 15 }));
    // Distances outside the path are held at its first or last point.
    EXPECT_EQ(L::ROAD_P.at(-5), (Point3 { 680, 712, 15 }));
    EXPECT_EQ(L::ROAD_P.at(10000), (Point3 { 780, 587, 8 }));
    // cum holds the distance along the path at each point, so half of cum[1] is the middle of the
    // first segment, where position is interpolated linearly.
    auto const half = L::ROAD_P.at(L::ROAD_P.cum[1] / 2);
    EXPECT_NEAR(half.x, 690, 1e-9);
    EXPECT_NEAR(half.y, 705, 1e-9);
    EXPECT_NEAR(half.z, 15, 1e-9);
}

TEST(LanternLight, Mask)
{
    auto const tl = L::timeline();
    EXPECT_EQ(L::mask_at(tl, 0.39).mode, L::NONE);
    auto const two = L::mask_at(tl, 0.5);
    EXPECT_EQ(two.mode, L::PART);
    // One hole per lamp already lit: at 0.5 those are the lamps of 0.4 and 0.4844.
    EXPECT_EQ(two.holes.size(), 2u);
    auto const late = L::mask_at(tl, 1.8);
    EXPECT_EQ(late.mode, L::PART);
    // Sixteen lamps and then the castle, whose hole and alpha come last in their parallel lists.
    // The assert guards the back() calls.
    ASSERT_EQ(late.holes.size(), 17u);
    EXPECT_NEAR(late.alphas.back(), L::castle_light(tl, 1.8), 1e-12);
    EXPECT_EQ(late.holes.back(), (engine::Vec4 { 2035, 568, 362.5, 210 }));
    // Past fill1 (2.29) the whole picture is lit, so the holes are dropped rather than kept
    // beneath the full fill.
    auto const full = L::mask_at(tl, 2.3);
    EXPECT_EQ(full.mode, L::FULL);
    EXPECT_TRUE(full.holes.empty());
    EXPECT_DOUBLE_EQ(full.fill, 1.0);

    auto const lamp0 = L::mask_at(tl, 0.53);
    EXPECT_NEAR(lamp0.holes[0].x, 440, 1e-9);
    EXPECT_NEAR(lamp0.holes[0].y, 1083.5, 1e-9);
    EXPECT_NEAR(lamp0.holes[0].z, 295.45, 0.01);
    EXPECT_NEAR(lamp0.holes[0].w, 203.76, 0.01);
    EXPECT_DOUBLE_EQ(lamp0.alphas[0], 1.0);
}

TEST(LanternLight, Wisp)
{
    auto const tl = L::timeline();
    EXPECT_EQ(L::wisp_at(tl, 0.08), (Point3 { -420, 1330, 2240 }));
    EXPECT_EQ(L::wisp_at(tl, -1), (Point3 { -420, 1330, 2240 }));
    EXPECT_EQ(L::wisp_at(tl, 1.74), (Point3 { 2040, 585, 40 }));
    EXPECT_EQ(L::wisp_at(tl, 9), (Point3 { 2040, 585, 40 }));
    // The curve must pass through each lamp at that lamp's own time, or the lamp would light
    // without the wisp there.
    for (std::size_t i = 0; i < 16; ++i) {
        auto const at = L::wisp_at(tl, tl.lamp_at[i]);
        EXPECT_NEAR(at.x, L::LAMPS[i].x, 1e-6);
        EXPECT_NEAR(at.y, L::LAMPS[i].y, 1e-6);
        EXPECT_NEAR(at.z, L::LAMPS[i].z, 1e-6);
    }
    // Between points the curve runs between its two ends, the depth blended with it.
    struct Case {
        double t;
        Point3 at;
    };
    Case const cases[] = {
        { 0.15, { -24.599, 1275.187, 1769.537 } },
        { 0.36, { 419.385, 1084.387, 336.624 } },
        { 1.0, { 1558.956, 908.763, 42.074 } },
        { 1.6, { 1820.200, 696.714, 31.145 } },
    };
    for (auto const& c : cases) {
        auto const at = L::wisp_at(tl, c.t);
        EXPECT_NEAR(at.x, c.at.x, E3) << c.t;
        EXPECT_NEAR(at.y, c.at.y, E3) << c.t;
        EXPECT_NEAR(at.z, c.at.z, E3) << c.t;
    }
    EXPECT_NEAR(L::wisp_size(2240), 300.2, 1e-9);
}

TEST(LanternLight, Generator)
{
    L::Rng seven(7);
    // These draws pin the generator's sequence. The seeded tables rest on it, so a change to it
    // would alter their figures too.
    EXPECT_NEAR(seven.next(), 0.011705, 1e-6);
    EXPECT_NEAR(seven.next(), 0.061958, 1e-6);
    EXPECT_NEAR(seven.next(), 0.976908, 1e-6);
    // Seeds past the signed range wrap as 32-bit patterns.
    L::Rng low(-1);
    double const x = low.next();
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
}

TEST(LanternLight, SeededTables)
{
    auto const& s = L::seeded();
    std::size_t embers = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // The first three lamps carry more embers: 3 * 7 + 13 * 4 = 73.
        EXPECT_EQ(s.embers[i].size(), i < 3 ? 7u : 4u) << "lamp " << i;
        embers += s.embers[i].size();
    }
    EXPECT_EQ(embers, 73u);
    auto const& e = s.embers[0][0];
    EXPECT_NEAR(e.delay, 0.0309, E4);
    EXPECT_NEAR(e.length, 0.6294, E4);
    EXPECT_NEAR(e.dx, 3.5532, E4);
    EXPECT_NEAR(e.dy, -48.7556, E4);
    EXPECT_NEAR(e.rise, 152.8285, E4);
    EXPECT_NEAR(e.drift, 12.8582, E4);
    EXPECT_NEAR(e.size, 11.0126, E4);
    EXPECT_NEAR(e.phase, 6.0497, E4);
    auto const& sp = s.sparks[0];
    EXPECT_NEAR(sp.x, 2047 - 14.6489, E4);
    EXPECT_EQ(sp.y, 550);
    EXPECT_NEAR(sp.delay, 0.0298, E4);
    EXPECT_NEAR(sp.length, 1.0396, E4);
    EXPECT_NEAR(sp.rise, 201.8446, E4);
    EXPECT_NEAR(sp.drift, 1.5012, E4);
    EXPECT_NEAR(sp.size, 6.6221, E4);
    EXPECT_NEAR(sp.phase, 2.9279, E4);
    EXPECT_EQ(s.sparks[10].y, 550);
    auto const& ray = s.rays[0];
    EXPECT_NEAR(ray.angle, 0.0541, E4);
    EXPECT_NEAR(ray.length, 10.0157, E4);
    EXPECT_NEAR(ray.width, 0.4874, E4);
    EXPECT_NEAR(ray.delay, 0.001, E4);
    // Each call returns the same object, so the tables are not copied for each caller.
    EXPECT_EQ(&s, &L::seeded());
}

TEST(LanternLight, Blots)
{
    auto const tl = L::timeline();
    auto const early = L::glows(tl, 0.3);
    // Asserted first, because an empty list would also pass the remainder check and the loop
    // below.
    ASSERT_FALSE(early.empty());
    EXPECT_EQ(early.size() % L::BLOT_FIELDS, 0u);
    // Only the wisp: no blot lies at a lamp yet.
    for (std::size_t i = 0; i < early.size(); i += L::BLOT_FIELDS)
        EXPECT_FALSE(early[i + 1] == L::LAMPS[0].x && early[i + 2] == L::LAMPS[0].y);
    // At a lamp's own time it adds nothing: u must be above 0.
    auto const at_lamp = L::glows(tl, tl.lamp_at[0]);
    for (std::size_t i = 0; i < at_lamp.size(); i += L::BLOT_FIELDS)
        EXPECT_FALSE(at_lamp[i + 1] == L::LAMPS[0].x && at_lamp[i + 2] == L::LAMPS[0].y);
    // The lamp's flash peaks at u = 0.035.
    auto const flash = L::glows(tl, tl.lamp_at[0] + 0.035);
    ASSERT_GE(flash.size(), 5u);
    EXPECT_EQ(flash[0], L::GLOW);
    EXPECT_EQ(flash[3], 1.5 * 175 + 26);
    EXPECT_NEAR(flash[4], 0.85, 1e-12);
    // The same time must give the same blots: nothing random may be drawn per call, or the glow
    // would differ between repeated draws of one moment.
    EXPECT_EQ(L::glows(tl, 1.1), L::glows(tl, 1.1));
    // At the busiest moment every lamp, the castle and its sparks are there, within the designed bound.
    auto const busy = L::glows(tl, 2.3);
    EXPECT_LE(busy.size() / L::BLOT_FIELDS, 150u);
    EXPECT_GE(busy.size() / L::BLOT_FIELDS, 30u);
}

}
}
