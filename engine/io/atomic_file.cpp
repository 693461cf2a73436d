/*
 * Writes a file under a temporary name and puts it in place with one rename. create() opens the
 * temporary file, write() adds to it and remembers the first failure, and commit() flushes, closes
 * and renames, in that order. Every way out except a successful commit ends in discard(), which
 * the destructor calls too. write_atomic() runs the whole sequence for bytes already in memory.
 */
#include "engine/io/atomic_file.h"

#include "engine/io/fd.h"

#include <cassert>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

    using detail::bytes_of;
    using detail::failure_detail;

    // Makes a finished rename survive a power cut. Best effort: the data itself is already flushed.
    void sync_folder(std::filesystem::path const& folder)
    {
        // A target without a folder part has an empty parent path, which stands for the current
        // folder.
        detail::UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.valid())
            ::fsync(fd.get());
    }

}

AtomicFile::AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temp)
    : m_fd(fd)
    , m_target(std::move(target))
    , m_temp(std::move(temp))
{
}

// The source is left with no descriptor and marked done, so its destructor neither closes the file
// nor removes the temporary one that now belongs here.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_target(std::move(other.m_target))
    , m_temp(std::move(other.m_temp))
    , m_write_failure(std::move(other.m_write_failure))
    , m_done(std::exchange(other.m_done, true))
{
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    if (this != &other) {
        // The file held until now is given up first; otherwise its descriptor would leak and its
        // temporary file would stay behind.
        discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_target = std::move(other.m_target);
        m_temp = std::move(other.m_temp);
        m_write_failure = std::move(other.m_write_failure);
        m_done = std::exchange(other.m_done, true);
    }
    return *this;
}

AtomicFile::~AtomicFile()
{
    discard();
}

// Can be called again without effect: the descriptor is set to -1 as it is closed, and m_done
// stops a second unlink, which could hit a newer writer's file of the same name.
void AtomicFile::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_done)
        ::unlink(m_temp.c_str());
    m_done = true;
}

Result<AtomicFile> AtomicFile::create(std::filesystem::path target, FileMode mode, std::string_view temp_suffix)
{
    assert(!temp_suffix.empty() && temp_suffix.find('/') == std::string_view::npos);
    std::filesystem::path temp = target;
    temp += temp_suffix;
    // A left-over of a crash is replaced; O_EXCL then makes sure we write a file of our own, never through a
    // link someone planted under the temporary name.
    ::unlink(temp.c_str());
    // The rename carries these permissions over to the target, whatever the old file had. The
    // process's umask can still take bits away.
    mode_t const permissions = mode == FileMode::Private ? 0600 : 0644;
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0) {
        // Kept at once, since later calls may change errno before the message is built.
        int const error = errno;
        std::string why = error == ENOENT || error == ENOTDIR ? "no_folder" : "unwritable";
        return Result<AtomicFile>::failure(std::move(why), failure_detail("create", temp, error));
    }
    return AtomicFile(fd, std::move(target), std::move(temp));
}

Result<void> AtomicFile::write(std::span<std::uint8_t const> bytes)
{
    // Once a write has failed the file has a gap, so nothing more is added and the same failure is
    // returned again.
    if (!m_write_failure.ok())
        return m_write_failure;
    if (m_fd < 0)
        return Result<void>::failure("unwritable", "cannot write " + m_temp.string() + ": already closed");
    if (!detail::write_all(m_fd, bytes)) {
        int const error = errno;
        m_write_failure = Result<void>::failure("unwritable", failure_detail("write", m_temp, error));
    }
    return m_write_failure;
}

Result<void> AtomicFile::write(std::string_view text)
{
    return write(bytes_of(text));
}

Result<void> AtomicFile::commit()
{
    if (!m_write_failure.ok()) {
        discard();
        return m_write_failure;
    }
    if (m_done || m_fd < 0)
        return Result<void>::failure("unwritable", "cannot commit " + m_target.string() + ": already done");

    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // over missing contents.
    if (::fsync(m_fd) != 0) {
        int const error = errno;
        discard();
        return Result<void>::failure("unwritable", failure_detail("flush", m_temp, error));
    }
    // Given up before close(), so that discard() after a failed close does not close the same
    // number again, which may belong to another file by then.
    int const fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        int const error = errno;
        discard();
        return Result<void>::failure("unwritable", failure_detail("close", m_temp, error));
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        int const error = errno;
        discard();
        return Result<void>::failure("unmovable", failure_detail("replace", m_target, error));
    }
    // From here the temporary name no longer exists, and discard() must not unlink it.
    m_done = true;
    sync_folder(m_target.parent_path());
    return {};
}

Result<void> write_atomic(std::filesystem::path const& target, std::span<std::uint8_t const> bytes, FileMode mode,
    std::string_view temp_suffix)
{
    auto file = AtomicFile::create(target, mode, temp_suffix);
    if (!file.ok())
        return Result<void>::failure(file.why(), file.detail());
    // Returning early destroys the AtomicFile, which removes the temporary file.
    if (auto wrote = file->write(bytes); !wrote.ok())
        return wrote;
    return file->commit();
}

Result<void> write_atomic(
    std::filesystem::path const& target, std::string_view text, FileMode mode, std::string_view temp_suffix)
{
    return write_atomic(target, bytes_of(text), mode, temp_suffix);
}

}
