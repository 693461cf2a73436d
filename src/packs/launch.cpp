#include "src/packs/launch.h"

#include "engine/text/catalogue.h"
#include "engine/text/format.h"

#include <utility>

namespace tavik::packs {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PLAIN { {
    { "the site did not answer", "LOADING_WHY_NO_SITE" },
    { "its record could not be written", "LOADING_WHY_NO_RECORD" },
    { "the site did not answer: playing with what this Tavik has", "LOADING_WHY_NO_SITE_PLAYING" },
    { "the site's packs are for a newer Tavik", "LOADING_WHY_NEWER_PACKS" },
    { "this Tavik keeps the scripts it was built with, and the site's are newer", "LOADING_WHY_SCRIPTS" },
} };

// Tried in order: the key takes the text before the tail (a pack's file name).
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SHAPED { {
    { " did not arrive whole", "LOADING_WHY_NOT_WHOLE" },
    { " could not be kept", "LOADING_WHY_NOT_KEPT" },
} };

}

std::string Launch::splash_image(std::span<std::string const>)
{
    // No platform or feature overrides the picture.
    return std::string(BOOT_SPLASH);
}

std::string Launch::why_words(std::string_view why)
{
    for (auto const& [reason, key] : PLAIN) {
        if (why == reason)
            return engine::translations().translate(key);
    }
    for (auto const& [tail, key] : SHAPED) {
        if (!why.ends_with(tail))
            continue;
        auto filled = engine::fill(engine::translations().translate(key), { why.substr(0, why.size() - tail.size()) });
        return filled.ok() ? filled.value() : std::string(why);
    }
    return std::string(why);
}

}
