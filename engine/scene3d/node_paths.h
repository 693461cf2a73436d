#pragma once

// Finding nodes: by a relative path ("..", "Body/Skeleton", "../Model/Skeleton", "." for the node itself), by a
// name pattern among a node's descendants, and the path from one node to another.

#include "engine/scene/node.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The node the path leads to from `from`, or nullptr. Parts are separated by "/": ".." is the parent, "." and
// empty parts stay, a name is the first child of that name. An absolute path (starting with "/") is not taken.
Node* find_node(Node& from, std::string_view path);

// The path that find_node() takes from `from` to `to`: "." for the node itself, ".." for each step up to their
// nearest common ancestor, then the names down ("../Model/Skeleton"). None when they share no tree, or when a
// name on the way down is empty or holds "/" (find_node could not follow it), or is not the first child of that
// name.
std::optional<std::string> path_to(Node const& from, Node const& to);

// The name pattern of find_descendant: "*" matches any run of characters, "?" any one, every other character
// itself (a character is a whole UTF-8 sequence); case counts. An empty pattern matches nothing.
bool name_matches(std::string_view pattern, std::string_view name);

// The first node from root in depth-first order (root itself first, each node before its children, children in
// order) that passes the test, or nullptr. The walk keeps its own stack, so a deep tree cannot exhaust the
// thread's.
Node* find_first(Node& root, std::function<bool(Node const&)> const& test);

// The first descendant of root (depth first, each node before its children, children in order; root itself
// excluded) whose name matches the pattern, or nullptr.
Node* find_descendant(Node& root, std::string_view pattern);

}
