/*
 * Reads a pack's directory and turns it into a read-only resource layer. read_directory() checks
 * the header, then walks the entries through a Cursor; open_layer() checks each entry's path and
 * range and keeps those under CONTENT in a sorted map. PackLayer takes over that map and the open
 * file, answers size and list from the map, and reads data only when a resource is asked for. Its
 * reads rely on the checks made at opening, so those must come first. mount() opens a layer and
 * pushes it onto a Resources.
 */
#include "engine/io/pack.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace engine::pack {

namespace {

template<typename T>
Result<T> failed(std::string why, std::string detail)
{
    return Result<T>::failure(std::move(why), std::move(detail));
}

template<typename T, typename U>
Result<T> fail_as(Result<U> const& failure)
{
    return Result<T>::failure(failure.why(), failure.detail());
}

// Little-endian whatever the host's order: bytes 01 02 00 00 give 0x201, which is 513. Each byte
// is widened before its shift, so the top byte does not overflow an int.
std::uint32_t u32_at(std::uint8_t const* p)
{
    return std::uint32_t { p[0] } | std::uint32_t { p[1] } << 8 | std::uint32_t { p[2] } << 16
        | std::uint32_t { p[3] } << 24;
}

std::uint64_t u64_at(std::uint8_t const* p)
{
    return std::uint64_t { u32_at(p) } | std::uint64_t { u32_at(p + 4) } << 32;
}

// Reads a source front to back through a window, so a directory of many entries costs few reads.
class Cursor {
public:
    Cursor(Source const& source, std::uint64_t at)
        : m_source(source)
        , m_at(at)
    {
    }

    std::uint64_t position() const { return m_at; }
    // Zero rather than a wrapped number when the position lies past the end. read_directory()
    // passes V2_DIRECTORY without comparing it with the length, so a pack too short for it is
    // noticed here.
    std::uint64_t left() const { return m_at < m_source.size() ? m_source.size() - m_at : 0; }

    // False at the end of the source; a read failure is kept in `failure`.
    bool take(std::span<std::uint8_t> into)
    {
        if (into.size() > left())
            return false;
        std::size_t done = 0;
        while (done < into.size()) {
            // The window starts empty, so the first take() fills it. A request may span windows:
            // with 6 bytes left in this one, a 10-byte take copies 6, refills and copies 4.
            if (m_at < m_window_at || m_at >= m_window_at + m_window.size()) {
                if (!refill())
                    return false;
            }
            std::size_t const offset = static_cast<std::size_t>(m_at - m_window_at);
            std::size_t const n = std::min(into.size() - done, m_window.size() - offset);
            std::memcpy(into.data() + done, m_window.data() + offset, n);
            done += n;
            m_at += n;
        }
        return true;
    }

    std::optional<Result<void>> failure;

private:
    static constexpr std::size_t WINDOW = 64 * 1024;

    bool refill()
    {
        std::size_t const want = static_cast<std::size_t>(std::min<std::uint64_t>(WINDOW, left()));
        m_window.resize(want);
        auto got = m_source.read_at(m_at, m_window);
        if (!got.ok()) {
            failure = Result<void>::failure(got.why(), got.detail());
            return false;
        }
        // A short read just makes a shorter window. An empty one makes take() fail with no
        // `failure` set, which truncated() reports as a cut pack.
        m_window.resize(got.value());
        m_window_at = m_at;
        return !m_window.empty();
    }

