#pragma once

// The packs folder, "packs" in the user data folder, where downloaded content packs live: the held records
// that say which packs the app holds for its build, the files to mount at start, the prune of stale files, the
// check of a downloaded pack against its record, the app's own pack and the shipped table cut from it. No state
// between calls; every operation takes the folder. Nothing here logs: a file that does not open or a record
// that is refused gives an empty result, and the caller decides.
//
// Threads: matches() may run on a worker (it reads only the file and the record it is given); everything else
// runs on the main thread.

#include "engine/value/value.h"
#include "src/packs/pack_manifest.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::packs {

// Pack key to Pack, in record order; a later pack of one key replaces the earlier in its place.
class PackMap {
public:
    using Item = std::pair<std::string, Pack>;

    void set(std::string key, Pack pack);
    Pack const* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }
    std::vector<std::string> keys() const;

private:
    std::vector<Item> m_items;
};

class HeldPacks {
public:
    static constexpr std::string_view RECORD = "held.json";
    static constexpr std::string_view EXTRA = "held-extra.json";
    static constexpr std::string_view SHIPPED = "shipped.json";
    static constexpr std::string_view PART = ".part";
    static constexpr std::string_view TEMP = ".tmp";
    static constexpr std::string_view SPARSE_PCK = "assets.sparsepck";

    // The packs folder: "packs" in the user data folder.
    static std::filesystem::path dir();

    // The record in that file, or none when it is absent or refused.
    static std::optional<Manifest> record(std::filesystem::path const& folder, std::string_view name = RECORD);
    // The record's packs by key; empty without a record, without a binary key or for another key. With a
    // folder, only the packs on disk.
    static PackMap entries(
        std::optional<Manifest> const& record, std::string_view binary, std::filesystem::path const& folder = {});
    // The pack's file is in the folder at its recorded size.
    static bool on_disk(std::filesystem::path const& folder, Pack const& pack);
    // The map without the packs whose path (folder joined with the file) is among the refused paths.
    static PackMap without(
        PackMap const& map, std::filesystem::path const& folder, std::span<std::string const> refused);
    // The packs of "held.json" for the binary key whose key is among `keys`, in record order.
    static std::vector<Pack> held_of(
        std::filesystem::path const& folder, std::string_view binary, std::span<std::string const> keys);
    // The paths to mount: the on-disk packs of "held.json", then of "held-extra.json", each for the binary key.
    static std::vector<std::string> paths(std::filesystem::path const& folder, std::string_view binary);
    // Writes "held.json" through "held.json.tmp"; false (the old record kept) when that fails.
    static bool write(std::filesystem::path const& folder, std::string_view binary, std::span<Pack const> packs);
    // Drops "held-extra.json" of another binary key (when one is given), then every ".pck" no record names and
    // every ".part". Records, "shipped.json", ".tmp" files and sub-folders stay.
    static void prune(std::filesystem::path const& folder, std::string_view binary = {});
    // The file is that pack: its size, its SHA-256 and its directory digest.
    static bool matches(std::filesystem::path const& path, Pack const& pack);
    // The app's own pack beside the executable (or in "../Resources"), or "assets.sparsepck" among the
    // packaged resources on Android; empty when there is none.
    static std::string own_pck();
    // Pack key to source digest of every pack cut from the own pack, cached in "shipped.json" under the stamp.
    static engine::Dict shipped(std::string const& own, std::filesystem::path const& folder);

    // "source <path> <size> <mtime seconds or MD5 of a sparse pack>"; empty when the file does not open.
    static std::string stamp(std::string const& own);
};

}
