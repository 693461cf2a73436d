#include "engine/scene3d/bone_attachment3d.h"

#include "engine/scene3d/skeleton3d.h"

namespace engine {

BoneAttachment3D::BoneAttachment3D(std::string name)
    : Node3D(std::move(name))
{
}

bool BoneAttachment3D::follow()
{
    auto const* skeleton = dynamic_cast<Skeleton3D const*>(parent());
    int const bone = skeleton ? skeleton->find_bone(m_bone_name) : -1;
    if (bone < 0)
        return false;
    set_transform(skeleton->bone_global_pose(bone));
    return true;
}

void BoneAttachment3D::process(double)
{
    follow();
}

}
