/*
 * Checks how nodes are found by relative path, by name pattern and by predicate. One small tree
 * with two siblings of the same name serves most tests, since that is where paths and search order
 * become ambiguous. path_to and find_node are tested as a pair: a path from the first must lead
 * the second to the same node.
 */
#include "engine/scene3d/node_paths.h"

#include <gtest/gtest.h>

namespace {

using engine::Node;

// Model { Body { Skeleton, Player }, Eye, Body }, the second Body being unreachable by name.
struct Tree {
    // Members are built in declaration order, so model must come before its children and body
    // before skeleton and player. That order is also the child order the depth-first tests count
    // on.
    Node model { "Model" };
    Node& body { model.add_child(std::make_unique<Node>("Body")) };
    Node& skeleton { body.add_child(std::make_unique<Node>("Skeleton")) };
    Node& player { body.add_child(std::make_unique<Node>("Player")) };
    Node& eye { model.add_child(std::make_unique<Node>("Eye")) };
    Node& twin { model.add_child(std::make_unique<Node>("Body")) };
};

TEST(NodePaths, FindNodeFollowsRelativePaths)
{
    Tree t;
    struct Case {
        std::string_view path;
        Node* found;
    };
    // Paths start at player. "../..//./Body/Skeleton" climbs to model, passes over the empty and
    // "." steps, then takes the first Body. Climbing past the root gives null, and so does a
    // leading slash.
    Case const cases[] = {
        { "", &t.player },
        { ".", &t.player },
        { "..", &t.body },
        { "../Skeleton", &t.skeleton },
        { "../../Eye", &t.eye },
        { "../..//./Body/Skeleton", &t.skeleton },
        { "../../../..", nullptr },
        { "Nothing", nullptr },
        { "/Model", nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(engine::find_node(t.player, c.path), c.found);
    }
}

TEST(NodePaths, PathToIsWhatFindNodeFollows)
{
    Tree t;
    Node stray("Stray");
    struct Case {
        Node const* from;
        Node const* to;
        std::optional<std::string> path;
    };
    // From eye, ".." reaches model and "Body/Skeleton" goes down again. The twin gets no path
    // because "../Body" would lead to the first Body, and stray shares no ancestor with eye.
    Case const cases[] = {
        { &t.skeleton, &t.skeleton, "." },
        { &t.body, &t.skeleton, "Skeleton" },
        { &t.player, &t.skeleton, "../Skeleton" },
        { &t.eye, &t.skeleton, "../Body/Skeleton" },
        { &t.skeleton, &t.model, "../.." },
        { &t.eye, &t.twin, std::nullopt },
        { &t.eye, &stray, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.to->name());
        auto const path = engine::path_to(*c.from, *c.to);
        EXPECT_EQ(path, c.path);
        if (path) {
            // The cast is sound because the nodes themselves are not const, only the pointers in
            // the table.
            EXPECT_EQ(engine::find_node(const_cast<Node&>(*c.from), *path), c.to);
        }
    }
}

TEST(NodePaths, NamePatterns)
{
    struct Case {
        std::string_view pattern;
        std::string_view name;
        bool matches;
    };
    Case const cases[] = {
        { "hand_r", "hand_r", true },
        { "hand_r", "Hand_r", false },
        { "", "", false },
        { "*", "", true },
        { "*", "anything", true },
        { "hand*", "hand", true },
        { "*_r", "hand_r", true },
        { "*_r", "hand_l", false },
        { "h?nd", "hand", true },
        { "h?nd", "hnd", false },
        { "?", "ü", true },
        { "??", "ü", false },
        { "*a*b", "xaxxab", true },
        { "*a*b", "xaxxa", false },
        { "a*b*c", "abxbc", true },
        { "*tip", "tip_tip", true },
        { "**", "x", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::string(c.name));
        EXPECT_EQ(engine::name_matches(c.pattern, c.name), c.matches);
    }
}

TEST(NodePaths, FindDescendantTakesTheFirstInDepthFirstOrder)
{
    Tree t;
    auto& deep_eye = t.skeleton.add_child(std::make_unique<Node>("Eye"));
    EXPECT_EQ(engine::find_descendant(t.model, "Eye"), &deep_eye) << "Body's subtree comes before the later Eye";
    // Both Body nodes match; the one added first wins.
    EXPECT_EQ(engine::find_descendant(t.model, "B*"), &t.body);
    EXPECT_EQ(engine::find_descendant(t.model, "Model"), nullptr) << "the root itself is left out";
    EXPECT_EQ(engine::find_descendant(t.model, ""), nullptr);
    EXPECT_EQ(engine::find_descendant(t.body, "P?ayer"), &t.player);

    // find_first starts with the root itself.
    auto const named = [](std::string_view name) { return [name](Node const& n) { return n.name() == name; }; };
    EXPECT_EQ(engine::find_first(t.model, named("Model")), &t.model);
    EXPECT_EQ(engine::find_first(t.model, named("Eye")), &deep_eye);
    EXPECT_EQ(engine::find_first(t.body, named("Absent")), nullptr);
}

}
