// The screen theme ("theme.json", which a mounted pack may replace) over any bytes, and the screen kit's items
// built from it. The theme reads the file's object or is empty; every role it answers is a colour with finite
// channels (magenta where none can be had), a finite size or whole pixels within their range; the kit's boxes
// and buttons come out of any theme at any screen unit without overflow; no line printed shows the file's bytes
// raw.

#include "engine/draw/button.h"
#include "fuzz/fuzz_support.h"
#include "src/app/kit.h"
#include "src/app/screen_theme.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using tavik::app::Kit;
using tavik::app::ScreenTheme;

bool finite(engine::Color const& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "screen_theme_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    auto const path = fuzz::scratch() / "theme.json";
    fuzz::put(path, text);

    ScreenTheme theme(path.string());
    auto const plain = engine::json::parse_dict(text);
    fuzz::check(
        plain.ok() ? theme.data() == plain.value() : theme.data().empty(), "the theme is not the file's object");

    // Every role the file names, and one it does not.
    for (std::string_view section : { "colors", "rem", "px" }) {
        std::vector<std::string> roles { "no_such_role" };
        for (auto const& item : theme.section(section))
            roles.push_back(item.key);
        for (auto const& role : roles) {
            if (section == "colors")
                fuzz::check(finite(theme.color(role)), "a colour of no finite channels", role);
            else if (section == "rem")
                fuzz::check(std::isfinite(theme.rem(role)), "a size that is not finite", role);
            else
                fuzz::check(std::abs(theme.px(role)) <= 1'000'000'000, "pixels out of their range", role);
        }
    }
    for (auto const& item : theme.data())
        (void)ScreenTheme::color_of(item.value);
    (void)ScreenTheme::missing(theme.data(), { "colors.ink", "rem.corner", "px.edge", "font_bold" });
    (void)theme.font();

    for (double r : { 16.0, 1e6 }) {
        (void)Kit::corner(theme, r);
        (void)Kit::red(theme, r);
        engine::Button button("Button", "play");
        Kit::primary(button, theme, r, r);
        Kit::plate(button, theme, theme.color("plate"), theme.color("plate_edge"), theme.px("edge"), r, 0.0);
    }
    return 0;
}
