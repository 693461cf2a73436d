#pragma once

// The iOS display's refresh rate: an extension class of the app, made by CLASS_NAME where it is registered.
// The frame-rate policy asks it for the rate the game wants; when it takes one the engine's own frame cap is
// lifted. Main thread.

#include "engine/os/class_registry.h"

#include <string_view>

namespace native {

class DisplayRate : public engine::Object {
public:
    static constexpr std::string_view CLASS_NAME = "DisplayRate";

    // Asks the display for this many frames a second; true when it took the rate.
    virtual bool set_rate(int fps) = 0;
};

}
