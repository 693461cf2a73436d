// The shell host's static rules: hosting, the splash's arguments, the page's text and colours, the idle rule,
// looks, the cover layer, the device file and the display's cutouts.

#include "src/shell/shell_host.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/image.h"
#include "engine/draw/texture.h"
#include "engine/io/resource_loader.h"
#include "engine/os/platform.h"
#include "src/app/device_file.h"
#include "src/app/threaded_reads.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace tavik::shell {

namespace {

// Matches a whole word only: an argument that merely begins with `word` does not count.
bool holds(std::span<std::string const> words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Six hex digits at `at`.
bool six_hex(std::string_view text, std::size_t at)
{
    // Tested before the iterators are formed, so none points past the end. With seven characters
    // and `at` 1, 1 + 6 is not above 7 and the digits are looked at.
    if (at + 6 > text.size())
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
        text.begin() + static_cast<std::ptrdiff_t>(at + 6), is_hex);
}

// The whole text must be one decimal number: "12" gives 12 and "-5" gives -5, while "12x", "+5",
// an empty text and a number too large for 64 bits give none.
std::optional<std::int64_t> whole_of(std::string_view text)
{
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "#rrggbb" to a colour; none for anything else.
std::optional<engine::Color> colour_of(std::string_view text)
{
    // The length is tested first, so reading text[0] and the three pairs behind it stays in range.
    if (text.size() != 7 || text[0] != '#' || !six_hex(text, 1))
        return std::nullopt;
    auto channel = [text](std::size_t at) {
        int value = 0;
        // The result needs no check, as six_hex has already passed both digits. "#1a2b3c" gives
        // 26, 43 and 60.
        std::from_chars(text.data() + at, text.data() + at + 2, value, 16);
        return value;
    };
    return engine::Color::rgb8(channel(1), channel(3), channel(5));
}

// The part of a picture's rectangle inside `area` that keeps its aspect, centred.
engine::Rect contained(engine::Vec2 picture, engine::Rect area)
{
    // A picture without width or height would divide by zero below; it gets an empty rectangle
    // instead.
    if (picture.x <= 0.0 || picture.y <= 0.0)
        return {};
    // The smaller ratio wins, so neither side leaves the area. A 200 by 100 picture in a 400 by
    // 400 area has ratios 2 and 4: it is drawn 400 by 200, starting 100 below the area's top.
    double const scale = std::min(area.size.x / picture.x, area.size.y / picture.y);
    engine::Vec2 const size { picture.x * scale, picture.y * scale };
    return { { area.position.x + (area.size.x - size.x) / 2.0, area.position.y + (area.size.y - size.y) / 2.0 },
        size };
}

}

bool ShellHost::asked(
    std::span<std::string const> args, engine::Dict const& query, bool exported, bool web, std::string_view os_name)
{
    return ShellHostContract::asked(args, query.get("shell").string_or(), exported, web, os_name);
}

bool ShellHost::splashes(std::string_view platform, std::span<std::string const> given)
{
    // A platform outside HOSTED gets no splash whatever its arguments; on a hosted one a single
    // word turns it off.
    bool const phone = std::find(HOSTED.begin(), HOSTED.end(), platform) != HOSTED.end();
    return phone && !holds(given, NO_SPLASH_ARG);
}

double ShellHost::splash_speed(std::span<std::string const> given, double otherwise)
{
    // A word with a broken or out-of-range number does not end the search, so a later good one
    // still counts. Both ends are allowed: 0.5 and 3 are taken, 4 is passed over, and "nan" fails
    // the comparisons.
    for (std::string const& word : given) {
        if (!word.starts_with(SPEED_ARG))
            continue;
        std::string_view const rest = std::string_view(word).substr(SPEED_ARG.size());
        double value = 0.0;
        auto const [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (!rest.empty() && error == std::errc {} && end == rest.data() + rest.size() && value >= 0.5
            && value <= 3.0)
            return value;
    }
    return otherwise;
}

std::string ShellHost::page_text(std::string_view path)
{
    // A failed load and a resource of another kind both end as a null `file`, which callers see as
    // an empty text.
    auto read = app::ThreadedReads::reader().load(std::string(path));
    auto const* file = read.ok() ? dynamic_cast<engine::FileResource const*>(read.value().get()) : nullptr;
    if (!file)
        return {};
    return std::string(file->bytes().begin(), file->bytes().end());
}

std::string ShellHost::ground()
{
    std::string colour = boot_ground;
    // The boot colour may come without its hash: "1A2B3C" becomes "#1A2B3C" here and "#1a2b3c"
    // below. Whatever is still not a hash and six digits after this gives black.
    if (colour.size() == 6)
        colour.insert(0, "#");
    if (colour.size() != 7 || colour[0] != '#' || !six_hex(colour, 1))
        return "#000000";
    // Only A to F change; the hash and the digits pass through as they are.
    std::transform(colour.begin(), colour.end(), colour.begin(),
        [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    return colour;
}

std::string ShellHost::page_ground(std::string_view text)
{
    // Only the first 400 characters are searched. A tag cut off there has no '>' in `head`, and
    // its attributes then run to the end of `head`.
    constexpr std::size_t WITHIN = 400;
    constexpr std::string_view TAG = "<html";
    constexpr std::string_view KEY = "background:";
    std::string_view const head = text.substr(0, WITHIN);
    for (std::size_t tag = head.find(TAG); tag != std::string_view::npos; tag = head.find(TAG, tag + 1)) {
        std::size_t const close = head.find('>', tag);
        std::string_view const attributes
            = head.substr(tag + TAG.size(), close == std::string_view::npos ? std::string_view::npos : close - tag - TAG.size());
        // A background that is not a six-digit colour does not end the search: the next one in the
        // same tag is tried, then the next tag.
        for (std::size_t key = attributes.find(KEY); key != std::string_view::npos;
             key = attributes.find(KEY, key + 1)) {
            std::size_t at = key + KEY.size();
            while (at < attributes.size() && (attributes[at] == ' ' || attributes[at] == '\t'))
                ++at;
            // The colour is returned in the page's own letter case, unlike ground(), which lowers
            // it. Digits beyond the sixth are left off.
            if (at < attributes.size() && attributes[at] == '#' && six_hex(attributes, at + 1))
                return std::string(attributes.substr(at, 7));
        }
    }
    // An empty page text ends here too, so a page that could not be read still gets a usable
    // colour.
    return ground();
}

std::string ShellHost::marked(std::string_view text)
{
    constexpr std::string_view TAG = "<html";
    std::size_t const at = text.find(TAG);
    std::string out(text);
    // The mark goes in right behind the tag's name with a space before it, so it reads as the
    // tag's first attribute and those already there stay. A text without the tag comes back
    // unchanged.
    if (at != std::string_view::npos)
        out.insert(at + TAG.size(), " " + std::string(WAKE_MARK));
    return out;
}

bool ShellHost::probes(bool debug, bool test, std::span<std::string const> args)
{
    return debug || test || holds(args, PROBE_ARG);
}

std::vector<std::int64_t> ShellHost::auto_words(std::span<std::string const> args)
{
    constexpr std::int64_t LEAVE_MS = 40000;
    // Only the first word with the prefix is read. Without one the result is empty, which tells
    // "not asked" from "asked with the defaults".
    auto const found = std::find_if(
        args.begin(), args.end(), [](std::string const& word) { return word.starts_with(AUTO_ARG); });
    if (found == args.end())
        return {};
    std::vector<std::string_view> pieces;
    std::string_view rest = std::string_view(*found).substr(AUTO_ARG.size());
    while (!rest.empty()) {
        std::size_t const comma = rest.find(',');
        std::string_view const piece = rest.substr(0, comma);
        if (!piece.empty())
            pieces.push_back(piece);
        // A comma at the very end leaves an empty rest, which ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // Each piece falls back on its own: "30000,2" gives 30000 and 2, "30000" gives 30000 and 1,
    // and "x,3" gives 40000 and 3.
    std::optional<std::int64_t> const leave = pieces.size() > 0 ? whole_of(pieces[0]) : std::nullopt;
    std::optional<std::int64_t> const matches = pieces.size() > 1 ? whole_of(pieces[1]) : std::nullopt;
    return { leave.value_or(LEAVE_MS), matches.value_or(1) };
}

ShellHost::IdleRule ShellHost::idle_rule(std::string_view platform, bool idle, int cap, bool page_glass)
{
    // On iOS the cap gives way to 0 while the page has the glass, idle or not; being idle changes
    // only the last flag there.
    bool const ios = platform == engine::os_names::IOS;
    if (!idle)
        return { ios && page_glass ? 0 : cap, false, true };
    if (ios)
        return { page_glass ? 0 : cap, false, false };
    // The table's first entry for the platform decides; one that is not listed gets IDLE_FPS_ELSE.
    for (auto const& [system, fps] : IDLE_FPS) {
        if (platform == system)
            return { fps, true, true };
    }
    return { IDLE_FPS_ELSE, true, true };
}

std::string ShellHost::skin_of(std::string_view hero, std::string_view look)
{
    // The length test comes first and keeps the index behind the hero's name in range. For hero
    // "ember", "ember.frost" gives "frost", while "embers.frost" fails at the dot.
    if (hero.empty() || look.size() <= hero.size() || !look.starts_with(hero) || look[hero.size()] != '.')
        return {};
    return std::string(look.substr(hero.size() + 1));
}

bool ShellHost::draws(engine::Array const& offered, std::string_view hero, std::string_view skin)
{
    for (auto const& pick : offered) {
        auto const* record = pick.if_dict();
        // Entries that are no record are passed over, and the first one with the hero's id settles
        // the answer: later ones are not looked at.
        if (!record || record->get("id").string_or() != hero)
            continue;
        auto const* skins = record->get("skins").if_array();
        if (!skins)
            return false;
        for (auto const& item : *skins) {
            auto const* choice = item.if_dict();
            // A stock skin answers false although it is in the list, as does a skin that is not
            // listed at all.
            if (choice && choice->get("id").string_or() == skin)
                return !choice->get("stock").bool_or();
        }
        return false;
    }
    return false;
}

std::unique_ptr<engine::CanvasLayer> ShellHost::cover_of(std::string_view colour)
{
    auto layer = std::make_unique<engine::CanvasLayer>(std::string(COVER_NAME), COVER_LAYER);
    // A colour that colour_of refuses gives a black plate, so the cover is opaque either way.
    auto& plate = layer->add_child(
        std::make_unique<engine::ColorRect>("Plate", colour_of(colour).value_or(engine::colors::BLACK)));
    plate.set_fills_canvas(true);
    // The plate takes the touches, so they do not reach what lies under the cover.
    plate.set_mouse_filter(engine::MouseFilter::Stop);
    auto read = app::ThreadedReads::reader().load(std::string(COVER_MARK));
    auto const* file = read.ok() ? dynamic_cast<engine::FileResource const*>(read.value().get()) : nullptr;
    auto image = file ? engine::decode_image(file->bytes()) : engine::Result<engine::Image>::failure("missing");
    // The logo is optional: without its file, or with one that does not decode, the cover is the
    // plain plate.
    if (image.ok()) {
        engine::Texture logo = engine::Texture::from_image(image.value(), std::string(COVER_MARK));
        // The painter holds its own copy of the texture handle, as it draws long after this
        // function has returned.
        auto& mark = plate.add_child(std::make_unique<engine::Painter>(
            "Logo", [logo](engine::Canvas& canvas, engine::Painter& self) {
                engine::Vec2 const size = self.size();
                // The middle 40 percent each way: on a 1000 by 500 canvas the area starts at 300,
                // 150 and measures 400 by 200.
                engine::Rect const area { { size.x * 0.3, size.y * 0.3 }, { size.x * 0.4, size.y * 0.4 } };
                canvas.draw_texture(logo,
                    contained({ static_cast<double>(logo.width()), static_cast<double>(logo.height()) }, area));
            }));
        mark.set_fills_canvas(true);
        mark.set_mouse_filter(engine::MouseFilter::Ignore);
    }
    return layer;
}

engine::Dict ShellHost::device_of(std::filesystem::path const& path)
{
    return app::DeviceFile::device_of(path);
}

bool ShellHost::keep_at(std::filesystem::path const& path, std::string_view key, engine::Value const& value)
{
    return app::DeviceFile::keep_at(path, key, value);
}

std::filesystem::path ShellHost::default_device_file()
{
    return app::DeviceFile::path();
}

engine::Array ShellHost::cutouts_of(engine::Array const& rects, std::pair<double, double> size)
{
    auto const [width, height] = size;
    engine::Array cutouts;
    // A display without a size would divide by zero; it has no cutouts.
    if (width <= 0.0 || height <= 0.0)
        return cutouts;
    // Four decimals are kept: 100 of 1170 is 0.08547 and becomes 0.0855.
    auto const fraction = [](double value, double of) { return std::round(value / of * 10000.0) / 10000.0; };
    for (auto const& item : rects) {
        auto const* rect = item.if_array();
        // One malformed rectangle is left out and the others still count.
        if (!rect || rect->size() != 4
            || !std::all_of(rect->begin(), rect->end(), [](engine::Value const& v) { return v.is_number(); }))
            continue;
        double const x = (*rect)[0].number_or();
        double const y = (*rect)[1].number_or();
        double const w = (*rect)[2].number_or();
        double const h = (*rect)[3].number_or();
        // Position and size become left, top, right and bottom edges. On a 1000 by 2000 display,
        // 400, 0, 200, 80 gives 0.4, 0, 0.6 and 0.04.
        cutouts.push_back(engine::Array { fraction(x, width), fraction(y, height), fraction(x + w, width),
            fraction(y + h, height) });
    }
    return cutouts;
}

}
