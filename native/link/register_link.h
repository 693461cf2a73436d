#pragma once

// Makes the QUIC client known to the class registry under native::Link::CLASS_NAME ("Link"). Main calls it once,
// before the scene tree starts; tests call it on a registry of their own.

#include "engine/os/class_registry.h"

namespace native {

void register_link(engine::ClassRegistry& registry);

}
