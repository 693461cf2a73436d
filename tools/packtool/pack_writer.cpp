/*
 * Lays out a pack and writes it front to back. plan_of computes every offset and builds the header
 * and directory as bytes, and emit then sends header, directory and file data in file order to a
 * Put callback. pack_bytes and write_pack differ only in that callback: one appends to memory, the
 * other writes to an AtomicFile. A Layout can override single header and directory values without
 * moving the data itself.
 */
#include "tools/packtool/pack_writer.h"

#include "engine/digest/digest.h"
#include "engine/io/atomic_file.h"

#include <algorithm>
#include <functional>

namespace tavik::packtool {

namespace {

constexpr std::uint64_t ALIGN = 16;

// Rounds up to a multiple of 16: 17 becomes 32, and 16 stays 16.
std::uint64_t aligned(std::uint64_t at)
{
    return (at + ALIGN - 1) / ALIGN * ALIGN;
}

// Writes the lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void put32(engine::Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put64(engine::Bytes& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::string stored_path(PackInput const& file, Layout const& layout)
{
    std::string path = layout.scheme ? std::string(engine::pack::SCHEME) + file.path : file.path;
    // Zeros fill the path to a multiple of 4: five characters get three, and eight get none
    // because of the outer remainder. The extra pad comes on top, and the stored length counts all
    // of it.
    path.append((4 - path.size() % 4) % 4 + layout.pad, '\0');
    return path;
}

// Where everything goes, worked out before a byte is written, so a big pack streams to its file.
struct Plan {
    engine::Bytes header;
    engine::Bytes directory;
    // Absolute, for each file; unused in a sparse pack.
    std::vector<std::uint64_t> offsets;
    std::uint64_t data_start { 0 };
    std::uint64_t data_end { 0 };
    std::uint64_t directory_at { 0 };
    std::uint64_t total { 0 };
};

Plan plan_of(std::span<PackInput const> files, Layout const& layout)
{
    bool const sparse = (layout.flags & engine::pack::SPARSE) != 0;
    bool const relative = (layout.flags & engine::pack::REL_FILEBASE) != 0;
    bool const v2 = layout.version < 3;

    Plan plan;
    // This sum must equal the bytes pushed below, since data_start or total depends on it. It
    // starts with 4 for the count, and ENTRY_TAIL has to cover what follows each path: offset 8,
    // size 8, MD5 16 and a closing word of 4.
    std::uint64_t directory_size = 4;
    for (auto const& file : files)
        directory_size += 4 + stored_path(file, layout).size() + engine::pack::ENTRY_TAIL;

    // Version 2 has its directory at 96 and the data after it; later versions put the data first and the
    // directory last, so a writer need not know the directory before the data.
    std::uint64_t const header_size = v2 ? engine::pack::V2_DIRECTORY : engine::pack::HEADER_SIZE;
    plan.data_start = v2 ? aligned(header_size + directory_size) : header_size;
    std::uint64_t at = plan.data_start;
    for (auto const& file : files) {
        // No data is written for a sparse pack, so at stays put and data_end equals data_start.
        if (sparse) {
            plan.offsets.push_back(0);
            continue;
        }
        at = aligned(at);
        plan.offsets.push_back(at);
        at += file.data.size();
    }
    plan.data_end = at;
    plan.directory_at = v2 ? header_size : aligned(at);
    plan.total = v2 ? plan.data_end : plan.directory_at + directory_size;

    // An overridden base also shifts relative offsets, so base plus offset still gives the real
    // place: data at 112 with base 100 is stored as 12. Absolute offsets ignore it.
    std::uint64_t const base = layout.base.value_or(relative ? plan.data_start : 0);
    put32(plan.header, layout.magic);
    put32(plan.header, layout.version);
    for (auto word : layout.words)
        put32(plan.header, word);
    put32(plan.header, layout.flags);
    put64(plan.header, base);
    if (!v2)
        put64(plan.header, layout.directory.value_or(plan.directory_at));
    plan.header.resize(header_size, 0);

    put32(plan.directory, layout.count.value_or(static_cast<std::uint32_t>(files.size())));
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool const last = i + 1 == files.size();
        std::string const path = stored_path(files[i], layout);
        std::uint64_t offset = relative && !sparse ? plan.offsets[i] - base : plan.offsets[i];
        std::uint64_t size = files[i].data.size();
        auto path_length = static_cast<std::uint32_t>(path.size());
        // These overrides change only the numbers stored for the last entry. Its full path, its
        // data and the MD5 of that data still go in unchanged.
        if (last) {
            offset = layout.last_offset.value_or(offset);
            size = layout.last_size.value_or(size);
            path_length = layout.last_path_length.value_or(path_length);
        }
        put32(plan.directory, path_length);
        plan.directory.insert(plan.directory.end(), path.begin(), path.end());
        put64(plan.directory, offset);
        put64(plan.directory, size);
        engine::Bytes const md5 = engine::digest(engine::DigestKind::Md5, files[i].data);
        plan.directory.insert(plan.directory.end(), md5.begin(), md5.end());
        put32(plan.directory, 0);
    }
    return plan;
}

using Put = std::function<bool(std::span<std::uint8_t const>)>;

// Writes the pack front to back, stopping `cut` bytes before its end.
bool emit(std::span<PackInput const> files, Layout const& layout, Put const& put)
{
    Plan const plan = plan_of(files, layout);
    // A cut as large as the pack or larger keeps nothing, where a plain subtraction would wrap
    // around.
    std::uint64_t const keep = layout.cut < plan.total ? plan.total - layout.cut : 0;
    std::uint64_t at = 0;
    auto const write = [&](std::span<std::uint8_t const> bytes) {
        std::uint64_t const room = keep > at ? keep - at : 0;
        auto const n = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
        // The position advances by the full size even past the cut. Counting only the bytes put
        // would leave it stuck at keep, and pad_to would never finish. With keep 90 and at 80, a
        // write of 16 puts 10 bytes and moves at to 96.
        at += bytes.size();
        return n == 0 || put(bytes.first(n));
    };
    std::array<std::uint8_t, ALIGN> const zeros {};
    auto const pad_to = [&](std::uint64_t to) {
        while (at < to) {
            if (!write(std::span(zeros).first(static_cast<std::size_t>(std::min<std::uint64_t>(ALIGN, to - at)))))
                return false;
        }
        return true;
    };

    bool ok = write(plan.header);
    // The directory lies before the data only in the version 2 layout, so comparing positions
    // picks the order. Once ok is false, the remaining steps are skipped.
    if (plan.directory_at < plan.data_start)
        ok = ok && write(plan.directory) && pad_to(plan.data_start);
    bool const sparse = (layout.flags & engine::pack::SPARSE) != 0;
    for (std::size_t i = 0; i < files.size() && !sparse; ++i)
        ok = ok && pad_to(plan.offsets[i]) && write(files[i].data);
    if (plan.directory_at >= plan.data_start)
        ok = ok && pad_to(plan.directory_at) && write(plan.directory);
    return ok;
}

}

engine::Bytes pack_bytes(std::span<PackInput const> files, Layout const& layout)
{
    engine::Bytes out;
    emit(files, layout, [&](std::span<std::uint8_t const> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    });
    return out;
}

engine::Result<void> write_pack(
    std::filesystem::path const& out, std::span<PackInput const> files, Layout const& layout)
{
    auto file = engine::AtomicFile::create(out);
    if (!file.ok())
        return engine::Result<void>::failure(file.why(), file.detail());
    // emit reports only true or false, so the callback keeps the reason here; emit stops at the
    // first false, and nothing overwrites it.
    engine::Result<void> failure;
    emit(files, layout, [&](std::span<std::uint8_t const> bytes) {
        failure = file->write(bytes);
        return failure.ok();
    });
    if (!failure.ok())
        return failure;
    // Reached only when no write failed, so a partly written pack is never committed.
    return file->commit();
}

}
