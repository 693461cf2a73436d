#pragma once

// The launch splash's model: pure functions of its clock, framing and light, with the tables they read. The
// splash layer (lantern_splash.h) drives and draws it; nothing here keeps state across calls but the three logo
// paths and the seeded particle tables, each built once for the process.
//
// Spaces: art pixels of the 2400 x 1324 scene picture and logo pixels of the 1609 x 899 logo (x to the right,
// y down); screen units of the layer's visible rectangle; surface pixels (screen units times the layer's
// quality factor). Times are splash seconds (real seconds times the speed) unless a name says real.
//
// Files: lantern_time.cpp (timeline, clock, cues), lantern_frame.cpp (framing and logo geometry),
// lantern_light.cpp (mask, wisp, blots, the generator and its tables).

#include "engine/draw/geometry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::app {

// A point with a third number: a wisp point's depth, a logo path point's stamp size.
struct Point3 {
    double x { 0.0 };
    double y { 0.0 };
    double z { 0.0 };

    engine::Vec2 xy() const { return { x, y }; }
    friend bool operator==(Point3 const&, Point3 const&) = default;
};

class Lantern {
public:
    // Time (splash seconds, but SOUND_LATE and MAX_STEP, which are real).
    static constexpr double T0 = 0.4;
    static constexpr double WISP_IN = 0.32;
    static constexpr double SPAN = 1.1;
    static constexpr double ACC = 0.45;
    static constexpr double RISE = 0.24;
    static constexpr double HILL_SHARE = 0.45;
    static constexpr double BLINK_LEN = 0.28;
    static constexpr double BLOOM_LEN = 0.25;
    static constexpr double BURST_AFTER = 0.3;
    static constexpr double LEAD = 0.05;
    static constexpr double PUNCH = 0.2;
    static constexpr double HAND_DUR = 0.45;
    static constexpr double CUT = 0.09;
    static constexpr double DOOR_AHEAD = 0.02;
    static constexpr double SOUND_LATE = 0.06;
    static constexpr double MAX_STEP = 0.5;
    static constexpr double SPEED = 1.7;
    // The logo's warm-up front runs out from the flame over this long after the castle moment.
    static constexpr double WARM_LEN = 0.3;

    static constexpr int LAMP_COUNT = 16;
    // The lamps in lighting order, art pixels: x, y and the radius (also the wisp's depth there).
    static constexpr std::array<Point3, LAMP_COUNT> LAMPS { {
        { 440, 1052, 175 },
        { 955, 1048, 95 },
        { 1416, 1027, 70 },
        { 1656, 1000, 52 },
        { 1699, 966, 40 },
        { 1780, 955, 36 },
        { 1859, 970, 52 },
        { 1601, 916, 40 },
        { 1479, 892, 50 },
        { 1652, 868, 38 },
        { 1780, 851, 34 },
        { 1891, 835, 34 },
        { 1967, 788, 30 },
        { 1908, 779, 28 },
        { 1835, 771, 28 },
        { 1755, 760, 30 },
    } };
    struct FlyPoint {
        double x, y, depth, share;
    };
    // Where the wisp comes from: x, y, depth, and the share of WISP_IN it arrives at.
    static constexpr std::array<FlyPoint, 3> FLY { { { -420, 1330, 2240, 0 }, { 270, 1212, 1250, 0.42 },
        { 405, 1118, 520, 0.76 } } };
    // From the last lamp up to the castle: x, y, depth.
    static constexpr std::array<Point3, 3> WISP_TAIL { { { 1712, 742, 30 }, { 1862, 680, 32 }, { 2040, 585, 40 } } };
    // The castle's blink: (time after the castle moment, light level) corners.
    static constexpr std::array<std::pair<double, double>, 8> BLINK { { { 0, 0 }, { 0.035, 0.45 }, { 0.07, 0.08 },
        { 0.12, 0.85 }, { 0.17, 0.18 }, { 0.22, 0.42 }, { 0.26, 0.15 }, { 0.28, 0.2 } } };

    // The twelve cues, the first eight then the four of the burst; each is its sound file's base name.
    static constexpr std::array<std::string_view, 12> CUES { "splash_bed", "splash_run", "splash_road", "splash_lamp",
        "splash_climb", "splash_blink", "splash_ignite", "splash_gold", "splash_bloom", "splash_burst", "splash_door",
        "splash_open" };
    static constexpr std::size_t FIRST_CUES = 8;
    static constexpr std::string_view BED = "splash_bed";

    // Built once per splash, read-only afterwards.
    struct Timeline {
        std::array<double, LAMP_COUNT> lamp_at {};
        double tc { 0.0 };
        double road0 { 0.0 };
        double road1 { 0.0 };
        double lc { 0.0 };
        double bloom { 0.0 };
        double fill0 { 0.0 };
        double fill1 { 0.0 };
        double words_at { 0.0 };
        double hs { 0.0 };
        // The wisp's 22 path points and their times.
        std::vector<Point3> wp;
        std::vector<double> wt;
    };

