// lantern-art: makes the launch splash's packaged art and sounds again, into a folder (content/lantern/ by
// default): the dark and the lit scene (2400 x 1324, lossy WebP), the logo (1609 x 899, lossy WebP with a
// lossless alpha) and the twelve cue sounds (mono MP3). Everything is drawn and synthesised from fixed numbers
// and seeds, so two runs make the same files; the places of lamps, castle, star and flame are the model's own.
//
//   lantern-art [FOLDER]

#include "engine/draw/canvas.h"
#include "engine/draw/font.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/texture.h"
#include "engine/io/atomic_file.h"
#include "src/app/splash/lantern.h"

#include <sndfile.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using engine::Color;
using engine::Vec2;
using L = tavik::app::Lantern;

constexpr double PI = std::numbers::pi;

// A small fixed generator for the art's scatter (stars, grass, noise).
class Scatter {
public:
    // The seed must not be zero: shifts and xors of zero stay zero, and every draw would be 0.
    explicit Scatter(std::uint32_t seed)
        : m_state(seed)
    {
    }
    // A 32-bit xorshift step; the low 24 bits over 2^24 give a value from 0 up to but not
    // including 1. Each call moves the state on, so adding or removing one draw changes all later
    // ones from the same generator.
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return (m_state & 0xffffff) / double(0x1000000);
    }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    std::uint32_t m_state;
};

// The middle stop has gone 60 percent of the way to outer by 0.35 of the radius, so the light
// drops fast and then trails off to the edge.
engine::Texture radial(Color inner, Color outer, int size = 256)
{
    engine::Gradient g { { { 0.0, inner }, { 0.35, Color::lerp(inner, outer, 0.6) }, { 1.0, outer } } };
    return engine::gradient_texture(g, size, size, engine::GradientShape::Radial, { 0.5, 0.5 }, { 1.0, 0.5 }, "glow");
}

// Adds light over what is already drawn, stretching the round sprite into an ellipse. The blend
// goes back to Mix because the shapes drawn afterwards must cover, not add.
void glow(engine::Canvas& c, engine::Texture const& sprite, Vec2 at, Vec2 radii, double alpha)
{
    c.set_blend(engine::Blend::Add);
    c.draw_texture(sprite, { at - radii, radii * 2.0 }, {}, Color { 1, 1, 1, alpha });
    c.set_blend(engine::Blend::Mix);
}

std::vector<Vec2> ellipse(Vec2 at, Vec2 r, int n = 64)
{
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        double const a = 2 * PI * i / n;
        pts.push_back({ at.x + std::cos(a) * r.x, at.y + std::sin(a) * r.y });
    }
    return pts;
}

// A ridge line across the picture, closed down to the bottom edge.
std::vector<Vec2> ridge(double base, double amplitude, double waves, double phase, double bottom, double width)
{
    std::vector<Vec2> pts;
    // 97 points for 96 steps, so the last one lands on the right edge.
    for (int i = 0; i <= 96; ++i) {
        double const x = width * i / 96.0;
        // y grows downward, so the minus lifts the crests. The two weights add up to 1, which
        // keeps the line within amplitude of base: 760 and 70 stay between 690 and 830. The factor
        // 2.7 keeps the second wave out of step with the first.
        double const y = base
            - amplitude
                * (0.6 * std::sin(waves * x / width * 2 * PI + phase)
                    + 0.4 * std::sin(waves * 2.7 * x / width * 2 * PI + phase * 1.7));
        pts.push_back({ x, y });
    }
    pts.push_back({ width, bottom });
    pts.push_back({ 0, bottom });
    return pts;
}

// The way from the near corner through every lamp up to the castle gate.
std::vector<Vec2> road_line()
{
    std::vector<Vec2> pts { { 330, 1340 } };
    // lamp.z is the lamp's size. The road point lies level with the post's foot, 0.95 of z under
    // the head, and 0.35 of z to its left: with z 100 that is 95 down and 35 left, so the lamp
    // stands beside the road.
    for (auto const& lamp : L::LAMPS)
        pts.push_back({ lamp.x - 0.35 * lamp.z, lamp.y + 0.95 * lamp.z });
    pts.push_back({ 1800, 700 });
    pts.push_back({ 1960, 660 });
    return pts;
}

