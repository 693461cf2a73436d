#pragma once

// The node that plays a model's clips. Its root node setting is the path, from the player, of the node from
// which the clips' track paths are resolved (".." by default: the player's parent).

#include "engine/scene/node.h"

#include <string>

namespace engine {

class AnimationPlayer : public Node {
public:
    explicit AnimationPlayer(std::string name = {});

    std::string const& root_node() const { return m_root_node; }
    void set_root_node(std::string path) { m_root_node = std::move(path); }

private:
    std::string m_root_node { ".." };
};

}
