/*
 * Holds the version text once and cuts the number out of it.
 */
#include "src/app/version.h"

namespace tavik::app {

std::string_view version_line()
{
    return "tavik client 0.1";
}

std::string_view version_number()
{
    // The last space is at index 12, so the view starts at 13 and gives "0.1".
    return version_line().substr(version_line().rfind(' ') + 1);
}

}
