/*
 * Builds the splash's scene once, lays it out for the canvas size and sets it to any moment t.
 * Entering the tree runs build(), then fit(), which computes the geometry that draw_at() needs and
 * redraws at the stored time when the size changes. draw_at() works out the shake, the flight and
 * the transforms afresh from t, the timeline and the clock, then passes numbers to the shaders
 * through lit_mask() and logo_params(). Nothing is carried over from the previous frame, so times
 * may come in any order.
 */
#include "src/app/splash/lantern_splash.h"

#include "engine/draw/image.h"
#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "src/app/splash/lantern_shaders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tavik::app {

using engine::Transform2D;
using engine::Vec2;
using L = Lantern;

namespace {

// Both failures are logged and give an empty texture, so a bad picture does not stop the splash.
// The logo's shader draws an empty texture as clear.
engine::Texture read_picture(engine::Resources const& resources, std::string_view path)
{
    auto bytes = resources.read_bytes(path);
    if (!bytes.ok()) {
        engine::fault(fmt::format("splash: {} cannot be read ({}); the splash shows without it", path, bytes.why()));
        return {};
    }
    auto image = engine::decode_image(bytes.value());
    if (!image.ok()) {
        engine::fault(fmt::format(
            "splash: {} is no picture ({}); the splash shows without it", path, engine::outside_text(image.detail())));
        return {};
    }
    engine::Texture texture = engine::Texture::from_image(image.value(), std::string(path));
    // Shown shrunk on most screens: filtered linearly from mipmaps.
    texture.make_mipmaps();
    return texture;
}

// A font that is absent, unreadable or malformed gives nullopt without a log entry, as
// words_font() has others to try.
std::optional<engine::Font> packaged_font(engine::Resources const& resources, std::string_view path)
{
    if (!resources.exists(path))
        return std::nullopt;
    auto bytes = resources.read_bytes(path, engine::Font::MAX_FILE_BYTES);
    if (!bytes.ok())
        return std::nullopt;
    auto font = engine::Font::from_bytes(std::move(bytes.value()), std::string(path));
    return font.ok() ? std::optional(font.value()) : std::nullopt;
}

std::optional<engine::Font> system_font(std::string_view path)
{
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(path), error))
        return std::nullopt;
    auto font = engine::Font::load(std::filesystem::path(path));
    return font.ok() ? std::optional(font.value()) : std::nullopt;
}

// A full-screen item that takes no input.
template<typename T>
T& full_screen(T& item)
{
    // The item comes back by reference, so an add_child() call can be wrapped in place.
    item.set_fills_canvas(true);
    item.set_mouse_filter(engine::MouseFilter::Ignore);
    return item;
}

}

LanternSplash::LanternSplash()
    : CanvasLayer(std::string(NAME), LAYER)
{
    // Defaults for two replaceable sources of size. They look the renderer up at each call, and
    // give zero while there is no tree or renderer, which makes fit() wait.
    visible_size = [this]() -> Vec2 {
        auto* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
        return renderer ? renderer->size() : Vec2 {};
    };
    window_width = [this]() -> double {
        auto* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
        return renderer ? renderer->size().x : 0.0;
    };
}

LanternSplash::~LanternSplash() = default;

// build() must come first, since fit() and draw_at() use the nodes it makes. The nodes outlast a
// stay in the tree, so entering again only reconnects and goes back to time 0.
void LanternSplash::enter_tree()
{
    if (!m_built)
        build();
    if (auto* renderer = engine::Renderer::of(*tree()))
        m_resized = renderer->size_changed.connect([this](Vec2) { fit(); });
    // If no size is known yet, m_geo stays empty and both calls do nothing; the first usable
    // resize then lays out and draws.
    fit();
    draw_at(0.0);
}

void LanternSplash::exit_tree()
{
    // The handler captures this, so it is cut off while the splash is out of the tree.
    m_resized.disconnect();
}

Vec2 LanternSplash::size_now() const
{
    return visible_size ? visible_size() : Vec2 {};
}

