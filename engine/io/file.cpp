/*
 * Reads and writes whole or partial files through POSIX descriptors and hands failures back as a
 * why word and a sentence. Files are opened non-blocking, and fstat must then show a regular file
 * before bytes move. Writers share write_with_flags() and differ only in truncating or appending;
 * whole-file readers go through FileReader::open() and then read_whole(), which enforces the
 * limit. UniqueFd holds a descriptor across the early returns. errno is copied before any cleanup,
 * since a later close may change it.
 */
#include "engine/io/file.h"

#include "engine/io/fd.h"

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace detail {

    // Without the self check, reset() would close the descriptor and the object would then take
    // back -1 from itself.
    UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }

    // The object forgets the descriptor, so its destructor no longer closes it and the caller
    // must.
    int UniqueFd::release()
    {
        int const fd = m_fd;
        m_fd = -1;
        return fd;
    }

    void UniqueFd::reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool UniqueFd::close()
    {
        if (m_fd < 0)
            return true;
        // Linux frees the descriptor even when close fails, so it is never retried.
        int const fd = release();
        return ::close(fd) == 0;
    }

    // A write may take only part of the span: with 10 bytes given and 4 taken, the next round
    // starts at the fifth byte with 6 left. An empty span succeeds without any write call.
    bool write_all(int fd, std::span<std::uint8_t const> bytes)
    {
        while (!bytes.empty()) {
            ssize_t const n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::string failure_detail(std::string_view what, std::filesystem::path const& path, int error)
    {
        std::string text = "cannot ";
        text += what;
        text += ' ';
        text += path.string();
        text += ": ";
        text += std::error_code(error, std::generic_category()).message();
        return text;
    }

}

namespace {

    using detail::bytes_of;
    using detail::failure_detail;

    // Carries a why and detail over to a Result of another value type; call it only with a failed
    // result.
    template<typename T, typename U> Result<T> fail_as(Result<U> const& failed)
    {
        return Result<T>::failure(failed.why(), failed.detail());
    }

    mode_t permissions_of(FileMode mode)
    {
        return mode == FileMode::Private ? 0600 : 0644;
    }

    // Opening with O_CREAT makes a missing file, so ENOENT here points at a missing folder on the
    // way to it, and ENOTDIR at a path part that is no folder.
    std::string_view write_why(int error)
    {
        return error == ENOENT || error == ENOTDIR ? "no_folder" : "unwritable";
    }

    Result<void> write_with_flags(
        std::filesystem::path const& path, std::span<std::uint8_t const> bytes, FileMode mode, int flags)
    {
        // Non-blocking so a pipe without a reader fails at once instead of hanging the caller.
        detail::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | flags, permissions_of(mode)));
        if (!fd.valid()) {
            int const error = errno;
            return Result<void>::failure(std::string(write_why(error)), failure_detail("open", path, error));
        }
        // Asks the open descriptor, not the path, so the answer is about the very file that will
        // be written. It also catches a pipe that does have a reader, which the non-blocking open
        // lets through.
        struct stat info { };
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return Result<void>::failure("unwritable", "cannot write " + path.string() + ": not a regular file");
        // An existing file keeps its mode on open; a private one must not stay readable by others.
        if (mode == FileMode::Private && ::fchmod(fd.get(), 0600) != 0) {
            int const error = errno;
            return Result<void>::failure("unwritable", failure_detail("protect", path, error));
        }
        // close() runs only after every byte was written, and its result counts as part of the
        // write. On failure the file keeps whatever was written so far.
        if (!detail::write_all(fd.get(), bytes) || !fd.close()) {
            int const error = errno;
            return Result<void>::failure("unwritable", failure_detail("write", path, error));
        }
        return {};
    }

}

FileReader::FileReader(int fd, std::uint64_t size, std::filesystem::path path)
    : m_fd(fd)
    , m_size(size)
    , m_path(std::move(path))
{
}

