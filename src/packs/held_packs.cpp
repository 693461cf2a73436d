/*
 * Keeps the books of a folder of content packs. Records are JSON files tied to one binary key:
 * record() loads one, entries() filters it by key and optionally by disk, and paths() and
 * held_of() build their lists from that. write() replaces the main record and prune() sweeps files
 * that no record names. matches() checks a file's content, while on_disk() looks only at its
 * length. Apart from this, shipped() cuts a table from the app's own pack and reuses it for as
 * long as stamp() gives the same text.
 */
#include "src/packs/held_packs.h"

#include "engine/digest/digest.h"
#include "engine/io/atomic_file.h"
#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/io/user_dir.h"
#include "engine/os/arguments.h"
#include "engine/os/platform.h"
#include "engine/os/process.h"
#include "engine/value/json.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_rules.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>

namespace tavik::packs {

namespace {

// Records list a few dozen packs; anything near this is no record of ours.
constexpr std::uint64_t RECORD_LIMIT = 16u << 20;

// paths() and without() both join through here, because refused paths are compared as plain text;
// another spelling of the same path would not match.
std::string path_text(std::filesystem::path const& folder, std::string_view file)
{
    return (folder / file).string();
}

}

void PackMap::set(std::string key, Pack pack)
{
    for (auto& item : m_items) {
        if (item.first == key) {
            item.second = std::move(pack);
            return;
        }
    }
    m_items.emplace_back(std::move(key), std::move(pack));
}

Pack const* PackMap::find(std::string_view key) const
{
    for (auto const& item : m_items) {
        // The pointer goes into the vector, so a later set() can leave it dangling or change the
        // pack behind it.
        if (item.first == key)
            return &item.second;
    }
    return nullptr;
}

std::vector<std::string> PackMap::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_items.size());
    for (auto const& item : m_items)
        out.push_back(item.first);
    return out;
}

std::filesystem::path HeldPacks::dir()
{
    return engine::user_dir() / "packs";
}

std::optional<Manifest> HeldPacks::record(std::filesystem::path const& folder, std::string_view name)
{
    auto text = engine::read_text(folder / name, RECORD_LIMIT);
    if (!text.ok())
        return std::nullopt;
    return PackManifest::held(text.value());
}

PackMap HeldPacks::entries(
    std::optional<Manifest> const& record, std::string_view binary, std::filesystem::path const& folder)
{
    PackMap map;
    if (!record || binary.empty() || record->binary != binary)
        return map;
    for (auto const& pack : record->packs) {
        // An empty folder means the disk is not asked. held_of() calls it that way, so its result
        // can name packs whose files are gone.
        if (folder.empty() || on_disk(folder, pack))
            map.set(pack.key(), pack);
    }
    return map;
}

bool HeldPacks::on_disk(std::filesystem::path const& folder, Pack const& pack)
{
    if (pack.file.empty())
        return false;
    // Only the length is compared, which needs no read of the content; matches() does the hashing.
    auto file = engine::FileReader::open(folder / pack.file);
    return file.ok() && file->size() == static_cast<std::uint64_t>(pack.size);
}

PackMap HeldPacks::without(
    PackMap const& map, std::filesystem::path const& folder, std::span<std::string const> refused)
{
    PackMap kept;
    for (auto const& [key, pack] : map) {
        if (std::find(refused.begin(), refused.end(), path_text(folder, pack.file)) == refused.end())
            kept.set(key, pack);
    }
    return kept;
}

std::vector<Pack> HeldPacks::held_of(
    std::filesystem::path const& folder, std::string_view binary, std::span<std::string const> keys)
{
    std::vector<Pack> out;
    for (auto const& [key, pack] : entries(record(folder), binary)) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            out.push_back(pack);
    }
    return out;
}

std::vector<std::string> HeldPacks::paths(std::filesystem::path const& folder, std::string_view binary)
{
    std::vector<std::string> out;
    // The two records are not merged: a key that both hold gives two paths, the one from
    // "held.json" first.
    for (std::string_view name : { RECORD, EXTRA }) {
        for (auto const& [key, pack] : entries(record(folder, name), binary, folder))
            out.push_back(path_text(folder, pack.file));
    }
    return out;
}

bool HeldPacks::write(std::filesystem::path const& folder, std::string_view binary, std::span<Pack const> packs)
{
    std::error_code error;
    // An existing folder is no error here. A folder that could not be made shows up as a failed
    // create() below, so this error is not looked at.
    std::filesystem::create_directories(folder, error);
    auto file = engine::AtomicFile::create(folder / RECORD, engine::FileMode::Normal, TEMP);
    if (!file.ok())
        return false;
    if (!file->write(PackManifest::held_text(binary, packs)).ok())
        return false;
    return file->commit().ok();
}

