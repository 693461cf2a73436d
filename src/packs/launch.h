#pragma once

// The launch check's statics that the rest of the app reads. So far: the boot splash picture, and the failure
// codes, store reasons and reason words the shell host tells the page.

#include <array>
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

    // The failure codes of the launch check, in their order.
    static constexpr std::array<std::string_view, 7> WHY_CODES { "no_site", "newer", "broken", "no_room", "wire",
        "no_match", "other" };
    // The store reasons, in their order; "binary" stands for any reason that is none of them.
    static constexpr std::array<std::string_view, 3> STORE_CODES { "wire", "binary", "scripts" };

    // A reason of the launch check in the player's language; a reason outside its tables comes back as it is.
    static std::string why_words(std::string_view why);
};

}
