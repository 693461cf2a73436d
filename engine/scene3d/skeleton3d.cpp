/*
 * Keeps the bones in one array, where a bone's index is its position, and works out poses by
 * following parent indices. Bones are only ever appended, so an index once given stays valid. The
 * getters share a lookup that gives null out of range; -1 is out of range too, which is how a
 * chain ends at a bone without a parent.
 */
#include "engine/scene3d/skeleton3d.h"

namespace engine {

Skeleton3D::Skeleton3D(std::string name)
    : Node3D(std::move(name))
{
}

int Skeleton3D::add_bone(std::string name, int parent, Transform3D const& rest)
{
    if (name.empty() || name.find_first_of(":/") != std::string::npos || find_bone(name) >= 0)
        return -1;
    // bone_count() is the index the new bone will get, so a bone can be neither its own parent nor
    // the child of a later one.
    if (parent < -1 || parent >= bone_count())
        return -1;
    m_bones.push_back(Bone { std::move(name), parent, rest, rest });
    return bone_count() - 1;
}

int Skeleton3D::find_bone(std::string_view name) const
{
    for (int i = 0; i < bone_count(); ++i) {
        if (m_bones[static_cast<std::size_t>(i)].name == name)
            return i;
    }
    return -1;
}

Skeleton3D::Bone const* Skeleton3D::bone_at(int bone) const
{
    return bone >= 0 && bone < bone_count() ? &m_bones[static_cast<std::size_t>(bone)] : nullptr;
}

std::string_view Skeleton3D::bone_name(int bone) const
{
    auto const* b = bone_at(bone);
    // The view points into the bone's own string; adding a bone can move the array and leave it
    // dangling.
    return b ? std::string_view(b->name) : std::string_view {};
}

int Skeleton3D::bone_parent(int bone) const
{
    auto const* b = bone_at(bone);
    return b ? b->parent : -1;
}

Transform3D Skeleton3D::bone_rest(int bone) const
{
    auto const* b = bone_at(bone);
    return b ? b->rest : Transform3D {};
}

Transform3D Skeleton3D::bone_pose(int bone) const
{
    auto const* b = bone_at(bone);
    return b ? b->pose : Transform3D {};
}

Transform3D Skeleton3D::bone_global_pose(int bone) const
{
    Transform3D global;
    // Walks from the bone up, putting each parent on the left: a chain 0, 1, 2 gives pose 0 * pose
    // 1 * pose 2.
    for (auto const* b = bone_at(bone); b; b = bone_at(b->parent))
        global = b->pose * global;
    return global;
}

void Skeleton3D::set_bone_pose(int bone, Transform3D const& pose)
{
    if (bone >= 0 && bone < bone_count())
        m_bones[static_cast<std::size_t>(bone)].pose = pose;
}

void Skeleton3D::reset_poses()
{
    for (auto& bone : m_bones)
        bone.pose = bone.rest;
}

}
