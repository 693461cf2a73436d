#pragma once

// Ordinary files: reads with a size limit, in-place writes and appends, and a read handle for files read in
// parts (pack headers, digests).
//
// Why words of reads: "missing" (no such file or folder), "not_a_file" (a folder, a pipe, a device),
// "too_big" (longer than the limit), "unreadable" (any other failure; detail() says which).
// Why words of writes: "no_folder" (the parent folder does not exist), "unwritable" (any other failure).
// Every function may be called from any thread; two writers of one file at once are the caller's fault.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Permissions of a file we create. Session and account files are Private.
enum class FileMode {
    Normal, // 0644, narrowed by the umask
    Private, // 0600
};

// A regular file open for reading. Opening refuses anything but a regular file, so a pipe planted where a
// setting should be cannot hang the reader. Moves, does not copy; closes in its destructor.
class FileReader {
public:
    [[nodiscard]] static Result<FileReader> open(std::filesystem::path const& path);

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(FileReader const&) = delete;
    FileReader& operator=(FileReader const&) = delete;
    ~FileReader();

    // The length when the file was opened.
    std::uint64_t size() const { return m_size; }

    // Fills `into` from the current position; fewer bytes only at the end of the file.
    [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> into);
    // Fills `into` from `offset`, leaving the current position alone (safe from several threads at once).
    [[nodiscard]] Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    FileReader(int fd, std::uint64_t size, std::filesystem::path path);

    int m_fd { -1 };
    std::uint64_t m_size { 0 };
    std::filesystem::path m_path;
};

// The whole file, refused with "too_big" when it holds more than `limit` bytes. Never allocates more than the
// file holds or the limit allows (plus one byte to notice a file that grew).
[[nodiscard]] Result<Bytes> read_bytes(std::filesystem::path const& path, std::uint64_t limit);
[[nodiscard]] Result<std::string> read_text(std::filesystem::path const& path, std::uint64_t limit);

// Truncates and writes in place: a crash midway leaves a cut file. Kept files go through write_atomic()
// (engine/io/atomic_file.h); this is for files the caller rewrites in place on purpose.
[[nodiscard]] Result<void> write_in_place(
    std::filesystem::path const& path, std::span<std::uint8_t const> bytes, FileMode mode = FileMode::Normal);
[[nodiscard]] Result<void> write_in_place(
    std::filesystem::path const& path, std::string_view text, FileMode mode = FileMode::Normal);

// Appends at the end, creating the file when absent.
[[nodiscard]] Result<void> append_to(
    std::filesystem::path const& path, std::string_view text, FileMode mode = FileMode::Normal);

}