void HeldPacks::prune(std::filesystem::path const& folder, std::string_view binary)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return;
    auto extra = record(folder, EXTRA);
    if (extra && !binary.empty() && extra->binary != binary) {
        std::filesystem::remove(folder / EXTRA, error);
        // Without this reset the packs of the dropped record would still count as named below and
        // outlive it. Now they go in this same prune, unless "held.json" names them too.
        extra.reset();
    }
    // Every file a record names stays, whatever the record's key: the loading screen rewrites "held.json".
    std::set<std::string, std::less<>> named;
    for (auto const& held : { record(folder, RECORD), extra }) {
        // A record that is absent or refused names nothing, so its packs stay only if the other
        // record lists them.
        if (!held)
            continue;
        for (auto const& pack : held->packs)
            named.insert(pack.file);
    }

    // Paths are gathered first and removed afterwards, since it is unspecified whether a directory
    // iterator notices files removed during the walk.
    std::vector<std::filesystem::path> doomed;
    for (auto const& item : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kind;
        if (!item.is_regular_file(kind))
            continue;
        std::string const name = item.path().filename().string();
        bool const stale_pack = name.ends_with(".pck") && !named.contains(name);
        // With only "a.pck" named, "b.pck" and "c.part" go. A ".part" goes even while it is being
        // written, so prune() must not run beside a download.
        if (stale_pack || name.ends_with(PART))
            doomed.push_back(item.path());
    }
    for (auto const& path : doomed)
        std::filesystem::remove(path, error);
}

bool HeldPacks::matches(std::filesystem::path const& path, Pack const& pack)
{
    {
        // The size test comes first, so a cut file is refused without hashing. The inner block
        // closes this reader before the file is mapped.
        auto file = engine::FileReader::open(path);
        if (!file.ok() || file->size() != static_cast<std::uint64_t>(pack.size))
            return false;
    }
    // Packs are replaced only by rename, never cut in place, so their mapping stays whole while it is hashed.
    auto sha = engine::sha256_mapped_file_hex(path);
    if (!sha.ok() || sha.value() != pack.sha256)
        return false;
    // The bytes are right by now. What remains is to tie the file's directory to the record: the
    // entries, with the record's id and flavour, must digest to its hash, and a pack without
    // entries is refused.
    std::vector<Entry> entries = PackFile::entries(path.string());
    if (entries.empty())
        return false;
    PackRules::Pack cut { pack.id, pack.flavour, std::move(entries), {} };
    return cut.digest() == pack.hash;
}

std::string HeldPacks::own_pck()
{
    if (engine::platform().os_name == engine::os_names::ANDROID)
        return engine::resources().exists(SPARSE_PCK) ? std::string(SPARSE_PCK) : std::string();
    std::filesystem::path const executable = engine::executable_path(engine::arguments().program());
    // For "/opt/app/game.exe" this is "game.pck", looked for first in "/opt/app" and then in
    // "/opt/app/../Resources".
    std::filesystem::path const name = executable.stem().string() + ".pck";
    std::filesystem::path const folder = executable.parent_path();
    for (auto const& candidate : { folder / name, folder / ".." / "Resources" / name }) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

std::string HeldPacks::stamp(std::string const& own)
{
    auto file = engine::FileReader::open(own);
    if (!file.ok())
        return {};
    // A 1000-byte pack gives, for example, "source /a/app.pck 1000 1700000000". As the path is
    // part of the stamp, moving the app also makes shipped() cut again.
    std::string text = "source " + own + " " + std::to_string(file->size()) + " ";
    if (PackFile::sparse(own)) {
        auto md5 = engine::md5_file_hex(own);
        text += md5.ok() ? md5.value() : std::string();
    } else {
        struct stat info { };
        text += std::to_string(::stat(own.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtime) : 0LL);
    }
    return text;
}

engine::Dict HeldPacks::shipped(std::string const& own, std::filesystem::path const& folder)
{
    if (own.empty())
        return {};
    std::string const mark = stamp(own);
    if (mark.empty())
        return {};
    if (auto cached = engine::read_text(folder / SHIPPED, RECORD_LIMIT); cached.ok()) {
        engine::Dict const object = PackManifest::object_rule(cached.value());
        auto const* packs = object.get("packs").if_dict();
        // The cached table counts only when its stamp equals the one just made, so an own pack
        // with another size or time is cut afresh. A cache that is missing, too large or malformed
        // falls through to the same cut.
        if (object.get("stamp").string_or() == mark && object.get("stamp").is_string() && packs)
            return *packs;
    }

    std::vector<Entry> const entries = PackFile::entries(own);
    PackRules::Texts texts;
    for (auto const& entry : entries) {
        // Only these two kinds of entry have their content read for split(); the others reach it
        // through the directory alone, which spares reading the whole pack.
        if (!entry.path.ends_with(".import") && !entry.path.ends_with(".remap"))
            continue;
        engine::Bytes const bytes = PackFile::bytes(own, entry);
        texts.set(entry.path, std::string(bytes.begin(), bytes.end()));
    }
    engine::Dict const sources = PackRules::table_of(own, entries);
    engine::Dict table;
    for (auto const& pack : PackRules::split(entries, texts))
        table.set(pack.key(), PackRules::source(pack, sources));

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Written in place on purpose: a cut file only costs a new cut at the next start.
    (void)engine::write_in_place(
        folder / SHIPPED, engine::json::write(engine::Dict { { "packs", table }, { "stamp", mark } }));
    return table;
}

}
