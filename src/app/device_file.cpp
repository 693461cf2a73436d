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
    // A file that is there but cannot be read (too large, or not ours to read) may hold settings still: never
    // write it over with one key. A missing, cut or broken one is replaced.
    if (auto text = engine::read_text(path, MAX_BYTES); !text.ok() && text.why() != "missing")
        return false;
    engine::Dict record = device_of(path);
    record.set(key, value);
    return engine::write_atomic(path, engine::json::write(record), engine::FileMode::Normal, PART).ok();
}

}