engine::Font LanternSplash::words_font() const
{
    // The order of choice is the packaged font, the first system font that loads, then the
    // engine's built-in one. Once a font is found, the loop's check leaves the remaining paths
    // untouched.
    std::optional<engine::Font> font = packaged_font(*resources, FONT);
    for (auto path : SYSTEM_FONTS) {
        if (!font)
            font = system_font(path);
    }
    engine::Font words = font ? *font : engine::Font::fallback();
    // Joined to the chosen font as a fallback rather than replacing it; without one the words font
    // is used alone.
    std::optional<engine::Font> extra = packaged_font(*resources, FALLBACK_FONT);
    if (!extra)
        extra = system_font(SYSTEM_FALLBACK_FONT);
    if (extra)
        words.add_fallback(*extra);
    return words;
}

// The nodes belong to the tree, and the members keep plain pointers to them. resources must be set
// before this runs, and the order of the calls matters, as each ScreenCopy has to come before the
// view whose shader reads the screen.
void LanternSplash::build()
{
    m_built = true;
    m_sprites = make_sprites();
    auto& ground = full_screen(add_child(std::make_unique<engine::ColorRect>("Ground", GROUND)));
    (void)ground;
    m_backdrop = &full_screen(add_child(std::make_unique<engine::ColorRect>("Backdrop", NIGHT)));
    m_backdrop->set_visible(false);

    m_stage_node = &add_child(std::make_unique<engine::CanvasItem>("Stage"));
    m_dark = &m_stage_node->add_child(std::make_unique<engine::Picture>("Dark", read_picture(*resources, DARK)));
    m_lit = &m_stage_node->add_child(std::make_unique<engine::Picture>("Lit", read_picture(*resources, LIT)));
    m_lit_material.emplace(lit_shader());
    m_lit->set_material(*m_lit_material);
    auto light_material = engine::Material(light_shader());

    // A light surface, its painter inside it, and (for the fx and the burst, the size of the screen) its view.
    auto light = [&](std::string const& name, engine::Blend blend, bool view,
                     void (LanternSplash::*paint)(engine::Canvas&) const) {
        // One by one is a placeholder; fit() gives the surface its real size.
        auto& surface = add_child(std::make_unique<engine::Offscreen>(name, 1, 1));
        // Its painter draws only from the layer's numbers: the bands may raster it on the drawing threads (worth
        // it for the screen-sized ones).
        surface.set_banded(view);
        auto& painter = surface.add_child(std::make_unique<engine::Painter>(
            name, [this, paint](engine::Canvas& canvas, engine::Painter&) { (this->*paint)(canvas); }));
        painter.set_blend(blend);
        // fit(), the logo's material and the lookups at the end of the file find surfaces and
        // painters by these names.
        m_surfaces[name] = &surface;
        m_painters[name] = &painter;
        // The two road surfaces stop here: they are not shown themselves, but read as textures by
        // the logo's shader.
        if (!view)
            return;
        full_screen(add_child(std::make_unique<engine::ScreenCopy>(name + "_copy")));
        auto& shown = full_screen(add_child(std::make_unique<engine::Picture>(name + "_view", surface.texture())));
        shown.set_material(light_material);
    };
    light("fx", engine::Blend::Add, true, &LanternSplash::paint_fx);

    m_words = &add_child(std::make_unique<engine::Label>("Words"));
    m_words->set_mouse_filter(engine::MouseFilter::Ignore);
    m_words->set_font(words_font());
    m_words->set_align(engine::Label::Align::Center, engine::Label::Align::Center);
    m_words->set_alpha(0.0);

    light("road_mask", engine::Blend::Mix, false, &LanternSplash::paint_mask);
    light("road_glow", engine::Blend::Add, false, &LanternSplash::paint_road_glow);

    m_logo_texture = read_picture(*resources, LOGO);
    m_logo_material.emplace(logo_shader());
    m_logo_material->set("logo_tex", m_logo_texture);
    // Both surfaces must already have been made, because operator[] would insert a null pointer
    // for a name it does not know.
    m_logo_material->set("road_mask", m_surfaces["road_mask"]->texture());
    m_logo_material->set("road_glow", m_surfaces["road_glow"]->texture());
    auto& logo = add_child(std::make_unique<engine::Painter>(
        "logo", [this](engine::Canvas& canvas, engine::Painter&) { paint_logo(canvas); }));
    m_painters["logo"] = &logo;
    auto& rim = add_child(std::make_unique<engine::Painter>(
        "rim", [this](engine::Canvas& canvas, engine::Painter&) { paint_rim(canvas); }));
    // Hidden until draw_at() finds the flight under way.
    rim.set_visible(false);
    m_painters["rim"] = &rim;

    light("burst", engine::Blend::Add, true, &LanternSplash::paint_burst);

    auto& tap = full_screen(add_child(std::make_unique<engine::CanvasItem>("Tap")));
    // full_screen() has just set the filter to Ignore, so Stop has to be set after it for the taps
    // to arrive.
    tap.set_mouse_filter(engine::MouseFilter::Stop);
    tap.gui_input
        .connect([this](engine::InputEvent const& event) {
            using Kind = engine::InputEvent::Kind;
            // Only the press counts; the release that follows does not call skip() a second time.
            if ((event.kind == Kind::MouseButton || event.kind == Kind::Touch) && event.pressed)
                skip();
        })
        .release();

    // A make_player set from outside takes the place of the engine's own players.
    MakeCuePlayer const players = make_player ? make_player : engine_cue_players(*resources);
    for (auto cue : L::CUES) {
        std::string const path = "lantern/" + std::string(cue) + ".mp3";
        // A missing sound leaves its cue silent; the cue still comes due.
        MakeCuePlayer const maker = resources->exists(path) ? players : silent_cue_players();
        auto player = maker(std::string(cue), path, VOLUME, std::string(BUS));
        // A maker may return null; a silent player then stands in for that cue.
        if (!player)
            player = silent_cue_players()(std::string(cue), path, VOLUME, std::string(BUS));
        m_players.emplace(std::string(cue), std::move(player));
    }
}

