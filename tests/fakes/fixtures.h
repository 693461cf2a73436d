#pragma once

// The JSON fixtures under tests/fixtures/, read as the native core would hand them over: objects in document
// order, every number a real.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <string_view>

namespace tavik::test {

// `name` is the path under tests/fixtures/, such as "contract/match_frame.json".
[[nodiscard]] engine::Result<engine::Value> read_fixture(std::string_view name);

}
