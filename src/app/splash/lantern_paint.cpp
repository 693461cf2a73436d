/*
 * Paints the splash's moving light with a handful of small sprites tinted by alpha. make_sprites()
 * builds them, and blot(), bar() and ring() are the brushes the paint methods share. Those methods
 * read m_t and the fitted geometry without changing them, so the layout and the time must be set
 * before they run. Each one converts its own units, art, logo or screen, into the pixels of the
 * surface it paints.
 */
#include "src/app/splash/lantern_splash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavik::app {

using engine::Color;
using engine::Rect;
using engine::Transform2D;
using engine::Vec2;
using L = Lantern;

namespace {

// Alphas up to this are not drawn at all; it is below one 8-bit step, 1/255 or about 0.0039.
constexpr double NOTHING = 0.003;

Color rgba8(int r, int g, int b, int a = 255)
{
    return Color::rgb8(r, g, b, a);
}

engine::Texture radial(std::string name, std::vector<engine::Gradient::Stop> stops)
{
    // The gradient runs from the centre to the middle of the right edge, so the stop at 1.0 lies
    // on the circle that touches the texture's sides.
    return engine::gradient_texture(engine::Gradient { std::move(stops) }, 128, 128, engine::GradientShape::Radial,
        { 0.5, 0.5 }, { 1.0, 0.5 }, std::move(name));
}

// Solid along its middle line, fading to its long edges.
engine::Texture streak(std::string name, std::vector<engine::Gradient::Stop> stops)
{
    engine::Gradient const ramp { std::move(stops) };
    engine::Texture texture = engine::Texture::make(128, 16, std::move(name));
    auto px = texture.pixels();
    for (int y = 0; y < 16; ++y) {
        // Sampled at pixel centres: the outermost rows get 0.0625 and the two middle rows 0.9375.
        double const across = 1.0 - std::abs((y + 0.5) / 16.0 - 0.5) * 2.0;
        for (int x = 0; x < 128; ++x) {
            Color c = ramp.at((x + 0.5) / 128.0);
            c.a *= across;
            // The alpha has to be final before this step, because premultiplying scales the colour
            // by it.
            px[static_cast<std::size_t>(y) * 128 + x] = engine::premultiplied_word(c);
        }
    }
    return texture;
}

// An 8-bit alpha of 255 × the share, cut to a whole number.
double alpha8(double share)
{
    // For example, a share of 0.5 gives 127.5, cut to 127, or about 0.498.
    return std::trunc(255.0 * L::clamp01(share)) / 255.0;
}

}

std::map<std::string, engine::Texture, std::less<>> LanternSplash::make_sprites()
{
    // The transparent comparator lets a sprite be looked up by a string view or literal without
    // building a string.
    std::map<std::string, engine::Texture, std::less<>> sprites;
    Color const white = engine::colors::WHITE;
    sprites["hole"] = radial("hole",
        { { 0.0, white }, { 0.45, white.with_alpha(0.92) }, { 0.75, white.with_alpha(0.4) },
            { 1.0, white.with_alpha(0.0) } });
    sprites["glow"] = radial("glow",
        { { 0.0, rgba8(255, 238, 205) }, { 0.16, rgba8(255, 200, 125, 199) }, { 0.42, rgba8(255, 146, 58, 77) },
            { 1.0, rgba8(255, 110, 30, 0) } });
    sprites["ember"] = radial("ember",
        { { 0.0, rgba8(255, 252, 230) }, { 0.25, rgba8(255, 206, 120, 217) }, { 0.6, rgba8(255, 140, 50, 64) },
            { 1.0, rgba8(255, 120, 40, 0) } });
    // Unlike the other radial sprites, this one is still strong at its rim, 209 of 255:
    // paint_burst() fills a star with it, and the star's outline makes the edge.
    sprites["veil"] = radial("veil",
        { { 0.0, rgba8(255, 253, 245) }, { 0.3, rgba8(255, 246, 220) }, { 0.65, rgba8(255, 214, 140, 237) },
            { 1.0, rgba8(255, 176, 84, 209) } });
    sprites["flash"] = radial("flash",
        { { 0.0, rgba8(255, 255, 255) }, { 0.2, rgba8(255, 252, 238) }, { 0.42, rgba8(255, 226, 165, 204) },
            { 0.7, rgba8(255, 172, 80, 64) }, { 1.0, rgba8(255, 140, 50, 0) } });
    sprites["streak"] = streak("streak",
        { { 0.0, rgba8(255, 170, 70, 0) }, { 0.35, rgba8(255, 226, 160, 204) }, { 0.5, rgba8(255, 255, 248) },
            { 0.65, rgba8(255, 226, 160, 204) }, { 1.0, rgba8(255, 170, 70, 0) } });
    sprites["ray"] = streak(
        "ray", { { 0.0, rgba8(255, 255, 248) }, { 0.25, rgba8(255, 226, 160, 217) }, { 1.0, rgba8(255, 150, 60, 0) } });
    // Most blots are drawn far smaller than their sprite.
    for (auto& [name, texture] : sprites)
        texture.make_mipmaps();
    return sprites;
}

