/*
 * Checks how nodes enter, become ready, move and leave, using probes that write each hook to one
 * shared log. Attaching a branch to a tree's root sets off the hooks, stepping the tree processes
 * the nodes, and the log is then compared as a whole, so a wrong order fails as well as a missing
 * call. Lookups by name and by group are checked against the order of the tree, not the order in
 * which nodes were added to a group.
 */
#include "engine/scene/node.h"

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "tests/unit/engine/scene/probe.h"

#include <gtest/gtest.h>

using engine::Node;
using engine::SceneTree;
using tavik::test::Probe;
using tavik::test::probe;
using Log = std::vector<std::string>;

namespace {

// A { B { C }, D }, built outside any tree.
std::unique_ptr<Probe> branch(Log& log)
{
    // add_child takes ownership and returns a reference to the added node, so b stays valid for as
    // long as a owns it.
    auto a = probe("A", log);
    auto& b = a->add_child(probe("B", log));
    b.add_child(probe("C", log));
    a->add_child(probe("D", log));
    return a;
}

}

TEST(Node, EntersParentFirstReadiesChildrenFirstAndLeavesLastChildFirst)
{
    engine::ManualClock clock;
    // Declared before the tree and so destroyed after it: probes freed along with the tree still
    // write their last line here.
    Log log;
    SceneTree tree(clock);
    Probe& a = tree.root().add_child(branch(log));
    // The whole branch enters before any node is ready. Ready then goes from the leaves up, so a
    // node can rely on its children: C comes before B, and A is last.
    EXPECT_EQ(log, (Log { "enter A", "enter B", "enter C", "enter D", "ready C", "ready B", "ready D", "ready A" }));
    EXPECT_TRUE(a.is_ready());
    EXPECT_EQ(a.tree(), &tree);

    log.clear();
    // Taking hands ownership back, so the nodes leave the tree but live on, and the log shows
    // exits without any "free" line.
    std::unique_ptr<Node> taken = tree.root().take_child(a);
    ASSERT_TRUE(taken);
    EXPECT_EQ(log, (Log { "exit D", "exit C", "exit B", "exit A" }));
    EXPECT_EQ(taken->tree(), nullptr);
    EXPECT_EQ(taken->parent(), nullptr);
    EXPECT_EQ(taken->child(0)->child(0)->tree(), nullptr);

    // Back in: entered again, but ready is once in a node's life.
    log.clear();
    tree.root().add_child(std::move(taken));
    EXPECT_EQ(log, (Log { "enter A", "enter B", "enter C", "enter D" }));
}

TEST(Node, ChildAddedFromReadyEntersOnceAndIsReadyAtOnce)
{
    engine::ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto a = probe("A", log);
    // Runs inside A's own ready, when A is already in the tree. The new child therefore enters and
    // is ready within add_child, and the walk that is still going on must not enter it a second
    // time.
    a->on_ready = [&log](Probe& self) {
        auto& late = self.add_child(probe("Late", log));
        EXPECT_TRUE(late.is_ready());
    };
    a->add_child(probe("B", log));
    tree.root().add_child(std::move(a));
    EXPECT_EQ(log, (Log { "enter A", "enter B", "ready B", "ready A", "enter Late", "ready Late" }));
}

TEST(Node, TakeChildRefusesStrangers)
{
    Log log;
    auto a = probe("A", log);
    auto stranger = probe("S", log);
    EXPECT_EQ(a->take_child(*stranger), nullptr);
    EXPECT_FALSE(a->remove_child(*stranger));
    // Outside a tree, remove frees at once.
    auto& b = a->add_child(probe("B", log));
    EXPECT_TRUE(a->remove_child(b));
    EXPECT_EQ(log.back(), "free B");
    EXPECT_EQ(a->child_count(), 0u);
}

TEST(Node, MovedChildIsProcessedInItsNewPlaceFromTheNextFrame)
{
    engine::ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto& main = tree.root().add_child(probe("Main", log));
    main.add_child(probe("A", log));
    auto& b = main.add_child(probe("B", log));
    auto& late = main.add_child(probe("Late", log));
    // In the first step Late is reached last and moves itself to the front, after A and B had
    // their turn. The second step, logged alone, shows the new order.
    late.on_process = [&main](Probe& self) { main.move_child(self, 0); };
    tree.step();
    log.clear();
    tree.step();
    EXPECT_EQ(log, (Log { "process Main", "process Late", "process A", "process B" }));

    // The children are now Late, A and B, so index 99 is cut down to 2, where B already stands.
    EXPECT_TRUE(main.move_child(b, 99)) << "past the end: the last place";
    EXPECT_EQ(main.child(2), &b);
    auto stranger = probe("S", log);
    EXPECT_FALSE(main.move_child(*stranger, 0));
}

TEST(Node, FindsByNameAnywhereInTreeOrder)
{
    engine::ManualClock clock;
    Log log;
    SceneTree tree(clock);
    tree.root().add_child(probe("Core", log));
    auto& main = tree.root().add_child(probe("Main", log));
    // This Splash lies deeper than the other one but comes first in tree order, because all of
    // Main's branch precedes the next child of the root.
    auto& deep = main.add_child(probe("Shell", log)).add_child(probe("Splash", log));
    tree.root().add_child(probe("Splash", log));

    EXPECT_EQ(tree.find("Splash"), &deep);
    EXPECT_EQ(tree.find("root"), &tree.root());
    EXPECT_EQ(tree.find("Nobody"), nullptr);
    EXPECT_EQ(tree.find_as<Probe>("Core"), tree.root().child(0));
    EXPECT_EQ(main.find_child("Splash"), nullptr) << "find_child looks at direct children only";
    EXPECT_EQ(main.find_child("Shell"), main.child(0));
}

TEST(Node, GroupsAreFoundInTreeOrderAndOnlyInTheTree)
{
    engine::ManualClock clock;
    Log log;
    SceneTree tree(clock);
    auto& a = tree.root().add_child(probe("A", log));
    auto& a1 = a.add_child(probe("A1", log));
    auto& b = tree.root().add_child(probe("B", log));
    // Joined in an order unlike the tree's.
    b.add_to_group("hud");
    a1.add_to_group("hud");
    a.add_to_group("hud");
    // Joining twice counts once: the list below holds A a single time, and one removal is enough
    // to take it out.
    a.add_to_group("hud");

    EXPECT_EQ(tree.nodes_in_group("hud"), (std::vector<Node*> { &a, &a1, &b }));
    EXPECT_EQ(tree.first_in_group("hud"), &a);

    a.remove_from_group("hud");
    EXPECT_EQ(tree.first_in_group("hud"), &a1);

    // The taken node keeps its own group membership, but the tree no longer lists it. Only B is
    // left, and once B leaves the group, the group is gone.
    auto taken = a.take_child(a1);
    EXPECT_TRUE(taken->is_in_group("hud"));
    EXPECT_EQ(tree.nodes_in_group("hud"), (std::vector<Node*> { &b }));
    b.remove_from_group("hud");
    EXPECT_FALSE(tree.has_group("hud"));
    EXPECT_EQ(tree.first_in_group("hud"), nullptr);

    // Membership travels with the node.
    b.add_child(std::move(taken));
    EXPECT_TRUE(tree.has_group("hud"));
    EXPECT_EQ(tree.first_in_group("hud")->name(), "A1");
}
