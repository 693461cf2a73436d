#include "src/packs/pack_file.h"

#include "engine/digest/digest.h"
#include "engine/io/file.h"
#include "engine/io/pack.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace tavik::packs {

namespace {

// The largest own file read whole; an entry's own file is a packaged file, far below this.
constexpr std::uint64_t OWN_LIMIT = std::uint64_t { 1 } << 32;

}

Entry Entry::of_text(std::string_view path, std::string_view text)
{
    Entry entry;
    entry.path = std::string(path);
    entry.size = text.size();
    entry.md5 = engine::md5_hex(text);
    entry.data.assign(text.begin(), text.end());
    entry.has_data = true;
    return entry;
}

std::vector<Entry> PackFile::entries(std::string const& path)
{
    auto directory = engine::pack::read_directory(std::filesystem::path(path));
    if (!directory.ok())
        return {};
    bool const sparse = (directory->header.flags & engine::pack::SPARSE) != 0;
    std::filesystem::path const beside = std::filesystem::path(path).parent_path();
    std::vector<Entry> entries;
    entries.reserve(directory->entries.size());
    for (auto& raw : directory->entries) {
        Entry entry;
        entry.path = std::move(raw.path);
        // An offset past 2^64 lies past any file: its bytes read as none, never as the pack's header.
        entry.offset = raw.wraps ? std::numeric_limits<std::uint64_t>::max() : raw.offset;
        entry.size = raw.size;
        entry.md5 = engine::to_hex(raw.md5);
        if (sparse)
            entry.own = (beside / entry.path).string();
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool PackFile::sparse(std::string const& path)
{
    return engine::pack::is_sparse(path);
}

engine::Bytes PackFile::bytes(std::string const& path, Entry const& entry)
{
    if (entry.has_data)
        return entry.data;
    if (!entry.own.empty()) {
        auto own = engine::read_bytes(entry.own, OWN_LIMIT);
        return own.ok() ? std::move(own.value()) : engine::Bytes {};
    }
    auto file = engine::FileReader::open(path);
    if (!file.ok() || entry.offset >= file->size())
        return {};
    // Never more than the file holds past the offset, whatever the directory claims.
    engine::Bytes data(static_cast<std::size_t>(std::min(entry.size, file->size() - entry.offset)));
    auto got = file->read_at(entry.offset, data);
    if (!got.ok())
        return {};
    data.resize(got.value());
    return data;
}

}
