#pragma once

// Resource packs: one file holding many packaged files, with a directory of where each one lies. docs/packs.md
// gives the layout byte for byte; in short, every number little-endian:
//
//   0   u32  MAGIC                      20  u32  flags (DIR_ENCRYPTED, REL_FILEBASE, SPARSE)
//   4   u32  version, 2 to 4            24  u64  file base, added to every offset when REL_FILEBASE is set
//   8   u32  x3, the writer's version   32  u64  directory offset (versions 3 and 4); version 2 keeps 64
//                                                reserved bytes there and its directory begins at 96
//   directory: u32 count, then per entry: u32 path length (1..MOST_PATH), the path bytes (zero-padded),
//              u64 offset, u64 size, 16 bytes MD5, u32 entry flags.
//
// Entry paths are app paths ("content/text/en.json"), optionally behind SCHEME. The packaged resources are the
// app's "content/" folder, so a mounted pack's "content/X" is the resource "X"; its other entries (identity
// files, code of other platforms) are no resources and stay out of the layer.
//
// Two readers sit on this file: read_directory() reads the header and directory as the pack tools see them and
// checks only what it must to walk them; open_layer() adds everything a mount needs to be safe and whole.

#include "engine/io/file.h"
#include "engine/io/resources.h"
#include "engine/value/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::pack {

inline constexpr std::uint32_t MAGIC = 0x4B505654; // the bytes "TVPK"
inline constexpr std::uint32_t OLDEST = 2;
inline constexpr std::uint32_t NEWEST = 4;
inline constexpr std::uint32_t DIR_ENCRYPTED = 1;
inline constexpr std::uint32_t REL_FILEBASE = 2;
inline constexpr std::uint32_t SPARSE = 4;
inline constexpr std::uint32_t MOST_PATH = 4096;

// The shortest file that can be a pack; version 2's directory offset; the header that our writer puts before
// the data of versions 3 and 4 (40 bytes and 16 reserved words).
inline constexpr std::uint64_t SHORTEST = 32;
inline constexpr std::uint64_t V2_DIRECTORY = 96;
inline constexpr std::uint64_t HEADER_SIZE = 104;
// What follows an entry's path: offset, size, MD5, entry flags.
inline constexpr std::uint64_t ENTRY_TAIL = 36;

// The packaged-resources scheme, dropped from the front of an entry path.
inline constexpr std::string_view SCHEME = "app://";
// The app folder that holds the packaged resources.
inline constexpr std::string_view CONTENT = "content/";

struct Header {
    std::uint32_t version { 0 };
    std::uint32_t flags { 0 };
    std::array<std::uint32_t, 3> words {};
    // Zero unless REL_FILEBASE is set.
    std::uint64_t file_base { 0 };
    std::uint64_t directory { 0 };
};

struct RawEntry {
    // The path bytes up to the first zero byte, without SCHEME.
    std::string path;
    // Bytes other than zero followed that first zero byte: a path with a NUL inside, not padding.
    bool nul_inside { false };
    // The file base already added; `wraps` when that sum passes 2^64 (open_layer() refuses such an entry).
    std::uint64_t offset { 0 };
    bool wraps { false };
    std::uint64_t size { 0 };
    std::array<std::uint8_t, 16> md5 {};
    std::uint32_t flags { 0 };
};

struct Directory {
    Header header;
    std::vector<RawEntry> entries;
};

// Bytes to read a pack from: a file, or memory (tests, the fuzzer).
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` from `offset`; fewer bytes only at the end.
    [[nodiscard]] virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<std::uint8_t const> bytes)
        : m_bytes(bytes)
    {
    }
    std::uint64_t size() const override { return m_bytes.size(); }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    std::span<std::uint8_t const> m_bytes;
};

class FileSource final : public Source {
public:
    explicit FileSource(FileReader& file)
        : m_file(file)
    {
    }
    std::uint64_t size() const override { return m_file.size(); }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override
    {
        return m_file.read_at(offset, into);
    }

private:
    FileReader& m_file;
};

// The header and the directory, all or nothing. Why words: "not_a_pack" (shorter than SHORTEST, another
// magic), "bad_version", "enciphered", "bad_directory" (its offset is 0 or not inside the file), "truncated" (the
// count or an entry runs past the end), "bad_path_length" (0 or above MOST_PATH), and a read failure's words.
// Never allocates more than the file holds: a path is read only once it is known to lie inside the file.
[[nodiscard]] Result<Directory> read_directory(Source const& source);
// As above, from a file; its open failures are FileReader's ("missing", "not_a_file", "unreadable").
[[nodiscard]] Result<Directory> read_directory(std::filesystem::path const& path);

// Whether the file begins as a pack (length and magic) with SPARSE set; the version is not looked at.
bool is_sparse(std::filesystem::path const& path);

// The resource path of an app path ("content/a/b" gives "a/b"), or empty when the app path lies outside the
// packaged resources.
std::string_view resource_path_of(std::string_view app_path);

enum class PackUse {
    Mounted, // a content pack laid over the app's resources
    Own, // the app's own pack; only it may be sparse, its files lying beside it
};

// A layer of the pack's resource files, checked whole before anything is used: the directory as above, no
// enciphered pack, a sparse one only for PackUse::Own (and each of its files beside it, of its recorded size),
// every path a canonical resource path (no "..", absolute start, "\", NUL, empty or "." part), every data range
// inside the file. Of two entries with one path the later wins. Why words: those of read_directory, "sparse",
// "bad_path", "bad_range", "missing_file" (a sparse pack's file is absent or of another size).
// The layer keeps the pack open; reads may come from any thread.
[[nodiscard]] Result<std::shared_ptr<ResourceLayer const>> open_layer(
    std::filesystem::path const& path, PackUse use = PackUse::Mounted);

// Opens the pack's layer and puts it on top of `into`, so its files win over every layer below. A refused pack
// leaves `into` as it was.
[[nodiscard]] Result<void> mount(std::filesystem::path const& path, Resources& into = resources());

}
