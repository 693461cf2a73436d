#include "engine/digest/digest.h"

#include "engine/io/fd.h"
#include "engine/io/file.h"
#include "engine/os/log.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace engine {

namespace {

    using detail::bytes_of;

    constexpr std::size_t CHUNK = 1 << 20;

    EVP_MD const* algorithm(DigestKind kind)
    {
        return kind == DigestKind::Md5 ? EVP_md5() : EVP_sha256();
    }

    // The default provider always has both digests; failing here means a broken OpenSSL install or no memory,
    // which no caller could work around.
    [[noreturn]] void broken(char const* what)
    {
        engine::fault(std::string("digest: OpenSSL failed in ") + what);
        std::abort();
    }

}

struct Hasher::State {
    EVP_MD_CTX* context { nullptr };

    ~State() { EVP_MD_CTX_free(context); }
};

std::size_t digest_size(DigestKind kind)
{
    return kind == DigestKind::Md5 ? 16 : 32;
}

Hasher::Hasher(DigestKind kind)
    : m_kind(kind)
    , m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (!m_state->context || EVP_DigestInit_ex(m_state->context, algorithm(kind), nullptr) != 1)
        broken("init");
}

Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

void Hasher::update(std::span<std::uint8_t const> bytes)
{
    if (!bytes.empty() && EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size()) != 1)
        broken("update");
}

void Hasher::update(std::string_view text)
{
    update(bytes_of(text));
}

Bytes Hasher::finish()
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, out.data(), &length) != 1
        || EVP_DigestInit_ex(m_state->context, algorithm(m_kind), nullptr) != 1)
        broken("finish");
    out.resize(length);
    return out;
}

std::string Hasher::finish_hex()
{
    return to_hex(finish());
}

std::string to_hex(std::span<std::uint8_t const> bytes)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto const byte : bytes) {
        out += HEX[byte >> 4];
        out += HEX[byte & 0xf];
    }
    return out;
}

Bytes digest(DigestKind kind, std::span<std::uint8_t const> bytes)
{
    Hasher hasher(kind);
    hasher.update(bytes);
    return hasher.finish();
}

Bytes digest(DigestKind kind, std::string_view text)
{
    return digest(kind, bytes_of(text));
}
std::string digest_hex(DigestKind kind, std::span<std::uint8_t const> bytes)
{
    return to_hex(digest(kind, bytes));
}
std::string digest_hex(DigestKind kind, std::string_view text)
{
    return to_hex(digest(kind, text));
}

Result<Bytes> digest_file(DigestKind kind, std::filesystem::path const& path)
{
    auto file = FileReader::open(path);
    if (!file.ok())
        return Result<Bytes>::failure(file.why(), file.detail());
    Hasher hasher(kind);
    Bytes chunk(CHUNK);
    for (;;) {
        auto got = file->read(chunk);
        if (!got.ok())
            return Result<Bytes>::failure(got.why(), got.detail());
        hasher.update(std::span(chunk.data(), got.value()));
        if (got.value() < chunk.size())
            return hasher.finish();
    }
}

Result<std::string> digest_file_hex(DigestKind kind, std::filesystem::path const& path)
{
    auto raw = digest_file(kind, path);
    if (!raw.ok())
        return Result<std::string>::failure(raw.why(), raw.detail());
    return to_hex(raw.value());
}

namespace {

    // A read-only mapping of a whole regular file, or nothing when it cannot be made.
    class Mapping {
    public:
        explicit Mapping(std::filesystem::path const& path)
        {
            detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            struct stat info { };
            if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
                return;
            auto const size = static_cast<std::size_t>(info.st_size);
            void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
            if (at == MAP_FAILED)
                return;
            // Read-ahead for one pass from front to back; pages already read may go early.
            (void)::madvise(at, size, MADV_SEQUENTIAL);
            m_bytes = { static_cast<std::uint8_t const*>(at), size };
        }
        Mapping(Mapping const&) = delete;
        Mapping& operator=(Mapping const&) = delete;
        ~Mapping()
        {
            if (!m_bytes.empty())
                ::munmap(const_cast<std::uint8_t*>(m_bytes.data()), m_bytes.size());
        }

        std::span<std::uint8_t const> bytes() const { return m_bytes; }

    private:
        std::span<std::uint8_t const> m_bytes;
    };

}

Result<Bytes> digest_mapped_file(DigestKind kind, std::filesystem::path const& path)
{
    Mapping const mapping(path);
    if (mapping.bytes().empty())
        return digest_file(kind, path);
    // In one go: with the sequential advice the kernel reads ahead of the faults. Populating the mapping
    // ahead, or asking for the next pages by hand, measured slower for a file in the page cache.
    return digest(kind, mapping.bytes());
}

Result<std::string> digest_mapped_file_hex(DigestKind kind, std::filesystem::path const& path)
{
    auto raw = digest_mapped_file(kind, path);
    if (!raw.ok())
        return Result<std::string>::failure(raw.why(), raw.detail());
    return to_hex(raw.value());
}

}
