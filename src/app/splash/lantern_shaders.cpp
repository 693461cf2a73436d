#include "src/app/splash/lantern_shaders.h"

#include "src/app/splash/lantern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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

// The ellipse's share of a hole at a point: full inside most of it, fading to nothing at its rim.
double hole_share(Vec4 const& hole, double x, double y)
{
    double const dx = (x - hole.x) / hole.z;
    double const dy = (y - hole.y) / hole.w;
    double const e = dx * dx + dy * dy;
    if (e >= 1.0)
        return 0.0;
    return 1.0 - smooth(0.3, 1.0, std::sqrt(e));
}

}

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
            std::size_t const count = std::min(
                { static_cast<std::size_t>(std::max(0.0, params.number("count"))), holes.size(), alphas.size() });
            holes.resize(count);
            alphas.resize(count);
            return [mode, fill, holes, alphas](FragmentRun const& run, Color* out) {
                if (mode == L::NONE || !run.texture) {
                    std::fill(out, out + run.count, engine::colors::TRANSPARENT);
                    return;
                }
                // The holes this row crosses.
                double const y = (run.uv.y + run.duv.y * 0.5 * run.count) * L::PH;
                std::array<std::size_t, L::MAX_HOLES> near {};
                std::size_t n = 0;
                double const reach = std::abs(run.duv.y) * run.count * L::PH + 2.0;
                for (std::size_t j = 0; j < holes.size() && n < near.size(); ++j) {
                    if (alphas[j] > 0.0 && std::abs(y - holes[j].y) < holes[j].w + reach)
                        near[n++] = j;
                }
                for (int i = 0; i < run.count; ++i) {
                    Vec2 const uv = run.uv + run.duv * i;
                    double a = 1.0;
                    if (mode == L::PART) {
                        double const x = uv.x * L::PW;
                        double const py = uv.y * L::PH;
                        double dark = 1.0;
                        for (std::size_t k = 0; k < n; ++k)
                            dark *= 1.0 - alphas[near[k]] * hole_share(holes[near[k]], x, py);
                        a = fill + (1.0 - fill) * (1.0 - dark);
                    }
                    if (a <= 0.0) {
                        out[i] = engine::colors::TRANSPARENT;
                        continue;
                    }
                    Color c = run.texture->sample(uv) * run.base;
                    c.a *= a;
                    out[i] = c;
                }
            };
        });
    return shader;
}

std::shared_ptr<engine::Shader const> light_shader()
{
    static auto const shader = std::make_shared<engine::Shader const>(
        "light", std::vector<std::string> {}, [](ShaderParams const&) -> engine::RunKernel {
            return [](FragmentRun const& run, Color* out) {
                for (int i = 0; i < run.count; ++i) {
                    Color const light = run.texture ? run.texture->sample(run.uv + run.duv * i) : Color { 0, 0, 0, 0 };
                    if (light.a <= 0.0 || !run.screen) {
                        out[i] = engine::colors::TRANSPARENT;
                        continue;
                    }
                    Vec2 const at { (run.x + i + 0.5) / run.canvas_size.x, (run.y + 0.5) / run.canvas_size.y };
                    Color const under = run.screen->sample(at, engine::Filter::Nearest);
                    auto screen = [&](double s, double l) { return s + l * light.a * (1.0 - s); };
                    out[i] = { screen(under.r, light.r), screen(under.g, light.g), screen(under.b, light.b), 1.0 };
                }
            };
        });
    return shader;
}

