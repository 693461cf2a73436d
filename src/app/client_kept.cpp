#include "src/app/client_kept.h"

#include "engine/os/log.h"
#include "src/app/device_file.h"
#include "src/app/frame_rate.h"
#include "src/app/shell_host_contract.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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
    if (adopt)
        adopt(settings);
}

void ClientKept::volume(std::string const& bus, double share)
{
    if (set_share)
        set_share(bus, share);
    auto const kept = std::find_if(KEPT.begin(), KEPT.end(), [&](auto const& pair) { return pair.first == bus; });
    if (kept == KEPT.end())
        return;
    engine::Dict const record = device_record();
    auto const* settings = record.get("settings").if_dict();
    engine::Dict copy = settings ? settings->deep_copy() : engine::Dict {};
    double const held = std::isfinite(share) ? std::clamp(share, 0.0, 100.0) : 0.0;
    if (held == std::floor(held))
        copy.set(kept->second, static_cast<std::int64_t>(held));
    else
        copy.set(kept->second, held);
    keep("settings", copy);
}

void ClientKept::keep(std::string const& key, engine::Value const& value)
{
    if (!FrameRate::kept)
        return;
    if (FrameRate::host) {
        FrameRate::host->keep(key, value);
        return;
    }
    auto const path = file_in_use();
    if (!DeviceFile::keep_at(path, key, value))
        engine::fault(fmt::format("client_kept: {} could not be kept in {}", key, path.string()));
}

}
