#include "engine/draw/renderer.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"
#include "src/app/version.h"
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

    engine::SceneTree tree;
    tree.root().add_child(std::make_unique<tavik::packs::Packs>());
    // Nothing is drawn headless; without a display frames are drawn offscreen, with one in a window.
    auto drawing = engine::open_drawing(tree);
    engine::say(tavik::app::version_line());
    tree.quit(0);
    return tree.run();
}
