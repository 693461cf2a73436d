#include "engine/scene3d/animation_player.h"

namespace engine {

AnimationPlayer::AnimationPlayer(std::string name)
    : Node(std::move(name))
{
}

}
