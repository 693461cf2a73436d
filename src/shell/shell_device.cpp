// The device file: one JSON object of device settings kept in `page.json`, read afresh on every use and written
// whole through a ".part" file and a move. The host tells the page what changes, and builds the device record
// of "ready" from it.

#include "src/shell/shell_host.h"

#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/value/json.h"
#include "src/app/frame_rate.h"
#include "src/core/core.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::shell {

// A changed setting takes one path: it is written to the device file, acted on in the host where
// it concerns language or frame pace, and then posted to the page, unless the page sent it or the
// key is one of the two the host keeps to itself. The way back is the device record, which starts
// from the file, loses the host's own keys and gains what the display and the kept language say
// now. Owned goods live in the same file and reach keep_owned both on a change and at start-up.
void ShellHost::keep(std::string const& key, engine::Value const& value)
{
    keep_from(key, value, false);
}

// A failed write is only logged: the later steps still run, so the change holds for now even when
// it is not kept. from_page stops a setting from being echoed to the page that sent it.
void ShellHost::keep_from(std::string const& key, engine::Value const& value, bool from_page)
{
    // 1.
    if (!keep_at(m_device_file, key, value))
        say(fmt::format("shell: the device's settings could not be kept in {}", m_device_file.string()));
    // 2.
    if (key == "lang" && value.is_string()) {
        auto const& offered = core::Core::languages();
        std::string const code(value.string_or());
        // A code that is not offered is still stored above, but never spoken.
        if (std::find(offered.begin(), offered.end(), code) != offered.end() && speak)
            speak(code);
    }
    // 3.
    if (key == "settings") {
        if (auto const* settings = value.if_dict(); settings && pace)
            pace(*settings);
    }
    // 4.
    if (!from_page && key != OWNED_KEY && key != MEASURED_KEY)
        post(engine::Dict { { "type", "device" }, { "key", key }, { "value", value } });
}

void ShellHost::own(std::vector<std::string> const& goods)
{
    if (keep_owned)
        keep_owned(goods);
    engine::Array list;
    for (auto const& good : goods)
        list.push_back(good);
    keep(std::string(OWNED_KEY), list);
}

void ShellHost::own_kept()
{
    // A missing or malformed list leaves goods empty, and that empty list is still handed on.
    // Items that are not strings are skipped.
    std::vector<std::string> goods;
    engine::Dict const kept = device_of(m_device_file);
    if (auto const* list = kept.get(OWNED_KEY).if_array()) {
        for (auto const& item : *list) {
            if (auto const* good = item.if_string())
                goods.push_back(*good);
        }
    }
    if (keep_owned)
        keep_owned(goods);
}

engine::Dict ShellHost::device()
{
    // 1.
    engine::Dict record = device_of(m_device_file);
    // Copied out before the erase, because the recommended rate below needs it.
    engine::Value const measured = record.get(MEASURED_KEY);
    record.erase(OWNED_KEY);
    record.erase(MEASURED_KEY);
    // Dropped so that a stored value cannot outlive its display; it is set again only when cutouts
    // are found now.
    record.erase(CUTOUTS_KEY);
    // 2.
    engine::Array const rects = display_cutouts ? display_cutouts() : engine::Array {};
    std::pair<double, double> const size = window_size ? window_size() : std::pair { 0.0, 0.0 };
    engine::Array const cutouts = cutouts_of(rects, size);
    std::string const described = fmt::format("{} in a {} window: {}", engine::json::write(rects),
        engine::json::write(engine::Array { size.first, size.second }),
        cutouts.empty() ? std::string("none") : engine::json::write(cutouts));
    // The record may be built many times; the line is logged only when the rects, the window or
    // the result differ.
    if (described != m_cutouts_said) {
        m_cutouts_said = described;
        say("shell host: display cutouts " + described);
    }
    if (!cutouts.empty())
        record.set(CUTOUTS_KEY, cutouts);
    // 3.
    if (app::FrameRate::phone(os_name)) {
        double const refresh = app::FrameRate::panel(os_name);
        engine::Array options;
        for (int rate : app::FrameRate::options(refresh))
            options.push_back(rate);
        record.set("fps_options", options);
        record.set("fps_recommended", app::FrameRate::recommended(os_name, refresh, measured));
    }
    // 4.
    if (!record.contains("lang") && kept_language) {
        if (std::string const kept = kept_language(); !kept.empty())
            record.set("lang", kept);
    }
    return record;
}

}
