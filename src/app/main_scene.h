#pragma once

// The main scene: the app's root scene, a child of the tree's root after the nodes made once for all scenes
// (`Packs`, `Core`, `Net`, `Bridge`). When it enters the tree it runs the start-up sequence once; then every
// frame it steps the core with a tick, asks for the frame, routes it to the screens and the shell host, answers
// the guest screen when no page does, and times its own work. It also loads the match scene, at once or
// behind the page, and answers the loading scene and the shell host.
//
// Its children, as start-up makes them: `Reconnecting` (made with the scene), the moment runner, `ShellHost`
// when a page hosts the game, the match scene `Match` (always moved to the front), the perf overlay,
// `FrameMeasure`, the cursor's layer, the start cover, the loading scene, and at most one developer run.
//
// Neighbours that other parts of the app build are reached through their contracts and made by the makers of
// Setup; a maker that gives nothing turns its feature off. Main thread only; the match scene's background read
// runs on the resource loader's workers.
//
// Files live in main_scene.cpp (start-up), main_loop.cpp (the per-frame loop), match_loading.cpp (the match
// scene) and main_rules.cpp (the static rules).

#include "engine/draw/geometry.h"
#include "engine/io/resource_loader.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "native/tavik_core.h"
#include "src/app/cursor.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::core {
class Core;
}

namespace native {
class ArenaPreview;
class Gallery;
class MatchScene;
class Screen;
class TileProbe;
}

namespace tavik::app {

class BridgeContract;
class FrameMeasure;
class InputLabel;
class LoadingContract;
class Moment;
class PerfOverlay;
class ShellHostContract;

class MainScene final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Main";
    // Match loading.
    static constexpr int PAGE_FRAMES = 5;
    static constexpr std::string_view MATCH_THREADED_ARG = "--match-threaded=";
    static constexpr std::int64_t MATCH_LATE_MS = 30000;
    static constexpr std::string_view MATCH_NAME = "Match";
    static constexpr std::string_view WHY_NO_MATCH = "no_match";
    // The loop.
    static constexpr int PERF_FRAMES = 600;
    static constexpr double PINNED_STEP_MS = 1000.0 / 60.0;
    static constexpr std::string_view DEFAULT_NAME = "Player";
    // Start-up.
    static constexpr std::string_view SMOKE = "--smoke";
    static constexpr std::string_view PLAY = "--play";
    static constexpr std::string_view PLAY_ENV = "TAVIK_PLAY";
    static constexpr std::string_view COVER_NAME = "StartCover";
    static constexpr int COVER_LAYER = 128;
    static constexpr double COVER_FADE_S = 0.4;
    static constexpr std::string_view HEADLESS = "headless";

    using FrameOf = std::function<engine::Dict()>;
    using MatchOf = std::function<native::MatchScene*()>;
    using CoreOf = std::function<std::int64_t()>;
    using Query = engine::Dict;

    // The makers of what other parts of the app build. Each may be empty or give nullptr: that part is off.
    struct Setup {
        // The reconnecting overlay, always the last screen; it must be a native::Screen. Default: ReconnectingScreen.
        std::function<std::unique_ptr<engine::Node>()> reconnecting;
        // The shell host, made when a page hosts the game.
        std::function<std::unique_ptr<ShellHostContract>()> shell_host;
        // The loading scene, made when the launch check runs.
        std::function<std::unique_ptr<LoadingContract>()> loading;
        // The home link's server address (`Net.url()`), kept with the session and the account.
        std::function<std::string()> home_url;
        // The transport word of the link in use (`Net.transport_label()`), for the fps and ping line.
        std::function<std::string()> transport_label;
        // The app's boot splash picture, a file path (the start cover shows it).
        std::function<std::string()> splash_image;
        // Developer runs, the first that applies.
        std::function<std::unique_ptr<engine::Node>()> smoke;
        std::function<bool()> parade_wanted;
        std::function<std::unique_ptr<engine::Node>(FrameOf, MatchOf)> parade;
        std::function<bool()> storm_wanted;
        std::function<std::unique_ptr<engine::Node>(FrameOf, MatchOf, CoreOf)> storm;
        std::function<std::unique_ptr<engine::Node>(std::vector<std::string> const& args, std::string const& env_hero)>
            desk;
        std::function<std::unique_ptr<engine::Node>()> desk_reload;
        // Lays a moment's stage (the moment runner's `take_stage`).
        std::function<native::Texts(std::string const& name, std::string const& fetched, core::Core* core)>
            take_stage;
        // Developer views chosen by page query keys. Left empty: the input label of ours, and the preview scene,
        // gallery script and tile probe script of the packaged resources (native/dev_views.h).
        std::function<std::unique_ptr<InputLabel>()> input_label;
        std::function<std::unique_ptr<native::ArenaPreview>()> preview;
        std::function<std::unique_ptr<native::Gallery>()> gallery;
        std::function<std::unique_ptr<native::TileProbe>()> tile_probe;
    };

