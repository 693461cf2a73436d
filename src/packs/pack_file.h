#pragma once

// The pack directory reader: the entries of a pack file (path, offset, size, MD5), whether it is sparse, and
// the bytes of one entry. The packs folder verifies downloads and cuts the app's own pack with it; mounting
// goes through the engine (engine/io/pack.h), which checks far more.
//
// Nothing here logs. A pack that cannot be read gives an empty list, never a partial one. Any thread.

#include "engine/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::packs {

// One file of a pack.
struct Entry {
    // The file's app path, without the packaged-resources scheme.
    std::string path;
    std::uint64_t offset { 0 };
    std::uint64_t size { 0 };
    // 32 lower-case hexadecimal digits.
    std::string md5;
    // The entry's own bytes when it carries them (made by of_text).
    engine::Bytes data;
    bool has_data { false };
    // In a sparse pack: the file beside the pack that holds the entry's bytes.
    std::string own;

    // An entry carrying the text's bytes, with their size and MD5.
    static Entry of_text(std::string_view path, std::string_view text);
};

class PackFile {
public:
    // The entries in directory order; empty when the file is not a readable pack (another magic, a version
    // outside 2 to 4, an enciphered directory, a directory that runs past the end, a path of 0 or more than
    // 4096 bytes).
    static std::vector<Entry> entries(std::string const& path);
    // The pack's sparse flag; false for a file that is no pack.
    static bool sparse(std::string const& path);
    // The entry's bytes: its data, its own file (empty when missing), or its range of the pack, cut at the end
    // of the file.
    static engine::Bytes bytes(std::string const& path, Entry const& entry);
};

}
