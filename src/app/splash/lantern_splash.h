#pragma once

// The launch splash layer: a canvas layer at 128, over the game, that shows the splash while the page loads
// beneath it. Whoever shows it (the shell host, or the main scene's splash-only run) sets its fields, adds it,
// sets `held` and `page_ready` while it plays and raises what comes next on `cut`; the layer frees itself after
// `gone`, or may be freed earlier.
//
// When it enters the tree it builds, in drawing order: the ground, the night backdrop, the stage (the dark
// picture and the lit one through the lit shader), the fx light surface and its view, the words line, the two
// road surfaces the logo shader reads, the logo, the star's rim, the burst light surface and its view, and the
// tap that skips; then the twelve cue players. While `auto_` holds it advances itself every frame.
//
// Files: lantern_splash.cpp (building, fitting, drawing at a time), lantern_drive.cpp (advancing, cues, skip,
// the cut), lantern_paint.cpp (sprites and painters), lantern_shaders.cpp (the three shaders).
// Main thread only.

#include "engine/draw/canvas_item.h"
#include "engine/draw/font.h"
#include "engine/draw/geometry.h"
#include "engine/draw/shader.h"
#include "engine/draw/texture.h"
#include "engine/io/resources.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "src/app/splash/cue_players.h"
#include "src/app/splash/lantern.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::app {

class LanternSplash final : public engine::CanvasLayer {
public:
    static constexpr std::string_view NAME = "LanternSplash";
    static constexpr int LAYER = 128;
    // Real seconds.
    static constexpr double MOST = 14.0;
    static constexpr double HOLD_MOST = MOST + 10.0;
    static constexpr double LINGER = 1.5;
    // A position in the bed's sound, where its loop starts again.
    static constexpr double BED_END = 4.0;
    static constexpr double VOLUME = 0.8;
    static constexpr double BED_FADE_DB = -60.0;
    static constexpr std::string_view BUS = "UI";

    static constexpr engine::Color GROUND { 7 / 255.0, 23 / 255.0, 52 / 255.0, 1.0 };
    static constexpr engine::Color NIGHT { 3 / 255.0, 5 / 255.0, 10 / 255.0, 1.0 };
    static constexpr engine::Color WORDS { 240 / 255.0, 212 / 255.0, 154 / 255.0, 1.0 };
    static constexpr engine::Color WORDS_GLOW { 1.0, 170 / 255.0, 70 / 255.0, 0.55 };
    static constexpr std::array<double, 2> RIM_WIDTHS { 9.0, 2.0 };
    static constexpr std::array<engine::Color, 2> RIM_COLOURS { engine::Color { 1.0, 168 / 255.0, 70 / 255.0, 0.35 },
        engine::Color { 1.0, 228 / 255.0, 170 / 255.0, 0.95 } };

