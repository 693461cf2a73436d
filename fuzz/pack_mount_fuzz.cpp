// Mounting a pack from any bytes, as a mounted pack and as the app's own. The layer is made whole or refused
// with one of its why words; a layer made holds only plain resource paths, and every file in it reads as
// exactly the bytes its entry names: inside the pack for a mounted pack (never past its end, never from a range
// that wraps), or the file of that size beside a sparse own pack. A mount refused leaves the resources as they
// were. Files beside the pack: "content/a.txt" (5 bytes), "content/b" (1), "content/text/en.json" (7) and
// "content/empty".

#include "engine/io/pack.h"
#include "engine/io/resources.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace pack = engine::pack;

constexpr std::array<std::string_view, 12> WHYS { "not_a_pack", "bad_version", "enciphered", "bad_directory",
    "truncated", "bad_path_length", "sparse", "bad_path", "bad_range", "missing_file", "unreadable", "missing" };

std::filesystem::path const& folder()
{
    static std::filesystem::path const made = [] {
        auto const at = fuzz::scratch() / "mount";
        fuzz::put(at / "content" / "a.txt", "alpha");
        fuzz::put(at / "content" / "b", "a");
        fuzz::put(at / "content" / "text" / "en.json", R"({"a":1})");
        fuzz::put(at / "content" / "empty", "");
        return at;
    }();
    return made;
}

// What each resource must read as: the last entry of its path wins.
std::map<std::string, pack::RawEntry> expected(pack::Directory const& directory)
{
    std::map<std::string, pack::RawEntry> out;
    for (auto const& entry : directory.entries) {
        std::string_view const resource = pack::resource_path_of(entry.path);
        if (!resource.empty())
            out.insert_or_assign(std::string(resource), entry);
    }
    return out;
}

void check_layer(
    engine::ResourceLayer const& layer, pack::Directory const& directory, std::string_view bytes, bool sparse)
{
    for (auto const& entry : directory.entries) {
        fuzz::check(
            !entry.nul_inside && engine::check_resource_path(entry.path).ok(), "a bad path mounted", entry.path);
        if (!sparse)
            fuzz::check(!entry.wraps && entry.offset <= bytes.size() && entry.size <= bytes.size() - entry.offset,
                "a range outside the pack mounted", entry.path);
    }
    std::set<std::string> folders;
    for (auto const& [resource, entry] : expected(directory)) {
        fuzz::check(layer.size(resource) == entry.size, "a file's size is not its entry's", resource);
        auto const read = layer.read(resource, entry.size);
        fuzz::check(read.ok(), "a mounted file does not read", resource + " " + read.why());
        std::string_view const got(reinterpret_cast<char const*>(read->data()), read->size());
        if (sparse) {
            auto const beside = engine::read_text(folder() / entry.path, 1 << 20);
            fuzz::check(beside.ok() && got == beside.value(), "a sparse file is not the one beside", resource);
        } else {
            fuzz::check(got == bytes.substr(entry.offset, entry.size), "a file is not its range", resource);
        }
        if (entry.size > 0)
            fuzz::check(layer.read(resource, entry.size - 1).why() == "too_big", "a read past its limit", resource);
        for (std::size_t slash = resource.find('/'); slash != std::string::npos; slash = resource.find('/', slash + 1))
            folders.insert(resource.substr(0, slash));
    }
    std::vector<std::string> names;
    fuzz::check(layer.list("", names) == !expected(directory).empty(), "the root listed wrongly");
    for (auto const& name : folders) {
        names.clear();
        fuzz::check(layer.list(name, names) && !names.empty(), "a folder of the pack not listed", name);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "pack_mount_fuzz";
    std::string_view const bytes = fuzz::text_of(data, size);
    auto const path = folder() / "fuzz.pck";
    fuzz::put(path, bytes);
    auto const directory = pack::read_directory(path);

    for (pack::PackUse use : { pack::PackUse::Mounted, pack::PackUse::Own }) {
        auto const layer = pack::open_layer(path, use);
        if (!layer.ok()) {
            fuzz::check(
                std::find(WHYS.begin(), WHYS.end(), layer.why()) != WHYS.end(), "a refusal's why word", layer.why());
            if (!directory.ok())
                fuzz::check(layer.why() == directory.why(), "a refusal other than the directory's", layer.why());
            continue;
        }
        fuzz::check(directory.ok(), "a layer of a pack whose directory does not read");
        bool const sparse = (directory->header.flags & pack::SPARSE) != 0;
        fuzz::check(!sparse || use == pack::PackUse::Own, "a sparse pack mounted as a content pack");
        check_layer(*layer.value(), directory.value(), bytes, sparse);
    }

    engine::Resources resources;
    auto const before = resources.layers();
    if (!pack::mount(path, resources).ok())
        fuzz::check(resources.layers() == before, "a refused mount changed the resources");
    return 0;
}