// Leaves -1 in the source, so just one of the two readers closes the descriptor.
FileReader::FileReader(FileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
    , m_path(std::move(other.m_path))
{
}

FileReader& FileReader::operator=(FileReader&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileReader::~FileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<FileReader> FileReader::open(std::filesystem::path const& path)
{
    // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        int const error = errno;
        std::string why = error == ENOENT || error == ENOTDIR ? "missing" : "unreadable";
        return Result<FileReader>::failure(std::move(why), failure_detail("open", path, error));
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0) {
        int const error = errno;
        return Result<FileReader>::failure("unreadable", failure_detail("inspect", path, error));
    }
    if (!S_ISREG(info.st_mode))
        return Result<FileReader>::failure("not_a_file", "cannot read " + path.string() + ": not a regular file");
    // Non-blocking mode was needed for the open alone; the file is now known to be regular, so
    // that flag is taken off and the others are kept.
    int const flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return FileReader(fd.release(), static_cast<std::uint64_t>(info.st_size), path);
}

namespace {

    // Fills `into` from the current position, or from `offset` when given, until it is full or the file ends.
    Result<std::size_t> fill(
        int fd, std::span<std::uint8_t> into, std::optional<std::uint64_t> offset, std::filesystem::path const& path)
    {
        std::size_t done = 0;
        while (done < into.size()) {
            std::uint8_t* const at = into.data() + done;
            std::size_t const want = into.size() - done;
            // pread leaves the file position alone, while read moves it on. With offset 100 and a
            // 50-byte buffer, a first pread of 20 bytes is followed by one for 30 bytes at 120.
            ssize_t const n = offset ? ::pread(fd, at, want, static_cast<off_t>(*offset + done)) : ::read(fd, at, want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                int const error = errno;
                return Result<std::size_t>::failure("unreadable", failure_detail("read", path, error));
            }
            // Only a count of zero means the end of the file; a short count just goes round again.
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

}

Result<std::size_t> FileReader::read(std::span<std::uint8_t> into)
{
    return fill(m_fd, into, std::nullopt, m_path);
}

Result<std::size_t> FileReader::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    return fill(m_fd, into, offset, m_path);
}

namespace {

    // The two overloads let read_whole() fill either buffer type; the span points into the buffer
    // and holds only until its next resize.
    std::span<std::uint8_t> writable_bytes(Bytes& data)
    {
        return data;
    }

    std::span<std::uint8_t> writable_bytes(std::string& data)
    {
        return { reinterpret_cast<std::uint8_t*>(data.data()), data.size() };
    }

    template<typename Buffer> Result<Buffer> read_whole(std::filesystem::path const& path, std::uint64_t limit)
    {
        auto file = FileReader::open(path);
        if (!file.ok())
            return fail_as<Buffer>(file);
        auto const too_big = [&] {
            return Result<Buffer>::failure(
                "too_big", "cannot read " + path.string() + ": longer than " + std::to_string(limit) + " bytes");
        };
        if (file->size() > limit)
            return too_big();

        Buffer data;
        data.resize(static_cast<std::size_t>(file->size()));
        auto got = file->read(writable_bytes(data));
        if (!got.ok())
            return fail_as<Buffer>(got);
        data.resize(got.value());
        // Fewer bytes than measured means the end was already met, as when the file shrank. A file
        // that reports size 0 does not stop here, since 0 is not less than 0, and goes on to the
        // loop.
        if (got.value() < file->size())
            return data;

        // The file may have grown since it was measured (or reports no size, as some system files do): read on,
        // never keeping more than one byte past the limit.
        std::array<std::uint8_t, 64 * 1024> chunk;
        for (;;) {
            // The data never exceeds the limit here, so the subtraction cannot wrap. With limit
            // 100 and 90 bytes held, room is 10 and want is 11: getting 11 means too big, while
            // getting 10 leads to a last round that asks for 1 byte to tell an exact fit from a
            // longer file. Testing room against the chunk first keeps the +1 from overflowing for
            // a huge limit.
            std::uint64_t const room = limit - data.size();
            std::size_t const want = room >= chunk.size() ? chunk.size() : static_cast<std::size_t>(room) + 1;
            auto more = file->read(std::span(chunk.data(), want));
            if (!more.ok())
                return fail_as<Buffer>(more);
            if (more.value() == 0)
                return data;
            if (more.value() > room)
                return too_big();
            data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(more.value()));
        }
    }

}

Result<Bytes> read_bytes(std::filesystem::path const& path, std::uint64_t limit)
{
    return read_whole<Bytes>(path, limit);
}

Result<std::string> read_text(std::filesystem::path const& path, std::uint64_t limit)
{
    return read_whole<std::string>(path, limit);
}

Result<void> write_in_place(std::filesystem::path const& path, std::span<std::uint8_t const> bytes, FileMode mode)
{
    return write_with_flags(path, bytes, mode, O_TRUNC);
}

Result<void> write_in_place(std::filesystem::path const& path, std::string_view text, FileMode mode)
{
    return write_with_flags(path, bytes_of(text), mode, O_TRUNC);
}

// O_APPEND places each write at the file's current end, so the rest of a short write needs no
// seek.
Result<void> append_to(std::filesystem::path const& path, std::string_view text, FileMode mode)
{
    return write_with_flags(path, bytes_of(text), mode, O_APPEND);
}

}
