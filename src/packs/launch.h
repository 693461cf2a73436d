#pragma once

// The launch check's statics that the rest of the app reads. So far: the boot splash picture.

#include <span>
#include <string>
#include <string_view>

namespace tavik::packs {

class Launch {
public:
    // The app's boot splash picture among the packaged resources (content/splash/, carried in the build's own
    // "splash" pack). The app sets one picture for every platform and feature.
    static constexpr std::string_view BOOT_SPLASH = "splash/boot.png";

    // The boot splash picture's resource path: as set for the running platform with no features, as
    // overridden for the features named otherwise.
    static std::string splash_image(std::span<std::string const> features = {});
};

}
