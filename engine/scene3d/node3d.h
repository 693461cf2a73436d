#pragma once

// 3D nodes: a node with a local transform (relative to its parent) and a small map of metadata. A Watch is a
// handle that tells whether its node still lives, for callers that keep a node they do not own.

#include "engine/scene/node.h"
#include "engine/scene3d/transform3d.h"
#include "engine/value/value.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Node3D : public Node {
public:
    explicit Node3D(std::string name = {});

    Transform3D const& transform() const { return m_transform; }
    void set_transform(Transform3D const& transform) { m_transform = transform; }

    // nullptr when the node has no such entry.
    Value const* meta(std::string_view key) const { return m_meta.find(key); }
    void set_meta(std::string_view key, Value value) { m_meta.set(key, std::move(value)); }

    // A handle that gives the node while it lives, and nullptr once it has been destroyed. Main thread only.
    class Watch {
    public:
        Watch() = default;
        Node3D* get() const { return m_life.expired() ? nullptr : m_node; }

    private:
        friend class Node3D;
        Watch(Node3D* node, std::weak_ptr<void const> life)
            : m_node(node)
            , m_life(std::move(life))
        {
        }

        Node3D* m_node { nullptr };
        std::weak_ptr<void const> m_life;
    };
    Watch watch() { return Watch(this, m_life); }

private:
    Transform3D m_transform;
    Dict m_meta;
    // Dies with the node; watches hold it weakly.
    std::shared_ptr<void const> m_life;
};

}
