/*
 * Checks the way from scene text to a live root node: reading accepts JSON that names a registered
 * class, and instantiating has the registry make that class and gives the node its name. The last
 * test goes through the resource loader, which needs the scene type added before its first
 * request. Failures come back as short reasons or as a null node.
 */
#include "engine/scene/packed_scene.h"

#include "engine/io/resources.h"
#include "engine/scene/scene_tree.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Derives from both bases because the registry makes objects, while the root of a scene has to be
// a node as well.
struct Board final : engine::Node, engine::Object {
    Board()
        : Node("Board")
    {
    }
};

// Can be registered and made like any other object, but has no node part, so instantiate has to
// return null for it.
struct NotANode final : engine::Object { };

engine::Bytes bytes_of(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

}

TEST(PackedScene, ReadsTheRootClassAndRefusesWhatCannotBeMade)
{
    engine::ClassRegistry registry;
    registry.add<Board>("Board");

    struct Case {
        std::string_view text;
        std::string_view why; // empty when read
    };
    // A class that is missing or not a string makes the text a bad_scene, as does text that is not
    // a JSON object. Only a well-formed scene whose class is not in the registry gives no_class.
    Case const cases[] = {
        { R"({"class": "Board", "name": "Main"})", "" },
        { R"({"class": "Board"})", "" },
        { R"({"class": "Stage"})", "no_class" },
        { R"({"class": 3})", "bad_scene" },
        { R"({"name": "Main"})", "bad_scene" },
        { R"(["Board"])", "bad_scene" },
        { "not json", "bad_scene" },
        { "", "bad_scene" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = engine::PackedScene::read("scenes/a.scene", bytes_of(c.text), registry);
        EXPECT_EQ(read.ok() ? "" : read.why(), c.why);
    }
}

TEST(PackedScene, MakesItsRootNamedAsTheFileSays)
{
    engine::ClassRegistry registry;
    registry.add<Board>("Board");
    registry.add<NotANode>("Plain");

    auto named = engine::PackedScene("a.scene", "Board", "Main").instantiate(registry);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name(), "Main");
    EXPECT_NE(dynamic_cast<Board*>(named.get()), nullptr);
    // An empty name leaves the one set by the constructor, here "Board".
    EXPECT_EQ(engine::PackedScene("a.scene", "Board", "").instantiate(registry)->name(), "Board");
    EXPECT_EQ(engine::PackedScene("a.scene", "Plain", "").instantiate(registry), nullptr) << "not a node";
    EXPECT_EQ(engine::PackedScene("a.scene", "Gone", "").instantiate(registry), nullptr);
}

TEST(PackedScene, TheLoaderReadsScenesInTheBackground)
{
    tavik::test::TempDir folder;
    std::ofstream(folder / "board.scene") << R"({"class": "Board"})";
    std::ofstream(folder / "stage.scene") << R"({"class": "Stage"})";
    engine::ClassRegistry registry;
    registry.add<Board>("Board");
    engine::Resources resources { engine::Resources::Layers { engine::folder_layer(folder.path()) } };
    engine::ResourceLoader loader(resources);
    engine::add_scene_type(loader, registry);

    ASSERT_TRUE(loader.request("board.scene", engine::PackedScene::TYPE));
    // Taken right after the request without any polling, so take has to cope with a load that is
    // still under way.
    auto taken = loader.take("board.scene");
    ASSERT_TRUE(taken.ok()) << taken.detail();
    auto const* scene = dynamic_cast<engine::PackedScene const*>(taken.value().get());
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->instantiate(registry), nullptr);

    // The class is already checked while loading, against the registry handed to add_scene_type,
    // so this fails before anything is instantiated.
    EXPECT_EQ(loader.load("stage.scene", engine::PackedScene::TYPE).why(), "no_class");
}