    // Packaged resources.
    static constexpr std::string_view DARK = "lantern/splash-dark.webp";
    static constexpr std::string_view LIT = "lantern/splash-lit.webp";
    static constexpr std::string_view LOGO = "lantern/logo.webp";
    static constexpr std::string_view FONT = "lantern/BarlowCondensed-SemiBold.ttf";
    static constexpr std::string_view FALLBACK_FONT = "assets/fonts/FiraSans-SemiBold.ttf";
    // Where the words' font is looked for when the packaged one is absent: Debian's font packages.
    static constexpr std::array<std::string_view, 2> SYSTEM_FONTS {
        "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Medium.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    };
    // The fall-back for the letters it lacks (Cyrillic and the rest of the client's languages).
    static constexpr std::string_view SYSTEM_FALLBACK_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    LanternSplash();
    ~LanternSplash() override;

    // Set before the layer enters the tree.
    double speed { Lantern::SPEED };
    bool muted { false };
    bool ios { false };
    std::string words;
    double css_px { 1.0 };
    // Set while it plays.
    bool page_ready { false };
    bool held { false };
    // The layer advances itself every frame; an outside driver may clear it and call advance.
    bool auto_ { true };
    // Every cue that came due, in order, sounded or not.
    std::vector<std::string> heard;
    // The bed's fade (wait, length; real seconds) once set.
    std::pair<double, double> bed_fade { -1.0, -1.0 };
    Lantern::Timeline tl { Lantern::timeline() };
    Lantern::Clock clock;

    // Test seams, with working defaults.
    // Where the pictures, the font and the sounds are read from.
    engine::Resources const* resources { &engine::resources() };
    // The visible area in screen units; the renderer's canvas, or nothing without one.
    std::function<engine::Vec2()> visible_size;
    // The window's width in pixels; the visible width when there is no window.
    std::function<double()> window_width;
    // Makes the cue players; empty: the engine's, over `resources`.
    MakeCuePlayer make_player;

    // One step of `dt` real seconds.
    void advance(double dt);
    // Jumps to the castle moment; nothing after the cut or once there.
    void skip();
    // Sets the clock and draws at t; neither cues nor the cut are processed.
    void seek(double t, double burst = -1.0);
    bool is_cut() const { return m_cut; }
    // {"t", "real", "burst", "cut", "heard", "page_ready"}.
    engine::Dict state() const;

    engine::Signal<> cut;
    engine::Signal<> gone;

    // What the painters and shaders see, for tests.
    std::optional<Lantern::Geo> const& geometry() const { return m_geo; }
    double quality() const { return m_q; }
    double drawn_at() const { return m_t; }
    engine::Transform2D const& stage_transform() const { return m_stage; }
    engine::Transform2D const& logo_transform() const { return m_logo; }
    Lantern::Flight const& flight() const { return m_flight; }
    engine::Vec2 kick() const { return m_kick; }
    engine::Label* words_line() const { return m_words; }
    engine::Material const& lit_material() const { return *m_lit_material; }
    engine::Material const& logo_material() const { return *m_logo_material; }
    CuePlayer* player(std::string_view cue) const;
    engine::Texture const& sprite(std::string_view name) const;
    // The painters by name: "fx", "road_mask", "road_glow", "logo", "rim", "burst".
    engine::Painter* painter(std::string_view name) const;
    engine::Offscreen* surface(std::string_view name) const;

    // The painters' routines, each drawing the splash at the last drawn time.
    void paint_fx(engine::Canvas& canvas) const;
    void paint_mask(engine::Canvas& canvas) const;
    void paint_road_glow(engine::Canvas& canvas) const;
    void paint_logo(engine::Canvas& canvas) const;
    void paint_rim(engine::Canvas& canvas) const;
    void paint_burst(engine::Canvas& canvas) const;

    // The drawing primitives.
    static void blot(engine::Canvas& canvas, engine::Texture const& sprite, engine::Vec2 c, engine::Vec2 r, double a);
    static void bar(engine::Canvas& canvas, engine::Texture const& sprite, engine::Vec2 at, double angle, double length,
        double width, double a, bool centred);
    static void ring(engine::Canvas& canvas, engine::Vec2 at, double ur, double life, double r0, double r1, double w0,
        double strength);
    // The seven sprites.
    static std::map<std::string, engine::Texture, std::less<>> make_sprites();

protected:
    void enter_tree() override;
    void process(double delta) override;
    void exit_tree() override;

private:
    void build();
    void fit();
    void draw_at(double t);
    void lit_mask(double t);
    void logo_params(double t, double p, bool going, double flight_at);
    void hold();
    void loop_bed();
    void fade_bed();
    bool ready_for_burst() const;
    bool sounding() const;
    engine::Font words_font() const;
    void stamps(engine::Canvas& canvas, Lantern::Path const& path, double upto, double soft, double ks) const;
    engine::Vec2 size_now() const;

    // Geometry of the last fit.
    std::optional<Lantern::Geo> m_geo;
    engine::Vec2 m_size;
    double m_q { 1.0 };
    double m_css { 1.0 };
    double m_words_y { 0.0 };
    // Of the last drawn time.
    double m_t { 0.0 };
    Lantern::Flight m_flight;
    engine::Vec2 m_kick;
    double m_push { 1.0 };
    engine::Transform2D m_stage;
    engine::Transform2D m_logo;

    // Driving.
    double m_real { 0.0 };
    bool m_cut { false };
    double m_since_cut { 0.0 };
    bool m_bed_on { false };
    bool m_started { false };
    bool m_gone { false };
    Lantern::Done m_done;

    // Built when entering the tree.
    bool m_built { false };
    std::map<std::string, engine::Texture, std::less<>> m_sprites;
    engine::Texture m_logo_texture;
    std::optional<engine::Material> m_lit_material;
    std::optional<engine::Material> m_logo_material;
    std::map<std::string, std::unique_ptr<CuePlayer>, std::less<>> m_players;
    std::map<std::string, engine::Painter*, std::less<>> m_painters;
    std::map<std::string, engine::Offscreen*, std::less<>> m_surfaces;
    engine::ColorRect* m_backdrop { nullptr };
    engine::CanvasItem* m_stage_node { nullptr };
    engine::Picture* m_dark { nullptr };
    engine::Picture* m_lit { nullptr };
    engine::Label* m_words { nullptr };
    engine::Connection m_resized;
};

}