void LanternSplash::fit()
{
    Vec2 const size = size_now();
    double const w = size.x;
    double const h = size.y;
    // Written as a negated test so that a NaN size is turned away too. An unchanged size also ends
    // here, unless there is no geometry yet.
    if (!(w > 0.0 && h > 0.0) || (m_geo && size == m_size))
        return;
    m_size = size;
    m_geo = L::geometry(w, h, ios);
    Lantern::Geo const& g = *m_geo;
    double const window = window_width && window_width() > 0.0 ? window_width() : w;
    // Surface pixels per canvas unit: a window 2560 wide over a canvas of 1280 gives 2. The bounds
    // keep the surfaces from getting very coarse or very large.
    m_q = std::clamp(window / w, 0.5, 3.0);
    engine::Rect const stage = g.stage();
    for (engine::Picture* picture : { m_dark, m_lit }) {
        picture->set_position(stage.position);
        picture->set_size(stage.size);
    }
    // Rounding up keeps the last partial row and column: 853.3 becomes 854.
    auto pixels = [](double v) { return static_cast<int>(std::ceil(v)); };
    for (auto const* name : { "fx", "burst" })
        m_surfaces[name]->set_size(pixels(w * m_q), pixels(h * m_q));
    // These cover the logo's box alone, not the screen, as only the logo's shader reads them.
    for (auto const* name : { "road_mask", "road_glow" })
        m_surfaces[name]->set_size(pixels(g.box.lw * m_q), pixels(g.box.lh * m_q));

    // Divides by window pixels per canvas unit, so text keeps its minimum size in the window: with
    // css_px = 1 and twice as many window pixels, m_css is 0.5 and the floor below is 6.5 units.
    // The two max calls prevent a division by zero.
    m_css = css_px / std::max(0.01, window / std::max(1.0, w));
    // 2.7% of the shorter side, but at least 13 * m_css. At 1920 by 1080 with m_css = 1: 29.16
    // rounds to 29, the spacing is 9, the shadow 15, and the words stand at 1080 - 81 - 34.8 =
    // 964.2.
    double const fs = std::trunc(std::max(13.0 * m_css, std::round(0.027 * std::min(w, h))));
    engine::TextStyle style;
    style.size = fs;
    style.letter_spacing = std::round(0.3 * fs);
    style.color = WORDS;
    style.shadow_color = WORDS_GLOW;
    style.shadow_size = std::round(0.5 * fs);
    m_words->set_style(style);
    m_words_y = h - std::round(0.075 * h) - 1.2 * fs;
    m_words->set_size({ w, 1.2 * fs });
    // Transforms and positions still follow the old geometry, so the same moment is drawn again
    // with the new one.
    draw_at(m_t);
}

