#pragma once

// What the match scene plays through: the native core's input calls, as the app's `Core` node offers them. The
// scene finds the node by its name (NODE) under the tree's root and reaches it only through this class.
//
// Each call returns the lines the core made of the input. press, slot, stick, attack and choose also send them
// to the server; aim_along and attack_aim only return them. `wall_ms` none means now. Main thread.

#include "engine/value/value.h"
#include "native/tavik_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native {

class InputCalls {
public:
    static constexpr std::string_view NODE = "Core";

    using Wall = std::optional<double>;

    virtual ~InputCalls() = default;

    // `action` a Press word; `under` the unit under the pointer, -1 for none.
    virtual Lines press(std::string const& action, Point ground, std::int64_t under, Wall wall_ms = {}) = 0;
    // A Slot word, its SlotEdge ("down", "up") and the Device word.
    virtual Lines slot(std::string const& slot_word, std::string const& edge, std::string const& device, Point ground,
        Wall wall_ms = {})
        = 0;
    // The stick's direction; (0, 0) lets go.
    virtual Lines stick(std::int64_t x, std::int64_t y, Wall wall_ms = {}) = 0;
    virtual Lines attack(bool on, Wall wall_ms = {}) = 0;
    virtual Lines choose(std::string const& word, Wall wall_ms = {}) = 0;
    virtual Lines aim_along(std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along = 0, Wall wall_ms = {})
        = 0;
    virtual Lines attack_aim(
        std::int64_t x, std::int64_t y, std::int64_t tilt, std::int64_t along = 0, Wall wall_ms = {})
        = 0;
    // One step of the core's flow with a flow input record: the way out of a match.
    virtual engine::Array flow(engine::Dict const& input, Wall wall_ms = {}) = 0;
};

}
