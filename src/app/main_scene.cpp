// The main scene's start-up, in its fixed order, and what start-up hands its neighbours.

#include "src/app/main_scene.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/image.h"
#include "engine/draw/renderer.h"
#include "engine/draw/texture.h"
#include "engine/draw/tween.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "src/app/bridge_contract.h"
#include "src/app/client_kept.h"
#include "src/app/device_file.h"
#include "src/app/frame_measure.h"
#include "src/app/frame_rate.h"
#include "src/app/hud_prefs.h"
#include "src/app/input_label.h"
#include "src/app/kit.h"
#include "src/app/loading_contract.h"
#include "native/dev_views.h"
#include "native/match_scene.h"
#include "src/app/moment.h"
#include "src/app/perf_overlay.h"
#include "src/app/reconnecting_screen.h"
#include "src/app/shell_host_contract.h"
#include "src/app/splash/splash_only.h"
#include "src/app/threaded_reads.h"
#include "src/app/try_trial.h"
#include "src/core/core.h"
#include "src/packs/packs.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace tavik::app {

namespace {

bool holds(std::vector<std::string> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string_view display_name()
{
    // The rules compare this only with HEADLESS, so "screen" stands for every real display.
    return engine::platform().headless ? MainScene::HEADLESS : "screen";
}

// The start cover's picture: it covers the screen, and follows the screen's size from one frame to the next.
class CoverPicture final : public engine::Picture {
public:
    using Picture::Picture;

    // The fit is set after drawing, so a new canvas size shows from the next frame on.
    // make_start_cover() sizes the picture for the first one.
    void draw(engine::Canvas& canvas) override
    {
        Picture::draw(canvas);
        Kit::cover(*this, canvas.width(), canvas.height());
    }
};

// The desk's rule: "--play", a word beginning "--play=", or the environment variable set.
bool desk_asked(std::vector<std::string> const& args, bool env_set)
{
    // A longer word that merely begins the same, such as "--player", does not count.
    return env_set || std::any_of(args.begin(), args.end(), [](std::string const& a) {
        return a == MainScene::PLAY || a.starts_with(std::string(MainScene::PLAY) + "=");
    });
}

// A packaged scene file made into a T; nullptr, with a line saying why, when it is not there or makes another
// kind of node.
template<typename T>
std::unique_ptr<T> scene_of(std::string_view path)
{
    auto read = ThreadedReads::reader().load(std::string(path), engine::PackedScene::TYPE);
    auto const* packed = read.ok() ? dynamic_cast<engine::PackedScene const*>(read.value().get()) : nullptr;
    std::unique_ptr<engine::Node> made = packed ? packed->instantiate() : nullptr;
    // Ownership moves only once the cast has worked. On a failed cast, made still owns the node
    // and frees it on return.
    if (auto* typed = dynamic_cast<T*>(made.get())) {
        made.release();
        return std::unique_ptr<T>(typed);
    }
    engine::fault(fmt::format("{} would not load ({})", path, read.ok() ? "not that kind of scene" : read.why()));
    return nullptr;
}

// A packaged script file (one line naming its class) made into a T by the class registry.
template<typename T>
std::unique_ptr<T> script_of(std::string_view path)
{
    auto read = ThreadedReads::reader().load(std::string(path));
    auto const* file = read.ok() ? dynamic_cast<engine::FileResource const*>(read.value().get()) : nullptr;
    std::string name = file ? std::string(file->bytes().begin(), file->bytes().end()) : std::string();
    // Line ends and spaces after the class name would make the registry lookup miss, so they are
    // cut off first.
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
        name.pop_back();
    auto made = name.empty() ? nullptr : engine::classes().make<T>(name);
    if (!made)
        engine::fault(fmt::format("{} would not load ({})", path,
            !read.ok() ? read.why() : name.empty() ? "no class named" : "no such class: " + engine::outside_text(name)));
    return made;
}

}

MainScene::MainScene()
    : MainScene(Setup {})
{
}

// Fills in default makers for the input label, preview, gallery and tile probe, so their callers
// need no empty check. The makers left alone, such as those for the shell host and the loading
// screen, may be empty and are tested where they are used.
MainScene::MainScene(Setup setup)
    : Node(std::string(NAME))
    , m_setup(std::move(setup))
    , m_moment_owned(std::make_unique<Moment>())
{
    // The plain pointer outlives the move in start_up(), where the tree takes over ownership of
    // the runner.
    m_moment = m_moment_owned.get();
    auto const folder = engine::user_dir();
    session_file = folder / "session.json";
    account_file = folder / "account.json";
    name_file = folder / "tavik.cfg";
    if (!m_setup.input_label)
        m_setup.input_label = [] { return std::make_unique<InputLabel>(); };
    if (!m_setup.preview)
        m_setup.preview = [] { return scene_of<native::ArenaPreview>(native::ArenaPreview::SCENE); };
    if (!m_setup.gallery)
        m_setup.gallery = [] { return script_of<native::Gallery>(native::Gallery::SCRIPT); };
    if (!m_setup.tile_probe)
        m_setup.tile_probe = [] { return script_of<native::TileProbe>(native::TileProbe::SCRIPT); };
    load_moment = [this](native::Texts const& lines, std::int64_t micros) { MomentHooks::load(*this, lines, micros); };
    m_moment->take_stage = m_setup.take_stage;
    // The overlay belongs to the scene itself, as the last of its screens.
    auto overlay = m_setup.reconnecting ? m_setup.reconnecting() : std::make_unique<ReconnectingScreen>();
    // An overlay that is not a Screen is not added: it is destroyed at the end of the constructor
    // and m_reconnecting is left unset.
    if (auto* screen = dynamic_cast<native::Screen*>(overlay.get())) {
        m_reconnecting = screen;
        add_child(std::move(overlay));
    }
}

// Defined here because destroying the owned Moment needs its full type, which this file includes.
MainScene::~MainScene() = default;

// Looked up by name under the root at each call rather than kept. The result is null outside a
// tree or without a core, so callers test it.
core::Core* MainScene::core() const
{
    return tree() ? tree()->root().find_child_as<core::Core>(core::Core::NAME) : nullptr;
}

BridgeContract* MainScene::bridge() const
{
    return tree() ? tree()->root().find_child_as<BridgeContract>(BridgeContract::NAME) : nullptr;
}

std::string MainScene::query(std::string_view key) const
{
    return std::string(m_query.get(key).string_or());
}

void MainScene::ready()
{
    // Start-up adds children and connects signals that must not be doubled, so a second call does
    // nothing.
    if (!m_started) {
        m_started = true;
        start_up();
    }
}

// Undoes the static hooks that start_up() set. The pointers are cleared only while they still name
// this scene's own shell or tree, so values another scene has put there since are left in place.
void MainScene::exit_tree()
{
    if (FrameRate::host == m_shell)
        FrameRate::host = nullptr;
    if (ThreadedReads::tree == tree())
        ThreadedReads::tree = nullptr;
    if (HudPrefs::tree == tree())
        HudPrefs::tree = nullptr;
    // The functions from start_up() hold the tree pointer, so they are replaced with ones that
    // hold nothing before that pointer can go stale.
    FrameRate::engine_cap = [](int) {};
    FrameRate::display_refresh = [] { return -1.0; };
}

void MainScene::start_up()
{
    auto const& facts = engine::platform();
    auto const& args = engine::arguments();
    engine::SceneTree* const scene_tree = tree();
    // These hooks are in place before step 1 works out and applies the cap.
    FrameRate::engine_cap = [scene_tree](int cap) { scene_tree->set_frame_cap(cap); };
    FrameRate::display_refresh = [scene_tree] {
        auto* renderer = engine::Renderer::of(*scene_tree);
        return renderer ? renderer->refresh_rate() : -1.0;
    };
    ThreadedReads::tree = scene_tree;
    HudPrefs::tree = scene_tree;
    // Read once, here. Without a bridge the query stays empty, and each query() call below reads
    // as not asked.
    if (auto* page = bridge())
        m_query = BridgeContract::query_of(page->location());
    core::Core* const the_core = core();

    // 1. The frame cap from the device file; -1 leaves the engine's own cap alone.
    engine::Dict const device = DeviceFile::device_of(DeviceFile::path());
    int const cap = FrameRate::boot_cap(facts.os_name, device, FrameRate::panel(facts.os_name), args.all());
    if (cap >= 0)
        FrameRate::apply(cap);
    // 2. Kept client settings.
    ClientKept::boot();
    // 3, 4. The viewport's 3D scale and multisampling.
    if (double const s = scale_3d(facts.os_name, facts.model); s < 1.0)
        m_3d_scale = s;
    m_msaa = msaa_3d(facts.os_name);
    // 5. Hello.
    m_hello = the_core ? the_core->hello() : std::string();
    engine::say("hello() = " + m_hello);
    // 6. Language: the core ignores a code it does not offer, so an empty query keeps the kept language.
    if (the_core) {
        // The page's own language is asked for only when neither the address nor a kept choice
        // names one.
        if (!query("lang").empty() || the_core->has_kept_language())
            the_core->use_language(query("lang"));
        else if (auto* page = bridge())
            the_core->use_language(page->shell_language());
    }
    // The splash-only run shows the launch splash in the language just chosen, alone, and ends with it.
    if (holds(args.user(), SplashOnly::WORD)) {
        // Returning here leaves out the moment runner, the match and the shell host; process()
        // also stops early while this node is set.
        m_splash_only = &add_child(std::make_unique<SplashOnly>());
        return;
    }
    // 7. The moment runner, and the screens.
    add_child(std::move(m_moment_owned));
    if (m_reconnecting)
        m_screens = { m_reconnecting };
    m_moment->screens = m_screens;
    // 8, 9, 10. The moment asked, hosting, the shell host.
    std::string const asked = query("moment");
    // A set guest value overrides the arguments, the query and the platform.
    m_hosted = guest ? *guest
                     : ShellHostContract::asked(args.user(), query("shell"), facts.exported, facts.web, facts.os_name);
    if (m_hosted)
        make_shell_host(cap);
    // 11, 12.
    match_threaded = threaded_from(args.user(), match_threaded);
    // Must follow make_shell_host(), which clears m_hosted when no host can be made. Read earlier,
    // an unhosted game could be left waiting for a page that does not exist.
    m_match_later = match_waits(m_hosted, facts.web, asked, m_query);
    // 13, 15. Every kept switch is set before the match is made, so a match that reads or writes player
    // choices as it enters already sees them off in a moment or smoke run.
    bool const kept = asked.empty() && !holds(args.user(), SMOKE);
    HudPrefs::kept = kept;
    TryTrial::kept = kept;
    FrameRate::kept = kept;
    FrameRate::host = m_shell;
    // 14.
    if (!m_match_later)
        make_match();
    // 16, 17, 18, 19.
    start_frame_measure();
    if (TryTrial::kept)
        recover_trial();
    // Applied after the trial's recovery, so where both name the same setting the address has the
    // last word.
    apply_query_settings();
    setup_cursor(query("cursor"), query("cursor_scale"));
    if (auto* renderer = engine::Renderer::of(*scene_tree)) {
        // The callback holds this scene, so the connection is kept in a member and not dropped at
        // the end of the block.
        m_input = renderer->input.connect([this](engine::InputEvent const& event) { heard(event); });
    }
    // 20. The start cover, unless the shell host plays its splash; the first-drawn step in every case.
    if (!m_shell || !m_shell->splashing())
        make_start_cover();
    hook_first_drawn();
    // 21, 22.
    if (query("debug") == "input") {
        if (auto label = m_setup.input_label())
            m_input_label = &add_child(std::move(label));
    }
    auto perf = std::make_unique<PerfOverlay>();
    perf->transport_label = m_setup.transport_label;
    m_perf = &add_child(std::move(perf));
    // 23. The loading scene.
    PackCheck const check
        = pack_check(args.user(), facts.exported, facts.web, match_missing().empty(), asked, m_hosted);
    if (check.run)
        make_loading(check.behind);
    // 24.
    if (m_match_later)
        begin_match();
    // 25, 26, 27. Developer views: the preview and the gallery replace the game, so start-up ends with them.
    if (query("view") == "arena") {
        open_preview(m_query);
        return;
    }
    if (query("gallery") == "1") {
        open_gallery();
        return;
    }
    // Unlike the two views above, the probe runs beside the game, so start-up goes on.
    if (std::string const tiles = query("tiles"); !tiles.empty())
        open_tile_probe(tiles);
    // 28, 29, 30.
    keep_session();
    // The developer run is chosen before the moment opens, and it is told which moment was asked
    // so that most runs can step aside for it.
    start_developer_run(asked);
    if (!asked.empty())
        open_moment(asked);
}

void MainScene::make_shell_host(int cap)
{
    auto host = m_setup.shell_host ? m_setup.shell_host() : nullptr;
    if (!host) {
        // Asked for, but there is no page host in this build: the game runs unhosted.
        engine::fault(
            "shell: a page is asked to host the game, but this build has no shell host; the game shows alone");
        // Later steps read m_hosted, so clearing it makes them treat this run as one without a
        // page.
        m_hosted = false;
        return;
    }
    // The hooks are set before the host joins the tree, so they are there from its first call on.
    // They read the match and pack state when called, not as it is now.
    host->pace = [this](engine::Dict const& settings) { pace(settings); };
    host->playable = [this] { return match_playable(m_match != nullptr, restart_owed(), in_match()); };
    host->update_owed = [this] { return update_owed(); };
    host->retry = [this] { retry_packs(); };
    host->end_panel = [this] { return end_panel_shown(); };
    m_shell = &add_child(std::move(host));
    // A cap of -1 means none was chosen, so the host is not told of one.
    if (cap >= 0)
        m_shell->set_cap(cap);
}

// The settings are kept first, even when a launch argument fixes the cap and the rest is skipped.
// Otherwise the new settings replace those read from the device file, and the cap is worked out
// from the combined record.
void MainScene::pace(engine::Dict const& settings)
{
    ClientKept::paced(settings);
    auto const& facts = engine::platform();
    if (FrameRate::launched_capped(engine::arguments().all()))
        return;
    engine::Dict device = DeviceFile::device_of(m_shell ? m_shell->device_file() : DeviceFile::path());
    device.set("settings", settings);
    double const refresh = FrameRate::panel(facts.os_name);
    FrameRate::pace(FrameRate::of(device, facts.os_name, refresh), m_shell);
}

// Adds a measuring node only on a phone, in a run that keeps settings, with no cap given at
// launch, and when the device file shows a measure is due for this binary and these scripts.
void MainScene::start_frame_measure()
{
    auto const& facts = engine::platform();
    if (!FrameRate::phone(facts.os_name) || !FrameRate::kept || FrameRate::launched_capped(engine::arguments().all()))
        return;
    std::string const binary = packs::Packs::own_binary();
    std::string const scripts = FrameMeasure::scripts_now();
    if (!FrameMeasure::due(DeviceFile::device_of(DeviceFile::path()), binary, scripts))
        return;
    auto measure = std::make_unique<FrameMeasure>();
    measure->binary = binary;
    measure->scripts = scripts;
    // With a shell host its keep() does the writing; without one the value goes straight to the
    // device file.
    if (m_shell) {
        measure->keep
            = [shell = m_shell](std::string const& key, engine::Value const& value) { shell->keep(key, value); };
    } else {
        measure->keep = [](std::string const& key, engine::Value const& value) {
            (void)DeviceFile::keep_at(DeviceFile::path(), key, value);
        };
    }
    // Reads the device file again, so what the measure has just kept counts in the new cap.
    // Missing settings are taken as an empty record.
    measure->after = [this] {
        auto const device = DeviceFile::device_of(m_shell ? m_shell->device_file() : DeviceFile::path());
        auto const* settings = device.get("settings").if_dict();
        pace(settings ? *settings : engine::Dict {});
    };
    // process() and step() test this pointer at each frame, so it must be cleared once the measure
    // stops.
    measure->stopped = [this] { m_measure = nullptr; };
    m_measure = &add_child(std::move(measure));
}

void MainScene::recover_trial()
{
    core::Core* const the_core = core();
    if (!the_core)
        return;
    // Recovered values go back through the core as text, and a refused one is not reported here.
    TryTrial::recover([the_core](std::string const& key,
                          std::string const& value) { (void)the_core->set_setting(key, engine::Value(value)); },
        TryTrial::told_by(the_core->settings()), TryTrial::default_file());
}

void MainScene::apply_query_settings()
{
    core::Core* const the_core = core();
    if (!the_core)
        return;
    // The core's own list of settings, asked only when an "aim_" key needs it.
    std::optional<std::set<std::string, std::less<>>> names;
    // The first call builds the set of names and later calls reuse it. The transparent comparison
    // lets a string_view be looked up without making a string.
    auto const listed = [&](std::string_view key) {
        if (!names) {
            names.emplace();
            for (auto const& item : the_core->live_settings()) {
                if (auto const* record = item.if_dict())
                    names->emplace(record->get("name").string_or());
            }
        }
        return names->contains(key);
    };
    for (auto const& [key, value] : query_settings(m_query, listed))
        (void)the_core->set_setting(key, engine::Value(value));
}

void MainScene::setup_cursor(std::string_view mode, std::string_view scale_text)
{
    // A scale text that cannot be used leaves the cursor's own default as it is.
    if (auto const scale = Cursor::scale_of(scale_text))
        m_cursor.scale = *scale;
    m_cursor.renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    // In "os" mode pictures go to os() through the setter and no layer is added; in other modes
    // the cursor's layer joins the scene.
    if (mode == "os")
        m_cursor.setter = [this](Cursor::Picture const* picture, engine::Vec2 hotspot) { m_cursor.os(picture, hotspot); };
    else
        add_child(m_cursor.layer());
    m_cursor.warm();
}

void MainScene::make_start_cover()
{
    // A set frames folder marks a shot run, which must not have the cover in its pictures.
    if (!covers(engine::platform().web, display_name(), !frames_dir.empty()))
        return;
    std::string const path = m_setup.splash_image ? m_setup.splash_image() : std::string();
    if (path.empty())
        return;
    // A packaged resource, so a mounted pack's picture wins over the content folder's.
    auto read = ThreadedReads::reader().load(path);
    auto const* file = read.ok() ? dynamic_cast<engine::FileResource const*>(read.value().get()) : nullptr;
    // This and the decoding failure below are logged and leave m_cover null. The game then starts
    // without a cover, as it does when no path is given.
    if (!file) {
        engine::fault(fmt::format("start cover: {} cannot be read ({}); the first frames show no cover", path,
            read.ok() ? "not a file" : read.why()));
        return;
    }
    auto image = engine::decode_image(file->bytes());
    if (!image.ok()) {
        engine::fault(
            fmt::format("start cover: {} is no picture ({}); the first frames show no cover", path, image.detail()));
        return;
    }
    auto cover = std::make_unique<engine::CanvasLayer>(std::string(COVER_NAME), COVER_LAYER);
    auto& picture = cover->add_child(
        std::make_unique<CoverPicture>("Picture", engine::Texture::from_image(image.value(), path)));
    picture.set_mouse_filter(engine::MouseFilter::Ignore);
    engine::Renderer const* renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    // The fixed size is only a first guess for when there is no renderer; CoverPicture corrects it
    // from the canvas once it draws.
    engine::Vec2 const screen = renderer ? renderer->size() : engine::Vec2 { 1280.0, 720.0 };
    Kit::cover(picture, screen.x, screen.y);
    m_cover = &add_child(std::move(cover));
}

void MainScene::hook_first_drawn()
{
    if (!tree())
        return;
    // The connection cuts itself before the work starts, so first_drawn() runs for one frame only.
    m_first_drawn = tree()->after_draw.connect([this] {
        m_first_drawn.disconnect();
        first_drawn();
    });
}

void MainScene::first_drawn()
{
    // The page is told before the cover is looked at, so it hears of the first frame even when
    // there is no cover.
    if (auto* page = bridge())
        page->splash_done();
    // Taking the pointer out of the member leaves a single holder, so the cover is handed on or
    // freed only once.
    engine::Node* const cover = std::exchange(m_cover, nullptr);
    if (!cover)
        return;
    // An idling shell takes the cover over and decides when it goes; the fade below is then
    // skipped.
    if (m_shell && m_shell->idling()) {
        m_shell->set_cover(cover);
        return;
    }
    auto* picture = dynamic_cast<engine::CanvasItem*>(cover->find_child("Picture"));
    if (!picture) {
        cover->queue_free();
        return;
    }
    auto& fade = engine::Tween::fade(*picture, 0.0, COVER_FADE_S);
    // Frees the whole layer, not just the faded picture. The connection is released because no
    // member here holds it until the fade ends.
    fade.finished.connect([cover] { cover->queue_free(); }).release();
}

void MainScene::make_loading(bool behind)
{
    auto made = m_setup.loading ? m_setup.loading() : nullptr;
    if (!made)
        return;
    // All of this is set before add_child(), because the loading screen expects its fields and
    // hooks to be ready when it enters the tree.
    made->behind = behind;
    made->hosted = m_hosted;
    made->ready_check = [this] { return match_why(); };
    made->in_match = [this] { return in_match(); };
    made->on_restart = [this] { on_restart(); };
    made->before_mount = [this] { finish_load(); };
    made->on_page = [this] { on_page(); };
    // Connected before the screen is added, so an ending that comes at once is still heard.
    m_packs_in = made->finished.connect([this](std::string const& action) { on_packs_in(action); });
    m_loading = &add_child(std::move(made));
}

void MainScene::on_restart()
{
    // Without a shell there is nothing to hold, and the call does nothing.
    if (m_shell)
        m_shell->hold_for_restart();
}

void MainScene::on_page()
{
    if (m_shell)
        m_shell->reload_page();
}

// Also the one place where a link in the address is followed. A headless, shot, moment or arena
// run returns early, so it neither keeps a session nor follows a link.
void MainScene::keep_session()
{
    core::Core* const the_core = core();
    if (!the_core || session_file.empty()
        || !keeps_session(display_name(), !frames_dir.empty(), query("moment"), query("view")))
        return;
    std::string const url = m_setup.home_url ? m_setup.home_url() : std::string();
    (void)the_core->keep_session(url, session_file.string());
    // An empty account path skips the account while the session is still kept.
    if (!account_file.empty())
        the_core->keep_account(url, account_file.string());
    follow_link(query("room"), query("practice"), query("level"));
}

void MainScene::follow_link(std::string_view room, std::string_view practice, std::string_view level)
{
    engine::Dict const input = link_input(m_hosted, room, practice, level);
    // The room link is only logged: link_input() gives an empty input for it, so a practice link
    // beside it is not followed either.
    if (!room.empty() && !m_hosted) {
        engine::say(fmt::format("shell: ?room={} is the page's (892g): with no page here there is no room to show, and "
                                "the link is dropped",
            room));
    }
    if (!input.empty()) {
        if (auto* the_core = core())
            (void)the_core->flow(input, now_ms());
    }
}

// Starts at most one run, the first that applies: smoke, parade, storm, then desk play. Each sets
// m_named, which stops step() from answering the guest screen by itself.
void MainScene::start_developer_run(std::string const& asked)
{
    auto const& facts = engine::platform();
    auto const& args = engine::arguments().user();
    // The runs get functions, not values, because the match may be made or replaced and the frame
    // changes after they start.
    FrameOf frame_of = [this] { return m_last_frame; };
    MatchOf match_of = [this] { return m_match; };
    auto add_run = [this](std::unique_ptr<engine::Node> run) {
        if (run)
            m_dev_run = &add_child(std::move(run));
    };
    // Checked before the moment, so a smoke run starts even when a moment is asked; the other runs
    // do not.
    if (holds(args, SMOKE)) {
        m_named = true;
        if (m_setup.smoke)
            add_run(m_setup.smoke());
        else
            engine::fault("smoke: the smoke run is not in this build");
        return;
    }
    if (!asked.empty())
        return;
    if (m_setup.parade_wanted && m_setup.parade_wanted()) {
        m_named = true;
        if (m_setup.parade)
            add_run(m_setup.parade(frame_of, match_of));
        return;
    }
    if (m_setup.storm_wanted && m_setup.storm_wanted()) {
        m_named = true;
        if (m_setup.storm)
            add_run(m_setup.storm(frame_of, match_of, [this] { return m_cost[0]; }));
        return;
    }
    auto const play = engine::env(PLAY_ENV);
    // The variable counts as soon as it is set, even to an empty text, but an exported build
    // ignores both it and the argument.
    if (!facts.exported && desk_asked(args, play.has_value())) {
        m_named = true;
        if (!m_setup.desk) {
            engine::fault("play: desk play is not in this build");
            return;
        }
        add_run(m_setup.desk(args, play.value_or("")));
        // The desk reload's rule: a desk run, no debugger, not exported.
        if (!facts.debugger && !facts.exported && m_setup.desk_reload) {
            if (auto reload = m_setup.desk_reload())
                add_child(std::move(reload));
        }
    }
}

void MainScene::open_moment(std::string const& asked)
{
    if (m_match)
        m_match->set_moment(true);
    m_moment->frames_dir = frames_dir;
    // Connected before fetch(), so the recording is not missed if it is ready at once.
    m_frames_ready = m_moment->frames_ready.connect(
        [this](native::Texts const& lines, std::int64_t micros) { moment_loaded(lines, micros); });
    std::string const seat_text = query("seat");
    int seat = 1;
    if (!seat_text.empty()) {
        // For "2x" from_chars stores 2 and stops at the "x", so the end is checked as well and the
        // seat goes back to 1.
        auto const [end, error] = std::from_chars(seat_text.data(), seat_text.data() + seat_text.size(), seat);
        if (error != std::errc {} || end != seat_text.data() + seat_text.size())
            seat = 1;
    }
    m_moment->parse(asked, seat);
    // From here on the record is not empty, which is how step() knows to stop sending ticks to the
    // core.
    m_moment_record = engine::Dict {
        { "scenario", m_moment->scenario },
        { "at", m_moment->at },
        { "seat", m_moment->seat },
        { "ready", false },
    };
    m_moment->fetch();
}

void MainScene::moment_loaded(native::Texts const& lines, std::int64_t micros)
{
    auto* page = bridge();
    std::int64_t const to = played_to(query("play"), micros, page && page->public_build());
    // Loads up to the farther of the two times. Opened at 2,000,000 with play=5000000 it loads to
    // 5,000,000; with no valid play the end is -1, so it loads to the moment itself and nothing is
    // played.
    if (load_moment)
        load_moment(lines, std::max(to, micros));
    // The first three entries are the start, the end and the clock reading when play began.
    // play_on() adds counting marks after them.
    if (to > micros)
        m_play = { micros, to, now_us() };
    m_moment->wait_ready();
}

// Replays the span in a loop. From 2 s to 5 s the span is 3 s, so 7 s after the start the
// remainder is 1 s and the core is put at 3 s. The span is above 0 because m_play is filled only
// when the end lies past the start.
void MainScene::play_on()
{
    if (m_play.size() < 3)
        return;
    std::int64_t const from = m_play[0];
    std::int64_t const span = m_play[1] - m_play[0];
    std::int64_t const now = now_us();
    if (auto* the_core = core())
        (void)the_core->moment_seek(from + (now - m_play[2]) % span);
    // Entries after the first three are marks; the first mark, or 0 when there is none, goes to
    // count_step() with their number.
    std::size_t const marks = m_play.size() - 3;
    auto const counted
        = MomentHooks::count_step(marks, m_moment->drawn_ready, now, marks > 0 ? m_play[3] : 0, span);
    // On Again the overlay starts its count anew, so frames drawn before this mark do not weigh on
    // the figures.
    if (counted == MomentHooks::Count::Again && m_perf)
        m_perf->count_from_now();
    if (counted != MomentHooks::Count::None)
        m_play.push_back(now);
}

// Loads the recording already fetched at another time, with no new fetch. "ready" goes back to
// false until the new picture has been drawn.
void MainScene::seek_moment(std::int64_t micros)
{
    if (load_moment)
        load_moment(m_moment->recording, micros);
    m_moment_record = engine::Dict {
        { "scenario", m_moment->scenario },
        { "at", micros },
        { "seat", m_moment->seat },
        { "ready", false },
    };
    m_moment->wait_ready();
}

void MainScene::heard(engine::InputEvent const& event)
{
    // With touch-only controls the cursor rests instead of following events, but the input label
    // records the event either way.
    if (fingers_only())
        m_cursor.rest();
    else
        m_cursor.hear(event);
    if (m_input_label)
        m_input_label->record(event);
}

void MainScene::open_preview(engine::Dict const& q)
{
    // Screens get an empty frame while the match is still there, and only then is the match freed.
    route(engine::Dict {}, 0.0);
    free_match();
    auto preview = m_setup.preview();
    if (!preview)
        return;
    m_preview = &add_child(std::move(preview));
    m_preview->open(q);
}

void MainScene::open_gallery()
{
    route(engine::Dict {}, 0.0);
    free_match();
    auto gallery = m_setup.gallery();
    if (!gallery)
        return;
    gallery->set_name("Gallery");
    m_gallery = &add_child(std::move(gallery));
    if (auto* page = bridge()) {
        // The callback holds the gallery itself, so the gallery must live for as long as the page
        // may call it.
        native::Gallery* const shown = m_gallery;
        page->listen_gallery([shown](std::string const& message) { return shown->ask(message); }, shown->ready_text());
    }
}

void MainScene::open_tile_probe(std::string const& id)
{
    auto probe = m_setup.tile_probe();
    if (!probe)
        return;
    probe->set_name("TileProbe");
    // The probe asks the arena of whichever match is there when it asks; none without a match.
    probe->relay = [this](engine::Value const& ask) {
        auto* arena = m_match ? dynamic_cast<native::MatchArena*>(m_match->find_child(native::MatchScene::ARENA))
                              : nullptr;
        return arena ? arena->relay(ask) : engine::Value();
    };
    m_tile_probe = &add_child(std::move(probe));
    // Opened last, once its relay is set and it is in the tree.
    m_tile_probe->open(id, false);
}

// The HUD is found through its group at each call, so a replaced match needs no update here;
// without a HUD the answer is false.
bool MainScene::end_panel_shown() const
{
    auto* hud = tree() ? dynamic_cast<native::MatchHud*>(tree()->first_in_group(native::groups::HUD)) : nullptr;
    return hud && hud->shows_end_panel();
}

bool MainScene::fingers_only() const
{
    auto* hud = tree() ? dynamic_cast<native::MatchHud*>(tree()->first_in_group(native::groups::HUD)) : nullptr;
    // A hidden HUD does not count, so the cursor comes back when the match view is not showing.
    return hud && hud->visible() && hud->fingers_only();
}

}
