#include "src/app/client_kept.h"

#include "engine/os/log.h"
#include "src/app/device_file.h"
#include "src/app/frame_rate.h"
#include "src/app/shell_host_contract.h"

#include <fmt/format.h>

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
