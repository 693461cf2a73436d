/*
 * Fills runs of pixels with premultiplied words for three effects: a picture revealed through soft
 * ellipses, light blended onto the screen beneath, and a logo with dimming, gold and halo. Where a
 * shader takes parameters, its outer lambda turns the named values into plain ones and returns a
 * kernel that holds its own copies, so drawing a run looks up no names. Each kernel writes
 * run.count words to out, zeros where it has nothing to show. Rows needed in between live in
 * thread_local or local vectors, so threads drawing different runs share no scratch memory.
 */
#include "src/app/splash/lantern_shaders.h"

#include "src/app/splash/lantern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavik::app {

using engine::Color;
using engine::FragmentRun;
using engine::ShaderParams;
using engine::Texture;
using engine::Vec2;
using engine::Vec4;
using L = Lantern;

namespace {

double smooth(double a, double b, double v)
{
    return L::ss(a, b, v);
}

using Texel = Texture::Texel;

std::uint32_t channel(float v)
{
    // The clamp keeps added light above 1 from spilling into the neighbouring byte of the word.
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Premultiplied channels (colour at most the alpha for a plain colour, above it for light) as a word.
std::uint32_t word_of(float r, float g, float b, float a)
{
    // Alpha sits in the top byte, then red, green and blue: r = 1, g = 0.5, b = 0, a = 1 gives
    // 0xffff8000. The shifts in logo_shader's unit() calls rely on this order.
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// The texture's texels along the run when it lies on them one to one (a surface the size of the canvas), else
// nullptr.
std::uint32_t const* texels_along(Texture const& texture, FragmentRun const& run)
{
    double const w = texture.width();
    double const h = texture.height();
    // Texel i has its centre at i + 0.5, so taking off the half turns a uv into a texel index:
    // with w = 100, uv.x = 0.125 gives 12.5 - 0.5 = 12.
    double const x = run.uv.x * w - 0.5;
    double const y = run.uv.y * h - 0.5;
    // The run must move exactly one texel a pixel, stay on its row and start on a texel centre.
    // The step is held to a tighter bound than the start because its error adds up over the run.
    if (std::abs(run.duv.x * w - 1.0) > 1e-9 || run.duv.y != 0.0 || std::abs(x - std::round(x)) > 1e-6
        || std::abs(y - std::round(y)) > 1e-6)
        return nullptr;
    long const tx = std::lround(x);
    long const ty = std::lround(y);
    // The whole run has to lie inside the row, since the caller reads run.count words from the
    // returned pointer with no further check.
    if (tx < 0 || ty < 0 || tx + run.count > w || ty >= h)
        return nullptr;
    return texture.pixels().data() + ty * texture.width() + tx;
}

// What a run of the canvas reads of a texture: its level for the run's step, and the uv step in it.
Texture const& level_along(Texture const& texture, Vec2 duv)
{
    // A uv step times the size is a step in texels, so duv.x = 2 / width asks for the level fit
    // for two texels a pixel. As uv are fractions of the size, the caller uses the same uv and duv
    // on whichever level comes back.
    return texture.level_for(std::hypot(duv.x * texture.width(), duv.y * texture.height()));
}

}

// The kernel samples the picture into out and then scales those words in place. In PART mode it
// first works out how much darkness the holes leave at each pixel, then turns that, the fill and
// the tint into a weight.
std::shared_ptr<engine::Shader const> lit_shader()
{
    static auto const shader = std::make_shared<engine::Shader const>("lit",
        std::vector<std::string> { "mode", "fill", "count", "holes", "alphas" },
        [](ShaderParams const& params) -> engine::RunKernel {
            int const mode = static_cast<int>(params.number("mode"));
            double const fill = L::clamp01(params.number("fill"));
            std::vector<Vec4> holes;
            std::vector<double> alphas;
            if (auto const* h = params.get<std::vector<Vec4>>("holes"))
                holes = *h;
            if (auto const* a = params.get<std::vector<double>>("alphas"))
                alphas = *a;
            // Taking the smallest of the three lets the kernel use one index for both lists: a
            // count of 5 with 4 holes and 3 alphas keeps 3. A negative count becomes 0 before the
            // cast to an unsigned type, and a missing list is empty, which leaves no holes.
            std::size_t const count = std::min(
                { static_cast<std::size_t>(std::max(0.0, params.number("count"))), holes.size(), alphas.size() });
            holes.resize(count);
            alphas.resize(count);
            return [mode, fill, holes, alphas](FragmentRun const& run, std::uint32_t* out) {
                if (mode == L::NONE || !run.texture) {
                    std::fill(out, out + run.count, 0u);
                    return;
                }
                level_along(*run.texture, run.duv).sample_row(run.uv, run.duv, run.count, out);
                float const tint = static_cast<float>(run.base.a);
                // The share of the lit picture shown, times the tint, as a weight of 256ths.
                auto weight = [tint](float shown) {
                    // 256 stands for the whole word, so a share of 1 gives 256 and a share of 0.5
                    // gives 128; the clamp keeps a tint above 1 from brightening the picture.
                    return static_cast<std::uint32_t>(std::clamp(shown * tint, 0.0f, 1.0f) * 256.0f);
                };
                // Any mode besides NONE and PART shows the whole picture at the tint; holes and
                // fill play no part in it.
                if (mode != L::PART) {
                    engine::scale_words(out, run.count, weight(1.0f));
                    return;
                }
                // What each hole leaves dark along the run, over the pixels it covers alone: [lo, hi) holds
                // every pixel any hole reaches; beyond it the fill alone shows.
                thread_local std::vector<float> dark;
                // The vector outlives the run on its thread, so it must be set afresh. 1 means
                // fully dark and leaves the products below unchanged.
                dark.assign(static_cast<std::size_t>(run.count), 1.0f);
                // lo at the end and hi at the start make an empty stretch, which stays empty when
                // no hole touches the run.
                int lo = run.count;
                int hi = 0;
                // Start and step are brought from uv into the units the holes are given in, so
                // centres and radii can be used as they come.
                double const ax = run.uv.x * L::PW;
                double const ay = run.uv.y * L::PH;
                double const dax = run.duv.x * L::PW;
                double const day = run.duv.y * L::PH;
                for (std::size_t j = 0; j < holes.size(); ++j) {
                    Vec4 const& hole = holes[j];
                    // A hole with no strength changes nothing, and a radius of zero would divide
                    // by zero below.
                    if (alphas[j] <= 0.0 || hole.z <= 0.0 || hole.w <= 0.0)
                        continue;
                    // e(i) = A·i² + B·i + C is the ellipse's measure of pixel i; the hole covers e < 1.
                    double const ux = (ax - hole.x) / hole.z;
                    double const uy = (ay - hole.y) / hole.w;
                    double const vx = dax / hole.z;
                    double const vy = day / hole.w;
                    double const A = vx * vx + vy * vy;
                    double const B = 2.0 * (ux * vx + uy * vy);
                    // The 1 is already taken off here, so the roots of the quadratic are the
                    // places where e = 1, the rim. c0 adds it back for the fade.
                    double const C = ux * ux + uy * uy - 1.0;
                    int from = 0;
                    int to = run.count;
                    // Example with the run through the centre: centre 10, radius 4, start 0, step
                    // 1 give A = 0.0625, B = -1.25, C = 5.25. Then disc = 0.25, root = 0.5 and the
                    // roots are 6 and 14, so from = 6 and to = 15, one past the last pixel.
                    if (A > 0.0) {
                        double const disc = B * B - 4.0 * A * C;
                        // No two crossings: the run's line misses the ellipse or only touches it.
                        if (disc <= 0.0)
                            continue;
                        double const root = std::sqrt(disc);
                        from = std::max(0, static_cast<int>(std::floor((-B - root) / (2.0 * A))));
                        // With A = 0 the run stands still on one point. Outside the ellipse it is
                        // skipped; inside, the full span 0 to run.count stays in force.
                        to = std::min(run.count, static_cast<int>(std::ceil((-B + root) / (2.0 * A))) + 1);
                    } else if (C >= 0.0) {
                        continue;
                    }
                    // A hole wholly before or after the run ends up with from >= to. It must leave
                    // before lo and hi are widened, or they would take in pixels it does not
                    // reach.
                    if (from >= to)
                        continue;
                    // One stretch spans all the holes. Pixels in a gap between two of them keep
                    // dark = 1 and so come out at the fill, the same as outside the stretch.
                    lo = std::min(lo, from);
                    hi = std::max(hi, to);
                    // Full strength over most of the ellipse, fading out towards its rim (and nothing past it,
                    // where the clamp holds x at 1): no branch, so the loop runs as vector code.
                    float const strength = static_cast<float>(alphas[j]);
                    auto const a2 = static_cast<float>(A);
                    auto const b1 = static_cast<float>(B);
                    auto const c0 = static_cast<float>(C + 1.0);
                    float* __restrict row = dark.data();
                    for (int i = from; i < to; ++i) {
                        auto const fi = static_cast<float>(i);
                        float const e = (a2 * fi + b1) * fi + c0;
                        // e is a squared distance, so the fade begins at 0.3 of the radius (0.09)
                        // and ends at the rim (1). At e = 0.545, x is 0.5 and the smoothstep is
                        // 0.5, so a hole of strength 1 leaves half the darkness.
                        float const x = std::clamp((e - 0.09f) * (1.0f / 0.91f), 0.0f, 1.0f);
                        // Overlapping holes multiply what they leave, so their order does not
                        // matter: two that each leave 0.5 leave 0.25 together.
                        row[i] *= 1.0f - strength * (1.0f - x * x * (3.0f - 2.0f * x));
                    }
                }
                std::uint32_t const beyond = weight(static_cast<float>(fill));
                // The words are scaled in place, so each pixel must be scaled just once: [0,
                // first), [lo, hi) and [rest, count) do not overlap. With no hole on the run,
                // first and rest both equal run.count, the first call covers it all and the last
                // gets a length of 0.
                int const first = std::min(lo, run.count);
                engine::scale_words(out, first, beyond);
                if (lo < hi) {
                    thread_local std::vector<std::uint32_t> weights;
                    // Values from earlier runs may remain here; only [lo, hi) is written and then
                    // read.
                    weights.resize(static_cast<std::size_t>(run.count));
                    auto const lit = static_cast<float>(fill);
                    float const* __restrict shade = dark.data();
                    std::uint32_t* __restrict k = weights.data();
                    for (int i = lo; i < hi; ++i) {
                        // The holes open only the share the fill has left dark: fill 0.2 and shade
                        // 0.5 give 0.2 + 0.8 * 0.5 = 0.6, a weight of 153 at tint 1. With shade =
                        // 1 it comes to the same value as beyond, so the stretch has no visible
                        // seam at its ends.
                        float const shown = std::clamp((lit + (1.0f - lit) * (1.0f - shade[i])) * tint, 0.0f, 1.0f);
                        k[i] = static_cast<std::uint32_t>(shown * 256.0f);
                    }
                    engine::scale_each(out + lo, k + lo, hi - lo);
                }
                int const rest = std::max(first, hi);
                engine::scale_words(out + rest, run.count - rest, beyond);
            };
        });
    return shader;
}

// The kernel mixes the light with the copied screen itself, so its output already holds the
// finished colour of each lit pixel, and 0 elsewhere.
std::shared_ptr<engine::Shader const> light_shader()
{
    static auto const shader = std::make_shared<engine::Shader const>(
        "light", std::vector<std::string> {}, [](ShaderParams const&) -> engine::RunKernel {
            return [](FragmentRun const& run, std::uint32_t* out) {
                Texture const* screen = run.screen;
                // The copy is addressed by the run's canvas position, which only works when its
                // rows are as wide as the canvas. Without a matching copy or a light texture the
                // run draws nothing.
                if (!run.texture || !screen || screen->width() != static_cast<int>(run.canvas_size.x)) {
                    std::fill(out, out + run.count, 0u);
                    return;
                }
                std::uint32_t const* under = screen->pixels().data()
                    + static_cast<std::size_t>(run.y) * static_cast<std::size_t>(screen->width()) + run.x;
                std::uint32_t const* light = texels_along(*run.texture, run);
                // light may point into this vector, so it has to live until the kernel ends. It
                // stays empty when the texels can be read straight from the texture.
                std::vector<std::uint32_t> sampled;
                if (!light) {
                    sampled.resize(static_cast<std::size_t>(run.count));
                    run.texture->sample_row(run.uv, run.duv, run.count, sampled.data());
                    light = sampled.data();
                }
                // Where no light falls, nothing is written: only the stretch between the first and the last lit
                // pixel is blended.
                auto dark = [light](int i) { return (light[i] & 0xffffffu) == 0; };
                int first = 0;
                while (first < run.count && dark(first))
                    ++first;
                // On a run with no light, first has reached run.count and last stays there, so
                // bytes is 0 and the blending loops do nothing.
                int last = run.count;
                while (last > first && dark(last - 1))
                    --last;
                std::fill(out, out + first, 0u);
                std::fill(out + last, out + run.count, 0u);
                // A screen blend, s + l·(1 − s), byte by byte (the screen is opaque, so its alpha stays full):
                // a plain loop over bytes, which the compiler turns into vector code.
                auto const* __restrict s_bytes = reinterpret_cast<std::uint8_t const*>(under + first);
                auto const* __restrict l_bytes = reinterpret_cast<std::uint8_t const*>(light + first);
                auto* __restrict o_bytes = reinterpret_cast<std::uint8_t*>(out + first);
                int const bytes = (last - first) * 4;
                int k = 0;
#ifdef __SSE2__
                // Sixteen bytes at a time in 16-bit lanes: l·(255 − s) + 128 and its rounding stay below 65536.
                __m128i const zero = _mm_setzero_si128();
                __m128i const full = _mm_set1_epi16(255);
                __m128i const half = _mm_set1_epi16(128);
                auto lighten = [&](__m128i sc, __m128i l) {
                    // The largest sum is 255 * 255 + 128 = 65153, and its own high byte adds 254
                    // more, 65407 in all. The shifts must be the logical kind, because lanes above
                    // 32767 would count as negative in an arithmetic one.
                    __m128i const t = _mm_add_epi16(_mm_mullo_epi16(l, _mm_sub_epi16(full, sc)), half);
                    return _mm_add_epi16(sc, _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8));
                };
                // Whole blocks only; the plain loop below takes the rest. Seven lit pixels are 28
                // bytes: one block of 16, then 12 single bytes. Without SSE2 that loop does them
                // all.
                for (; k + 16 <= bytes; k += 16) {
                    // The lit stretch can begin at any pixel, so the loads and the store are the
                    // unaligned kind.
                    __m128i const sv = _mm_loadu_si128(reinterpret_cast<__m128i const*>(s_bytes + k));
                    __m128i const lv = _mm_loadu_si128(reinterpret_cast<__m128i const*>(l_bytes + k));
                    // Interleaving with zero widens each byte to a 16-bit lane, and the pack at
                    // the end puts the halves back in the same order.
                    __m128i const low = lighten(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(lv, zero));
                    __m128i const high = lighten(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(lv, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o_bytes + k), _mm_packus_epi16(low, high));
                }
#endif
                for (; k < bytes; ++k) {
                    unsigned const sc = s_bytes[k];
                    // Adding t's high byte before the last shift divides by 255 with rounding,
                    // without a division. For s = 100 and l = 51: t = 7905 + 128 = 8033, 8033 + 31
                    // = 8064, and 8064 >> 8 = 31, giving 131.
                    unsigned const t = l_bytes[k] * (255u - sc) + 128u;
                    o_bytes[k] = static_cast<std::uint8_t>(sc + ((t + (t >> 8)) >> 8));
                }
                // Dark pixels between lit ones now hold a copy of the screen, as l = 0 gives back
                // s. They are set to 0 like the two ends.
                for (int i = first; i < last; ++i) {
                    if (dark(i))
                        out[i] = 0;
                }
            };
        });
    return shader;
}

namespace {

// Inside the star window of radii r about the star's centre (logo pixels).
bool in_window(Vec2 p, Vec2 r)
{
    // Dividing by the radii turns the window into a star of radius 1, so one set of points serves
    // every size and both axes may differ.
    Vec2 const q { (p.x - L::STAR_C.x) / r.x, (p.y - L::STAR_C.y) / r.y };
    double const d2 = q.x * q.x + q.y * q.y;
    if (d2 > 1.0)
        return false;
    // Nearer than about 0.92 of STAR_NOTCH (the root of 0.85) the answer is given without the
    // angle and edge work.
    if (d2 < L::STAR_NOTCH * L::STAR_NOTCH * 0.85)
        return true;
    static auto const points = L::star_points(1.0);
    double const step = 2.0 * std::numbers::pi / 16.0;
    // The quarter turn puts angle 0 straight up, with y pointing down: q = (0, -1) falls in sector
    // 0 and q = (1, 0) in sector 4. The points must start there and run the same way round.
    double angle = std::atan2(q.y, q.x) + std::numbers::pi / 2.0;
    if (angle < 0.0)
        angle += 2.0 * std::numbers::pi;
    // The remainder catches an angle that rounds up to a full turn, which would otherwise index
    // point 16.
    std::size_t const j = static_cast<std::size_t>(angle / step) % 16;
    Vec2 const a = points[j];
    Vec2 const b = points[(j + 1) % 16];
    auto cross = [](Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; };
    // p is inside when it lies on the same side of the edge a-b as the centre. Comparing signs by
    // a product works for either winding and counts the edge itself as inside.
    return cross(b - a, q - a) * cross(b - a, Vec2 {} - a) >= 0.0;
}

// The logo's parameters after lookup. The kernel captures this struct by value, so it keeps its
// own copies of the numbers.
struct LogoParams {
    Texture logo;
    Texture mask;
    Texture glow;
    double dim_full, dim_on, dim_r, gold_r, gold_band, gold_op, halo_op, halo_r, road_on, road_level, window, group_op,
        core_op;
    Vec2 star_r;
};

}

std::shared_ptr<engine::Shader const> logo_shader()
{
    static auto const shader = std::make_shared<engine::Shader const>("logo",
        std::vector<std::string> { "logo_tex", "road_mask", "road_glow", "dim_full", "dim_on", "dim_r", "gold_r",
            "gold_band", "gold_op", "halo_op", "halo_r", "road_on", "road_level", "window", "group_op", "core_op",
            "star_r" },
        [](ShaderParams const& params) -> engine::RunKernel {
            LogoParams p {};
            // A missing texture becomes an empty one, which the kernel reads as clear.
            auto texture = [&](char const* name) {
                auto const* t = params.get<Texture>(name);
                return t ? *t : Texture {};
            };
            p.logo = texture("logo_tex");
            p.mask = texture("road_mask");
            p.glow = texture("road_glow");
            p.dim_full = params.number("dim_full", 1.0);
            p.dim_on = params.number("dim_on", 1.0);
            p.dim_r = params.number("dim_r");
            // A negative gold_r means there is no moving gold ring; the gold then lies evenly at a
            // band of 0.25.
            p.gold_r = params.number("gold_r", -1.0);
            p.gold_band = params.number("gold_band");
            p.gold_op = params.number("gold_op");
            p.halo_op = params.number("halo_op");
            // The halo divides by this radius, hence the floor of 1.
            p.halo_r = std::max(1.0, params.number("halo_r", 256.0));
            p.road_on = params.number("road_on");
            p.road_level = params.number("road_level", 1.0);
            p.window = params.number("window");
            p.group_op = params.number("group_op", 1.0);
            p.core_op = params.number("core_op");
            auto const* star = params.get<Vec2>("star_r");
            p.star_r = star ? *star : Vec2 { L::STAR_R.x * L::STAR_INNER, L::STAR_R.y * L::STAR_INNER };
            return [p](FragmentRun const& run, std::uint32_t* out) {
                // The three textures along the run, in logo uv.
                std::size_t const n = static_cast<std::size_t>(run.count);
                Vec2 const uv0 { run.local.x / L::LOGO_W, run.local.y / L::LOGO_H };
                Vec2 const duv { run.dlocal.x / L::LOGO_W, run.dlocal.y / L::LOGO_H };
                thread_local std::vector<std::uint32_t> logo_row;
                thread_local std::vector<std::uint32_t> mask_row;
                thread_local std::vector<std::uint32_t> glow_row;
                // Fills a row either way, so the pixel loop can read all three without asking
                // which textures exist. The zeros also clear what an earlier run left on this
                // thread.
                auto along = [&](Texture const& texture, bool wanted, std::vector<std::uint32_t>& row) {
                    if (wanted && texture) {
                        row.resize(n);
                        texture.sample_row(uv0, duv, run.count, row.data());
                    } else {
                        row.assign(n, 0u);
                    }
                };
                // An empty logo is passed on as it is, so no level is asked of it.
                along(p.logo ? level_along(p.logo, duv) : p.logo, true, logo_row);
                along(p.mask, p.road_on > 0.0, mask_row);
                along(p.glow, p.road_on > 0.0, glow_row);
                // The distance from the flame, only where something reads it.
                bool const by_distance = (p.dim_full <= 0.0 && p.dim_on > 0.0) || p.gold_r >= 0.0;
                auto unit = [](std::uint32_t word, int shift) { return ((word >> shift) & 0xff) * (1.0 / 255.0); };
                Color const gold { 1.0, 0.78, 0.42, 1.0 };
                for (int i = 0; i < run.count; ++i) {
                    Vec2 const at = run.local + run.dlocal * i;
                    Vec2 const uv { at.x / L::LOGO_W, at.y / L::LOGO_H };
                    // A pixel outside the logo's rectangle may still lie in the halo, so it goes
                    // on with a base of 0 and takes no glow.
                    bool const inside = uv.x >= 0.0 && uv.x < 1.0 && uv.y >= 0.0 && uv.y < 1.0;
                    Vec2 const off = at - L::FLAME;
                    double const d2 = off.x * off.x + off.y * off.y;
                    bool const lit = p.halo_op > 0.0 && d2 < p.halo_r * p.halo_r;
                    // Clear logo with no glow and no halo: nothing to draw.
                    if (!lit && (!inside || (logo_row[i] == 0 && glow_row[i] == 0))) {
                        out[i] = 0;
                        continue;
                    }
                    double const d = lit || by_distance ? std::sqrt(d2) : 0.0;
                    // The window comes before all colour and halo, so even the flame's light
                    // leaves no trace in the opening.
                    if (p.window > 0.0 && in_window(at, p.star_r)) {
                        out[i] = 0;
                        continue;
                    }
                    std::uint32_t const base = inside ? logo_row[i] : 0u;
                    // Premultiplied from here on.
                    double a = unit(base, 24);
                    double r = unit(base, 16);
                    double g = unit(base, 8);
                    double b = unit(base, 0);
                    if (a > 0.0) {
                        // dim_full wins over the ramp, and with both switches off the logo is not
                        // dimmed at all. For dim_r = 200 the ramp's ends are at 160 and 240 from
                        // the flame.
                        double dim = p.dim_full > 0.0 ? 1.0
                            : p.dim_on > 0.0          ? smooth(p.dim_r - 40.0, p.dim_r + 40.0, d)
                                                      : 0.0;
                        // The lit road lifts the dimming by its mask's alpha: at 0.5 and a
                        // road_level of 1, a dim of 1 falls to 0.5.
                        if (dim > 0.0 && p.road_on > 0.0)
                            dim *= 1.0 - L::clamp01(unit(mask_row[i], 24) * p.road_level);
                        // Full dimming keeps 0.22 of the colour and adds a little blue-heavy tint,
                        // times a to stay premultiplied: opaque white becomes 0.24, 0.25, 0.29.
                        double const keep = 1.0 - 0.78 * dim;
                        r = r * keep + 0.02 * a * dim;
                        g = g * keep + 0.03 * a * dim;
                        b = b * keep + 0.07 * a * dim;
                        double band = 0.25;
                        if (p.gold_r >= 0.0) {
                            // The ring narrows as it fades: gold_band 1 gives a width of 45, and 0
                            // gives 18.
                            double const width = 45.0 * (0.4 + 0.6 * p.gold_band);
                            double const off = (d - p.gold_r) / width;
                            band = std::exp(-off * off) * p.gold_band;
                        }
                        // At most 0.6 of the way to gold, so the logo's own colours still show.
                        // The target is gold times a, since r, g and b are premultiplied.
                        double const gilt = L::clamp01(p.gold_op * band) * 0.6;
                        r += (gold.r * a - r) * gilt;
                        g += (gold.g * a - g) * gilt;
                        b += (gold.b * a - b) * gilt;
                    }
                    // Only colour is added, not alpha, so the glow brightens what lies beneath
                    // instead of covering it.
                    if (inside && glow_row[i] != 0) {
                        r += unit(glow_row[i], 16);
                        g += unit(glow_row[i], 8);
                        b += unit(glow_row[i], 0);
                    }
                    if (lit) {
                        // Squaring h lets the halo run out softly at its rim: halfway out it is
                        // down to a quarter.
                        double const h = 1.0 - d / p.halo_r;
                        double const halo = 0.7 * p.halo_op * h * h;
                        // The core's light is gone well inside two flame radii.
                        double const core = d < 2.0 * L::FLAME_R
                            ? p.core_op * p.halo_op * std::exp(-(d * d) / (0.2 * L::FLAME_R * L::FLAME_R))
                            : 0.0;
                        r += halo + core;
                        g += 0.72 * halo + 0.95 * core;
                        b += 0.35 * halo + 0.8 * core;
                    }
                    // Light beyond the logo's own alpha adds to what lies beneath, as premultiplied words do.
                    double const k = p.group_op;
                    out[i] = word_of(static_cast<float>(r * k), static_cast<float>(g * k), static_cast<float>(b * k),
                        static_cast<float>(a * k));
                }
            };
        });
    return shader;
}

}
