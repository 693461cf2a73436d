/*
 * Resolves relative paths and name patterns to nodes of a tree, and builds the path between two
 * nodes. The path functions rely on parent links and first-child-by-name lookups alone, so what
 * path_to builds leads find_node back to the same node as long as the tree stays unchanged. The
 * pattern search is a depth-first walk with a test on each node's name. Nothing is cached: each
 * call reads the tree as it stands.
 */
#include "engine/scene3d/node_paths.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// The bytes of the character that starts at `at`: a whole UTF-8 sequence, or one byte of anything else.
std::size_t char_length(std::string_view text, std::size_t at)
{
    auto const lead = static_cast<unsigned char>(text[at]);
    // A byte below 0xC0 is ASCII or a stray continuation byte and counts as one; 0xC3 gives 2,
    // 0xE2 gives 3, 0xF0 gives 4. The result is at least 1, so a caller that advances by it always
    // moves on.
    std::size_t const length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

}

Node* find_node(Node& from, std::string_view path)
{
    if (path.starts_with('/'))
        return nullptr;
    Node* at = &from;
    // Stepping above the top node or to a child that does not exist makes `at` null, which ends
    // the walk with nullptr.
    while (at) {
        auto const slash = path.find('/');
        // With no slash left, npos makes substr take the whole rest. "a/" ends in an empty part,
        // which stays on a.
        auto const part = path.substr(0, slash);
        if (part == "..")
            at = at->parent();
        else if (!part.empty() && part != ".")
            at = at->find_child(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return at;
}

std::optional<std::string> path_to(Node const& from, Node const& to)
{
    std::vector<Node const*> up;
    for (Node const* n = &from; n; n = n->parent())
        up.push_back(n);
    std::vector<Node const*> down;
    Node const* common = nullptr;
    for (Node const* n = &to; n; n = n->parent()) {
        // The first node on the way up from `to` that is also on the way up from `from` is their
        // nearest common ancestor. By then `down` holds the nodes below it, deepest first, hence
        // the reversed loop further on.
        if (std::find(up.begin(), up.end(), n) != up.end()) {
            common = n;
            break;
        }
        down.push_back(n);
    }
    if (!common)
        return std::nullopt;
    std::string path;
    for (Node const* n = &from; n != common; n = n->parent())
        path += path.empty() ? ".." : "/..";
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        Node const* n = *it;
        auto const& name = n->name();
        // n lies below the common ancestor, so it has a parent. Comparing with find_child turns
        // down a later sibling of the same name, since the path would lead to the first one.
        bool const followable = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
            && n->parent()->find_child(name) == n;
        if (!followable)
            return std::nullopt;
        path += (path.empty() ? "" : "/") + name;
    }
    return path.empty() ? std::string(".") : path;
}

bool name_matches(std::string_view pattern, std::string_view name)
{
    if (pattern.empty())
        return false;
    // Greedy, with one point to go back to: the last "*" and where its run ends so far. Never worse than the
    // pattern's length times the name's.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += char_length(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries the rest of the pattern again.
            // "*ab" on "aab": the star takes nothing, "a" matches, "b" fails on the second "a";
            // then the star takes the first "a" and "ab" matches what is left.
            p = star + 1;
            resume += char_length(name, resume);
            n = resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which can match nothing, may remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Node* find_first(Node& root, std::function<bool(Node const&)> const& test)
{
    // The nodes still to visit, the next one on top.
    std::vector<Node*> stack { &root };
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (test(*node))
            return node;
        // Pushed last to first, so that the first child is on top and its whole subtree is visited
        // before its siblings.
        for (std::size_t i = node->child_count(); i > 0; --i)
            stack.push_back(node->child(i - 1));
    }
    return nullptr;
}

Node* find_descendant(Node& root, std::string_view pattern)
{
    if (pattern.empty())
        return nullptr;
    return find_first(root, [&](Node const& n) { return &n != &root && name_matches(pattern, n.name()); });
}

}
