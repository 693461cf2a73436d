#pragma once

// Makes the stand-ins known to the class registry by the names the app asks for ("TavikCore", "LocalHouse",
// "DisplayRate", "HtmlShell" and the Android page host's class path, the last two as classes of a plug-in
// opened on first use).
// Main calls it once, before the scene tree starts; tests call it on a registry of their own.

#include "engine/os/class_registry.h"

namespace native {

void register_classes(engine::ClassRegistry& registry);

}