    MainScene();
    explicit MainScene(Setup setup);
    ~MainScene() override;

    // Fields read or set by start-up.
    // Decides hosting in place of the hosting rule when set before start-up.
    std::optional<bool> guest;
    bool match_threaded { true };
    // A local folder of recorded frames for a moment run: no start cover and no session keeping then.
    std::string frames_dir;
    // Where the core keeps the session and the account (empty turns keeping off), and the kept player name.
    std::filesystem::path session_file;
    std::filesystem::path account_file;
    std::filesystem::path name_file;

    // The match scene's files among the packaged resources.
    std::string match_scene { "scenes/match/match.scene" };
    std::string match_script { "scenes/match/match.script" };
    std::string map_scene { "scenes/maps/yinyang_mid/generated.scene" };
    std::string look_scene { "scenes/maps/yinyang/yinyang.scene" };

    // The moment hook that pins a moment once its frames are at hand, and steps the scene at wall time 0. The
    // default lays the asked stage, pins the core and stages the HUD (MomentHooks::load, src/app/moment.h).
    std::function<void(native::Texts const& lines, std::int64_t micros)> load_moment;
    // A stage was laid in this run: a moment loaded again does not lay it again.
    bool stage_laid { false };

    // Static rules of start-up.
    static double scale_3d(std::string_view os_name, std::string_view model);
    // The 3D multisample count: 4 on iOS, else 0 (none).
    static int msaa_3d(std::string_view os_name);
    static bool covers(bool web, std::string_view display, bool shot);
    static bool keeps_session(std::string_view display, bool shot, std::string_view moment, std::string_view view);
    struct PackCheck {
        bool run { false };
        bool behind { false };
    };
    static PackCheck pack_check(std::span<std::string const> args, bool exported, bool web, bool has_match,
        std::string_view moment, bool hosted);
    // The page query's settings in their order: delay, mute, volume, assist, then the "aim_" keys the core
    // lists (`listed`), ascending.
    static std::vector<std::pair<std::string, std::string>> query_settings(
        Query const& q, std::function<bool(std::string_view key)> const& listed);
    static engine::Dict link_input(
        bool hosted, std::string_view room, std::string_view practice, std::string_view level);
    // Rules of match loading.
    static bool threaded_from(std::span<std::string const> args, bool otherwise);
    static bool match_waits(bool hosted, bool web, std::string_view moment, Query const& q);
    static bool match_due(bool idling, bool page_up, int frames);
    static bool match_held(bool splash_up, bool match_on);
    static bool match_playable(bool made, bool owed, bool on);
    // The `name` of section `player` in the settings file, when readable and not empty; else "Player".
    static std::string kept_name(std::filesystem::path const& path);
    // The end of a looped moment play: -1 for none (an empty or non-integer value, a public build, a value
    // not later than `from`).
    static std::int64_t played_to(std::string_view asked, std::int64_t from, bool public_build);

    // The per-frame loop.
    double tick();
    double now_ms() const;
    // A negative value unpins.
    void pin_clock(double ms);
    bool pinned() const { return m_clock_ms >= 0.0; }
    // One step at the wall clock; the dump built in it (empty when dumps are off).
    engine::Dict step(double wall_ms);
    void route(engine::Dict const& frame, double wall_ms);
    // The names of the screens that show, in screen order.
    std::vector<std::string> shown() const;
    engine::Dict cursor_state(engine::Dict const& frame, engine::Vec2 screen);

    // Match loading, and the answers to the loading scene and the shell host.
    std::string match_missing() const;
    bool make_match();
    bool begin_match();
    std::string match_why();
    void finish_load();
    // The loading scene raises its restart window: the shell host, when there is one, holds the glass for it.
    void on_restart();
    // Packs mounted at once held the page's own pack: the shell host, when there is one, loads the page again.
    void on_page();
    void on_packs_in(std::string const& action);
    engine::Dict packs_end() const;
    void retry_packs();
    bool restart_owed() const;
    bool update_owed() const;
    bool in_match() const;
    // The per-frame poll; with `wait` the match is taken and made at once, skipping the page's gates.
    void poll_match(bool wait = false);

    // Start-up operations.
    void follow_link(std::string_view room, std::string_view practice, std::string_view level);
    void setup_cursor(std::string_view mode, std::string_view scale_text);
    // The moment hook called every frame: steps a looped moment play when one is on.
    void play_on();
    // Loads the recorded frames last pinned again at another time, for an outside driver; the moment waits for
    // its next drawn frame.
    void seek_moment(std::int64_t micros);

