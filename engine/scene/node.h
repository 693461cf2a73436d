#pragma once

// Nodes: named objects in a tree. A parent owns its children (in order); a child keeps a raw pointer back to
// its parent. A node is in a scene tree when its topmost ancestor is that tree's root.
//
// Hooks, all on the main thread:
// - enter_tree: the node joined a tree; it runs before its children's.
// - ready: once in the node's life, the first time it is in a tree, after every child of it has had ready.
// - process(delta): once a frame, in tree order (a parent before its children, children in order), with the
//   seconds since the frame before.
// - exit_tree: the node leaves the tree; its children leave first, the last one first. `tree()` still
//   answers during the hook.
//
// Changing the tree from a hook is safe. A child added to a node inside a tree enters (and has ready) at
// once. During a frame's processing, a node added is first processed in the next frame, and a node taken out
// or queued for freeing (or under one that is) is not processed again.

#include "engine/scene/forward.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Node {
public:
    explicit Node(std::string name = {});
    virtual ~Node();
    Node(Node const&) = delete;
    Node& operator=(Node const&) = delete;

    std::string const& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }

    Node* parent() const { return m_parent; }
    // The tree the node is in, or nullptr.
    SceneTree* tree() const { return m_tree; }
    bool is_inside_tree() const { return m_tree != nullptr; }
    // Its ready hook has run.
    bool is_ready() const { return m_ready_done; }

    // Takes the child in as the last one and gives it back by reference; the reference holds while the child
    // stays in this node.
    template<typename T>
    T& add_child(std::unique_ptr<T> child)
    {
        static_assert(std::is_base_of_v<Node, T>, "children are nodes");
        T& added = *child;
        attach(std::unique_ptr<Node>(std::move(child)));
        return added;
    }

    // Takes the child out (it leaves the tree first) and hands it over; nullptr when it is not a child of
    // this node, or is already on its way out.
    std::unique_ptr<Node> take_child(Node& child);
    // Takes the child out and frees it: at the end of the frame when this node is in a tree, so the child may
    // be the node now running, else at once. False when it is not a child of this node.
    bool remove_child(Node& child);

    // Moves a child to the place `index` among its siblings (past the end: the last place). The new order is
    // the order nodes are processed and drawn in from the next frame on. False when it is not a child here.
    bool move_child(Node& child, std::size_t index);

    std::size_t child_count() const { return m_children.size(); }
    // nullptr past the end.
    Node* child(std::size_t index) const;
    // The first direct child with the name.
    Node* find_child(std::string_view name) const;
    template<typename T>
    T* find_child_as(std::string_view name) const
    {
        return dynamic_cast<T*>(find_child(name));
    }

    // Groups are names the tree can find nodes by (SceneTree::nodes_in_group).
    void add_to_group(std::string group);
    void remove_from_group(std::string_view group);
    bool is_in_group(std::string_view group) const;
    std::vector<std::string> const& groups() const { return m_groups; }

    // Frees the node (with its children) at the end of the current frame; until then it stays in place but is
    // not processed. Outside a tree there is no frame: the node is only marked, and freed at the end of the
    // first frame of a tree it joins (or by its owner). The root cannot be freed.
    void queue_free();
    bool is_queued_for_deletion() const { return m_queued; }

protected:
    virtual void enter_tree() { }
    virtual void ready() { }
    virtual void process(double delta) { (void)delta; }
    virtual void exit_tree() { }

private:
    friend class SceneTree;

    static constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);

    void attach(std::unique_ptr<Node> child);
    void propagate_enter(SceneTree& tree);
    void propagate_ready();
    void propagate_exit();
    // The node or one of its ancestors is queued for freeing.
    bool going() const;

    std::string m_name;
    Node* m_parent { nullptr };
    SceneTree* m_tree { nullptr };
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::string> m_groups;
    // Its place in the tree's list of nodes to process this frame.
    std::size_t m_walk_slot { NO_SLOT };
    bool m_ready_done { false };
    bool m_queued { false };
    bool m_leaving { false };
};

}