    struct Clock {
        double t { 0.0 };
        // -1 until fixed.
        double burst { -1.0 };
        bool burst_now { false };

        bool burst_fixed() const { return burst >= 0.0; }
        // burst + PUNCH, or -1 while no burst is fixed.
        double flight() const { return burst_fixed() ? burst + PUNCH : -1.0; }
    };

    // The cues already handled.
    using Done = std::map<std::string, bool, std::less<>>;

    // Easings shared by the whole splash (here, so the shaders' loops inline them).
    static double clamp01(double v, double a = 0.0, double b = 1.0) { return std::min(b, std::max(a, v)); }
    static double ss(double a, double b, double v)
    {
        double const x = clamp01((v - a) / (b - a));
        return x * x * (3.0 - 2.0 * x);
    }
    static double ease_out(double x)
    {
        double const u = 1.0 - clamp01(x);
        return 1.0 - u * u * u;
    }
    static double ease_in_out(double x)
    {
        x = clamp01(x);
        if (x < 0.5)
            return 4.0 * x * x * x;
        double const u = 2.0 - 2.0 * x;
        return 1.0 - u * u * u / 2.0;
    }

    // Clock and cues.
    static std::array<double, LAMP_COUNT> lamp_times(double acc);
    static Timeline timeline(double acc = ACC, double ready_at = 0.0);
    // One step of `dt` real seconds; true in the one step that reaches the burst. `ready` is asked only once
    // the clock is within LEAD of the earliest burst, and only while no burst is fixed.
    static bool step(
        Timeline const& tl, Clock& clock, double dt, std::function<bool()> const& ready, double speed = SPEED);
    static double castle_light(Timeline const& tl, double t);
    static double road_frac(Timeline const& tl, double t);
    static std::vector<std::string_view> sound_ids(Clock const& clock);
    // +infinity for a name that is no cue. The burst's cues are timed from `clock.burst` as it stands.
    static double sound_at(Timeline const& tl, Clock const& clock, std::string_view id);
    // The cues that come due now and play, in order; every cue that comes due enters `done`, played or dropped.
    static std::vector<std::string_view> due(Timeline const& tl, Clock const& clock, Done& done, double speed = SPEED);
    // The bed's fade in real seconds: the wait before it, and its length.
    static std::pair<double, double> bed_out(Clock const& clock, double speed = SPEED);
    // The first user argument `--splash-speed=x` with x a number in 0.5 .. 3.0, else `otherwise`.
    static double splash_speed(std::vector<std::string> const& args, double otherwise = SPEED);

    // Framing and logo geometry.
    static constexpr double PW = 2400;
    static constexpr double PH = 1324;
    static constexpr double LOGO_W = 1609;
    static constexpr double LOGO_H = 899;
    static constexpr engine::Vec2 STAR_C { 824, 256 };
    static constexpr engine::Vec2 STAR_R { 272, 250 };
    static constexpr double STAR_NOTCH = 0.66;
    static constexpr double STAR_INNER = 0.87;
    static constexpr engine::Vec2 FLAME { 824, 200 };
    static constexpr double FLAME_R = 80;
    static constexpr engine::Vec4 LOGO_CASTLE { 815, 560, 100, 64 };
    static constexpr engine::Vec2 LOGO_WIN { 814.5, 565 };
    static constexpr std::array<Point3, 24> ROAD { {
        { 680, 712, 15 },
        { 700, 698, 15 },
        { 720, 689, 15 },
        { 740, 680, 14 },
        { 760, 671, 14 },
        { 780, 665, 13 },
        { 800, 660, 13 },
        { 820, 655.5, 12 },
        { 840, 652, 12 },
        { 860, 648, 12 },
        { 880, 644, 12 },
        { 898, 639, 12 },
        { 912, 634, 12 },
        { 921, 629, 12 },
        { 922, 624, 11 },
        { 914, 620, 10 },
        { 900, 618, 9 },
        { 886, 615, 9 },
        { 868, 611, 8 },
        { 850, 607, 8 },
        { 830, 602, 8 },
        { 810, 596, 8 },
        { 795, 591, 8 },
        { 780, 587, 8 },
    } };
    static constexpr std::array<Point3, 4> LOGO_HILL { { { 780, 587, 7 }, { 792, 580, 7 }, { 805, 574, 7 },
        { 814, 566, 7 } } };
    static constexpr std::array<Point3, 5> LOGO_CLIMB { { { 814, 560, 0 }, { 815, 470, 0 }, { 818, 380, 0 },
        { 821, 290, 0 }, { 824, 205, 0 } } };
    static constexpr double CASTLE_RIGHT = 2260;
    static constexpr engine::Rect IOS_R { { 415, 0 }, { 1985, 1324 } };
    static constexpr engine::Vec4 IOS_LOGO { 907.5, 240.6, 1000, 0 };
    static constexpr double PUSH_EASE = 1.2;

