#pragma once

// A skeleton: a 3D node holding bones. Each bone has a name, a parent bone (or none), a rest transform and a
// current pose, both relative to its parent bone; a bone's pose in the skeleton's own space is the product of
// the poses down its chain. A bone's parent is always a bone added before it, so chains end.

#include "engine/scene3d/node3d.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Skeleton3D : public Node3D {
public:
    explicit Skeleton3D(std::string name = {});

    // Adds a bone posed at its rest and gives its index; -1, adding nothing, when the name is empty, already
    // taken or holds ":" or "/" (which separate a track path from its bone), or the parent is neither -1 nor
    // an existing bone.
    int add_bone(std::string name, int parent, Transform3D const& rest);

    int bone_count() const { return static_cast<int>(m_bones.size()); }
    // The index of the bone of that name, or -1.
    int find_bone(std::string_view name) const;

    // For an index out of range: the empty name, parent -1 and the identity.
    std::string_view bone_name(int bone) const;
    int bone_parent(int bone) const;
    Transform3D bone_rest(int bone) const;
    Transform3D bone_pose(int bone) const;
    // The pose relative to the skeleton: the parents' poses times the bone's own.
    Transform3D bone_global_pose(int bone) const;

    // Ignored for an index out of range.
    void set_bone_pose(int bone, Transform3D const& pose);
    // Every bone back to its rest.
    void reset_poses();

private:
    struct Bone {
        std::string name;
        int parent { -1 };
        Transform3D rest;
        Transform3D pose;
    };

    Bone const* bone_at(int bone) const;

    std::vector<Bone> m_bones;
};

}
