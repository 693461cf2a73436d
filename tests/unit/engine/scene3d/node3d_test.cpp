/*
 * Checks that a watch yields its node until the node is destroyed, and that metadata and the
 * transform read back as set.
 */
#include "engine/scene3d/node3d.h"

#include <gtest/gtest.h>

namespace {

TEST(Node3D, AWatchTellsWhenItsNodeIsGone)
{
    engine::Node3D root("root");
    auto& child = root.add_child(std::make_unique<engine::Node3D>("child"));
    auto const watch = child.watch();
    EXPECT_EQ(watch.get(), &child);

    // Taken out, the node still lives.
    auto taken = root.take_child(child);
    EXPECT_EQ(watch.get(), &child);
    // take_child passed ownership to taken, so this reset destroys the child and the watch must
    // turn null.
    taken.reset();
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(engine::Node3D::Watch().get(), nullptr);
}

TEST(Node3D, KeepsMetadataAndItsTransform)
{
    engine::Node3D node;
    // A key that was not set reads as null.
    EXPECT_EQ(node.meta("model"), nullptr);
    node.set_meta("model", "hero.glb");
    ASSERT_NE(node.meta("model"), nullptr);
    EXPECT_EQ(node.meta("model")->string_or(), "hero.glb");

    EXPECT_EQ(node.transform(), engine::Transform3D::identity());
    node.set_transform(engine::Transform3D::translation({ 1, 2, 3 }));
    EXPECT_EQ(node.transform().origin, glm::dvec3(1, 2, 3));
}

}
