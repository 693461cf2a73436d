// The pack directory reader on any bytes: it gives a whole directory or a why word, never reads or allocates
// past what the bytes hold, and what it gives keeps its promises (paths within the limit and cut at a NUL,
// every entry accounted for by bytes of the directory).

#include "engine/digest/digest.h"
#include "engine/io/pack.h"
#include "engine/io/resources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

[[noreturn]] void fault(char const* what)
{
    std::fprintf(stderr, "pack_file_fuzz: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const bytes(data, size);
    engine::pack::MemorySource const source(bytes);
    auto directory = engine::pack::read_directory(source);
    if (!directory.ok()) {
        if (directory.why().empty())
            fault("a failure without a why word");
        return 0;
    }
    auto const& header = directory->header;
    if (header.version < engine::pack::OLDEST || header.version > engine::pack::NEWEST)
        fault("a version outside the range read");
    if (header.flags & engine::pack::DIR_ENCRYPTED)
        fault("an enciphered directory read");
    if (header.directory == 0 || header.directory >= size)
        fault("a directory outside the bytes");

    std::uint64_t used = 4;
    for (auto const& entry : directory->entries) {
        if (entry.path.size() > engine::pack::MOST_PATH)
            fault("a path above the limit");
        if (entry.path.find('\0') != std::string::npos)
            fault("a path not cut at its NUL");
        used += 4 + 1 + engine::pack::ENTRY_TAIL;
        if (used > size - header.directory)
            fault("more entries than the directory's bytes hold");
        // What the mount does with each entry, short of the file.
        (void)engine::check_resource_path(entry.path);
        (void)engine::pack::resource_path_of(entry.path);
        (void)engine::to_hex(entry.md5);
    }
    return 0;
}
