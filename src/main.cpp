#include "engine/audio/audio.h"
#include "engine/draw/renderer.h"
#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/web/script_bridge.h"
#include "native/link/register_link.h"
#include "native/match/match_stand_in.h"
#include "native/views/dev_views_stand_in.h"
#include "native/register.h"
#include "src/app/app_pause.h"
#include "src/app/command_line.h"
#include "src/app/main_scene.h"
#include "src/app/quit_on_signal.h"
#include "src/app/screen_theme.h"
#include "src/app/version.h"
#include "src/core/core.h"
#include "src/harness/plug_in.h"
#include "src/net/local_link.h"
#include "src/net/net.h"
#include "src/net/reconnecting.h"
#include "src/packs/held_packs.h"
#include "src/packs/launch.h"
#include "src/packs/loading.h"
#include "src/packs/packs.h"
#include "src/shell/bridge.h"
#include "src/shell/shell_host.h"

int main(int argc, char** argv)
{
    auto args = engine::Arguments::parse(argc, argv);
    if (!args.ok()) {
        engine::fault("tavik: " + args.detail());
        return 2;
    }
    // --help and --version answer and stop; a word no part reads is named, and the run goes on.
    if (auto const code = tavik::app::CommandLine::answer(args.value()))
        return *code;
    engine::set_arguments(args.value());
    if (args->user_dir())
        engine::set_user_dir(*args->user_dir());
    if (args->content())
        engine::set_content_dir(*args->content());

    engine::Platform facts = engine::detect_platform();
    facts.headless = args->headless();
    // A run may stand for another system: `--platform=` walks the phone and web roads on this machine.
    if (args->platform()) {
        facts.os_name = *args->platform();
        facts.web = facts.os_name == engine::os_names::WEB;
    }
    engine::set_platform(facts);
    // An exported app reads its packaged resources from its own pack, unless told to read a folder.
    if (facts.exported && !args->content()) {
        if (std::string const own = tavik::packs::HeldPacks::own_pck(); !own.empty()) {
            if (auto based = engine::set_base_pack(own); !based.ok())
                engine::fault("tavik: the app's own pack " + own + " is refused: " + based.detail());
        }
    }

    // Providers of outside classes register them here, before the tree starts (engine/os/class_registry.h).
    native::register_classes(engine::classes());
    native::register_link(engine::classes());
    native::match::register_classes(engine::classes());
    native::views::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());

    engine::SceneTree tree;
    // The engine's own cap; the app then applies none of its own.
    if (args->max_fps())
        tree.set_frame_cap(*args->max_fps());
    // The nodes made once for all scenes, in this order: Packs first, so every later reader of the packaged
    // resources sees the packs mounted at start.
    tree.root().add_child(std::make_unique<tavik::packs::Packs>());
    // Nothing is drawn headless; without a display frames are drawn offscreen, with one in a window.
    auto drawing = engine::open_drawing(tree);
    engine::say(tavik::app::version_line());
    // Headless runs mix into memory; without a sound device the output says so and the game goes on silent.
    auto sound = engine::AudioOutput::open(tree);
    tavik::harness::plug_words();
    auto core = std::make_unique<tavik::core::Core>();
    tavik::harness::plug_core(*core);
    tree.root().add_child(std::move(core));
    auto& net = tree.root().add_child(std::make_unique<tavik::net::Net>());
    // The window's focus and the app's pause and resume reach the core through the link.
    engine::Connection pauses;
    if (drawing)
        pauses = tavik::app::hand_pauses(*drawing, [&net] { net.app_paused(); }, [&net, &tree] {
            net.app_resumed();
            // A page coming back waits afresh from the moment the app is back.
            if (auto* shell = tree.find_as<tavik::shell::ShellHost>(tavik::shell::ShellHost::NAME))
                shell->app_resumed();
        });
    // In the browser the shell page is the parent window and the game's document a frame in it.
    if (facts.web) {
        if (std::string const why = tavik::shell::Bridge::host_page(engine::ScriptBridge::instance()); !why.empty())
            engine::fault("tavik: the page around the game is not up: " + why);
    }
    tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
    tree.root().add_child(std::make_unique<tavik::app::QuitOnSignal>());
    tree.root().add_child(std::make_unique<tavik::app::ScreenTheme>());
    tavik::app::MainScene::Setup setup;
    tavik::harness::plug_runs(setup);
    setup.reconnecting = [&tree] {
        // The overlay wears the screen theme, asked while the overlay is made.
        tavik::net::ThemePort theme;
        auto* screens = tavik::app::ScreenTheme::of(tree);
        if (screens) {
            theme.color = [screens](std::string_view role) { return screens->color(role); };
            theme.rem = [screens](std::string_view role) { return screens->rem(role); };
            theme.font = [screens] { return screens->font(); };
        }
        return std::make_unique<tavik::net::Reconnecting>(std::move(theme));
    };
    setup.shell_host = [] { return std::make_unique<tavik::shell::ShellHost>(); };
    // The on-device link's cost lines also reach the iOS page host's log, through the host the shell host made.
    tavik::net::LocalLink::page_host_log = [&tree](std::string const& line) {
        if (auto* shell = tree.find_as<tavik::shell::ShellHost>(tavik::shell::ShellHost::NAME)) {
            if (auto* host = shell->ios_host())
                host->log(line);
        }
    };
    setup.home_url = [&net] { return net.url(); };
    setup.transport_label = [&net] { return net.transport_label(); };
    setup.splash_image = [] { return tavik::packs::Launch::splash_image(); };
    setup.loading = [] { return std::make_unique<tavik::packs::Loading>(); };
    tree.root().add_child(std::make_unique<tavik::app::MainScene>(std::move(setup)));
    return tree.run();
}