    Source const& m_source;
    std::uint64_t m_at;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_window_at { 0 };
};

Result<Directory> truncated(Cursor const& cursor, std::string_view what)
{
    if (cursor.failure)
        return failed<Directory>(cursor.failure->why(), cursor.failure->detail());
    return failed<Directory>("truncated", "the pack ends inside its " + std::string(what));
}

// The tail holds the offset at 0, the size at 8, the md5 at 16 and the flags at 32. Path bytes may
// be padded with zeros: "a.png" and three zero bytes give "a.png", while "a", a zero and "b" give
// "a" with nul_inside set, which open_layer() refuses.
RawEntry entry_of(std::span<std::uint8_t const> path_bytes, std::uint8_t const* tail, std::uint64_t base)
{
    RawEntry entry;
    auto const zero = std::find(path_bytes.begin(), path_bytes.end(), std::uint8_t { 0 });
    entry.path.assign(path_bytes.begin(), zero);
    entry.nul_inside = std::any_of(zero, path_bytes.end(), [](std::uint8_t b) { return b != 0; });
    if (entry.path.starts_with(SCHEME))
        entry.path.erase(0, SCHEME.size());
    // The sum is stored even when it wraps past 64 bits; `wraps` records that, and open_layer()
    // looks at it before comparing the offset.
    entry.wraps = __builtin_add_overflow(u64_at(tail), base, &entry.offset);
    entry.size = u64_at(tail + 8);
    std::memcpy(entry.md5.data(), tail + 16, entry.md5.size());
    entry.flags = u32_at(tail + 32);
    return entry;
}

}

Result<std::size_t> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    if (offset >= m_bytes.size())
        return std::size_t { 0 };
    std::size_t const n = std::min<std::size_t>(into.size(), m_bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(into.data(), m_bytes.data() + offset, n);
    return n;
}

Result<Directory> read_directory(Source const& source)
{
    std::uint64_t const length = source.size();
    std::array<std::uint8_t, SHORTEST> head {};
    if (length < SHORTEST)
        return failed<Directory>("not_a_pack", "shorter than a pack header");
    if (auto got = source.read_at(0, head); !got.ok())
        return fail_as<Directory>(got);
    else if (got.value() < head.size())
        return failed<Directory>("truncated", "the pack ends inside its header");
    if (u32_at(head.data()) != MAGIC)
        return failed<Directory>("not_a_pack", "no pack magic at the start");

    Directory directory;
    Header& header = directory.header;
    header.version = u32_at(head.data() + 4);
    if (header.version < OLDEST || header.version > NEWEST)
        return failed<Directory>("bad_version", "pack version " + std::to_string(header.version) + " is not read");
    for (std::size_t i = 0; i < header.words.size(); ++i)
        header.words[i] = u32_at(head.data() + 8 + 4 * i);
    header.flags = u32_at(head.data() + 20);
    // Without REL_FILEBASE the base is 0 and entry offsets stand as they are; with it, a base of
    // 1000 and an entry offset of 24 give 1024.
    header.file_base = (header.flags & REL_FILEBASE) ? u64_at(head.data() + 24) : 0;
    if (header.flags & DIR_ENCRYPTED)
        return failed<Directory>("enciphered", "the pack's directory is enciphered");

    // From version 3 on, the 8 bytes right after the first SHORTEST bytes say where the directory
    // starts; earlier versions have it at V2_DIRECTORY.
    if (header.version >= 3) {
        std::array<std::uint8_t, 8> offset {};
        auto got = source.read_at(SHORTEST, offset);
        if (!got.ok())
            return fail_as<Directory>(got);
        if (got.value() < offset.size())
            return failed<Directory>("truncated", "the pack ends inside its header");
        header.directory = u64_at(offset.data());
        if (header.directory == 0 || header.directory >= length)
            return failed<Directory>("bad_directory", "the directory offset lies outside the pack");
    } else {
        header.directory = V2_DIRECTORY;
    }

    Cursor cursor(source, header.directory);
    std::array<std::uint8_t, 4> word {};
    if (!cursor.take(word))
        return truncated(cursor, "entry count");
    // The count reserves nothing: entries are added one at a time as they are read, so a count
    // larger than the pack can hold ends in "truncated" rather than a huge allocation.
    std::uint32_t const count = u32_at(word.data());

    std::vector<std::uint8_t> path;
    std::array<std::uint8_t, ENTRY_TAIL> tail {};
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!cursor.take(word))
            return truncated(cursor, "directory");
        std::uint32_t const path_length = u32_at(word.data());
        if (path_length == 0 || path_length > MOST_PATH)
            return failed<Directory>("bad_path_length",
                "entry " + std::to_string(i) + " has a path of " + std::to_string(path_length) + " bytes");
        // Checked before the path buffer grows, so a length the pack cannot hold costs no
        // allocation.
        if (cursor.left() < path_length + ENTRY_TAIL)
            return truncated(cursor, "directory");
        path.resize(path_length);
        if (!cursor.take(path) || !cursor.take(tail))
            return truncated(cursor, "directory");
        directory.entries.push_back(entry_of(path, tail.data(), header.file_base));
    }
    return directory;
}

