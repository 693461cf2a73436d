/*
 * Looks up and replaces one server's record inside a JSON file shared by several; both calls read
 * the file whole, and one that can't be read or parsed counts as empty.
 */
#include "native/core/kept_file.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/value/json.h"

namespace native::core {

namespace {

// A kept file holds a few servers' records; anything larger is not ours.
constexpr std::uint64_t MOST_BYTES = 1 << 20;

engine::Dict whole_file(std::filesystem::path const& path)
{
    auto text = engine::read_text(path, MOST_BYTES);
    if (!text.ok())
        return {};
    auto parsed = engine::json::parse_dict(text.value(), { .max_bytes = MOST_BYTES });
    return parsed.ok() ? parsed.value() : engine::Dict {};
}

}

engine::Dict kept_for(std::filesystem::path const& path, std::string_view url)
{
    engine::Dict all = whole_file(path);
    engine::Dict const* record = all.get(url).if_dict();
    return record ? *record : engine::Dict {};
}

engine::Result<void> keep_for(std::filesystem::path const& path, std::string_view url, engine::Dict const& record)
{
    // The write below replaces the whole file, so the other servers' records last only because
    // they are read in here first.
    engine::Dict all = whole_file(path);
    all.set(url, record);
    return engine::write_atomic(path, engine::json::write(all), engine::FileMode::Private);
}

}
