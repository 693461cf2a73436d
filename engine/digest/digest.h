#pragma once

// MD5 and SHA-256 of bytes and of files, as raw bytes or lower-case hex.
//
// Files are streamed in 1 MiB chunks, so a pack of any size costs one chunk of memory, or hashed from a mapping.
// A file that cannot be read fails with the why words of FileReader (engine/io/file.h): "missing", "not_a_file",
// "unreadable".
// Everything here may run on any thread; one Hasher belongs to one thread at a time.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

enum class DigestKind { Md5, Sha256 };

// 16 for MD5, 32 for SHA-256.
std::size_t digest_size(DigestKind kind);

// An incremental digest: update() any number of times, then finish(), which also starts it afresh. A moved-from
// hasher may only be assigned to or destroyed.
class Hasher {
public:
    explicit Hasher(DigestKind kind);
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    ~Hasher();

    DigestKind kind() const { return m_kind; }

    void update(std::span<std::uint8_t const> bytes);
    void update(std::string_view text);

    Bytes finish();
    std::string finish_hex();

private:
    struct State;

    DigestKind m_kind;
    std::unique_ptr<State> m_state;
};

// Lower-case hex of any bytes.
std::string to_hex(std::span<std::uint8_t const> bytes);

Bytes digest(DigestKind kind, std::span<std::uint8_t const> bytes);
Bytes digest(DigestKind kind, std::string_view text);
std::string digest_hex(DigestKind kind, std::span<std::uint8_t const> bytes);
std::string digest_hex(DigestKind kind, std::string_view text);

[[nodiscard]] Result<Bytes> digest_file(DigestKind kind, std::filesystem::path const& path);
[[nodiscard]] Result<std::string> digest_file_hex(DigestKind kind, std::filesystem::path const& path);

// As digest_file(), hashing a read-only mapping of the file instead of copying it out of the page cache: the
// fast way for large files. Where the file cannot be mapped (empty, or a file system without mappings), it is
// streamed as digest_file() does. The file must not shrink while it is hashed (reading a mapped page past a new
// end kills the process), so use it for files that are only ever replaced whole, by rename.
[[nodiscard]] Result<Bytes> digest_mapped_file(DigestKind kind, std::filesystem::path const& path);
[[nodiscard]] Result<std::string> digest_mapped_file_hex(DigestKind kind, std::filesystem::path const& path);

// The usual ones by name.
inline std::string md5_hex(std::string_view text)
{
    return digest_hex(DigestKind::Md5, text);
}
inline std::string md5_hex(std::span<std::uint8_t const> bytes)
{
    return digest_hex(DigestKind::Md5, bytes);
}
inline std::string sha256_hex(std::string_view text)
{
    return digest_hex(DigestKind::Sha256, text);
}
inline std::string sha256_hex(std::span<std::uint8_t const> bytes)
{
    return digest_hex(DigestKind::Sha256, bytes);
}
[[nodiscard]] inline Result<std::string> md5_file_hex(std::filesystem::path const& path)
{
    return digest_file_hex(DigestKind::Md5, path);
}
[[nodiscard]] inline Result<std::string> sha256_file_hex(std::filesystem::path const& path)
{
    return digest_file_hex(DigestKind::Sha256, path);
}
[[nodiscard]] inline Result<std::string> sha256_mapped_file_hex(std::filesystem::path const& path)
{
    return digest_mapped_file_hex(DigestKind::Sha256, path);
}

}
