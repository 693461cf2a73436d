#include "src/packs/launch.h"

namespace tavik::packs {

std::string Launch::splash_image(std::span<std::string const>)
{
    // No platform or feature overrides the picture.
    return std::string(BOOT_SPLASH);
}

}