    struct LogoBox {
        double lx { 0.0 };
        double ly { 0.0 };
        double lw { 0.0 };
        double lh { 0.0 };
        // Screen units per logo pixel.
        double k { 0.0 };
    };

    struct Geo {
        double w { 0.0 };
        double h { 0.0 };
        // The art's visible rectangle, art pixels.
        engine::Rect v;
        // Screen units per art pixel.
        double s { 1.0 };
        LogoBox box;
        engine::Vec2 star;
        engine::Vec2 flame;
        engine::Vec2 hxy;
        double warm_max { 0.0 };
        double star_end { 1.0 };
        double far { 0.0 };

        // The whole art picture in screen units.
        engine::Rect stage() const;
        engine::Vec2 on_screen(engine::Vec2 art) const;
        engine::Vec2 of_logo(engine::Vec2 logo) const;
    };

    struct Flight {
        double scale { 1.0 };
        engine::Vec2 d;
        engine::Vec2 flame;
        engine::Vec2 window;

        // Where a screen point of the resting view goes.
        engine::Vec2 carry(Geo const& g, engine::Vec2 p) const;
    };

    struct Path {
        std::vector<Point3> pts;
        std::vector<double> cum;
        double length { 0.0 };

        // At least two points.
        static Path of(std::vector<Point3> points);
        Point3 at(double s) const;
    };

    static LogoBox logo_box(double w, double h);
    static engine::Rect visible_box(double w, double h);
    static Geo geometry(double w, double h, bool ios = false);
    static Flight flight(Geo const& g, double p);
    static std::array<engine::Vec2, 16> star_points(double scale = 1.0);
    // The logo's three paths, built once for the process.
    static inline Path const ROAD_P = Path::of({ ROAD.begin(), ROAD.end() });
    static inline Path const HILL_P = Path::of({ LOGO_HILL.begin(), LOGO_HILL.end() });
    static inline Path const CLIMB_P = Path::of({ LOGO_CLIMB.begin(), LOGO_CLIMB.end() });

    // Light and particles.
    static constexpr engine::Vec4 CASTLE { 2035, 568, 290, 140 };
    static constexpr std::array<engine::Vec2, 10> WINDOWS { { { 2047, 550 }, { 2060, 550 }, { 2095, 537 },
        { 2112, 542 }, { 1996, 582 }, { 2062, 605 }, { 2160, 592 }, { 2180, 595 }, { 2247, 590 }, { 1945, 602 } } };
    static constexpr double REVEAL = 0.13;
    static constexpr double SPREAD = 0.4;
    static constexpr int MAX_HOLES = LAMP_COUNT + 1;

    static constexpr int NONE = 0;
    static constexpr int FULL = 1;
    static constexpr int PART = 2;
    struct Mask {
        int mode { NONE };
        // Ellipses, art pixels: centre and radii across and down.
        std::vector<engine::Vec4> holes;
        std::vector<double> alphas;
        double fill { 0.0 };
    };

    // Blot kinds, and the numbers of one blot record: kind, x, y, radius, alpha (art pixels).
    static constexpr double GLOW = 0.0;
    static constexpr double EMBER = 1.0;
    static constexpr std::size_t BLOT_FIELDS = 5;

    static Mask mask_at(Timeline const& tl, double t);
    static Point3 wisp_at(Timeline const& tl, double t);
    static double wisp_size(double depth) { return 9.0 + 0.13 * depth; }
    // Flat: BLOT_FIELDS numbers a blot.
    static std::vector<double> glows(Timeline const& tl, double t);

    // Mulberry32, with exact 32-bit arithmetic.
    class Rng {
    public:
        explicit Rng(std::int32_t seed)
            : m_state(static_cast<std::uint32_t>(seed))
        {
        }
        // 0 <= x < 1.
        double next();

    private:
        std::uint32_t m_state;
    };

    struct Ember {
        double delay, length, dx, dy, rise, drift, size, phase;
    };
    struct WindowSpark {
        double x, y, delay, length, rise, drift, size, phase;
    };
    struct LampPhase {
        double a, b, c, e;
    };
    struct Ray {
        double angle, length, width, delay;
    };
    struct BurstSpark {
        double angle, speed, life, delay, size;
    };
    struct Seeded {
        std::array<std::vector<Ember>, LAMP_COUNT> embers;
        std::array<WindowSpark, 18> sparks {};
        std::array<LampPhase, LAMP_COUNT> phases {};
        std::array<Ray, 12> rays {};
        std::array<BurstSpark, 22> burst_sparks {};
    };
    // Drawn once for the process, in the table order, from fixed seeds.
    static Seeded const& seeded();
};

}
