#pragma once

// The process environment, read through one door so tests can set what the code sees without touching the
// real environment (which other threads may be reading). Any thread may call these.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The variable's value (which may be empty), or nothing when it is not set.
std::optional<std::string> env(std::string_view name);

// Tests: from now on `env(name)` gives `value`; nothing makes the variable read as unset.
void set_env(std::string name, std::optional<std::string> value);
// Tests: forget every value set, so the real environment shows again.
void reset_env();

}
