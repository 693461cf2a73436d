/*
 * Keeps the settings as one nested record that starts from built-in defaults and changes one value
 * at a time. The type a setting already holds decides what it accepts: a change resolves the name
 * to a record and key, looks up the value there, and fits the new value to that type before
 * writing it. A second set of defaults stays untouched, so the live list can show each current
 * value beside its default.
 */
#include "native/core/settings.h"

#include "engine/value/json.h"
#include "native/house/wire_text.h"

#include <array>
#include <charconv>
#include <optional>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;

// Unused places in `words` are empty texts, which fit() skips; five is the most a setting can list
// without widening the array. Keys are written without the "aim_" prefix, as place_of() hands them
// on.
struct Words {
    std::string_view key;
    std::array<std::string_view, 5> words;
};

// The words each text setting may hold (the keyword classes of the client contract).
constexpr Words WORDS[] = {
    { "order_button", { "primary", "secondary" } },
    { "attack_priority", { "closest", "lowest_hp", "lowest_hp_percent" } },
    { "assist_preset", { "off", "classic", "gentle", "strong", "custom" } },
    { "ornament", { "ornate", "plain" } },
    { "middle", { "tile", "stretch" } },
    { "target_style", { "a", "b" } },
    { "reach", { "adaptive", "persistent" } },
    { "end_cap", { "crook", "chevron", "round" } },
    { "invalid", { "coral", "dashed", "coral_dashed" } },
};

// Names are in the form set() takes; live() resolves them through place_of(), so "aim_sensitivity"
// is read from the aim record.
constexpr std::string_view LIVE[] = { "order_button", "render_delay_ms", "volume", "muted", "aim_assist", "tap_aim",
    "attack_priority", "aim_sensitivity" };

constexpr std::int64_t MOST_NUMBER = 100'000;

// Builds a fresh tree at each call. The type written here is the rule for later changes: `art` is
// 1, so set() reads the text "0" for it as a number, while `muted` is a flag and takes the text
// "true".
Dict defaults()
{
    Array keys;
    for (auto [key, slot] : std::initializer_list<std::pair<char const*, char const*>> { { "q", "q" }, { "w", "w" },
             { "e", "e" }, { "r", "r" }, { "d", "d" }, { "f", "f" }, { "1", "i1" }, { "2", "i2" }, { "3", "i3" },
             { "4", "i4" }, { "5", "i5" }, { "6", "i6" }, { "b", "b" } })
        keys.push_back(Dict { { "key", key }, { "slot", slot } });
    Dict aim {
        { "sensitivity", 50 },
        { "curve", 10 },
        { "zoom_out", 0 },
        { "assist_preset", "classic" },
        { "acquire_deg", 12 },
        { "retain_deg", 20 },
        { "improve_pct", 25 },
        { "stable_ms", 120 },
        { "lock_ms", 250 },
        { "min_radius_mm", 400 },
        { "corridor_mm", 900 },
        { "pass_mm", 300 },
        { "appear_ms", 80 },
        { "switch_ms", 150 },
        { "preview_ms", 200 },
        { "cancel_ms", 300 },
        { "release_ms", 100 },
        { "ornament", "ornate" },
        { "middle", "tile" },
        { "target_style", "a" },
        { "reach", "adaptive" },
        { "end_cap", "chevron" },
        { "invalid", "coral" },
        { "fill_pct", 30 },
        { "border_mm", 60 },
        { "underlay_mm", 120 },
        { "art", 1 },
        { "range_opacity", 40 },
        { "ring_quiet", 0 },
        { "cancel_dx", 0 },
        { "cancel_dy", 0 },
        { "cancel_scale", 100 },
        { "pick_cursor", 1 },
        { "pick_ring", 1 },
        { "pick_beam_pct", 60 },
        { "pick_beam_height", 3 },
        { "pick_dim_pct", 40 },
        { "pick_outline_pct", 80 },
    };
    return Dict {
        { "order_button", "secondary" },
        { "keys", std::move(keys) },
        { "cancel", Array { "escape" } },
        { "camera_lock", "y" },
        { "board", "t" },
        { "shop", "p" },
        { "indicator_after", 0 },
        { "keys_issues", Array {} },
        { "render_delay_ms", 0 },
        { "volume", 80 },
        { "muted", false },
        { "aim_assist", true },
        { "tap_aim", false },
        { "attack_priority", "closest" },
        { "touch",
            Dict { { "long_press", 450 }, { "tap_slop_px", 12 }, { "stick_dead_px", 8 }, { "stick_radius_px", 90 },
                { "ring_dead_px", 10 }, { "ring_radius_px", 120 } } },
        { "aim", std::move(aim) },
        { "hud",
            Dict { { "tablet_buttons_pct", 100 }, { "tablet_stick_pct", 100 }, { "rankup_hit_pct", 100 },
                { "rankup_into_pct", 100 } } },
    };
}