void LanternSplash::draw_at(double t)
{
    // Without geometry there is nothing to place, and m_t keeps its earlier value.
    if (!m_geo)
        return;
    Lantern::Geo const& g = *m_geo;
    m_t = t;
    // A burst not yet fixed is put far in the future, so every time measured from it is negative
    // and the lines below need no special case.
    double const burst = clock.burst_fixed() ? clock.burst : 1e9;
    double const flight_at = burst + L::PUNCH;
    double const p = L::clamp01((t - flight_at) / L::HAND_DUR);
    bool const going = t >= flight_at;
    double const ub = t - burst;
    m_kick = {};
    // A short shake that dies away: for g.h = 1000 it starts at 6 units and is down to about 0.11
    // at 0.2, so ending it there shows no jump. The two axes swing at different rates, so it does
    // not follow a straight line.
    if (ub > 0.0 && ub < 0.2) {
        double const a = 0.006 * g.h * std::exp(-ub / 0.05);
        m_kick = { a * std::sin(176.0 * ub), 0.7 * a * std::cos(145.0 * ub) };
    }
    m_flight = L::flight(g, going ? p : 0.0);
    m_push = going ? 1.0 + 0.18 * L::ease_in_out(p) : 1.0;
    // Zooms about the star: x lands on kick + star + push * (x - star). The star stays put but for
    // the kick, and with a push of 1.1 a point 100 units from it moves to 110.
    m_stage = Transform2D::translation(m_kick + g.star - g.star * m_push) * Transform2D::scaling({ m_push, m_push });
    m_stage_node->set_transform(m_stage);
    m_backdrop->set_visible(going);
    lit_mask(t);

    m_words->set_text(words);
    m_words->set_alpha(
        L::ss(tl.words_at, tl.words_at + 0.3, t) * (1.0 - L::ss(flight_at, flight_at + 0.25 * L::HAND_DUR, t)));
    m_words->set_position({ m_kick.x, m_words_y + m_kick.y });

    // A logo pixel x lands on kick + F(corner + k·x), F the flight's carry while going.
    double const scale = going ? m_flight.scale : 1.0;
    Vec2 const corner { g.box.lx, g.box.ly };
    Vec2 const origin = going ? m_flight.carry(g, corner) : corner;
    m_logo = Transform2D::translation(m_kick + origin) * Transform2D::scaling({ scale * g.box.k, scale * g.box.k });
    m_painters["logo"]->set_transform(m_logo);
    logo_params(t, p, going, flight_at);
    m_painters["rim"]->set_visible(going);
}

void LanternSplash::lit_mask(double t)
{
    L::Mask const mask = L::mask_at(tl, t);
    // Both lists have a fixed length. Unused places have an alpha of 0, which the shader skips,
    // and radii of 1. mask.alphas needs an entry for each hole copied.
    std::vector<engine::Vec4> holes(L::MAX_HOLES, engine::Vec4 { 0, 0, 1, 1 });
    std::vector<double> alphas(L::MAX_HOLES, 0.0);
    for (std::size_t i = 0; i < mask.holes.size() && i < holes.size(); ++i) {
        holes[i] = mask.holes[i];
        alphas[i] = mask.alphas[i];
    }
    m_lit_material->set("mode", static_cast<double>(mask.mode));
    m_lit_material->set("fill", mask.fill);
    // This may be more than MAX_HOLES; the shader cuts it down to the length of the lists.
    m_lit_material->set("count", static_cast<double>(mask.holes.size()));
    m_lit_material->set("holes", std::move(holes));
    m_lit_material->set("alphas", std::move(alphas));
}

