#include "engine/scene3d/node3d.h"

namespace engine {

Node3D::Node3D(std::string name)
    : Node(std::move(name))
    , m_life(std::make_shared<char>())
{
}

}
