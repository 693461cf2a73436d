// The setting-trial file ("try_trial.json") over any bytes, as an interrupted trial leaves it. Recovery reads
// and deletes the file whatever it holds, and sets back only tried keys: each once, to its confirmed value, only
// where the tried value differs from it and is still the one in force. A trial of the file's settings written
// and recovered sets back exactly its changed keys. What the core's settings record says becomes texts the
// screens show.

#include "fuzz/fuzz_support.h"
#include "src/app/try_trial.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using engine::Dict;
using tavik::app::TryTrial;

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "try_trial_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    auto const path = fuzz::scratch() / TryTrial::FILE;
    fuzz::put(path, text);

    auto const record = engine::json::parse_dict(text, { .max_bytes = TryTrial::MAX_BYTES });
    Dict const* before = record.ok() ? record->get("before").if_dict() : nullptr;
    Dict const* tried = record.ok() ? record->get("tried").if_dict() : nullptr;
    // The settings in force: what was tried, so that every changed key is due to be set back.
    Dict const current = tried ? *tried : Dict {};

    std::set<std::string> set_back;
    auto const setter = [&](std::string const& key, std::string const& value) {
        fuzz::check(before && before->contains(key), "a key set back that was not tried", key);
        fuzz::check(set_back.insert(key).second, "a key set back twice", key);
        auto const* in_force = current.get(key).if_string();
        fuzz::check(!in_force || value != *in_force, "a key set back to the value in force", key);
    };
    TryTrial::live = nullptr;
    fuzz::check(TryTrial::recover(setter, current, path), "a trial file that was there is not recovered");
    fuzz::check(!std::filesystem::exists(path), "the trial file stays after recovery");
    fuzz::check(!TryTrial::recover(setter, current, path), "a trial recovered twice");

    // A live trial leaves the file alone.
    fuzz::put(path, text);
    static TryTrial const running;
    TryTrial::live = &running;
    fuzz::check(!TryTrial::recover(setter, current, path), "a live trial recovered");
    fuzz::check(std::filesystem::exists(path), "a live trial's file removed");
    TryTrial::live = nullptr;
    fuzz::drop(path);

    // The file's settings tried again, written, and recovered: exactly the changed keys go back, each to its
    // confirmed text.
    if (before && tried) {
        Dict confirmed;
        for (auto const& item : *before) {
            if (item.value.is_string())
                confirmed.set(item.key, item.value);
        }
        TryTrial trial = TryTrial::begin(confirmed, path);
        trial.take(*tried);
        std::map<std::string, std::string> back;
        fuzz::check(TryTrial::recover(
                        [&](std::string const& key, std::string const& value) { back[key] = value; }, trial.now, path),
            "a trial written is not recovered");
        std::map<std::string, std::string> wanted;
        for (auto const& key : trial.changed())
            wanted[key] = std::string(confirmed.get(key).string_or());
        fuzz::check(back == wanted, "a trial written and recovered sets back other keys or values");
    }

    if (record.ok()) {
        Dict const texts = TryTrial::told_by(record.value());
        for (std::string_view key : { "attack_priority", "aim_assist", "tap_aim", "volume", "muted" })
            fuzz::check(texts.get(key).is_string(), "a setting text missing", key);
    }
    return 0;
}