namespace {

// Inside the star window of radii r about the star's centre (logo pixels).
bool in_window(Vec2 p, Vec2 r)
{
    Vec2 const q { (p.x - L::STAR_C.x) / r.x, (p.y - L::STAR_C.y) / r.y };
    double const d2 = q.x * q.x + q.y * q.y;
    if (d2 > 1.0)
        return false;
    if (d2 < L::STAR_NOTCH * L::STAR_NOTCH * 0.85)
        return true;
    static auto const points = L::star_points(1.0);
    double const step = 2.0 * std::numbers::pi / 16.0;
    double angle = std::atan2(q.y, q.x) + std::numbers::pi / 2.0;
    if (angle < 0.0)
        angle += 2.0 * std::numbers::pi;
    std::size_t const j = static_cast<std::size_t>(angle / step) % 16;
    Vec2 const a = points[j];
    Vec2 const b = points[(j + 1) % 16];
    auto cross = [](Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; };
    return cross(b - a, q - a) * cross(b - a, Vec2 {} - a) >= 0.0;
}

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
            p.gold_r = params.number("gold_r", -1.0);
            p.gold_band = params.number("gold_band");
            p.gold_op = params.number("gold_op");
            p.halo_op = params.number("halo_op");
            p.halo_r = std::max(1.0, params.number("halo_r", 256.0));
            p.road_on = params.number("road_on");
            p.road_level = params.number("road_level", 1.0);
            p.window = params.number("window");
            p.group_op = params.number("group_op", 1.0);
            p.core_op = params.number("core_op");
            auto const* star = params.get<Vec2>("star_r");
            p.star_r = star ? *star : Vec2 { L::STAR_R.x * L::STAR_INNER, L::STAR_R.y * L::STAR_INNER };
            return [p](FragmentRun const& run, Color* out) {
                Color const gold { 1.0, 0.78, 0.42, 1.0 };
                for (int i = 0; i < run.count; ++i) {
                    Vec2 const at = run.local + run.dlocal * i;
                    Vec2 const uv { at.x / L::LOGO_W, at.y / L::LOGO_H };
                    bool const inside = uv.x >= 0.0 && uv.x < 1.0 && uv.y >= 0.0 && uv.y < 1.0;
                    if (p.window > 0.0 && in_window(at, p.star_r)) {
                        out[i] = engine::colors::TRANSPARENT;
                        continue;
                    }
                    double const d = (at - L::FLAME).length();
                    Color base = inside && p.logo ? p.logo.sample(uv) : Color { 0, 0, 0, 0 };
                    // Premultiplied from here on.
                    double a = base.a;
                    double r = base.r * a;
                    double g = base.g * a;
                    double b = base.b * a;
                    if (a > 0.0) {
                        double dim = p.dim_full > 0.0 ? 1.0
                            : p.dim_on > 0.0          ? smooth(p.dim_r - 40.0, p.dim_r + 40.0, d)
                                                      : 0.0;
                        if (p.road_on > 0.0 && p.mask)
                            dim *= 1.0 - L::clamp01(p.mask.sample(uv).a * p.road_level);
                        double const keep = 1.0 - 0.78 * dim;
                        r = r * keep + 0.02 * a * dim;
                        g = g * keep + 0.03 * a * dim;
                        b = b * keep + 0.07 * a * dim;
                        double band = 0.25;
                        if (p.gold_r >= 0.0) {
                            double const width = 45.0 * (0.4 + 0.6 * p.gold_band);
                            double const off = (d - p.gold_r) / width;
                            band = std::exp(-off * off) * p.gold_band;
                        }
                        double const gilt = L::clamp01(p.gold_op * band) * 0.6;
                        r += (gold.r * a - r) * gilt;
                        g += (gold.g * a - g) * gilt;
                        b += (gold.b * a - b) * gilt;
                    }
                    double lr = 0.0;
                    double lg = 0.0;
                    double lb = 0.0;
                    if (inside && p.road_on > 0.0 && p.glow) {
                        Color const glow = p.glow.sample(uv);
                        lr += glow.r * glow.a;
                        lg += glow.g * glow.a;
                        lb += glow.b * glow.a;
                    }
                    if (p.halo_op > 0.0 && d < p.halo_r) {
                        double const h = 1.0 - d / p.halo_r;
                        double const halo = 0.7 * p.halo_op * h * h;
                        lr += 1.0 * halo;
                        lg += 0.72 * halo;
                        lb += 0.35 * halo;
                        double const core
                            = p.core_op * p.halo_op * std::exp(-(d * d) / (0.2 * L::FLAME_R * L::FLAME_R));
                        lr += core;
                        lg += 0.95 * core;
                        lb += 0.8 * core;
                    }
                    r += lr;
                    g += lg;
                    b += lb;
                    // Light where the logo is clear shows as a glow of its own strength.
                    a = std::max(a, std::min(1.0, std::max({ r, g, b })));
                    a *= p.group_op;
                    if (a <= 0.0) {
                        out[i] = engine::colors::TRANSPARENT;
                        continue;
                    }
                    double const k = p.group_op / a;
                    out[i] = { std::min(1.0, r * k), std::min(1.0, g * k), std::min(1.0, b * k), a };
                }
            };
        });
    return shader;
}

}
