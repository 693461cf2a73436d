#pragma once

// A frame as the wire carries it (docs/wire.md): compact JSON with the keys in the order they were set, so a
// command's text begins {"type":"command".

#include "engine/value/json.h"

#include <string>

namespace native {

inline std::string wire_text(engine::Value const& value)
{
    engine::json::WriteOptions in_order;
    in_order.sort_keys = false;
    return engine::json::write(value, in_order);
}

}
