/*
 * Keeps two copies of the settings during a trial, the confirmed `before` and the tried `now`, and
 * saves both after each change. On the next start recover() compares them with the settings in
 * force and sets back what an interrupted trial left behind. Values are compared as text made by
 * text_of(), so a number and its written form count as equal.
 */
#include "src/app/try_trial.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "engine/value/json.h"

#include <fmt/format.h>

#include <cmath>
#include <system_error>

namespace tavik::app {

namespace {

std::string flag(engine::Value const& value)
{
    return value.bool_or(false) ? "true" : "false";
}

// A value as the text a setting is given: texts as they are, whole numbers without a fraction.
std::string text_of(engine::Value const& value)
{
    if (auto const* text = value.if_string())
        return *text;
    if (auto const* b = value.if_bool())
        return *b ? "true" : "false";
    // Whole numbers are tested before reals, so one that counts as whole is written without a
    // fraction and compares equal to the text form of the same setting.
    if (auto const whole = value.whole())
        return std::to_string(*whole);
    if (auto const* real = value.if_real())
        return fmt::format("{}", *real);
    if (value.is_null())
        return {};
    return engine::json::write(value);
}

}

std::filesystem::path TryTrial::default_file()
{
    return engine::user_dir() / FILE;
}

engine::Dict TryTrial::told_by(engine::Dict const& settings)
{
    engine::Dict texts;
    texts.set("attack_priority", text_of(settings.get("attack_priority")));
    texts.set("aim_assist", flag(settings.get("aim_assist")));
    texts.set("tap_aim", flag(settings.get("tap_aim")));
    // A volume that is missing or not whole becomes "0".
    texts.set("volume", std::to_string(settings.get("volume").whole().value_or(0)));
    texts.set("muted", flag(settings.get("muted")));
    auto const* aim = settings.get("aim").if_dict();
    std::int64_t const sensitivity = aim ? aim->get("sensitivity").whole().value_or(0) : 0;
    if (sensitivity > 0)
        texts.set("aim_sensitivity", std::to_string(sensitivity));
    return texts;
}

TryTrial TryTrial::begin(engine::Dict const& confirmed, std::filesystem::path path)
{
    TryTrial trial;
    // Deep copies keep later edits to `now` out of `before` and out of the caller's record.
    trial.before = confirmed.deep_copy();
    trial.now = confirmed.deep_copy();
    trial.file = path.empty() ? default_file() : std::move(path);
    return trial;
}

engine::Dict TryTrial::candidate(std::string const& key, std::string const& value) const
{
    engine::Dict copy = now.deep_copy();
    copy.set(key, value);
    return copy;
}

void TryTrial::edit(std::string const& key, std::string const& value)
{
    now.set(key, value);
    now_lit = true;
    save();
}

void TryTrial::take(engine::Dict const& values)
{
    for (auto const& [key, value] : values)
        now.set(key, text_of(value));
    now_lit = true;
    save();
}

std::vector<std::string> TryTrial::changed() const
{
    std::vector<std::string> keys;
    for (auto const& [key, value] : before) {
        if (text_of(now.get(key)) != text_of(value))
            keys.push_back(key);
    }
    return keys;
}

void TryTrial::save() const
{
    if (!kept)
        return;
    // Both sides go into one record, because recovery needs the tried value to tell whether the
    // trial is what set the current one.
    engine::Dict const record { { "before", before }, { "tried", now } };
    (void)engine::write_atomic(file, engine::json::write(record, { .sort_keys = false }));
}

void TryTrial::clear() const
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool TryTrial::recover(Setter const& set_setting, engine::Dict const& current, std::filesystem::path const& path)
{
    std::error_code error;
    if (live || !std::filesystem::exists(path, error))
        return false;
    auto text = engine::read_text(path, MAX_BYTES);
    // The file is deleted before it is parsed, so a broken one is met once and not again at each
    // start.
    std::filesystem::remove(path, error);
    if (!text.ok())
        return true;
    auto record = engine::json::parse_dict(text.value(), { .max_bytes = MAX_BYTES });
    if (!record.ok())
        return true;
    auto const* before = record->get("before").if_dict();
    auto const* tried = record->get("tried").if_dict();
    if (!before || !tried)
        return true;
    for (auto const& [key, value] : *before) {
        std::string const back = text_of(value);
        // A key without a tried value counts as unchanged and is left alone.
        std::string const now = tried->contains(key) ? text_of(tried->get(key)) : back;
        // With before "80" and tried "30", a current "30" is set back to "80", while a current
        // "50" was changed by something else and stays.
        if (now != back && text_of(current.get(key)) == now && set_setting)
            set_setting(key, back);
    }
    return true;
}

}
