#pragma once

// A node that follows a named bone of the skeleton it is placed under: each frame (or on follow()) its
// transform becomes that bone's current pose in the skeleton's space, so its children ride on the bone.

#include "engine/scene3d/node3d.h"

#include <string>

namespace engine {

class BoneAttachment3D : public Node3D {
public:
    explicit BoneAttachment3D(std::string name = {});

    std::string const& bone_name() const { return m_bone_name; }
    void set_bone_name(std::string name) { m_bone_name = std::move(name); }

    // Takes the bone's pose now; false, leaving the transform, when the parent is no skeleton or lacks the
    // bone.
    bool follow();

protected:
    void process(double delta) override;

private:
    std::string m_bone_name;
};

}