    // What start-up decided, and the loop's state.
    bool hosted() const { return m_hosted; }
    bool match_later() const { return m_match_later; }
    bool named() const { return m_named; }
    native::MatchScene* match() const { return m_match; }
    ShellHostContract* shell() const { return m_shell; }
    LoadingContract* loading() const { return m_loading; }
    Moment& moment_runner() const { return *m_moment; }
    PerfOverlay* perf() const { return m_perf; }
    InputLabel* input_label() const { return m_input_label; }
    native::ArenaPreview* preview() const { return m_preview; }
    native::Gallery* gallery() const { return m_gallery; }
    native::TileProbe* tile_probe() const { return m_tile_probe; }
    FrameMeasure* frame_measure() const { return m_measure; }
    Cursor& cursor() { return m_cursor; }
    std::string const& hello_text() const { return m_hello; }
    std::string const& no_match() const { return m_no_match; }
    engine::Dict const& moment_record() const { return m_moment_record; }
    engine::Dict const& last_frame() const { return m_last_frame; }
    double last_wall() const { return m_last_wall; }
    // The cost sums since the last timing line (µs): the core step, routing, the cursor and dump.
    std::array<std::int64_t, 3> const& costs() const { return m_cost; }
    int frames_counted() const { return m_frames; }
    // The 3D render scale and multisample count start-up chose for the viewport.
    double viewport_3d_scale() const { return m_3d_scale; }
    int viewport_msaa() const { return m_msaa; }
    // The looped moment play: [from, to, start µs, marks...]; empty when off.
    std::vector<std::int64_t> const& play_loop() const { return m_play; }
    // A page query value as read at start-up.
    std::string query(std::string_view key) const;

protected:
    void ready() override;
    void process(double delta) override;
    void exit_tree() override;

private:
    // Start-up, in order.
    void start_up();
    void make_shell_host(int cap);
    void start_frame_measure();
    void recover_trial();
    void apply_query_settings();
    void make_start_cover();
    void hook_first_drawn();
    void first_drawn();
    void make_loading(bool behind);
    void keep_session();
    void start_developer_run(std::string const& asked);
    void open_moment(std::string const& asked);
    void moment_loaded(native::Texts const& lines, std::int64_t micros);
    void pace(engine::Dict const& settings);
    void open_preview(engine::Dict const& q);
    void open_gallery();
    void open_tile_probe(std::string const& id);
    void heard(engine::InputEvent const& event);
    bool end_panel_shown() const;
    bool fingers_only() const;

    // Match loading.
    bool loading_alive() const;
    // Names the made scene `Match` and puts it first among the children; nullptr when it is no match scene.
    native::MatchScene* place_match(std::unique_ptr<engine::Node> scene);
    void become_match(native::MatchScene& match);
    void finish_half();
    engine::ResourceRef take_scene();
    static std::unique_ptr<engine::Node> instantiate(engine::ResourceRef const& scene);
    void say_start_line();
    void free_match();

    // The loop.
    void count_frame();
    engine::Dict build_dump(engine::Dict const& frame);
    std::int64_t now_us() const;
    std::int64_t app_ms() const;

    core::Core* core() const;
    BridgeContract* bridge() const;

    Setup m_setup;
    Cursor m_cursor;
    // Owned here until start-up adds it as a child, then a child.
    std::unique_ptr<Moment> m_moment_owned;
    Moment* m_moment { nullptr };
    native::Screen* m_reconnecting { nullptr };
    std::vector<native::Screen*> m_screens;

    // Start-up.
    bool m_started { false };
    std::string m_hello;
    Query m_query;
    engine::Dict m_moment_record;
    bool m_named { false };
    bool m_hosted { false };
    ShellHostContract* m_shell { nullptr };
    LoadingContract* m_loading { nullptr };
    PerfOverlay* m_perf { nullptr };
    FrameMeasure* m_measure { nullptr };
    engine::Node* m_cover { nullptr };
    engine::Node* m_dev_run { nullptr };
    InputLabel* m_input_label { nullptr };
    native::ArenaPreview* m_preview { nullptr };
    native::Gallery* m_gallery { nullptr };
    native::TileProbe* m_tile_probe { nullptr };
    // The splash-only run, which replaces the loop.
    engine::Node* m_splash_only { nullptr };
    engine::Connection m_first_drawn;
    engine::Connection m_input;
    engine::Connection m_frames_ready;
    engine::Connection m_packs_in;
    double m_3d_scale { 1.0 };
    int m_msaa { 0 };
    std::vector<std::int64_t> m_play;

    // Match loading.
    native::MatchScene* m_match { nullptr };
    std::string m_no_match;
    bool m_match_later { false };
    bool m_match_asked { false };
    std::int64_t m_match_asked_ms { 0 };
    int m_page_frames { 0 };
    engine::ResourceRef m_scene;
    bool m_taken { false };
    std::int64_t m_loaded_ms { 0 };
    native::MatchScene* m_half { nullptr };
    std::int64_t m_half_ms { 0 };
    bool m_late_said { false };
    bool m_packs_said { false };
    std::string m_packs_end;
    std::string m_packs_why;

    // The loop.
    engine::Dict m_last_frame;
    double m_last_wall { 0.0 };
    double m_last_step_ms { 0.0 };
    double m_clock_ms { -1.0 };
    std::array<std::int64_t, 3> m_cost { 0, 0, 0 };
    int m_frames { 0 };
    bool m_measure_match { false };
};

}
