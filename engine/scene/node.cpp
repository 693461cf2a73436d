/*
 * Keeps the ownership tree and walks the enter, ready and exit hooks through it. Attaching inside
 * a tree runs an enter pass down the new branch, then a ready pass with children first; taking out
 * runs the exit pass before ownership moves. Hooks may change the children midway, so the walks go
 * by index and hold no iterators.
 */
#include "engine/scene/node.h"

#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cassert>

namespace engine {

Node::Node(std::string name)
    : m_name(std::move(name))
{
}

Node::~Node() = default;

Node* Node::child(std::size_t index) const
{
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

Node* Node::find_child(std::string_view name) const
{
    for (auto const& child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

void Node::attach(std::unique_ptr<Node> child)
{
    assert(child && !child->m_parent && child.get() != this);
    Node& added = *child;
    added.m_parent = this;
    m_children.push_back(std::move(child));
    // A node on its way out takes children in but does not lead them into the tree it is leaving.
    if (m_tree && !m_leaving) {
        added.propagate_enter(*m_tree);
        added.propagate_ready();
    }
}

std::unique_ptr<Node> Node::take_child(Node& child)
{
    auto owns = [&child](auto const& c) { return c.get() == &child; };
    if (child.m_parent != this || child.m_leaving)
        return nullptr;
    if (child.m_tree)
        child.propagate_exit();
    // Exit hooks may have moved the children about: look again.
    auto it = std::find_if(m_children.begin(), m_children.end(), owns);
    if (it == m_children.end())
        return nullptr;
    std::unique_ptr<Node> taken = std::move(*it);
    m_children.erase(it);
    taken->m_parent = nullptr;
    return taken;
}

bool Node::remove_child(Node& child)
{
    // Read before take_child(), because an exit hook may take this node out too and clear m_tree.
    SceneTree* tree = m_tree;
    std::unique_ptr<Node> taken = take_child(child);
    if (!taken)
        return false;
    if (tree)
        tree->bury(std::move(taken));
    return true;
}

bool Node::move_child(Node& child, std::size_t index)
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [&child](auto const& c) { return c.get() == &child; });
    if (it == m_children.end())
        return false;
    std::unique_ptr<Node> moved = std::move(*it);
    m_children.erase(it);
    // Clamped after the erase: with children A, B, C, moving A to 2 gives B, C, A, and a larger
    // index is cut to 2.
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
    return true;
}

void Node::add_to_group(std::string group)
{
    if (is_in_group(group))
        return;
    if (m_tree)
        m_tree->group_joined(group);
    m_groups.push_back(std::move(group));
}

void Node::remove_from_group(std::string_view group)
{
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it == m_groups.end())
        return;
    if (m_tree)
        m_tree->group_left(group);
    // Erased last, because `group` may be a view of the very string that goes.
    m_groups.erase(it);
}

bool Node::is_in_group(std::string_view group) const
{
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

void Node::queue_free()
{
    // A tree's root has m_tree but no parent and is refused; a detached node has neither and is
    // marked.
    if (m_queued || (m_tree && !m_parent))
        return;
    m_queued = true;
    if (m_tree)
        m_tree->queue(*this);
}

bool Node::going() const
{
    for (Node const* node = this; node; node = node->m_parent) {
        if (node->m_queued)
            return true;
    }
    return false;
}

void Node::propagate_enter(SceneTree& tree)
{
    m_tree = &tree;
    tree.node_entered(*this);
    enter_tree();
    // By index: hooks may add children, which then enter on their own.
    for (std::size_t i = 0; i < m_children.size() && m_tree; ++i) {
        Node* c = m_children[i].get();
        // A child added by a hook has already entered through attach() and must not enter twice.
        if (!c->m_tree)
            c->propagate_enter(tree);
    }
}

void Node::propagate_ready()
{
    for (std::size_t i = 0; i < m_children.size() && m_tree; ++i) {
        Node* c = m_children[i].get();
        if (c->m_tree)
            c->propagate_ready();
    }
    // Taken out by a child's hook: ready waits for the next time the node is in a tree.
    if (m_tree && !m_ready_done) {
        // Set before the call, so a ready() that takes the node out and puts it back does not run
        // again.
        m_ready_done = true;
        ready();
    }
}

void Node::propagate_exit()
{
    // While this is set, attach() keeps newcomers out of the tree and take_child() refuses to take
    // this node.
    m_leaving = true;
    for (std::size_t i = m_children.size(); i-- > 0;) {
        // A hook may have shrunk the list below i; the count runs down until it is in range again.
        if (i >= m_children.size())
            continue;
        Node* c = m_children[i].get();
        if (c->m_tree)
            c->propagate_exit();
    }
    exit_tree();
    m_tree->node_exited(*this);
    m_tree = nullptr;
    m_leaving = false;
}

}
