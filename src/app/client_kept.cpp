/*
 * Loads the kept settings, colour and grade at boot, applies the sound shares, and writes single
 * changes back. Reads and writes go to the shell host when there is one, otherwise to the device
 * file.
 */
#include "src/app/client_kept.h"

#include "engine/os/log.h"
#include "src/app/buses.h"
#include "src/app/device_file.h"
#include "src/app/frame_rate.h"
#include "src/app/shell_host_contract.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::app {

std::filesystem::path ClientKept::file_in_use()
{
    return file.empty() ? DeviceFile::path() : file;
}

engine::Dict ClientKept::device_record()
{
    return DeviceFile::device_of(FrameRate::host ? FrameRate::host->device_file() : file_in_use());
}

void ClientKept::boot()
{
    engine::Dict const record = device_record();
    auto const* settings = record.get("settings").if_dict();
    paced(settings ? *settings : engine::Dict {});
    auto const* colour = record.get(COLOUR_KEY).if_dict();
    auto const* grade = record.get(GRADE_KEY).if_dict();
    world_colour = colour ? *colour : engine::Dict {};
    world_grade = grade ? *grade : engine::Dict {};
    ++boots;
}

void ClientKept::paced(engine::Dict const& settings)
{
    adopted = settings;
    Buses::adopt(settings);
}

void ClientKept::volume(std::string const& bus, std::int64_t share)
{
    Buses::set_share(bus, share);
    auto const kept
        = std::find_if(Buses::KEPT.begin(), Buses::KEPT.end(), [&](auto const& pair) { return pair.first == bus; });
    // UI and Music are not in KEPT, so their change is heard but not stored.
    if (kept == Buses::KEPT.end())
        return;
    engine::Dict const record = device_record();
    auto const* settings = record.get("settings").if_dict();
    // keep() receives the whole "settings" value, so the other settings are copied along; writing
    // the one share alone would drop them.
    engine::Dict copy = settings ? settings->deep_copy() : engine::Dict {};
    copy.set(kept->second, std::clamp<std::int64_t>(share, 0, 100));
    keep("settings", copy);
}

void ClientKept::keep(std::string const& key, engine::Value const& value)
{
    // With keeping switched off, the volume change still applies for this run.
    if (!FrameRate::kept)
        return;
    if (FrameRate::host) {
        // The host takes over the storing, so the local file is left untouched.
        FrameRate::host->keep(key, value);
        return;
    }
    auto const path = file_in_use();
    if (!DeviceFile::keep_at(path, key, value))
        engine::fault(fmt::format("client_kept: {} could not be kept in {}", key, path.string()));
}

}
