#include "src/app/version.h"

namespace tavik::app {

std::string_view version_line() { return "tavik client 0.1"; }

}