void LanternSplash::blot(engine::Canvas& canvas, engine::Texture const& sprite, Vec2 c, Vec2 r, double a)
{
    if (a <= NOTHING)
        return;
    // c is the centre and r the half size, so the rectangle starts at c - r and is twice r across.
    // White leaves the sprite's own colours, and only the alpha varies.
    canvas.draw_texture(sprite, { c - r, r * 2.0 }, {}, Color { 1, 1, 1, std::min(1.0, a) });
}

void LanternSplash::bar(engine::Canvas& canvas, engine::Texture const& sprite, Vec2 at, double angle, double length,
    double width, double a, bool centred)
{
    if (a <= NOTHING)
        return;
    Transform2D const saved = canvas.transform();
    // Drawing happens in a frame moved to the point and turned by the angle, on top of the
    // canvas's own transform. That transform must be put back afterwards, or later drawing would
    // turn as well.
    canvas.set_transform(saved * Transform2D::translation(at) * Transform2D::rotation(angle));
    // A centred bar reaches both ways from the point; otherwise it starts there and runs outwards,
    // as the rays need.
    canvas.draw_texture(sprite, { { centred ? -length / 2.0 : 0.0, -width / 2.0 }, { length, width } }, {},
        Color { 1, 1, 1, std::min(1.0, a) });
    canvas.set_transform(saved);
}

void LanternSplash::ring(
    engine::Canvas& canvas, Vec2 at, double ur, double life, double r0, double r1, double w0, double strength)
{
    if (!(0.0 < ur && ur < life))
        return;
    double const p = ur / life;
    // The ring spreads fast and then slows: at half its life it has covered 0.875 of the way.
    // Meanwhile its width shrinks to a quarter.
    double const r = r0 + (r1 - r0) * (1.0 - std::pow(1.0 - p, 3.0));
    double const w = w0 * (1.0 - 0.75 * p);
    double const a = strength * (p < 0.08 ? p / 0.08 : 1.0) * (1.0 - L::ss(0.45, 1.0, p));
    struct Circle {
        double radius, width;
        int r, g, b;
        double share;
    };
    // Three strokes on the same radius narrow from wide orange to thin near-white, making a soft
    // line with a bright core. A red one outside and a blue one inside add a colour fringe.
    Circle const circles[] = {
        { r, 3.0 * w, 255, 160, 70, 0.16 },
        { r, 1.4 * w, 255, 214, 150, 0.42 },
        { r, 0.45 * w, 255, 250, 235, 0.95 },
        { r + 0.95 * w, 0.35 * w, 255, 70, 40, 0.32 },
        { r - 0.95 * w, 0.35 * w, 80, 150, 255, 0.28 },
    };
    for (Circle const& c : circles) {
        // The floors keep a very small ring drawable, since the inner circle's radius is reduced
        // by 0.95 of the width.
        auto const points = engine::circle_points(at, std::max(1.0, c.radius), 128);
        Color const colour = Color::rgb8(c.r, c.g, c.b).with_alpha(alpha8(c.share * a));
        canvas.draw_polyline(points, colour, std::max(0.5, c.width));
    }
}

