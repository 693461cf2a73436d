/*
 * Computes the splash's light from the timeline and a time alone: the holes in the dark mask, the
 * wisp's place on its curve, and a flat list of glow blots. No state is carried between frames, so
 * any time can be drawn directly. The variety of embers, sparks and rays comes from tables that
 * seeded() builds once from fixed seeds, which keeps them the same on each run. glows() combines
 * those tables with the wisp from spirit() and the castle's light.
 */
#include "src/app/splash/lantern.h"

#include <algorithm>
#include <cmath>

namespace tavik::app {

using engine::Vec2;
using engine::Vec4;

Lantern::Mask Lantern::mask_at(Timeline const& tl, double t)
{
    Mask mask;
    if (t < T0)
        return mask;
    mask.fill = ss(tl.fill0, tl.fill1, t);
    // Once the fill is complete the lamps no longer matter, so the mask carries no holes.
    if (mask.fill >= 1.0) {
        mask.mode = FULL;
        return mask;
    }
    mask.mode = PART;
    for (std::size_t i = 0; i < LAMPS.size(); ++i) {
        double const u = t - tl.lamp_at[i];
        if (u <= 0.0)
            continue;
        Point3 const& lamp = LAMPS[i];
        // The hole opens to the lamp's radius over REVEAL, then keeps widening by up to 0.9 of it over SPREAD.
        double const rr
            = lamp.z * (0.45 + 0.55 * ease_out(u / REVEAL)) + 0.9 * lamp.z * ease_out((u - 0.8 * REVEAL) / SPREAD);
        // With both eases at 1, a lamp of radius 100 gives rr = 100 + 90 = 190 and a hole of 275.5
        // by 190, centred 18 below the lamp. Each hole is pushed together with its alpha, so the
        // two lists match by index.
        mask.holes.push_back({ lamp.x, lamp.y + 0.18 * lamp.z, 1.45 * rr, rr });
        mask.alphas.push_back(ss(0.0, REVEAL, u));
    }
    if (double const c = castle_light(tl, t); c > 0.0) {
        mask.holes.push_back({ CASTLE.x, CASTLE.y, 1.25 * CASTLE.z, 1.5 * CASTLE.w });
        mask.alphas.push_back(c);
    }
    return mask;
}

namespace {

Point3 operator+(Point3 a, Point3 b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}

Point3 operator*(double k, Point3 a)
{
    return { k * a.x, k * a.y, k * a.z };
}

double knot(Point3 const& p, Point3 const& q)
{
    // The square root of the distance is what makes the spline centripetal: points 9 apart get a
    // knot step of 3. The floor keeps the divisions in wisp_at() from hitting zero when points
    // coincide.
    return std::max(0.001, std::sqrt((q.xy() - p.xy()).length()));
}

}

Point3 Lantern::wisp_at(Timeline const& tl, double t)
{
    // Needs wp and wt of equal length, at least two entries, and rising times. Outside those times
    // the wisp rests on its first or last point.
    auto const& wp = tl.wp;
    auto const& wt = tl.wt;
    if (t <= wt.front())
        return wp.front();
    if (t >= wt.back())
        return wp.back();
    std::size_t k = 0;
    // Stops while k + 1 is still a valid index, so the last segment is the furthest that can be
    // chosen.
    while (k + 2 < wt.size() && wt[k + 1] < t)
        ++k;
    double const u = (t - wt[k]) / (wt[k + 1] - wt[k]);
    std::size_t const last = wp.size() - 1;
    // The curve needs a neighbour on both sides, so at each end one is made by mirroring: x values
    // 10 and 14 give 6 before the first.
    Point3 const p0 = k == 0 ? 2.0 * wp[0] + -1.0 * wp[1] : wp[k - 1];
    Point3 const& p1 = wp[k];
    Point3 const& p2 = wp[k + 1];
    Point3 const p3 = k + 2 > last ? 2.0 * wp[last] + -1.0 * wp[last - 1] : wp[k + 2];
    // Centripetal Catmull-Rom in the pyramid form of Barry and Goldman.
    double const t1 = knot(p0, p1);
    double const t2 = t1 + knot(p1, p2);
    double const t3 = t2 + knot(p2, p3);
    // Knot steps follow distance while wt sets the timing, so u is mapped into the middle
    // interval. With knots 2, 5 and 9, u = 0.5 gives tau = 3.5. At u = 0 the curve lies exactly on
    // p1, so segments join.
    double const tau = t1 + (t2 - t1) * u;
    auto blend = [tau](Point3 const& a, Point3 const& b, double ta, double tb) {
        return ((tb - tau) / (tb - ta)) * a + ((tau - ta) / (tb - ta)) * b;
    };
    Point3 const a1 = blend(p0, p1, 0.0, t1);
    Point3 const a2 = blend(p1, p2, t1, t2);
    Point3 const a3 = blend(p2, p3, t2, t3);
    Point3 const b1 = blend(a1, a2, 0.0, t2);
    Point3 const b2 = blend(a2, a3, t1, t3);
    return blend(b1, b2, t1, t2);
}

namespace {

void blot(std::vector<double>& out, double kind, double x, double y, double radius, double alpha)
{
    // Five numbers per blot, in this order; paint_fx() reads them back by position in steps of
    // BLOT_FIELDS.
    out.insert(out.end(), { kind, x, y, radius, alpha });
}

// The wisp: its trail, oldest first, then its head, while it flies.
void spirit(Lantern::Timeline const& tl, double t, std::vector<double>& out)
{
    using L = Lantern;
    double const start = tl.wt.front();
    if (!(start < t && t < tl.tc + 0.08))
        return;
    double const a = L::ss(start, start + 0.05, t) * (1.0 - L::ss(tl.tc - 0.05, tl.tc + 0.06, t));
    for (int j = 16; j >= 1; --j) {
        // Sixteen samples 0.009 apart trail up to 0.144 behind. Those from before the start are
        // dropped, and f rises from 1/17 for the oldest to 16/17 for the newest.
        double const s = t - 0.009 * j;
        if (s < start)
            continue;
        Point3 const q = L::wisp_at(tl, std::min(s, tl.tc));
        double const size = L::wisp_size(q.z);
        double const f = 1.0 - j / 17.0;
        double const n = L::clamp01((size - 40.0) / 220.0);
        // n runs from 0 at size 40 to 1 at size 260, so the sprite changes from ember to glow
        // above size 106. Positions are held at tl.tc while the wisp fades.
        blot(out, n > 0.3 ? L::GLOW : L::EMBER, q.x, q.y + std::sin(9.0 * s) * size * 0.12,
            size * (0.5 + 0.6 * f) * (1.0 + n), a * 0.42 * f * f * (1.0 - 0.6 * n));
    }
    Point3 const q = L::wisp_at(tl, std::min(t, tl.tc));
    double const size = L::wisp_size(q.z);
    double const n = L::clamp01((size - 40.0) / 220.0);
    // The two sines together stay within 0.1, so the flicker ranges from 0.8 to 1.0.
    double const fl = 0.9 + 0.06 * std::sin(29.0 * t) + 0.04 * std::sin(47.0 * t);
    double const by = q.y + std::sin(9.0 * t) * size * 0.12;
    blot(out, L::GLOW, q.x, by, size * (4.0 - 1.6 * n), a * (0.5 - 0.08 * n) * fl);
    blot(out, L::GLOW, q.x, by, 1.2 * size, 0.3 * a * n * fl);
    // Past a size of about 34 the core grows more slowly than the wisp: at 100 it is 64, not 110.
    // It has faded out completely when n reaches 1, leaving the glows.
    blot(out, L::EMBER, q.x, by, std::min(1.1 * size, 24.0 + 0.4 * size), 0.9 * a * (1.0 - n) * (1.0 - n) * fl);
    // Light spilled below the wisp; its centre never rises above y = 1150, however high the wisp
    // flies.
    if (n > 0.0)
        blot(out, L::GLOW, q.x + 0.3 * size, std::max(by, 1150.0) + 0.4 * size, 2.2 * size, 0.5 * a * n);
}

}

std::vector<double> Lantern::glows(Timeline const& tl, double t)
{
    Seeded const& tables = seeded();
    std::vector<double> out;
    out.reserve(160 * BLOT_FIELDS);
    for (std::size_t i = 0; i < LAMPS.size(); ++i) {
        double const u = t - tl.lamp_at[i];
        if (u <= 0.0)
            continue;
        Point3 const& lamp = LAMPS[i];
        if (u < 0.7) {
            // Rises in 0.035, then decays: at u = 0.125 it is down to 0.37. By the 0.7 cut-off it
            // is too faint to be painted.
            double const flash = u < 0.035 ? u / 0.035 : std::exp(-(u - 0.035) / 0.09);
            blot(out, GLOW, lamp.x, lamp.y, 1.5 * lamp.z + 26.0, 0.85 * flash);
        }
        for (Ember const& e : tables.embers[i]) {
            double const ue = u - e.delay;
            if (!(0.0 < ue && ue < e.length))
                continue;
            // The climb slows towards the end: halfway through its life an ember has made 0.75 of
            // its rise.
            double const f = ue / e.length;
            blot(out, EMBER, lamp.x + e.dx + e.drift * f + 4.0 * std::sin(7.0 * f + e.phase),
                lamp.y + e.dy - e.rise * (1.0 - (1.0 - f) * (1.0 - f)), e.size * (1.0 - 0.45 * f),
                std::pow(1.0 - f, 1.4) * std::min(1.0, ue / 0.05));
        }
        if (double const on = ss(0.15, 0.6, u); on > 0.0) {
            LampPhase const& ph = tables.phases[i];
            // The sines take at most 0.085 from 0.13, so a lit lamp's glow wavers between 0.045
            // and 0.215 and never goes out.
            blot(out, GLOW, lamp.x, lamp.y, 1.25 * lamp.z + 14.0,
                on * (0.13 + 0.05 * std::sin(ph.c * t + ph.a) + 0.035 * std::sin(ph.e * t + ph.b)));
        }
    }
    spirit(tl, t, out);
    double const c = castle_light(tl, t);
    double const ub = t - tl.bloom;
    // This glow gives way at the bloom to a flash and a slowly breathing glow, so the two never
    // overlap.
    if (c > 0.0 && ub < 0.0)
        blot(out, GLOW, CASTLE.x, CASTLE.y, 330.0, 0.4 * c);
    if (ub > 0.0) {
        double const flash = ub < 0.08 ? ub / 0.08 : std::exp(-(ub - 0.08) / 0.3);
        blot(out, GLOW, CASTLE.x, 558.0, 300.0 + 300.0 * ease_out(ub / 0.5), 0.75 * flash);
        blot(out, GLOW, CASTLE.x, CASTLE.y, 330.0, ss(0.0, 0.7, ub) * (0.12 + 0.035 * std::sin(1.1 * t + 2.0)));
    }
    for (WindowSpark const& sp : tables.sparks) {
        double const us = t - tl.bloom - sp.delay;
        if (!(0.0 < us && us < sp.length))
            continue;
        double const f = us / sp.length;
        blot(out, EMBER, sp.x + sp.drift * f + 6.0 * std::sin(9.0 * f + sp.phase),
            sp.y - sp.rise * (1.0 - (1.0 - f) * (1.0 - f)), sp.size * (1.0 - 0.4 * f),
            std::pow(1.0 - f, 1.3) * std::min(1.0, us / 0.05));
    }
    return out;
}

double Lantern::Rng::next()
{
    // The mulberry32 generator: it relies on unsigned 32-bit wraparound, and dividing by 2^32
    // gives a value from 0 up to but not including 1.
    m_state += 0x6D2B79F5u;
    std::uint32_t t = (m_state ^ (m_state >> 15)) * (m_state | 1u);
    t = (t + ((t ^ (t >> 7)) * (t | 61u))) ^ t;
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

Lantern::Seeded const& Lantern::seeded()
{
    // Built on the first call and shared from then on. Each draw moves the generator on, so
    // adding, removing or reordering draws changes the values after it. Embers and phases use a
    // separate seed per lamp, which confines such a change to one lamp.
    static Seeded const tables = [] {
        Seeded s;
        for (std::size_t i = 0; i < LAMPS.size(); ++i) {
            double const r = LAMPS[i].z;
            Rng rng(static_cast<std::int32_t>(101 + i));
            int const count = r > 60.0 ? 7 : 4;
            for (int k = 0; k < count; ++k) {
                Ember e {};
                e.delay = 0.02 + 0.08 * rng.next();
                e.length = 0.4 + 0.3 * rng.next();
                e.dx = (rng.next() - 0.5) * 0.5 * r;
                e.dy = -0.15 * r - 0.2 * r * rng.next();
                // For a lamp of radius 100 the rise falls between 75 and 135, and dy between -15
                // and -35, so embers start above the lamp's centre.
                e.rise = 25.0 + r * (0.5 + 0.6 * rng.next());
                e.drift = (rng.next() - 0.5) * (14.0 + 0.3 * r);
                e.size = 4.0 + 3.0 * rng.next() + 0.03 * r;
                e.phase = 6.28 * rng.next();
                s.embers[i].push_back(e);
            }
        }
        Rng sparks(7);
        for (std::size_t k = 0; k < s.sparks.size(); ++k) {
            // Sparks are dealt to the windows in turn, which spreads them evenly.
            Vec2 const window = WINDOWS[k % WINDOWS.size()];
            WindowSpark& sp = s.sparks[k];
            sp.x = window.x + 30.0 * (sparks.next() - 0.5);
            sp.y = window.y;
            sp.delay = 0.01 + 0.32 * sparks.next();
            sp.length = 0.6 + 0.45 * sparks.next();
            sp.rise = 90.0 + 160.0 * sparks.next();
            sp.drift = 70.0 * (sparks.next() - 0.5);
            sp.size = 5.0 + 4.0 * sparks.next();
            sp.phase = 6.28 * sparks.next();
        }
        for (std::size_t i = 0; i < s.phases.size(); ++i) {
            Rng rng(static_cast<std::int32_t>(900 + i));
            LampPhase& ph = s.phases[i];
            ph.a = 6.28 * rng.next();
            ph.b = 6.28 * rng.next();
            ph.c = 1.5 + 0.7 * rng.next();
            ph.e = 2.7 + 0.9 * rng.next();
        }
        Rng rays(31);
        for (std::size_t k = 0; k < s.rays.size(); ++k) {
            Ray& ray = s.rays[k];
            // One ray per twelfth of a turn, moved by at most 0.025 of a turn, or 9 degrees, so
            // neighbours keep their order. Lengths and widths are multiples of the flame's radius.
            ray.angle = (static_cast<double>(k) / 12.0 + 0.05 * (rays.next() - 0.5)) * 6.283;
            ray.length = 5.0 + 6.0 * rays.next();
            ray.width = 0.3 + 0.25 * rays.next();
            ray.delay = 0.02 * rays.next();
        }
        Rng bursts(53);
        for (BurstSpark& sp : s.burst_sparks) {
            sp.angle = 6.283 * bursts.next();
            sp.speed = 0.7 + 1.1 * bursts.next();
            // Life and delay add up to less than 0.61. paint_burst() stops at 0.65, so longer
            // sparks would be cut off in view unless that limit moved too.
            sp.life = 0.32 + 0.26 * bursts.next();
            sp.delay = 0.03 * bursts.next();
            sp.size = 0.7 + 0.6 * bursts.next();
        }
        return s;
    }();
    return tables;
}

}