Result<Directory> read_directory(std::filesystem::path const& path)
{
    auto file = FileReader::open(path);
    if (!file.ok())
        return fail_as<Directory>(file);
    FileSource source(file.value());
    return read_directory(source);
}

// Any failure reads as false. True says only that the magic and the flag are there; the version
// and directory are not looked at, so read_directory() may still refuse the pack.
bool is_sparse(std::filesystem::path const& path)
{
    auto file = FileReader::open(path);
    if (!file.ok() || file->size() < SHORTEST)
        return false;
    std::array<std::uint8_t, SHORTEST> head {};
    auto got = file->read_at(0, head);
    return got.ok() && got.value() == head.size() && u32_at(head.data()) == MAGIC
        && (u32_at(head.data() + 20) & SPARSE) != 0;
}

std::string_view resource_path_of(std::string_view app_path)
{
    if (!app_path.starts_with(CONTENT))
        return {};
    return app_path.substr(CONTENT.size());
}

namespace {

struct Item {
    std::uint64_t offset { 0 };
    std::uint64_t size { 0 };
    // A sparse pack's file beside it; empty when the data lies inside the pack.
    std::filesystem::path own;
};

class PackLayer final : public ResourceLayer {
public:
    PackLayer(std::filesystem::path path, FileReader file, std::map<std::string, Item, std::less<>> items)
        : m_path(std::move(path))
        , m_file(std::move(file))
        , m_items(std::move(items))
    {
    }

    std::string describe() const override { return m_path.string(); }

    std::optional<std::uint64_t> size(std::string_view path) const override
    {
        auto it = m_items.find(path);
        if (it == m_items.end())
            return std::nullopt;
        return it->second.size;
    }

    Result<Bytes> read(std::string_view path, std::uint64_t limit) const override
    {
        auto it = m_items.find(path);
        if (it == m_items.end())
            return Result<Bytes>::failure("missing");
        Item const& item = it->second;
        if (item.size > limit)
            return Result<Bytes>::failure("too_big",
                "cannot read " + std::string(path) + " from " + m_path.string() + ": longer than "
                    + std::to_string(limit) + " bytes");
        // A sparse item is opened by its path at each read, so the limit is applied again to the
        // file's length at that moment.
        if (!item.own.empty())
            return read_bytes(item.own, limit);
        // The size was checked against the pack's length at mount, so this never asks for more than it holds.
        Bytes data(static_cast<std::size_t>(item.size));
        auto got = m_file.read_at(item.offset, data);
        if (!got.ok())
            return Result<Bytes>::failure(got.why(), got.detail());
        // A short count means the pack shrank after it was opened; the partly filled buffer is not
        // handed out.
        if (got.value() != data.size())
            return Result<Bytes>::failure(
                "unreadable", "cannot read " + std::string(path) + ": " + m_path.string() + " was cut short");
        return data;
    }