void LanternSplash::paint_fx(engine::Canvas& canvas) const
{
    if (!m_geo)
        return;
    Lantern::Geo const& g = *m_geo;
    Vec2 const corner = g.stage().position;
    auto const blots = L::glows(tl, m_t);
    // The bound skips an incomplete record at the end instead of reading past the list.
    for (std::size_t i = 0; i + L::BLOT_FIELDS <= blots.size(); i += L::BLOT_FIELDS) {
        Vec2 const centre = m_stage.apply(corner + Vec2 { blots[i + 1], blots[i + 2] } * g.s) * m_q;
        // The stage transform is applied to the centre only, so the radius has to be scaled by
        // m_push separately to grow with the picture.
        double const radius = blots[i + 3] * g.s * m_push * m_q;
        blot(canvas, sprite(blots[i] == L::GLOW ? "glow" : "ember"), centre, { radius, radius }, blots[i + 4]);
    }
}

void LanternSplash::stamps(engine::Canvas& canvas, Lantern::Path const& path, double upto, double soft, double ks) const
{
    engine::Texture const& hole = sprite("hole");
    // Holes stamped every 3 units overlap into a continuous road. Alpha falls to zero over the
    // last soft units: with upto 100 and soft 26, the stamp at 87 has half strength and those up
    // to 74 have the full 0.45.
    for (double s = 0.0; s <= upto; s += 3.0) {
        Point3 const p = path.at(s);
        double const r = 1.5 * p.z * ks;
        blot(canvas, hole, p.xy() * ks, { r, r }, 0.45 * L::clamp01((upto - s) / soft));
    }
}

void LanternSplash::paint_mask(engine::Canvas& canvas) const
{
    double const f = L::road_frac(tl, m_t);
    if (f <= 0.0)
        return;
    // Logo units to pixels of this surface, so the mask keeps its shape at whatever size the
    // surface was made.
    double const ks = m_surfaces.at("road_mask")->width() / L::LOGO_W;
    double const head = f * L::ROAD_P.length;
    // The hill's share of the way: 0 until tl.road1 and 1 from tl.lc on, so the hill begins to
    // open at tl.road1.
    double const hp = L::clamp01((m_t - tl.road1) / (tl.lc - tl.road1));
    stamps(canvas, L::ROAD_P, head, 26.0, ks);
    if (hp > 0.0)
        stamps(canvas, L::HILL_P, hp * L::HILL_P.length, 10.0, ks);
    blot(canvas, sprite("hole"), Vec2 { L::LOGO_CASTLE.x, L::LOGO_CASTLE.y } * ks,
        Vec2 { L::LOGO_CASTLE.z, L::LOGO_CASTLE.w } * ks, L::ss(tl.lc - 0.03, tl.lc + 0.08, m_t));
}