// The scene: night sky, hills, the winding road with its sixteen lamps and the castle on its hill. Lit, the
// lamps burn, their light pools on the road and the castle's windows glow.
engine::Image paint_scene(bool lit)
{
    // Painted back to front, so the order of the blocks is the depth of the picture. The lit flag
    // changes only colours and added glows; shapes and the draws from the generators stay the
    // same, so the two scenes match point for point.
    int const w = static_cast<int>(L::PW);
    int const h = static_cast<int>(L::PH);
    engine::RasterCanvas c(w, h);
    c.begin_frame(Color::rgb8(7, 23, 52));
    engine::Gradient sky { { { 0.0, Color::rgb8(4, 10, 28) }, { 0.55, Color::rgb8(16, 36, 78) },
        { 0.75, lit ? Color::rgb8(58, 52, 88) : Color::rgb8(30, 44, 86) }, { 1.0, Color::rgb8(20, 30, 60) } } };
    c.draw_texture(engine::gradient_texture(sky, 4, 256, engine::GradientShape::Linear, { 0, 0 }, { 0, 1 }, "sky"),
        { { 0, 0 }, { double(w), 900 } });
    Scatter stars(7);
    for (int i = 0; i < 420; ++i) {
        Vec2 at { stars.between(0, w), stars.between(0, 760) };
        double const r = stars.between(0.8, 2.6);
        c.fill_circle(at, r, Color { 0.85, 0.9, 1.0, stars.between(0.25, 0.9) * (1.0 - at.y / 900.0) });
    }
    // The moon, a thin crescent.
    c.fill_circle({ 420, 230 }, 70, Color::rgb8(226, 232, 214));
    c.fill_circle({ 448, 212 }, 66, Color::rgb8(8, 16, 40));
    auto const soft = radial(Color { 1, 1, 1, 1 }, Color { 1, 1, 1, 0 });
    glow(c, soft, { 420, 230 }, { 260, 260 }, 0.08);

    c.fill_polygon(ridge(760, 70, 1.3, 0.4, h, w), Color::rgb8(20, 34, 66));
    c.fill_polygon(ridge(860, 55, 1.9, 2.1, h, w), Color::rgb8(14, 26, 52));
    // The castle's hill, rising to the right.
    std::vector<Vec2> hill;
    // u is 0 at x 2035, where the crest stands near 680 under the castle; away from it the
    // exponential dies and the slope sinks toward 1100. At x 1250 u is about -1.27, which gives
    // 1068 before the sine, and the sine adds or takes at most 12.
    for (int i = 0; i <= 64; ++i) {
        double const x = 1250 + 1150.0 * i / 64;
        double const u = (x - 2035) / 620.0;
        hill.push_back({ x, 680 + 420 * (1 - std::exp(-u * u * 1.6)) - 40 * std::sin(x / 90) * 0.3 });
    }
    hill.push_back({ 2400, 1324 });
    hill.push_back({ 1250, 1324 });
    c.fill_polygon(hill, Color::rgb8(12, 22, 44));
    c.fill_polygon(ridge(1130, 60, 1.1, 4.0, h, w), Color::rgb8(10, 20, 40));

    // The road, a pale band that narrows with the distance, round at its bends.
    auto const road = road_line();
    Color const way = lit ? Color::rgb8(92, 76, 62) : Color::rgb8(40, 48, 68);
    // With sixteen lamps the road has 19 points: the first stretch is 120 * 18/19 + 14, about 128
    // wide, and the last about 20.
    auto width_at = [&](std::size_t i) { return 120.0 * (1.0 - static_cast<double>(i) / road.size()) + 14.0; };
    for (std::size_t i = 1; i < road.size(); ++i) {
        std::vector<Vec2> seg { road[i - 1], road[i] };
        c.draw_polyline(seg, way, width_at(i));
        // The segments are drawn one by one, so a disc of the same width fills the notch at the
        // bend.
        c.fill_circle(road[i], width_at(i) / 2.0, way);
    }

    // The castle: walls, towers with roofs and battlements; windows where the sparks start.
    Color const stone = lit ? Color::rgb8(70, 66, 84) : Color::rgb8(30, 40, 66);
    Color const roof = lit ? Color::rgb8(90, 50, 60) : Color::rgb8(24, 30, 56);
    auto rect = [&](double x0, double y0, double x1, double y1, Color col) {
        c.fill_rect({ { x0, y0 }, { x1 - x0, y1 - y0 } }, col);
    };
    rect(1890, 560, 2190, 690, stone);
    for (int k = 0; k < 12; ++k)
        rect(1890 + k * 25, 548, 1890 + k * 25 + 14, 562, stone);
    struct Tower {
        double x, top, half;
    };
    // Each tower goes down to the foot of the wall at 690. The roof overhangs by 8 on both sides
    // and rises 2.2 times the half width: the tower at 2047 has its tip near 378.
    for (Tower t : { Tower { 1945, 520, 34 }, Tower { 2047, 470, 42 }, Tower { 2112, 500, 30 }, Tower { 2170, 530, 30 },
             Tower { 2247, 540, 36 }, Tower { 1996, 540, 26 } }) {
        rect(t.x - t.half, t.top, t.x + t.half, 690, stone);
        std::vector<Vec2> cap { { t.x - t.half - 8, t.top }, { t.x, t.top - t.half * 2.2 },
            { t.x + t.half + 8, t.top } };
        c.fill_polygon(cap, roof);
    }
    rect(2200, 560, 2290, 690, stone);
    // The gate.
    c.fill_circle({ 2040, 650 }, 26, Color::rgb8(8, 12, 24));
    rect(2014, 650, 2066, 690, Color::rgb8(8, 12, 24));
    for (auto const& win : L::WINDOWS) {
        Color const pane = lit ? Color::rgb8(255, 214, 130) : Color::rgb8(16, 22, 40);
        c.fill_rect({ win - Vec2 { 5, 8 }, { 10, 16 } }, pane);
        c.fill_circle(win - Vec2 { 0, 8 }, 5, pane);
    }

    // Lamps: posts, heads and, lit, their light.
    auto const warm = radial(Color::rgb8(255, 220, 150), Color::rgb8(255, 140, 40, 0));
    for (auto const& lamp : L::LAMPS) {
        Vec2 const head { lamp.x, lamp.y };
        double const r = lamp.z;
        // The pool on the ground and the halo are added before the post and head, so these stay
        // solid in front of the light. The pool is centred on the post's foot, 0.95 of the size
        // down.
        if (lit) {
            glow(c, warm, head + Vec2 { 0, 0.95 * r }, { 1.6 * r, 0.45 * r }, 0.55);
            glow(c, warm, head, { 1.45 * r, 1.45 * r }, 0.65);
        }
        c.fill_rect({ head + Vec2 { -0.035 * r, 0.1 * r }, { 0.07 * r, 0.85 * r } }, Color::rgb8(10, 12, 20));
        c.fill_polygon(
            ellipse(head, { 0.11 * r, 0.14 * r }, 24), lit ? Color::rgb8(255, 236, 190) : Color::rgb8(40, 46, 66));
        c.fill_rect({ head + Vec2 { -0.14 * r, -0.2 * r }, { 0.28 * r, 0.06 * r } }, Color::rgb8(10, 12, 20));
    }
    if (lit) {
        for (auto const& win : L::WINDOWS)
            glow(c, warm, win, { 40, 40 }, 0.7);
        glow(c, warm, { 2035, 600 }, { 420, 260 }, 0.25);
    }
    // Grass along the bottom edge.
    Scatter grass(11);
    for (int i = 0; i < 900; ++i) {
        double const x = grass.between(0, w);
        double const y = grass.between(1180, 1330);
        std::vector<Vec2> blade { { x, y }, { x + grass.between(-8, 8), y - grass.between(14, 40) } };
        c.draw_polyline(blade, Color::rgb8(6, 14, 28), 2.5);
    }
    c.end_frame();
    return c.image();
}

