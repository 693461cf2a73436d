#include "src/app/device_file.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/user_dir.h"
#include "engine/value/json.h"

namespace tavik::app {

std::filesystem::path DeviceFile::path()
{
    return engine::user_dir() / NAME;
}

engine::Dict DeviceFile::device_of(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, MAX_BYTES);
    if (!text.ok())
        return {};
    auto record = engine::json::parse_dict(text.value(), { .max_bytes = MAX_BYTES });
    return record.ok() ? record.value() : engine::Dict {};
}

bool DeviceFile::keep_at(std::filesystem::path const& path, std::string_view key, engine::Value const& value)
{
    engine::Dict record = device_of(path);
    record.set(key, value);
    return engine::write_atomic(path, engine::json::write(record), engine::FileMode::Normal, PART).ok();
}

}