void LanternSplash::paint_road_glow(engine::Canvas& canvas) const
{
    double const t = m_t;
    if (L::road_frac(tl, t) <= 0.0)
        return;
    double const ks = m_surfaces.at("road_glow")->width() / L::LOGO_W;
    // After tl.tc the castle's lights sink to 0.55 of their strength.
    double const level = 1.0 - 0.45 * L::ss(tl.tc, tl.tc + L::WARM_LEN + 0.2, t);
    double const head = L::road_frac(tl, t) * L::ROAD_P.length;
    double const hp = L::clamp01((t - tl.road1) / (tl.lc - tl.road1));
    double const ca = L::ss(tl.lc - 0.03, tl.lc + 0.08, t);
    engine::Texture const& glow_sprite = sprite("glow");
    engine::Texture const& ember = sprite("ember");
    auto glow = [&](engine::Texture const& s, Vec2 at, double r, double a) {
        blot(canvas, s, at * ks, { r * ks, r * ks }, a);
    };

    if (t < tl.lc + 0.05) {
        double const run = 1.0 - L::ss(tl.lc, tl.lc + 0.05, t);
        // The leading light follows the road until the hill has begun, then the hill's own path,
        // and fades just after tl.lc.
        Vec2 const at = hp > 0.0 ? L::HILL_P.at(hp * L::HILL_P.length).xy() : L::ROAD_P.at(head).xy();
        glow(glow_sprite, at, 46.0, 0.55 * run);
        glow(ember, at, 12.0, 0.85 * run);
    }
    if (ca > 0.0) {
        // Full until tl.lc, then decaying: 0.25 later the extra brightness is down to 0.37.
        double const pulse = std::exp(-std::max(0.0, t - tl.lc) / 0.25);
        glow(glow_sprite, { 815, 555 }, 120.0, ca * (0.22 + 0.4 * pulse) * level);
        glow(ember, L::LOGO_WIN, 9.0, 0.9 * ca * level);
    }
    if (tl.lc < t && t < tl.tc + 0.03) {
        double const a = 1.0 - L::ss(tl.tc, tl.tc + 0.03, t);
        // Slow from the small castle, faster up to the flame, which it reaches at the castle moment.
        auto climb = [&](double s) {
            // Halfway through the time the spark has covered only about 0.35 of the path.
            double const u = std::pow(L::clamp01((s - tl.lc) / (tl.tc - tl.lc)), 1.5);
            return L::CLIMB_P.at(u * L::CLIMB_P.length).xy();
        };
        for (int j = 16; j >= 1; --j) {
            // Sixteen echoes 0.005 apart trail up to 0.08 behind the spark. Any that would fall
            // before the climb began are left out.
            double const s = t - 0.005 * j;
            if (s < tl.lc)
                continue;
            double const f = 1.0 - j / 17.0;
            glow(ember, climb(s), 4.0 + 10.0 * f, 0.45 * a * f);
        }
        glow(glow_sprite, climb(t), 36.0, 0.7 * a);
        glow(ember, climb(t), 14.0, a);
    }
    if (double const uf = t - tl.tc; 0.0 < uf && uf < 0.7) {
        // Rises in the same 0.03 in which the climbing spark fades, so one passes into the other
        // at the flame.
        double const flash = uf < 0.03 ? uf / 0.03 : std::exp(-(uf - 0.03) / 0.15);
        glow(glow_sprite, L::FLAME, 150.0 + 90.0 * L::ease_out(uf / 0.3), 0.8 * flash);
    }
}

void LanternSplash::paint_logo(engine::Canvas& canvas) const
{
    if (!m_logo_material)
        return;
    double const halo = L::FLAME_R * 3.2;
    // The rectangle reaches past the logo at the top and sides where the flame's halo does, or the
    // glow would be clipped there. The bottom stays at the logo's edge.
    Vec2 const from { std::min(0.0, L::FLAME.x - halo), std::min(0.0, L::FLAME.y - halo) };
    Vec2 const to { std::max(L::LOGO_W, L::FLAME.x + halo), L::LOGO_H };
    canvas.draw_shaded({ from, to - from }, *m_logo_material, nullptr, engine::colors::WHITE);
}

void LanternSplash::paint_rim(engine::Canvas& canvas) const
{
    // Until the burst is fixed p stays 0, which makes the alpha 0 and ends the method below.
    double const p = clock.burst_fixed() ? L::clamp01((m_t - clock.flight()) / L::HAND_DUR) : 0.0;
    double const a = L::ss(0.02, 0.15, p) * (1.0 - L::ss(0.4, 0.75, p));
    if (a <= NOTHING)
        return;
    std::vector<Vec2> outline;
    // The outline goes through m_logo, the logo's transform, so the rim stays on the star wherever
    // the logo is drawn.
    for (Vec2 point : L::star_points(L::STAR_INNER))
        outline.push_back(m_logo.apply(L::STAR_C + Vec2 { point.x * L::STAR_R.x, point.y * L::STAR_R.y }));
    // A polyline does not close itself, so the first point is repeated.
    outline.push_back(outline.front());
    for (std::size_t i = 0; i < RIM_WIDTHS.size(); ++i) {
        Color const colour = RIM_COLOURS[i];
        canvas.draw_polyline(outline, colour.with_alpha(colour.a * a), RIM_WIDTHS[i] * m_css);
    }
}