void LanternSplash::logo_params(double t, double p, bool going, double flight_at)
{
    Lantern::Geo const& g = *m_geo;
    double const uf = t - tl.tc;
    double const k = g.box.k;
    // The warm front's distance from the flame in canvas units. The factor 1.08 aims it somewhat
    // beyond g.warm_max.
    double const warm = uf <= 0.0 ? 0.0 : g.warm_max * 1.08 * L::ease_out(uf / L::WARM_LEN);
    bool const done = uf >= L::WARM_LEN;
    double gold = 0.0;
    if (uf > 0.0)
        gold = uf < 0.05 ? 0.75 * uf / 0.05 : 0.1 + 0.65 * std::exp(-(uf - 0.05) / 0.3) + 0.025 * std::sin(1.3 * t);
    double halo = 0.0;
    if (uf > 0.0)
        halo = uf < 0.04 ? uf / 0.04 : 0.25 + 0.75 * std::exp(-(uf - 0.04) / 0.3) + 0.05 * std::sin(1.7 * t + 1.0);
    double const lg = going ? 1.0 - L::ss(0.55, 0.92, p) : 1.0;
    engine::Material& m = *m_logo_material;
    m.set("dim_full", uf <= 0.0 ? 1.0 : 0.0);
    // Once the front is done the dimming is switched off altogether, which also spares the shader
    // the distance from the flame.
    m.set("dim_on", done ? 0.0 : 1.0);
    // The shader measures in logo pixels and k is canvas units per logo pixel, hence the division,
    // here and for gold_r.
    m.set("dim_r", warm / k);
    // -1 tells the shader there is no ring, before the front starts and after it is done.
    m.set("gold_r", done || uf <= 0.0 ? -1.0 : warm / k);
    m.set("gold_band", 1.0 - L::ss(0.55 * L::WARM_LEN, L::WARM_LEN, uf));
    m.set("gold_op", gold * (1.0 - L::ss(flight_at, flight_at + 0.25, t)));
    m.set("halo_op", halo);
    m.set("halo_r", L::FLAME_R * 3.2);
    // Used as a switch: at 0 the shader does not sample the road's mask and glow.
    m.set("road_on", L::road_frac(tl, t) > 0.0 ? 1.0 : 0.0);
    m.set("road_level", 1.0 - 0.45 * L::ss(tl.tc, tl.tc + L::WARM_LEN + 0.2, t));
    m.set("window", going ? 1.0 : 0.0);
    m.set("group_op", lg);
    m.set("core_op", lg * (1.0 - L::ss(0.02, 0.2, p)));
    m.set("star_r", Vec2 { L::STAR_R.x * L::STAR_INNER, L::STAR_R.y * L::STAR_INNER });
}

void LanternSplash::hold()
{
    // Only the offscreen surfaces are stopped; the stage, the words, the logo and the rim are not
    // among them.
    for (auto& [name, surface] : m_surfaces)
        surface->set_updating(false);
}

// The splash keeps ownership of the player. A name that is no cue gives nullptr, as does any name
// before build() has filled the map.
CuePlayer* LanternSplash::player(std::string_view cue) const
{
    auto it = m_players.find(cue);
    return it == m_players.end() ? nullptr : it->second.get();
}

engine::Texture const& LanternSplash::sprite(std::string_view name) const
{
    // One shared empty texture, so the returned reference is valid even for an unknown name.
    static engine::Texture const none;
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? none : it->second;
}

// A borrowed pointer to a node in the tree, or nullptr for an unknown name. Besides the surfaces'
// painters, the map holds "logo" and "rim", which surface() does not know.
engine::Painter* LanternSplash::painter(std::string_view name) const
{
    auto it = m_painters.find(name);
    return it == m_painters.end() ? nullptr : it->second;
}

engine::Offscreen* LanternSplash::surface(std::string_view name) const
{
    auto it = m_surfaces.find(name);
    return it == m_surfaces.end() ? nullptr : it->second;
}

}
