// A recorded moment replayed by the client's own nodes in a process of its own: the driver that a developer
// page would be, natively. It records a short practice match of the house as seat 1's frames, then runs the
// stand-in core, the Bridge with a native page address that asks for the moment, and the main scene with the
// harnesses plugged in, until the moment has been drawn. It prints what the core was seeded with and ends
// with 0, or with 1 when the moment is never drawn.
//
//   moment_run [--headless] --frames=FOLDER --page=ADDRESS [--layer=FOLDER]
//
// FOLDER/<scenario>/seat-1.frames.jsonl is written from the house; --layer lays a folder of packaged files
// (the stages under verify/stages/) over the content folder.

#include "engine/io/resource_loader.h"
#include "engine/io/resources.h"
#include "engine/os/arguments.h"
#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "native/core/core_stand_in.h"
#include "native/core/frame_recorder.h"
#include "native/house/match.h"
#include "native/match/match_stand_in.h"
#include "native/register.h"
#include "src/app/main_scene.h"
#include "src/app/moment.h"
#include "src/shell/bridge.h"
#include "src/core/core.h"
#include "src/harness/plug_in.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace {

constexpr int MOST_FRAMES = 600;
constexpr int TICKS = 60;

std::string value_of(std::vector<std::string> const& args, std::string_view key)
{
    for (std::string_view arg : args) {
        if (arg.starts_with(key))
            return std::string(arg.substr(key.size()));
    }
    return {};
}

// Seat 1's frames of a practice match against a still bot, TICKS ticks long.
bool record(std::filesystem::path const& folder)
{
    native::house::Options options;
    options.seed = 923;
    options.hero = "ildirim";
    options.practice = true;
    options.still_bots = true;
    auto match = native::house::Match::open(options);
    auto recorder = native::core::FrameRecorder::open(folder);
    if (!match.ok() || !recorder.ok())
        return false;
    bool written = recorder->heard(1, match.value()->start_frame(1)).ok();
    for (int i = 0; i < TICKS && written; ++i) {
        match.value()->step();
        written = recorder->heard(1, match.value()->tick_frame(1)).ok();
    }
    return written;
}

// Ends the run once the moment is drawn, and says what the core holds.
class Watch final : public engine::Node {
public:
    Watch(tavik::app::MainScene& scene, tavik::core::Core& core)
        : Node("Watch")
        , m_scene(scene)
        , m_core(core)
    {
    }

protected:
    void process(double) override
    {
        if (m_scene.moment_runner().drawn_ready) {
            auto* stand_in = dynamic_cast<native::core::CoreStandIn*>(m_core.core_object());
            engine::Dict const* presentation
                = stand_in ? stand_in->choreography_seed().get("presentation").if_dict() : nullptr;
            std::string abilities;
            for (auto const& item : presentation ? *presentation : engine::Dict {})
                abilities += (abilities.empty() ? "" : ",") + item.key;
            engine::say(fmt::format("moment: drawn at {} us, laid={}, the core's seed plays {}",
                m_scene.moment_runner().at, m_scene.stage_laid ? "yes" : "no", abilities.empty() ? "-" : abilities));
            tree()->quit(0);
        } else if (++m_frames >= MOST_FRAMES) {
            engine::fault("moment: never drawn");
            tree()->quit(1);
        }
    }

private:
    tavik::app::MainScene& m_scene;
    tavik::core::Core& m_core;
    int m_frames { 0 };
};

}

int main(int argc, char** argv)
{
    auto args = engine::Arguments::parse(argc, argv);
    if (!args.ok()) {
        engine::fault("moment_run: " + args.detail());
        return 2;
    }
    engine::set_arguments(args.value());
    std::string const frames = value_of(args->user(), "--frames=");
    std::string const page = value_of(args->user(), "--page=");
    std::string const layer = value_of(args->user(), "--layer=");
    if (frames.empty() || page.empty()) {
        engine::fault("moment_run: --frames= and --page= are needed");
        return 2;
    }
    engine::Platform facts = engine::detect_platform();
    facts.headless = args->headless();
    engine::set_platform(facts);
    if (!layer.empty())
        engine::resources().push(engine::folder_layer(layer));

    auto const query = tavik::app::BridgeContract::query_of(page);
    std::string const moment(query.get("moment").string_or());
    std::string const scenario = moment.substr(0, moment.rfind('@'));
    if (!tavik::app::Moment::plain_name(scenario) || !record(std::filesystem::path(frames) / scenario)) {
        engine::fault("moment_run: the house's frames could not be recorded");
        return 1;
    }

    native::register_classes(engine::classes());
    native::match::register_classes(engine::classes());
    engine::add_scene_type(engine::loader());
    engine::SceneTree tree;
    tavik::harness::plug_words();
    auto made = std::make_unique<tavik::core::Core>();
    tavik::harness::plug_core(*made);
    auto& core = tree.root().add_child(std::move(made));
    auto& bridge = tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
    bridge.set_native_address(page);
    tavik::app::MainScene::Setup setup;
    tavik::harness::plug_runs(setup);
    auto scene = std::make_unique<tavik::app::MainScene>(std::move(setup));
    scene->frames_dir = frames;
    auto& main_scene = tree.root().add_child(std::move(scene));
    tree.root().add_child(std::make_unique<Watch>(main_scene, core));
    return tree.run();
}
