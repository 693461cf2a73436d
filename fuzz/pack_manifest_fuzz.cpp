// Pack manifests from the site and the held records of the packs folder, over any bytes. A record is read
// whole or not at all; every pack in it keeps the pack rules (a ".pck" file name with no folder part or
// control character, so it stays inside the packs folder); a record
// written out and read back is the same record, as text and through the packs folder's own file. The same
// bytes are read as the build facts file too.

#include "fuzz/fuzz_support.h"
#include "src/packs/held_packs.h"
#include "src/packs/pack_manifest.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using tavik::packs::HeldPacks;
using tavik::packs::Manifest;
using tavik::packs::Pack;
using tavik::packs::PackManifest;

bool same(Manifest const& a, Manifest const& b)
{
    return a.format == b.format && a.build == b.build && a.wire == b.wire && a.binary == b.binary && a.packs == b.packs;
}

void check_pack(Pack const& pack)
{
    fuzz::check(!pack.id.empty() && pack.size >= 0 && pack.size < PackManifest::WHOLE_LIMIT, "a pack's id or size");
    fuzz::check(pack.hash.size() == PackManifest::HASH_LEN, "a pack's digest is not 16 characters", pack.hash);
    fuzz::check(PackManifest::hex_rule(pack.sha256, 64), "a pack's SHA-256 is no digest", pack.sha256);
    fuzz::check(pack.source.empty() || PackManifest::hex_rule(pack.source, PackManifest::HASH_LEN),
        "a pack's source digest", pack.source);
    fuzz::check(std::find(PackManifest::FLAVOURS.begin(), PackManifest::FLAVOURS.end(), pack.flavour)
            != PackManifest::FLAVOURS.end(),
        "a flavour that is none", pack.flavour);
    std::string_view const file = pack.file;
    fuzz::check(file.ends_with(".pck") && file.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos
            && file != "." && file != "..",
        "a file name that leaves the packs folder", file);
    fuzz::check(std::none_of(
                    file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
        "a file name with a control character", file);
}

void check_record(Manifest const& manifest)
{
    fuzz::check(manifest.format >= 1 && manifest.wire >= 0, "a record's format or wire");
    fuzz::check(manifest.format <= PackManifest::FORMAT || manifest.packs.empty(), "packs read of a later format");
    for (auto const& pack : manifest.packs)
        check_pack(pack);
    for (std::string_view flavour : PackManifest::FLAVOURS) {
        for (auto const& pack : manifest.packs_for(flavour))
            fuzz::check(pack.flavour.empty() || pack.flavour == flavour, "a pack of another flavour");
    }

    auto const again = PackManifest::parse(PackManifest::manifest_text(manifest));
    fuzz::check(again && same(*again, manifest), "a manifest written out reads back as another",
        PackManifest::manifest_text(manifest));

    auto const folder = fuzz::scratch() / "packs";
    fuzz::check(HeldPacks::write(folder, manifest.binary, manifest.packs), "a held record cannot be written");
    auto const held = HeldPacks::record(folder);
    fuzz::check(held && held->format == PackManifest::FORMAT && held->wire == 0 && held->binary == manifest.binary
            && held->packs == manifest.packs,
        "a held record reads back as another");
    auto const map = HeldPacks::entries(held, manifest.binary);
    if (!manifest.binary.empty()) {
        for (auto const& pack : manifest.packs)
            fuzz::check(map.contains(pack.key()), "a held pack missing from its entries", pack.key());
    } else {
        fuzz::check(map.empty(), "entries for no binary key");
    }
    // Nothing lies on disk, so nothing is to be mounted.
    fuzz::check(HeldPacks::paths(folder, manifest.binary).empty(), "a pack to mount that is not on disk");
    fuzz::drop(folder);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "pack_manifest_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const text = fuzz::text_of(data, size);
    if (auto const manifest = PackManifest::parse(text))
        check_record(*manifest);
    if (auto const pack = PackManifest::pack_of(PackManifest::object_rule(text)))
        check_pack(*pack);

    std::string const key = PackManifest::binary_key(text, "0123456789abcdef0123456789abcdef");
    fuzz::check(key.empty() || PackManifest::hex_rule(key, PackManifest::HASH_LEN), "a binary key", key);
    (void)PackManifest::build_pins(text);
    (void)PackManifest::build_carries_all(text);
    (void)PackManifest::build_loop(text);
    (void)PackManifest::build_release(text);
    std::int64_t const wire = PackManifest::build_wire(text);
    fuzz::check(wire >= -1 && wire < PackManifest::WHOLE_LIMIT, "a build's wire");
    return 0;
}
