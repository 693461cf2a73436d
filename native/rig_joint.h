#pragma once

// The native core's joint record: where one role of a model sits, for the core to read the model's pose live
// and in its clips. The rig roles make it (tavik::presentation::RigRoles::native); the core reads it.
//
// The pointers borrow: the skeleton, player and marker node belong to the model's scene tree and must outlive
// every read of the record.

#include "engine/scene3d/animation_player.h"
#include "engine/scene3d/skeleton3d.h"

#include <glm/vec3.hpp>

#include <string>

namespace native {

struct RigJoint {
    // The model's file, from its root's metadata entry "model".
    std::string file;
    engine::Skeleton3D* skeleton { nullptr };
    engine::AnimationPlayer* player { nullptr };
    // From the player's root node to the skeleton, as clip track paths begin.
    std::string path;
    // The bone that carries the role in the live pose, or -1.
    int live_bone { -1 };
    // live_tip applies to live_bone.
    bool live_tipped { false };
    // An offset in the live bone's own space.
    glm::dvec3 live_tip { 0.0 };
    // The marker node that carries the role when no bone does.
    engine::Node3D* live_node { nullptr };
    // The bone whose clip tracks carry the role, or -1.
    int clip_bone { -1 };
    // An offset in the clip bone's own space.
    glm::dvec3 clip_tip { 0.0 };
};

}