std::optional<bool> flag_of(Value const& v)
{
    if (auto const* b = v.if_bool())
        return *b;
    std::string_view t = v.string_or();
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> whole_of(Value const& v, std::int64_t least, std::int64_t most)
{
    std::optional<std::int64_t> n = v.whole();
    if (auto const* s = v.if_string()) {
        std::int64_t read = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), read);
        // The whole text must be a number that fits 64 bits: "80" reads as 80, but "80px" stops
        // early and is not taken.
        if (ec == std::errc {} && end == s->data() + s->size())
            n = read;
    }
    // Out-of-range numbers are refused, not clamped.
    if (!n || *n < least || *n > most)
        return std::nullopt;
    return n;
}

Words const* words_of(std::string_view key)
{
    for (auto const& w : WORDS) {
        if (w.key == key)
            return &w;
    }
    return nullptr;
}

// The value the setting takes from `v`, typed as its default is; none when it cannot hold it.
std::optional<Value> fit(std::string_view key, Value const& current, Value const& v)
{
    if (current.is_bool()) {
        if (auto b = flag_of(v))
            return Value(*b);
        return std::nullopt;
    }
    if (current.is_int()) {
        // `key` has lost its prefix here, so "sensitivity" means the aim setting, held to 1 to
        // 100. Volume 100 passes and 101 does not; a render delay may be 0 to 500.
        std::int64_t most = key == "volume" ? 100 : key == "render_delay_ms" ? 500 : MOST_NUMBER;
        std::int64_t least = key == "sensitivity" ? 1 : 0;
        if (auto n = whole_of(v, least, key == "sensitivity" ? 100 : most))
            return Value(*n);
        return std::nullopt;
    }
    if (current.is_string()) {
        Words const* w = words_of(key);
        std::string_view word = v.string_or();
        // A text setting without an entry in WORDS takes nothing, and an empty text must not match
        // a padding slot.
        if (w && !word.empty()) {
            for (auto allowed : w->words) {
                if (!allowed.empty() && allowed == word)
                    return Value(word);
            }
        }
    }
    return std::nullopt;
}

// A text goes out bare, without JSON quotes; other values go out as JSON, so 80 gives "80" and
// true gives "true".
std::string text_of(Value const& v)
{
    if (auto const* s = v.if_string())
        return *s;
    return engine::json::write(v);
}

// The record and key a setting name stands for: "aim_<x>" is x of the aim record.
std::pair<Dict, std::string_view> place_of(Dict const& record, std::string_view name)
{
    // "aim_assist" is itself a top-level flag, so it must not be split. "aim_assist_preset" does
    // split, giving "assist_preset" of the aim record. The key returned is a view into `name`,
    // which must outlive it.
    if (name.starts_with("aim_") && name != "aim_assist") {
        if (Dict const* aim = record.get("aim").if_dict())
            return { *aim, name.substr(4) };
    }
    return { record, name };
}

}

// Two separate calls: copied records share storage, so copying one into the other would let a
// change to an aim setting alter its default too.
Settings::Settings()
    : m_record(defaults())
    , m_defaults(defaults())
{
}

engine::Dict Settings::record() const
{
    // Deep, so that a caller who edits the nested records cannot change the settings kept here.
    return m_record.deep_copy();
}

bool Settings::set(std::string_view key, engine::Value const& value)
{
    // `record` shares its storage with m_record, or with the aim record inside it, so the write
    // through `current` below reaches the kept settings.
    auto [record, name] = place_of(m_record, key);
    Value* current = record.find(name);
    bool settable = current && (current->is_bool() || current->is_int() || current->is_string());
    // The lists and records (keys, touch, hud, aim itself) are not set whole.
    if (!settable || (record.same(m_record) && (name == "camera_lock" || name == "board" || name == "shop")))
        return false;
    auto fitted = fit(name, *current, value);
    if (!fitted)
        return false;
    *current = std::move(*fitted);
    return true;
}

std::string Settings::live() const
{
    Array list;
    for (std::string_view name : LIVE) {
        auto [record, key] = place_of(m_record, name);
        auto [defaults, same] = place_of(m_defaults, name);
        list.push_back(Dict {
            { "name", name }, { "value", text_of(record.get(key)) }, { "default", text_of(defaults.get(same)) } });
    }
    return wire_text(list);
}

}
