/*
 * Holds a fixed set of HUD choices as validated texts in one static dictionary that is filled on
 * first use. Defaults, file and page query are laid over each other in that order, and entries
 * from the last two pass through valid(), so a bad entry leaves the value beneath it standing. The
 * getters go through value(), which triggers the read when needed. Changes raise the version
 * counter, and set_value() also writes the file when keeping is on.
 */
#include "src/app/hud_prefs.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "engine/os/log.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "src/app/bridge_contract.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavik::app {

namespace {

HudPrefs::Key const* key_of(std::string_view name)
{
    auto const found = std::find_if(
        HudPrefs::KEYS.begin(), HudPrefs::KEYS.end(), [name](HudPrefs::Key const& key) { return key.name == name; });
    return found == HudPrefs::KEYS.end() ? nullptr : &*found;
}

// A file's value as the text it stands for: a whole number without a fraction, a bool as its word.
std::string text_of(engine::Value const& value)
{
    if (auto const* text = value.if_string())
        return *text;
    if (auto const* flag = value.if_bool())
        return *flag ? "true" : "false";
    if (auto const whole = value.whole())
        return std::to_string(*whole);
    if (auto const* real = value.if_real())
        return fmt::format("{}", *real);
    return engine::json::write(value);
}

}

std::filesystem::path HudPrefs::file_in_use()
{
    return file.empty() ? engine::user_dir() / FILE : file;
}

bool HudPrefs::owns(std::string_view key)
{
    return key_of(key) != nullptr;
}

std::string HudPrefs::valid(std::string_view key, std::string_view v)
{
    Key const* const known = key_of(key);
    if (!known)
        return {};
    // An empty first word marks the key as numeric.
    if (known->words[0].empty()) {
        int number = 0;
        auto const [end, error] = std::from_chars(v.data(), v.data() + v.size(), number);
        // The whole text must be a number, so "120px" is refused. The range is tested before
        // rounding: 88 is refused, not lifted to 90.
        if (v.empty() || error != std::errc() || end != v.data() + v.size() || number < TEXT_LEAST
            || number > TEXT_MOST)
            return {};
        // Rounds to the nearest step: 112 / 5 is 22.4, giving 110, while 113 / 5 is 22.6, giving
        // 115.
        int const rounded = static_cast<int>(std::lround(number / static_cast<double>(TEXT_STEP))) * TEXT_STEP;
        return std::to_string(std::clamp(rounded, TEXT_LEAST, TEXT_MOST));
    }
    return std::find(known->words.begin(), known->words.end(), v) != known->words.end() ? std::string(v)
                                                                                        : std::string();
}

void HudPrefs::ensure_read()
{
    if (s_read)
        return;
    // The read happens once, so tree and file must be set before the first access; set later, they
    // have no effect on the values until forget().
    s_read = true;
    s_values = engine::Dict {};
    for (Key const& key : KEYS)
        s_values.set(key.name, std::string(key.fallback));
    if (kept) {
        auto text = engine::read_text(file_in_use(), MAX_BYTES);
        auto record = text.ok() ? engine::json::parse_dict(text.value(), { .max_bytes = MAX_BYTES })
                                : engine::Result<engine::Dict>::failure(text.why(), text.detail());
        if (record.ok()) {
            for (auto const& [name, stored] : record.value()) {
                // Each entry is judged alone: one bad value does not spoil the others, and unknown
                // names come back empty from valid() and are dropped.
                if (std::string const v = valid(name, text_of(stored)); !v.empty())
                    s_values.set(name, v);
            }
        }
    }
    if (!tree)
        return;
    auto* const page = tree->root().find_child_as<BridgeContract>(BridgeContract::NAME);
    if (!page)
        return;
    // Comes after the file so that the page wins. apply() raises the version, so even a plain
    // getter can change it on first use.
    if (std::string const asked = page->query(WORD); !asked.empty())
        apply(asked);
}

engine::Dict HudPrefs::all()
{
    ensure_read();
    return s_values.deep_copy();
}

std::string HudPrefs::value(std::string_view key)
{
    ensure_read();
    return std::string(s_values.get(key).string_or());
}

bool HudPrefs::set_value(std::string_view key, std::string_view v)
{
    std::string const stored = valid(key, v);
    if (stored.empty())
        return false;
    ensure_read();
    // Compares the stored form, so setting "112" while "110" is held changes nothing and causes no
    // write.
    if (s_values.get(key).string_or() == stored)
        return true;
    s_values.set(key, stored);
    ++version;
    if (kept)
        write();
    return true;
}

void HudPrefs::apply(std::string_view text)
{
    while (!text.empty()) {
        auto const comma = text.find(',');
        // Without a comma the position is npos, and substr then takes all that is left.
        std::string_view const piece = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view {} : text.substr(comma + 1);
        auto const colon = piece.find(':');
        if (piece.empty() || colon == std::string_view::npos || colon == 0)
            continue;
        // The first colon splits the piece. "stick:floating,text_size:112" sets the stick to
        // "floating" and the size to "110".
        std::string_view const key = piece.substr(0, colon);
        if (std::string const v = valid(key, piece.substr(colon + 1)); !v.empty())
            s_values.set(key, v);
    }
    // Raised once per call, even when no piece was accepted.
    ++version;
}

void HudPrefs::say(std::string_view text)
{
    ensure_read();
    apply(text);
}

void HudPrefs::forget()
{
    s_values = engine::Dict {};
    s_read = false;
    // Tells readers holding old values to look again, and their next access does the reading.
    ++version;
}

void HudPrefs::write()
{
    auto const path = file_in_use();
    engine::Dict record;
    // Going through KEYS, with sorting off, gives the file a fixed order.
    for (Key const& key : KEYS)
        record.set(key.name, s_values.get(key.name));
    auto const wrote = engine::write_atomic(
        path, engine::json::write(record, { .sort_keys = false }), engine::FileMode::Normal, PART);
    // A failed write is only logged; the new value stays in force in memory and set_value() still
    // returns true.
    if (!wrote.ok())
        engine::fault(fmt::format("hud_prefs: {} not written", path.string()));
}

bool HudPrefs::floating()
{
    return value("stick") == "floating";
}

bool HudPrefs::cancel_beside()
{
    return value("cancel_spot") == "beside";
}

bool HudPrefs::less_motion()
{
    return value("less_motion") == "true";
}

bool HudPrefs::left_handed()
{
    return value("left_handed") == "true";
}

double HudPrefs::text_scale()
{
    std::string const size = value("text_size");
    // Stays at 100 if the text cannot be parsed.
    int percent = 100;
    (void)std::from_chars(size.data(), size.data() + size.size(), percent);
    return percent / 100.0;
}

}