engine::Font logo_font()
{
    // The first face that loads is taken, the condensed ones before the regular width; with none
    // of them the engine's fallback font is used.
    for (char const* path : { "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" }) {
        if (auto font = engine::Font::load(path); font.ok())
            return font.value();
    }
    return engine::Font::fallback();
}

// The logo on a transparent ground: the sixteen-point star with its window, the flame above it, the small
// castle on its hill with the road winding up to it and the climb to the flame, and the word below.
engine::Image paint_logo()
{
    int const w = static_cast<int>(L::LOGO_W);
    int const h = static_cast<int>(L::LOGO_H);
    engine::RasterCanvas c(w, h);
    c.begin_frame(engine::colors::TRANSPARENT);
    // Scales the model's star points around the star's centre. Drawn at 1.0 and then at 0.95 in a
    // darker colour, it leaves a gold edge a twentieth of the radii wide.
    auto star = [](double scale) {
        std::vector<Vec2> pts;
        for (Vec2 p : L::star_points(scale))
            pts.push_back(L::STAR_C + Vec2 { p.x * L::STAR_R.x, p.y * L::STAR_R.y });
        return pts;
    };
    c.fill_polygon(star(1.0), Color::rgb8(214, 160, 72));
    c.fill_polygon(star(0.95), Color::rgb8(46, 40, 74));
    std::vector<Vec2> window = star(L::STAR_INNER);
    // Texture places are measured over the whole star's box, not the window's: the centre maps to
    // 0.5, and the smaller window uses only the middle of the gradient.
    std::vector<Vec2> uvs;
    for (Vec2 p : window)
        uvs.push_back({ (p.x - (L::STAR_C.x - L::STAR_R.x)) / (2 * L::STAR_R.x),
            (p.y - (L::STAR_C.y - L::STAR_R.y)) / (2 * L::STAR_R.y) });
    engine::Gradient night { { { 0.0, Color::rgb8(40, 70, 130) }, { 1.0, Color::rgb8(10, 18, 44) } } };
    auto const window_fill = engine::gradient_texture(
        night, 128, 128, engine::GradientShape::Radial, { 0.5, 0.3 }, { 1.0, 0.5 }, "window");
    c.fill_polygon(window, engine::colors::WHITE, &window_fill, uvs);
    Scatter dots(5);
    for (int i = 0; i < 60; ++i) {
        double const a = dots.between(0, 2 * PI);
        // The square root spreads the dots evenly over the disc; a plain draw would crowd them at
        // the centre. The 0.5 keeps them within half of the star's radii.
        double const d = std::sqrt(dots.next()) * 0.5;
        Vec2 at = L::STAR_C + Vec2 { std::cos(a) * d * L::STAR_R.x, std::sin(a) * d * L::STAR_R.y };
        c.fill_circle(at, dots.between(1.5, 3.5), Color { 1, 1, 0.9, dots.between(0.4, 0.9) });
    }
    std::vector<Vec2> rim = star(L::STAR_INNER);
    rim.push_back(rim.front());
    c.draw_polyline(rim, Color::rgb8(250, 214, 140), 6);

    // The flame: a drop of amber with a pale heart.
    auto drop = [](Vec2 at, double r) {
        std::vector<Vec2> pts;
        for (int i = 0; i < 48; ++i) {
            double const a = 2 * PI * i / 48;
            double const s = std::sin(a);
            // s below 0 is the upper half. There the height grows to 1.9 times while the width
            // shrinks, so the top, at s -1, comes to a point 1.71 r above the centre, and the
            // bottom stays round at 0.9 r.
            double const k = s < 0 ? 1.0 + 0.9 * -s : 1.0;
            pts.push_back({ at.x + std::cos(a) * r * 0.62 * (s < 0 ? 1.0 + 0.9 * s : 1.0), at.y + s * r * k * 0.9 });
        }
        return pts;
    };
    c.fill_polygon(drop(L::FLAME + Vec2 { 0, 8 }, L::FLAME_R), Color::rgb8(232, 120, 40));
    c.fill_polygon(drop(L::FLAME + Vec2 { 0, 24 }, L::FLAME_R * 0.55), Color::rgb8(255, 214, 120));
    c.fill_polygon(drop(L::FLAME + Vec2 { 0, 36 }, L::FLAME_R * 0.25), Color::rgb8(255, 250, 230));

    // The hill under the small castle, and the road up it.
    std::vector<Vec2> mound;
    for (int i = 0; i <= 48; ++i) {
        double const x = 560 + 520.0 * i / 48;
        double const u = (x - 815) / 200.0;
        mound.push_back({ x, 586 + 160 * (1 - std::exp(-u * u)) });
    }
    mound.push_back({ 1080, 760 });
    mound.push_back({ 560, 760 });
    c.fill_polygon(mound, Color::rgb8(34, 52, 76));
    for (auto const* path : { &L::ROAD_P, &L::HILL_P }) {
        std::vector<Vec2> line;
        for (auto const& p : path->pts)
            line.push_back(p.xy());
        c.draw_polyline(line, Color::rgb8(196, 170, 120), path == &L::ROAD_P ? 12 : 8);
    }
    std::vector<Vec2> climb;
    for (auto const& p : L::CLIMB_P.pts)
        climb.push_back(p.xy());
    c.draw_polyline(climb, Color { 0.95, 0.8, 0.5, 0.35 }, 3);
    // The small castle.
    Vec2 const at { L::LOGO_CASTLE.x, L::LOGO_CASTLE.y };
    Color const wall = Color::rgb8(60, 66, 96);
    c.fill_rect({ at + Vec2 { -70, -30 }, { 140, 60 } }, wall);
    for (double dx : { -70.0, -20.0, 30.0 })
        c.fill_rect({ at + Vec2 { dx, -56 }, { 40, 30 } }, wall);
    for (double dx : { -70.0, -50.0, -20.0, 0.0, 30.0, 50.0 })
        c.fill_rect({ at + Vec2 { dx, -64 }, { 12, 10 } }, wall);
    c.fill_circle(L::LOGO_WIN, 9, Color::rgb8(26, 28, 44));

    // The word.
    engine::Font font = logo_font();
    engine::TextStyle style { .size = 168,
        .color = Color::rgb8(240, 212, 154),
        .letter_spacing = 18,
        .outline_size = 5,
        .outline_color = Color::rgb8(40, 28, 24) };
    auto const m = font.measure("TAVIK", style.size, style.letter_spacing);
    c.draw_text(font, { (w - m.width) / 2.0, 880 - m.descent }, "TAVIK", style);
    c.end_frame();
    return c.image();
}