    // Sorted keys put a folder's content side by side, so the walk can stop at the first key
    // without the prefix, and comparing with the last name drops this layer's repeats. With folder
    // "ui", the keys "ui/a.png", "ui/icons/x.png" and "ui/icons/y.png" add "a.png" and "icons/",
    // while the slash in the prefix keeps "uix.png" out. An empty folder lists from the top.
    bool list(std::string_view folder, std::vector<std::string>& names) const override
    {
        std::string prefix(folder);
        if (!prefix.empty())
            prefix += '/';
        bool found = false;
        for (auto it = m_items.lower_bound(prefix); it != m_items.end() && it->first.starts_with(prefix); ++it) {
            found = true;
            std::string_view const rest = std::string_view(it->first).substr(prefix.size());
            std::size_t const slash = rest.find('/');
            std::string name(slash == std::string_view::npos ? rest : rest.substr(0, slash + 1));
            if (names.empty() || names.back() != name)
                names.push_back(std::move(name));
        }
        return found;
    }

private:
    std::filesystem::path m_path;
    FileReader m_file;
    std::map<std::string, Item, std::less<>> m_items;
};

using Layer = std::shared_ptr<ResourceLayer const>;

// Bytes below 0x20 become '?', so a path holding a line break stays on one line of the detail. The
// cast matters where char is signed: UTF-8 bytes would be negative and be replaced too.
std::string shown(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            out += '?';
        else
            out += c;
    }
    out += '"';
    return out;
}

}

Result<Layer> open_layer(std::filesystem::path const& path, PackUse use)
{
    auto file = FileReader::open(path);
    if (!file.ok())
        return fail_as<Layer>(file);
    // The lambda ends the source's life before the file is moved into the layer below.
    auto read = [&] {
        FileSource source(file.value());
        return read_directory(source);
    }();
    if (!read.ok())
        return Result<Layer>::failure(read.why(), path.string() + ": " + read.detail());
    Directory const& directory = read.value();
    bool const sparse = (directory.header.flags & SPARSE) != 0;
    if (sparse && use != PackUse::Own)
        return Result<Layer>::failure("sparse", path.string() + ": a sparse pack is only the app's own");

    std::uint64_t const length = file->size();
    std::filesystem::path const beside = path.parent_path();
    std::map<std::string, Item, std::less<>> items;
    // One bad entry refuses the whole pack, even an entry outside CONTENT, since the checks come
    // before that filter.
    for (RawEntry const& entry : directory.entries) {
        auto const refuse = [&](std::string why, std::string what) {
            return Result<Layer>::failure(std::move(why), path.string() + ": entry " + shown(entry.path) + " " + what);
        };
        if (entry.nul_inside)
            return refuse("bad_path", "holds a NUL byte");
        if (auto checked = check_resource_path(entry.path); !checked.ok())
            return refuse("bad_path", "is no plain path (" + checked.why() + ")");
        Item item { entry.offset, entry.size, {} };
        if (sparse) {
            // The path has passed check_resource_path() before it is joined to the pack's folder.
            // The file must be there with exactly the size the directory states.
            item.own = beside / entry.path;
            struct stat info { };
            if (::stat(item.own.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
                || static_cast<std::uint64_t>(info.st_size) != entry.size)
                return refuse(
                    "missing_file", "has no file of " + std::to_string(entry.size) + " bytes beside the pack");
        } else if (entry.wraps || entry.offset > length || entry.size > length - entry.offset) {
            // The offset is tested first, so length - offset cannot wrap, as offset + size could.
            // In a pack of 100 bytes, offset 90 with size 10 fits and size 11 does not; offset 100
            // with size 0 fits.
            return refuse("bad_range", "lies outside the pack");
        }
        std::string_view const resource = resource_path_of(entry.path);
        // A later entry with the same path replaces the earlier one.
        if (!resource.empty())
            items.insert_or_assign(std::string(resource), std::move(item));
    }
    return Layer(std::make_shared<PackLayer const>(path, std::move(file.value()), std::move(items)));
}

// Always opens as Mounted, so a sparse pack is refused here. A pack that fails to open leaves
// `into` unchanged.
Result<void> mount(std::filesystem::path const& path, Resources& into)
{
    auto layer = open_layer(path, PackUse::Mounted);
    if (!layer.ok())
        return Result<void>::failure(layer.why(), layer.detail());
    into.push(std::move(layer.value()));
    return {};
}

}
