/*
 * Turns a screen size into the geometry the splash draws with: the visible part of the art, the
 * logo's box, the star and the flame in screen units. geometry() gathers these into a Geo, and
 * flight() uses that Geo to zoom about a fixed point as p goes from 0 to 1. Path gives positions
 * by distance along a polyline, and star_points() gives the outline of the star window.
 */
#include "src/app/splash/lantern.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavik::app {

using engine::Rect;
using engine::Vec2;

Rect Lantern::Geo::stage() const
{
    return { { -v.position.x * s, -v.position.y * s }, { PW * s, PH * s } };
}

Vec2 Lantern::Geo::on_screen(Vec2 art) const
{
    return (art - v.position) * s;
}

Vec2 Lantern::Geo::of_logo(Vec2 logo) const
{
    return Vec2 { box.lx, box.ly } + logo * box.k;
}

Vec2 Lantern::Flight::carry(Geo const& g, Vec2 p) const
{
    return g.star + d + scale * (p - g.star);
}

Lantern::Path Lantern::Path::of(std::vector<Point3> points)
{
    Path path;
    path.pts = std::move(points);
    path.cum.push_back(0.0);
    // Length is measured in x and y only; z is carried along and interpolated. Points (0,0),
    // (3,4), (3,10) give cum 0, 5, 11.
    for (std::size_t i = 1; i < path.pts.size(); ++i)
        path.cum.push_back(path.cum.back() + (path.pts[i].xy() - path.pts[i - 1].xy()).length());
    path.length = path.cum.back();
    return path;
}

Point3 Lantern::Path::at(double s) const
{
    s = clamp01(s, 0.0, length);
    std::size_t i = 1;
    while (i + 1 < pts.size() && cum[i] < s)
        ++i;
    // With cum 0, 5, 11, s = 8 picks the second segment and u = 3/6 = 0.5. The floor on the
    // divisor covers repeated points. At least two points are needed, since pts[1] is read.
    double const u = (s - cum[i - 1]) / std::max(0.000001, cum[i] - cum[i - 1]);
    Point3 const& a = pts[i - 1];
    Point3 const& b = pts[i];
    return { a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u };
}

Lantern::LogoBox Lantern::logo_box(double w, double h)
{
    double const a = w / h;
    // At 1600 by 900 the ratio is 1.78, so the logo takes 0.56 of the width, 896. Ratios of
    // exactly 1.6 and 2.0 also take 0.56.
    double const share = a > 2.0 ? 0.55 : a < 1.6 ? 0.64 : 0.56;
    LogoBox box;
    box.lw = w * share;
    box.lh = box.lw * LOGO_H / LOGO_W;
    // A logo too tall for the screen is sized by height instead, and its width follows to keep the
    // proportions.
    if (box.lh > 0.66 * h) {
        box.lh = 0.66 * h;
        box.lw = box.lh * LOGO_W / LOGO_H;
    }
    box.lx = (w - box.lw) / 2.0;
    box.ly = std::max(8.0, 0.04 * h);
    box.k = box.lw / LOGO_W;
    return box;
}

Rect Lantern::visible_box(double w, double h)
{
    double const a = w / h;
    double vw = PW;
    double vh = PH;
    if (a > PW / PH)
        vh = PW / a;
    else
        vw = PH * a;
    // Centred, but moved right as far as the castle's right edge needs to stay in view.
    double const x = std::clamp(std::max((PW - vw) / 2.0, CASTLE_RIGHT + 30.0 - vw), 0.0, PW - vw);
    return { { x, (PH - vh) / 2.0 }, { vw, vh } };
}

Lantern::Geo Lantern::geometry(double w, double h, bool ios)
{
    Geo g;
    g.w = w;
    g.h = h;
    if (ios) {
        // The larger ratio makes the crop cover the screen in both directions, so the visible part
        // never exceeds IOS_R.
        double const sc = std::max(w / IOS_R.size.x, h / IOS_R.size.y);
        g.v = { { IOS_R.position.x + (IOS_R.size.x - w / sc) / 2.0, (IOS_R.size.y - h / sc) / 2.0 },
            { w / sc, h / sc } };
        g.box.lx = (IOS_LOGO.x - g.v.position.x) * sc;
        g.box.ly = (IOS_LOGO.y - g.v.position.y) * sc;
        g.box.lw = IOS_LOGO.z * sc;
        g.box.lh = IOS_LOGO.z * sc * LOGO_H / LOGO_W;
        g.box.k = g.box.lw / LOGO_W;
    } else {
        g.v = visible_box(w, h);
        g.box = logo_box(w, h);
    }
    g.s = w / g.v.size.x;
    g.star = g.of_logo(STAR_C);
    g.flame = g.of_logo(FLAME);
    g.hxy = FLAME * g.box.k;
    for (Vec2 corner : { Vec2 { 0, 0 }, Vec2 { w, 0 }, Vec2 { 0, h }, Vec2 { w, h } })
        g.far = std::max(g.far, (corner - g.star).length());
    for (Vec2 corner : { Vec2 { 0, 0 }, Vec2 { g.box.lw, 0 }, Vec2 { 0, g.box.lh }, Vec2 { g.box.lw, g.box.lh } })
        g.warm_max = std::max(g.warm_max, (corner - g.hxy).length());
    double const window = STAR_NOTCH * STAR_INNER * std::min(STAR_R.x, STAR_R.y) * g.box.k;
    // The notches are the star's nearest outline points, so they are scaled to reach half the
    // screen diagonal, plus 8 percent. A half diagonal of 1000 and a window of 20 give 54.
    g.star_end = Vec2 { w / 2.0, h / 2.0 }.length() / window * 1.08;
    return g;
}

Lantern::Flight Lantern::flight(Geo const& g, double p)
{
    double const end = g.star_end;
    Flight f;
    f.scale = std::pow(end, std::pow(clamp01(p), PUSH_EASE));
    // The one point the final zoom leaves in place while it brings the star's centre to the screen's centre.
    // A screen whose star window already covers it (no zoom at all) has no such point, and no shift.
    if (std::abs(1.0 - end) > 1e-12) {
        // With width 1000, star x 400 and end 5, the pivot is (500 - 2000) / -4 = 375. At full
        // scale the shift is -4 * (375 - 400) = 100, which puts the star at 500, the centre.
        Vec2 const pivot { (g.w / 2.0 - end * g.star.x) / (1.0 - end), (g.h / 2.0 - end * g.star.y) / (1.0 - end) };
        f.d = (1.0 - f.scale) * (pivot - g.star);
    }
    f.window = g.star + f.d;
    f.flame = f.carry(g, g.flame);
    return f;
}

std::array<Vec2, 16> Lantern::star_points(double scale)
{
    std::array<Vec2, 16> points;
    for (std::size_t j = 0; j < points.size(); ++j) {
        // Points start straight up, as y grows downwards, and go round in steps of 22.5 degrees:
        // even ones are tips, odd ones notches.
        double const theta = (-90.0 + 22.5 * static_cast<double>(j)) * std::numbers::pi / 180.0;
        double const r = j % 2 == 0 ? scale : STAR_NOTCH * scale;
        points[j] = { std::cos(theta) * r, std::sin(theta) * r };
    }
    return points;
}

}
