#pragma once

// Internal to the engine (io, digest, net): a POSIX descriptor owner and the loops around short reads and writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine::detail {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset();
    // Closes now and reports whether the close succeeded (a late write error can surface here).
    bool close();

private:
    int m_fd { -1 };
};

inline std::span<std::uint8_t const> bytes_of(std::string_view text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// Writes every byte, retrying interrupted and short writes; false with errno set on failure.
bool write_all(int fd, std::span<std::uint8_t const> bytes);

// "cannot <what> <path>: <reason>" for detail sentences.
std::string failure_detail(std::string_view what, std::filesystem::path const& path, int error);

}