void LanternSplash::paint_burst(engine::Canvas& canvas) const
{
    if (!m_geo || !clock.burst_fixed())
        return;
    double const t = m_t;
    double const u = t - clock.burst;
    // A burst time still ahead gives a negative u and paints nothing, and after 0.65 the effect is
    // over.
    if (!(0.0 <= u && u <= 0.65))
        return;
    Lantern::Geo const& g = *m_geo;
    double const q = m_q;
    // Two clocks run here: u counts from the burst and uf from the start of the flight. Until uf
    // reaches 0, the flame and star stay at their resting places.
    double const uf = t - clock.flight();
    double const k = g.box.k;
    double const fr = L::FLAME_R * k;
    double const d = Vec2 { g.w, g.h }.length();
    bool const flying = uf >= 0.0;
    Vec2 const flame = (flying ? m_flight.flame : g.flame) * q;
    engine::Texture const& flash = sprite("flash");
    engine::Texture const& streak_sprite = sprite("streak");

    // The wash over everything.
    double const fl = u < 0.012 ? u / 0.012 : std::exp(-(u - 0.012) / 0.045);
    // The wash peaks at 0.32 at u = 0.012 and is down to about 0.12 by u = 0.057.
    canvas.fill_rect({ {}, canvas.size() }, Color::rgb8(255, 238, 205).with_alpha(alpha8(0.32 * fl)));
    // The core flash and the wide one.
    double const core = fr * (2.6 + 2.6 * L::ease_out(u / 0.04) + 0.6 * L::clamp01(u / 0.13)) * q;
    // The core grows from 2.6 to 5.8 flame radii and is gone at u = 0.13, just as its slow growth
    // ends.
    blot(canvas, flash, flame, { core, core }, u < 0.012 ? u / 0.012 : 1.0 - L::ss(0.065, 0.13, u));
    double const wide = fr * (5.0 + 5.0 * L::ease_out(u / 0.07)) * q;
    blot(canvas, flash, flame, { wide, wide }, 0.5 * (1.0 - L::ss(0.04, 0.22, u)));

    // The star window.
    Vec2 const win = (flying ? m_flight.window : g.star) * q;
    double const sc = flying ? m_flight.scale : 1.0;
    double const ax = L::STAR_R.x * k * sc * L::STAR_INNER * q;
    double const ay = L::STAR_R.y * k * sc * L::STAR_INNER * q;
    // The fade uses uf, not u, so the window stays lit until the flight is under way, however late
    // it starts.
    double const wa = (u < 0.012 ? u / 0.012 : 1.0) * (1.0 - L::ss(0.09, 0.22, uf));
    if (wa > NOTHING) {
        double const wr = std::max(ax, ay) * 1.02;
        std::vector<Vec2> points;
        std::vector<Vec2> uvs;
        for (Vec2 s : L::star_points(1.02)) {
            Vec2 const at = win + Vec2 { s.x * ax, s.y * ay };
            points.push_back(at);
            // Maps the star onto the sprite: the centre takes 0.5, and a tip on the longer axis,
            // exactly wr away, takes 0 or 1, so no point samples outside the texture.
            uvs.push_back((at - win) / (2.0 * wr) + Vec2 { 0.5, 0.5 });
        }
        engine::Texture const& veil = sprite("veil");
        canvas.fill_polygon(points, Color { 1, 1, 1, std::min(1.0, wa) }, &veil, uvs);
        // Dividing by 1.02 takes the star's margin out again, leaving a halo of 1.55 times the
        // larger half axis.
        double const halo = wr * 1.55 / 1.02;
        blot(canvas, flash, win, { halo, halo }, std::min(1.0, 0.55 * wa));
    }

    // The glints.
    double const ga = (u < 0.01 ? u / 0.01 : 1.0) * (1.0 - L::ss(0.06, 0.12, u));
    // The glints double in length over the first 0.04, though their light is gone by u = 0.12.
    double const gs = 1.0 + L::ease_out(u / 0.04);
    double const pi = std::numbers::pi;
    bar(canvas, streak_sprite, flame, 0.0, 16.0 * fr * gs * q, 0.55 * fr * q, ga, true);
    bar(canvas, streak_sprite, flame, pi / 2.0, 9.0 * fr * gs * q, 0.45 * fr * q, 0.85 * ga, true);
    bar(canvas, streak_sprite, flame, pi / 4.0, 6.0 * fr * gs * q, 0.3 * fr * q, 0.5 * ga, true);
    bar(canvas, streak_sprite, flame, -pi / 4.0, 6.0 * fr * gs * q, 0.3 * fr * q, 0.5 * ga, true);

    // The rings.
    ring(canvas, flame, u - 0.005, 0.3, 1.2 * fr * q, 0.62 * d * q, 0.9 * fr * q, 1.0);
    // The second ring starts 0.035 after the first and is smaller and weaker, but both end at
    // about u = 0.3.
    ring(canvas, flame, u - 0.04, 0.26, fr * q, 0.4 * d * q, 0.5 * fr * q, 0.7);

    auto const& seeded = L::seeded();
    engine::Texture const& ray_sprite = sprite("ray");
    for (auto const& ray : seeded.rays) {
        double const ur = u - ray.delay;
        if (ur <= 0.0)
            continue;
        double const l = fr * ray.length * (0.4 + 0.6 * L::ease_out(ur / 0.07)) * (1.0 + 0.6 * ur);
        double const alpha = (ur < 0.015 ? ur / 0.015 : 1.0) * (1.0 - L::ss(0.06, 0.15, ur));
        Vec2 const dir { std::cos(ray.angle), std::sin(ray.angle) };
        // Drawn uncentred from 0.2 flame radii out, so a ray grows away from the flame and not
        // through it.
        bar(canvas, ray_sprite, flame + dir * (0.2 * fr * q), ray.angle, l * q, ray.width * fr * q, 0.85 * alpha,
            false);
    }

    engine::Texture const& ember = sprite("ember");
    for (auto const& spark : seeded.burst_sparks) {
        double const us = u - spark.delay;
        if (!(0.0 < us && us < spark.life))
            continue;
        double const v = 1.5 * spark.speed * g.h;
        // Distance travelled under drag: the integral of a speed that decays as exp(-7 * us). At
        // spark.speed 1 and us = 0.3 it comes to about 0.19 of the screen height, plus the
        // starting half flame radius.
        double const dist = 0.5 * fr + (v / 7.0) * (1.0 - std::exp(-7.0 * us));
        double const vel = v * std::exp(-7.0 * us);
        Vec2 const dir { std::cos(spark.angle), std::sin(spark.angle) };
        // Screen units, falling as it slows.
        Vec2 const at = flame / q + dir * dist + Vec2 { 0.0, 0.25 * g.h * us * us };
        double const alpha = std::pow(1.0 - us / spark.life, 1.2);
        // Fast sparks are streaks along their direction, and slow ones round embers. At
        // spark.speed 1 the change comes after ln(6) / 7, about 0.26, which is within the shortest
        // life of 0.32.
        if (vel > 0.25 * g.h) {
            bar(canvas, streak_sprite, at * q, spark.angle, std::max(0.3 * fr, 0.05 * vel) * q,
                0.17 * fr * spark.size * q, alpha, true);
        } else {
            double const r = (0.12 * fr * spark.size + 2.0) * q;
            blot(canvas, ember, at * q, { r, r }, alpha);
        }
    }
}

}
