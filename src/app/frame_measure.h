#pragma once

// The frame-rate measure: on phones, once per build of the code and scripts, how long each frame of a real
// match keeps the device busy, stored in the device file under "fps_measured".
//
// This holds what start-up needs: when a measure is due, the scripts key, and the node with the members the
// main scene sets and the per-frame call it makes. The sampling itself comes with the frame-rate issue; until
// then the node only remembers what it is told.
//
// Main thread.

#include "engine/scene/node.h"
#include "engine/value/value.h"

#include <functional>
#include <string>
#include <string_view>

namespace tavik::app {

class FrameMeasure final : public engine::Node {
public:
    static constexpr std::string_view NAME = "FrameMeasure";
    // The scripts key when no held pack of id "scripts" is recorded.
    static constexpr std::string_view SHIPPED = "shipped";

    FrameMeasure()
        : Node(std::string(NAME))
    {
    }

    // The device record's "fps_measured" is not an object, or was made under another binary or scripts key.
    static bool due(engine::Dict const& device, std::string_view binary_now, std::string_view scripts_now);
    // The hash of the held pack "scripts", else SHIPPED.
    static std::string scripts_now();

    // Set before the node enters the tree.
    std::function<void(std::string const& key, engine::Value const& value)> keep;
    std::function<void()> after = [] {};
    std::function<void()> stopped = [] {};
    std::string binary;
    std::string scripts;

    // At the very start of the main scene's per-frame work: whether the last frame showed the match.
    void began(bool in_match)
    {
        m_in_match = in_match;
        ++m_began;
    }
    bool in_match() const { return m_in_match; }
    int began_calls() const { return m_began; }

private:
    bool m_in_match { false };
    int m_began { 0 };
};

}
