#pragma once

// Writes pack files in the layout of engine/io/pack.h and docs/packs.md. The knobs under "breakage" make the
// broken packs that readers must refuse; a pack written without them reads back whole.

#include "engine/io/pack.h"
#include "engine/value/result.h"
#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavik::packtool {

struct PackInput {
    // The app path, written as given (the caller checks it).
    std::string path;
    engine::Bytes data;
};

struct Layout {
    std::uint32_t version { engine::pack::NEWEST };
    // REL_FILEBASE, SPARSE and DIR_ENCRYPTED as wanted; a sparse pack holds no data, its files lie beside it.
    std::uint32_t flags { engine::pack::REL_FILEBASE };
    // The writer's version, in the three words readers skip.
    std::array<std::uint32_t, 3> words { 0, 1, 0 };
    // Paths behind the packaged-resources scheme.
    bool scheme { false };
    // Zero bytes after each path beyond the padding to four bytes.
    std::uint32_t pad { 0 };

    // Breakage.
    std::uint32_t magic { engine::pack::MAGIC };
    // Written as the file base; with REL_FILEBASE the stored offsets count from it.
    std::optional<std::uint64_t> base;
    std::optional<std::uint64_t> directory;
    std::optional<std::uint32_t> count;
    std::optional<std::uint32_t> last_path_length;
    std::optional<std::uint64_t> last_offset;
    std::optional<std::uint64_t> last_size;
    // Bytes cut off the end of the file.
    std::uint64_t cut { 0 };
};

// The pack's bytes.
engine::Bytes pack_bytes(std::span<PackInput const> files, Layout const& layout = {});
// Writes the pack whole (through a temporary file).
[[nodiscard]] engine::Result<void> write_pack(
    std::filesystem::path const& out, std::span<PackInput const> files, Layout const& layout = {});

}
