// The main scene's developer views, chosen by page query keys: the arena preview and the gallery that replace
// the game (start-up ends with them), the tile probe beside it, and the input label in the dump.

#include "src/app/main_scene.h"

#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "native/dev_views.h"
#include "native/views/dev_views_stand_in.h"
#include "src/app/input_label.h"
#include "tests/unit/src/app/app_world.h"

#include <gtest/gtest.h>

#include <memory>

using tavik::test::AppWorld;
using tavik::test::Trace;

namespace {

// Prepares all that the views are loaded from before a test calls start(): the classes by name,
// and the content files that name them. A test then picks a view by its page address alone.
class DevViews : public AppWorld {
protected:
    DevViews()
    {
        // The files written below hold only class names, so the classes must be registered before
        // start() loads them.
        native::views::register_classes(engine::classes());
        write_content(native::ArenaPreview::SCENE, R"({"class": "TavikArenaPreview"})");
        write_content(native::Gallery::SCRIPT, "TavikGallery\n");
        write_content(native::TileProbe::SCRIPT, "TavikTileProbe\n");
        native->answer("frame", engine::Dict { { "screen", "home" } });
    }

    // Start-up keeps the session only after it has passed the views, so this call in the trace
    // tells a start-up that went on from one that a view ended.
    bool kept_session() const { return !traced("core.keep_session").empty(); }
};

}

TEST_F(DevViews, TheArenaPreviewReplacesTheGameAndEndsStartUp)
{
    // `practice` and `--smoke` are given along with the view to show that the view comes first:
    // named() stays false below. `map` is handed on to the preview and comes back in its dump.
    use_page("http://127.0.0.1/?view=arena&dump=1&map=mid&practice=ayla");
    use_args({ "--smoke" });
    auto& scene = start();
    ASSERT_NE(scene.preview(), nullptr);
    EXPECT_EQ(scene.match(), nullptr) << "the match is freed";
    EXPECT_FALSE(kept_session());
    EXPECT_FALSE(scene.named()) << "no developer run starts";
    EXPECT_NE(scene.perf(), nullptr) << "the steps before the views still ran";

    // The calls made during start-up are dropped first, so whatever stands under "core."
    // afterwards comes from this one step.
    trace.clear();
    trace_frames = true;
    tree.step();
    EXPECT_TRUE(traced("core.").empty()) << "the core is not stepped";
    auto const& dump = bridge->last();
    EXPECT_EQ(dump.get("arena").if_dict()->get("map"), engine::Value("mid"));
    EXPECT_EQ(dump.get("arena").if_dict()->get("scene"), engine::Value("arena_preview"));
    EXPECT_TRUE(dump.get("render").is_dict());
    // The dump has the preview's "arena" and the "render" part but not the game's "flow".
    EXPECT_FALSE(dump.contains("flow"));
}

TEST_F(DevViews, TheGalleryReplacesTheGameAndListensToTheParentPage)
{
    use_page("http://127.0.0.1/?gallery=1&room=KTRM");
    auto& scene = start();
    ASSERT_NE(scene.gallery(), nullptr);
    EXPECT_EQ(scene.gallery()->name(), "Gallery");
    EXPECT_EQ(scene.match(), nullptr);
    EXPECT_FALSE(kept_session());
    // This must stay word for word the message the scene would say, since a text that is never
    // said passes here too.
    EXPECT_FALSE(said("shell: ?room=KTRM is the page's (892g): with no page here there is no room to show, and the "
                      "link is dropped"))
        << "no links are followed";
    EXPECT_EQ(bridge->gallery_ready(), R"({"gallery":"ready"})");
    // The gallery leaves the function that answers the parent page with the bridge. The next line
    // calls it, so the test has to stop here if it is empty.
    ASSERT_TRUE(bridge->gallery_answer());
    EXPECT_EQ(bridge->gallery_answer()(R"({"show": "ember"})"), R"({"shown":"ember","tiles":1})");

    trace_frames = true;
    trace.clear();
    tree.step();
    EXPECT_TRUE(traced("core.").empty());
    EXPECT_FALSE(scene.make_match()) << "no match is made while the gallery is open";
}

TEST_F(DevViews, TheTileProbeRunsBesideTheGameAndAsksTheArena)
{
    use_page("http://127.0.0.1/?tiles=forest_edge");
    auto& scene = start();
    ASSERT_NE(scene.tile_probe(), nullptr);
    EXPECT_EQ(scene.tile_probe()->name(), "TileProbe");
    // The value of `tiles` becomes the id in the request, and this is the only call the arena gets
    // during start-up.
    EXPECT_EQ(traced("arena."), (Trace { R"(arena.relay {"flag":false,"id":"forest_edge","probe":"tiles"})" }));
    EXPECT_TRUE(kept_session()) << "start-up goes on";
    EXPECT_NE(scene.match(), nullptr);
}

TEST_F(DevViews, AViewWhoseFileIsMissingSaysSoAndStartUpStillEnds)
{
    // The constructor wrote this scene for every test, so it is taken away again before start().
    remove_content(native::ArenaPreview::SCENE);
    use_page("http://127.0.0.1/?view=arena");
    auto& scene = start();
    EXPECT_EQ(scene.preview(), nullptr);
    // A view that was asked for but will not load still ends start-up; the game does not take its
    // place.
    EXPECT_FALSE(kept_session());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.errors[0].starts_with("scenes/arena/preview.scene would not load")) << log.errors[0];
}

TEST_F(DevViews, TheInputLabelRecordsWhatTheWindowHearsAndTheDumpCarriesIt)
{
    // The events below enter through this renderer, which is built on the same tree the scene runs
    // in.
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(320, 200));
    use_page("http://127.0.0.1/?debug=input&dump=1");
    auto& scene = start();
    ASSERT_NE(scene.input_label(), nullptr);
    engine::InputEvent motion;
    motion.position = { 30, 40 };
    renderer.push_input(motion);
    motion.position = { 31, 41 };
    renderer.push_input(motion);
    // The dump is held in a variable because `input` points into it.
    auto const dump = scene.step(10.0);
    auto const* input = dump.get("input").if_array();
    ASSERT_NE(input, nullptr);
    // Two motions were pushed before the step but one entry comes out, holding the later x of 31:
    // a newer motion takes the place of the one before it.
    ASSERT_EQ(input->size(), 1u);
    EXPECT_EQ(input->get(0).if_dict()->get("x"), engine::Value(31));
}

TEST_F(DevViews, WithoutTheQueryThereIsNoLabelAndNoInputInTheDump)
{
    // The dump stays switched on, so the missing "input" can only come from the missing `debug`
    // key.
    use_page("http://127.0.0.1/?dump=1");
    auto& scene = start();
    EXPECT_EQ(scene.input_label(), nullptr);
    EXPECT_FALSE(scene.step(10.0).contains("input"));
}
