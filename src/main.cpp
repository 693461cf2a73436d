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
#include "native/match/match_stand_in.h"
#include "src/app/main_scene.h"
#include "src/app/native_bridge.h"
#include "src/app/quit_on_signal.h"
#include "src/app/version.h"
#include "src/core/core.h"
#include "src/packs/launch.h"
#include "src/packs/packs.h"

int main(int argc, char** argv)
{
    auto args = engine::Arguments::parse(argc, argv);
    if (!args.ok()) {
        engine::fault("tavik: " + args.detail());
        return 2;
    }
    engine::set_arguments(args.value());
    if (args->user_dir())
        engine::set_user_dir(*args->user_dir());
    if (args->content())
        engine::set_content_dir(*args->content());

    engine::Platform facts = engine::detect_platform();
    facts.headless = args->headless();
    engine::set_platform(facts);

    // Providers of outside classes register them here, before the tree starts (engine/os/class_registry.h).
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());

    engine::SceneTree tree;
    // The nodes made once for all scenes, in this order: Packs first, so every later reader of the packaged
    // resources sees the packs mounted at start.
    tree.root().add_child(std::make_unique<tavik::packs::Packs>());
    // Nothing is drawn headless; without a display frames are drawn offscreen, with one in a window.
    auto drawing = engine::open_drawing(tree);
    engine::say(tavik::app::version_line());
    tree.root().add_child(std::make_unique<tavik::core::Core>());
    tree.root().add_child(std::make_unique<tavik::app::NativeBridge>());
    tree.root().add_child(std::make_unique<tavik::app::QuitOnSignal>());
    tavik::app::MainScene::Setup setup;
    setup.splash_image = [] { return tavik::packs::Launch::splash_image(); };
    tree.root().add_child(std::make_unique<tavik::app::MainScene>(std::move(setup)));
    return tree.run();
}
