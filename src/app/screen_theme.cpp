/*
 * Turns a JSON theme into colours, sizes and a font that screens ask for by role. The constructor
 * reads the file into one map, and each lookup goes back to that map, so a map swapped in later
 * shows at the next call. Colour and size lookups share one private finder that logs an absent
 * role, then convert what it found or fall back. The font is the exception: it is loaded on first
 * use and then kept, whatever happens to the map.
 */
#include "src/app/screen_theme.h"

#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tavik::app {

namespace {

// A theme file bigger than this is no theme.
constexpr std::uint64_t MOST_BYTES = 1 << 20;

// Both letter cases count; -1 marks any other character, which makes the caller reject the whole
// text.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<engine::Color> hex_color(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    std::size_t const n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return std::nullopt;
    // Short forms have one digit a channel, long forms two, so the loop below runs three or four
    // times. Alpha starts at 1.0 and keeps it when the text names only three channels. "#f80"
    // gives 15 * 17 = 255, 8 * 17 = 136 and 0, so about (1.0, 0.533, 0.0, 1.0).
    int const digits = n <= 4 ? 1 : 2;
    double channels[4] = { 0.0, 0.0, 0.0, 1.0 };
    for (std::size_t i = 0; i < n / digits; ++i) {
        int value = 0;
        for (int d = 0; d < digits; ++d) {
            int const digit = hex_digit(text[i * digits + d]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        // One digit stands for itself twice ("f" is "ff").
        channels[i] = (digits == 1 ? value * 17 : value) / 255.0;
    }
    return engine::Color { channels[0], channels[1], channels[2], channels[3] };
}

}

// The path must be set before the data is read from it; members are initialised in the order the
// class declares them, so m_path has to stay declared ahead of m_data.
ScreenTheme::ScreenTheme(std::string path)
    : Node(std::string(NAME))
    , m_path(std::move(path))
    , m_data(read(m_path))
{
}

ScreenTheme* ScreenTheme::of(engine::SceneTree const& tree)
{
    return tree.find_as<ScreenTheme>(NAME);
}

engine::Dict ScreenTheme::read(std::string_view path)
{
    // A path the resource check refuses is treated as "missing", which lets it reach the plain
    // file attempt below. Any other resource failure skips that attempt and ends in the fault.
    auto text = engine::check_resource_path(path).ok() ? engine::resources().read_text(path, MOST_BYTES)
                                                         : engine::Result<std::string>::failure("missing");
    if (!text.ok() && text.why() == "missing") {
        auto plain = engine::read_bytes(std::filesystem::path(path), MOST_BYTES);
        if (plain.ok())
            text = std::string(plain->begin(), plain->end());
    }
    if (text.ok()) {
        auto parsed = engine::json::parse_dict(text.value(), { .max_bytes = MOST_BYTES });
        if (parsed.ok())
            return parsed.value();
    }
    engine::fault(fmt::format("ScreenTheme: {} is missing or not a JSON object", engine::outside_text(path)));
    return {};
}

std::vector<std::string> ScreenTheme::missing(engine::Dict const& d, std::vector<std::string> const& wanted)
{
    std::vector<std::string> absent;
    for (auto const& name : wanted) {
        // Splits at the first dot: "colors.ink" asks for "ink" in "colors", and later dots stay in
        // the role. Without a dot the whole text is the section and the role is empty.
        std::size_t const dot = name.find('.');
        std::string_view const section = std::string_view(name).substr(0, dot);
        std::string_view const role = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
        auto const* object = d.get(section).if_dict();
        if (!object || !object->contains(role))
            absent.push_back(name);
    }
    return absent;
}

std::optional<engine::Color> ScreenTheme::color_of(engine::Value const& value)
{
    if (auto const* text = value.if_string())
        return hex_color(*text);
    auto const* list = value.if_array();
    if (!list || list->size() != 4)
        return std::nullopt;
    double channels[4];
    for (std::size_t i = 0; i < 4; ++i) {
        engine::Value const& number = list->get(i);
        if (!number.is_number())
            return std::nullopt;
        // Only red, green and blue are divided by 255; alpha is already a fraction, so [255, 0, 0,
        // 0.5] is half-transparent red.
        channels[i] = number.number_or();
    }
    return engine::Color { channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0, channels[3] };
}

// Returns null after logging when the section is no object or lacks the name. The value still
// belongs to the theme, so callers read it at once and don't keep the pointer.
engine::Value const* ScreenTheme::role(std::string_view section, std::string_view name) const
{
    auto const* object = m_data.get(section).if_dict();
    engine::Value const* found = object ? object->find(name) : nullptr;
    if (!found) {
        engine::fault(fmt::format("ScreenTheme: no {} role \"{}\" in {}", section, engine::outside_text(name),
            engine::outside_text(m_path)));
    }
    return found;
}

engine::Color ScreenTheme::color(std::string_view name) const
{
    engine::Value const* found = role("colors", name);
    // A role that exists but holds no readable colour also ends as magenta, without a log line.
    std::optional<engine::Color> const color = found ? color_of(*found) : std::nullopt;
    return color.value_or(MAGENTA);
}

double ScreenTheme::rem(std::string_view name) const
{
    engine::Value const* found = role("rem", name);
    return found ? found->number_or(0.0) : 0.0;
}

int ScreenTheme::px(std::string_view name) const
{
    engine::Value const* found = role("px", name);
    double const number = found ? found->number_or(0.0) : 0.0;
    // Converting a double outside int's range is undefined, so infinities and NaN become 0 and the
    // rest is clamped first. Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
    return std::isfinite(number) ? static_cast<int>(std::trunc(std::clamp(number, -1e9, 1e9))) : 0;
}

engine::Dict ScreenTheme::section(std::string_view name) const
{
    auto const* object = m_data.get(name).if_dict();
    return object ? *object : engine::Dict {};
}

engine::Font const& ScreenTheme::font()
{
    if (m_font)
        return *m_font;
    // The empty font is stored before loading, so a failed load is neither tried nor logged again.
    // A successful load assigns into the same object, which keeps earlier references valid.
    m_font.emplace();
    std::string_view const name = m_data.get("font_bold").string_or();
    if (name.empty())
        return *m_font;
    std::string const path = std::string(FONT_DIR) + std::string(name) + ".ttf";
    auto bytes = engine::resources().read_bytes(path, engine::Font::MAX_FILE_BYTES);
    if (!bytes.ok()) {
        engine::fault(fmt::format("ScreenTheme: the bold font {} cannot be read ({})", engine::outside_text(path),
            bytes.why()));
        return *m_font;
    }
    auto font = engine::Font::from_bytes(std::move(bytes.value()), std::string(name));
    if (font.ok())
        *m_font = std::move(font.value());
    else
        engine::fault(fmt::format("ScreenTheme: {} is no font ({})", engine::outside_text(path), font.why()));
    return *m_font;
}

}
