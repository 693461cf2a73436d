#pragma once

#include <string_view>

namespace tavik::app {

// The program's name and version as printed at start.
std::string_view version_line();
// The version alone.
std::string_view version_number();

}
