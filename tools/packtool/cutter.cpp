/*
 * Turns a folder of files into pack files and a manifest. files_under lists the folder in sorted
 * order, read_folder checks the names and loads the contents into memory, and cut hands the
 * entries to PackRules, which splits them into packs. A pack that is kept is written, then hashed
 * from disk, then recorded, and the manifest goes out last, after the packs it names. A failed
 * step ends the run with a short why word and a detail text.
 */
#include "tools/packtool/cutter.h"

#include "engine/digest/digest.h"
#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "tools/packtool/pack_writer.h"

#include <algorithm>

namespace tavik::packtool {

namespace {

using packs::Entry;
using packs::PackRules;

constexpr std::uint64_t FILE_LIMIT = std::uint64_t { 1 } << 32;

template<typename T>
engine::Result<T> failure(std::string why, std::string detail)
{
    return engine::Result<T>::failure(std::move(why), std::move(detail));
}

struct Read {
    std::vector<Entry> entries;
    PackRules::Texts texts;
};

engine::Result<Read> read_folder(std::filesystem::path const& folder, std::string const& prefix)
{
    auto files = files_under(folder, prefix);
    if (!files.ok())
        return failure<Read>(files.why(), files.detail());
    // Names are checked in a pass of their own, so a bad one fails before any contents are read.
    for (auto const& [path, file] : files.value()) {
        if (auto checked = engine::check_resource_path(path); !checked.ok())
            return failure<Read>("bad_name", file.string() + " makes no plain path (" + checked.why() + ")");
    }

    Read read;
    for (auto const& [path, file] : files.value()) {
        auto bytes = engine::read_text(file, FILE_LIMIT);
        if (!bytes.ok())
            return failure<Read>(bytes.why(), bytes.detail());
        // These texts are also kept by path because sources_of and split take them separately from
        // the entries.
        if (path.ends_with(".import") || path.ends_with(".remap"))
            read.texts.set(path, bytes.value());
        read.entries.push_back(Entry::of_text(path, bytes.value()));
    }
    return read;
}

}

engine::Result<std::vector<std::pair<std::string, std::filesystem::path>>> files_under(
    std::filesystem::path const& folder, std::string_view prefix)
{
    using Files = std::vector<std::pair<std::string, std::filesystem::path>>;
    std::error_code error;
    Files files;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // With the prefix "content/", the file a/b.txt inside the folder becomes content/a/b.txt;
        // generic_string gives forward slashes on every platform.
        if (it->is_regular_file(error))
            files.emplace_back(
                std::string(prefix) + it->path().lexically_relative(folder).generic_string(), it->path());
    }
    // A folder that cannot be opened leaves the iterator at its end with error set, so the loop
    // body never runs and the failure is reported here.
    if (error)
        return failure<Files>("unreadable", "cannot walk " + folder.string() + ": " + error.message());
    // Directory iteration has no specified order, so this sort is what makes the order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

engine::Result<CutResult> cut(
    std::filesystem::path const& folder, std::filesystem::path const& out, CutOptions const& options)
{
    auto read = read_folder(folder, options.prefix);
    if (!read.ok())
        return failure<CutResult>(read.why(), read.detail());
    engine::Dict const table = PackRules::table_of({}, read->entries);

    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error)
        return failure<CutResult>("unwritable", "cannot make " + out.string() + ": " + error.message());

    CutResult result;
    result.manifest.format = packs::PackManifest::FORMAT;
    result.manifest.wire = options.wire;
    result.manifest.build = options.build;
    result.manifest.binary = options.binary;
    if (!table.empty())
        result.strays = PackRules::strays(PackRules::sources_of(read->entries, read->texts), table);

    for (auto const& pack : PackRules::split(read->entries, read->texts, options.placement)) {
        if (PackRules::left_out(pack.id, {})) {
            result.left_out.push_back(pack.key());
            continue;
        }
        std::vector<PackInput> files;
        files.reserve(pack.entries.size());
        for (auto const& entry : pack.entries)
            files.push_back({ entry.path, entry.data });
        std::filesystem::path const path = out / pack.file();
        if (auto written = write_pack(path, files); !written.ok())
            return failure<CutResult>("unwritable", written.detail());
        // The digest is taken from the file on disk, so write_pack has to finish first;
        // record.hash comes from the pack in memory instead.
        auto sha = engine::sha256_file_hex(path);
        if (!sha.ok())
            return failure<CutResult>("unreadable", sha.detail());
        packs::Pack record;
        record.id = pack.id;
        record.flavour = pack.flavour;
        record.file = pack.file();
        record.size = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
        record.sha256 = sha.value();
        record.hash = pack.digest();
        record.source = PackRules::source(pack, table);
        result.manifest.packs.push_back(std::move(record));
    }
    // A failure above returns before this point, so packs already written may remain without a new
    // manifest to list them.
    if (auto written = engine::write_atomic(out / MANIFEST_FILE, packs::PackManifest::manifest_text(result.manifest));
        !written.ok())
        return failure<CutResult>("unwritable", written.detail());
    return result;
}

}
