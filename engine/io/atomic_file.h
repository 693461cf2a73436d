#pragma once

// Whole-file writes that never leave a cut file: the bytes go to "<target><suffix>" in the target's folder, are
// flushed to disk, and the temporary file is then renamed over the target. Until the rename the old file is
// untouched; any failure removes the temporary file and leaves the old one whole.
//
// Why words: "no_folder" (the target's folder does not exist), "unwritable" (the temporary file cannot be made,
// written or flushed), "unmovable" (the rename failed, e.g. the target is a folder). detail() names the file and
// the system's reason.
//
// The temporary name is fixed (records name it, and a crash's left-over is replaced by the next write), so one
// file has one writer at a time; writers of different files may run on any threads.

#include "engine/io/file.h"
#include "engine/value/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace engine {

class AtomicFile {
public:
    static constexpr std::string_view TEMP_SUFFIX = ".tmp";

    // Opens the temporary file, replacing a left-over of an earlier crash. `temp_suffix` is not empty and holds
    // no "/".
    [[nodiscard]] static Result<AtomicFile> create(
        std::filesystem::path target, FileMode mode = FileMode::Normal, std::string_view temp_suffix = TEMP_SUFFIX);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(AtomicFile const&) = delete;
    AtomicFile& operator=(AtomicFile const&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    // Appends to the temporary file. After a failed write every later write and commit() fail.
    [[nodiscard]] Result<void> write(std::span<std::uint8_t const> bytes);
    [[nodiscard]] Result<void> write(std::string_view text);

    // Flushes, closes and renames over the target. On failure the target is as it was and the temporary file is
    // gone. Once only: a second call fails.
    [[nodiscard]] Result<void> commit();

    std::filesystem::path const& target() const { return m_target; }
    std::filesystem::path const& temp_path() const { return m_temp; }

private:
    AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temp);
    void discard();

    int m_fd { -1 };
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    Result<void> m_write_failure; // the first failed write, ok until then
    bool m_done { false }; // committed or discarded: the temporary file is no longer ours
};

// One whole-file write through AtomicFile.
[[nodiscard]] Result<void> write_atomic(std::filesystem::path const& target, std::span<std::uint8_t const> bytes,
    FileMode mode = FileMode::Normal, std::string_view temp_suffix = AtomicFile::TEMP_SUFFIX);
[[nodiscard]] Result<void> write_atomic(std::filesystem::path const& target, std::string_view text,
    FileMode mode = FileMode::Normal, std::string_view temp_suffix = AtomicFile::TEMP_SUFFIX);

}