bool write_webp(engine::Image const& image, bool alpha, std::filesystem::path const& path)
{
    std::uint8_t* out = nullptr;
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 78;
    config.method = 6;
    config.alpha_compression = 1;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = image.width();
    picture.height = image.height();
    // Set before the import, which then fills the ARGB buffer that the loop below edits.
    picture.use_argb = 1;
    if (!WebPPictureImportRGBA(&picture, image.bytes().data(), image.width() * 4))
        return false;
    if (!alpha) {
        // An opaque picture keeps no alpha plane at all.
        for (int i = 0; i < picture.width * picture.height; ++i)
            picture.argb[i] |= 0xff000000u;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    bool const ok = WebPEncode(&config, &picture) != 0;
    out = writer.mem;
    // Copied before the clear, which frees the writer's memory. On a failed encode nothing is
    // written to path, as ok is tested first.
    engine::Bytes bytes(out, out + writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return ok && engine::write_atomic(path, bytes).ok();
}

// Sounds.
constexpr int RATE = 44100;
using Wave = std::vector<float>;

// Fixes the cue's length: tone and breath mix into these samples and stop at the end instead of
// growing them.
Wave blank(double seconds)
{
    return Wave(static_cast<std::size_t>(seconds * RATE), 0.0f);
}

// A straight rise, a level stretch and a straight fall. With length 0.8, attack 0.25 and release
// 0.4 the level is 1 from 0.25 to 0.4 and 0.5 at 0.6.
double envelope(double t, double attack, double length, double release)
{
    if (t < 0 || t > length)
        return 0.0;
    if (t < attack)
        return t / attack;
    if (t > length - release)
        return std::max(0.0, (length - t) / release);
    return 1.0;
}

void tone(Wave& w, double at, double length, double freq, double amp, double decay, double glide = 0.0)
{
    double phase = 0.0;
    for (std::size_t i = static_cast<std::size_t>(at * RATE); i < w.size(); ++i) {
        double const t = static_cast<double>(i) / RATE - at;
        if (t > length)
            break;
        // The phase is summed step by step, so a gliding pitch has no jumps. glide is the change
        // in Hz over the whole length: 300 with a glide of 700 ends at 1000.
        phase += 2 * PI * (freq + glide * t / length) / RATE;
        // A 4 ms rise and a 20 ms fall keep the edges from clicking, whatever the decay has left.
        double const e = std::min(1.0, t / 0.004) * std::exp(-t * decay) * std::min(1.0, (length - t) / 0.02);
        w[i] += static_cast<float>(amp * e * std::sin(phase));
    }
}

// Noise through a resonant band-pass whose centre moves from f0 to f1.
void breath(Wave& w, double at, double length, double f0, double f1, double amp, double attack, double release,
    std::uint32_t seed)
{
    Scatter noise(seed);
    double low = 0.0;
    double band = 0.0;
    for (std::size_t i = static_cast<std::size_t>(at * RATE); i < w.size(); ++i) {
        double const t = static_cast<double>(i) / RATE - at;
        if (t > length)
            break;
        double const f = f0 + (f1 - f0) * t / length;
        // The filter's step for centre f: about 0.043 at 300 Hz. Low, high and band must be
        // updated in this order, as the later ones use the values just made. 0.35 is the damping;
        // less would ring longer.
        double const k = 2 * std::sin(PI * f / RATE);
        double const in = noise.between(-1, 1);
        low += k * band;
        double const high = in - low - 0.35 * band;
        band += k * high;
        w[i] += static_cast<float>(amp * envelope(t, attack, length, release) * band);
    }
}

void bell(Wave& w, double at, double freq, double amp, double length)
{
    // The upper partials lie a little off whole multiples, which gives the metallic sound, and the
    // higher ones die faster: decay 4.0 for the first, 7.17 for the last.
    for (auto [ratio, share] : { std::pair { 1.0, 1.0 }, { 2.01, 0.45 }, { 3.02, 0.22 }, { 4.17, 0.12 } })
        tone(w, at, length, freq * ratio, amp * share, 3.0 + ratio);
}

// Each name has its own recipe and buffer length; a name that matches none of the tests falls
// through to the last recipe, splash_open.
Wave cue(std::string_view name)
{
    if (name == "splash_bed") {
        // A low pad that loops from 4 s back to its start.
        Wave w = blank(4.4);
        for (double f : { 55.0, 82.5, 110.0, 164.8 }) {
            for (std::size_t i = 0; i < w.size(); ++i) {
                double const t = static_cast<double>(i) / RATE;
                // One swell lasts 4 s, so its level at the loop point is that of the start; it
                // moves between 0.6 and 1.0.
                double const swell = 0.8 + 0.2 * std::sin(2 * PI * t / 4.0);
                w[i] += static_cast<float>(0.07 * swell * std::min(1.0, t / 0.25) * std::sin(2 * PI * f * t));
            }
        }
        breath(w, 0, 4.4, 300, 420, 0.05, 0.3, 0.3, 3);
        return w;
    }
    if (name == "splash_run") {
        Wave w = blank(0.8);
        breath(w, 0, 0.8, 400, 2400, 0.5, 0.25, 0.4, 5);
        return w;
    }
    if (name == "splash_road") {
        // Eight notes, each a sixth of an octave higher: 1200 Hz first, 2400 at the seventh. The
        // last begins at 0.63 s and ends at 1.23, inside the buffer.
        Wave w = blank(1.3);
        for (int k = 0; k < 8; ++k)
            tone(w, k * 0.09, 0.6, 1200 * std::pow(2.0, k / 12.0 * 2), 0.08, 5.0);
        return w;
    }
    if (name == "splash_lamp") {
        // One soft ping a lamp, at the lamps' own real times at the default speed.
        Wave w = blank(1.2);
        // Model time becomes seconds by taking off T0 and dividing by SPEED. The pitch climbs over
        // five lamps, from 880 to about 1397 Hz, and starts again.
        auto const times = L::lamp_times(L::ACC);
        for (std::size_t i = 0; i < times.size(); ++i)
            bell(w, (times[i] - L::T0) / L::SPEED, 880 * std::pow(2.0, (i % 5) / 12.0 * 2), 0.08, 0.35);
        return w;
    }
    if (name == "splash_climb") {
        Wave w = blank(0.45);
        tone(w, 0, 0.45, 300, 0.25, 4.0, 700);
        breath(w, 0, 0.45, 800, 3000, 0.2, 0.1, 0.2, 9);
        return w;
    }
    if (name == "splash_blink") {
        Wave w = blank(0.4);
        // Hands out the noise seed for each blink. The 0.05 added to the volume keeps a blink at
        // level 0 faintly audible.
        Scatter s(13);
        for (auto [t, level] : L::BLINK)
            breath(w, t / L::SPEED, 0.03, 2000, 2600, 0.25 * level + 0.05, 0.002, 0.02,
                static_cast<std::uint32_t>(s.next() * 1e6));
        return w;
    }
    if (name == "splash_ignite") {
        Wave w = blank(0.9);
        breath(w, 0, 0.9, 900, 300, 0.6, 0.02, 0.6, 17);
        tone(w, 0, 0.5, 110, 0.25, 6.0, -40);
        return w;
    }
    if (name == "splash_gold") {
        Wave w = blank(1.6);
        for (double f : { 523.25, 659.25, 783.99 })
            bell(w, 0.0, f, 0.1, 1.6);
        return w;
    }
    if (name == "splash_bloom") {
        // The glide is half the pitch, so all three notes rise by the same ratio: 220 ends at 330.
        Wave w = blank(0.7);
        for (double f : { 220.0, 277.2, 329.6 })
            tone(w, 0, 0.7, f, 0.08, 2.0, f * 0.5);
        breath(w, 0, 0.7, 600, 1800, 0.25, 0.4, 0.2, 19);
        return w;
    }
    if (name == "splash_burst") {
        Wave w = blank(1.4);
        tone(w, 0, 1.2, 70, 0.6, 3.5, -35);
        breath(w, 0, 0.6, 3000, 500, 0.7, 0.003, 0.5, 23);
        for (int k = 0; k < 10; ++k)
            tone(w, 0.05 + k * 0.07, 0.4, 1800 + 230.0 * k, 0.03, 7.0);
        return w;
    }
    if (name == "splash_door") {
        Wave w = blank(0.55);
        tone(w, 0, 0.55, 62, 0.6, 7.0, -20);
        breath(w, 0, 0.2, 400, 200, 0.3, 0.002, 0.15, 29);
        return w;
    }
    // splash_open
    Wave w = blank(1.2);
    breath(w, 0, 1.2, 2600, 500, 0.45, 0.05, 0.9, 31);
    return w;
}

bool write_mp3(Wave const& wave, std::filesystem::path const& path)
{
    // Written under a second name and renamed when whole, so a broken run leaves no half file
    // under the real name.
    std::filesystem::path const part = path.string() + ".tmp";
    SF_INFO info {};
    info.samplerate = RATE;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // libsndfile takes this as a compression level, where higher means smaller files, and wants it
    // before the first samples.
    double quality = 0.7;
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    // The layers add up and can pass full scale; the cut at 0.98 is made on a copy.
    Wave clipped(wave);
    for (float& v : clipped)
        v = std::clamp(v, -0.98f, 0.98f);
    bool const ok = sf_write_float(file, clipped.data(), static_cast<sf_count_t>(clipped.size()))
        == static_cast<sf_count_t>(clipped.size());
    // Closed before the rename, since closing writes out what the encoder still holds.
    sf_close(file);
    std::error_code error;
    if (ok)
        std::filesystem::rename(part, path, error);
    return ok && !error;
}

}

int main(int argc, char** argv)
{
    std::filesystem::path const folder = argc > 1 ? argv[1] : "content/lantern";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = true;
    // One failure is kept in ok for the exit code but does not stop the files after it.
    auto made = [&](bool done, std::filesystem::path const& path) {
        std::printf("lantern-art: %s %s\n", done ? "made" : "could not make", path.c_str());
        ok = ok && done;
    };
    made(write_webp(paint_scene(false), false, folder / "splash-dark.webp"), folder / "splash-dark.webp");
    made(write_webp(paint_scene(true), false, folder / "splash-lit.webp"), folder / "splash-lit.webp");
    made(write_webp(paint_logo(), true, folder / "logo.webp"), folder / "logo.webp");
    for (auto name : L::CUES) {
        auto const path = folder / (std::string(name) + ".mp3");
        made(write_mp3(cue(name), path), path);
    }
    return ok ? 0 : 1;
}
