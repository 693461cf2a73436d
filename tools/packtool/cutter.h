#pragma once

// Cuts a content folder into packs by the pack rules, writes each pack file under the name the rules give it,
// and the site's manifest of them.

#include "engine/value/result.h"
#include "src/packs/pack_manifest.h"
#include "src/packs/pack_rules.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavik::packtool {

struct CutOptions {
    // Put before each file's path inside the folder to make its app path.
    std::string prefix { "content/" };
    std::int64_t wire { 0 };
    std::string build;
    std::string binary;
    packs::PackRules::Placement placement;
};

struct CutResult {
    // The packs written, in the rules' order, as the site lists them.
    packs::Manifest manifest;
    // Keys of the packs the rules leave out: cut, but neither written nor listed.
    std::vector<std::string> left_out;
    // Sources that the sources table does not list (only when the folder has one).
    std::vector<std::string> strays;
};

inline constexpr std::string_view MANIFEST_FILE = "manifest.json";

// Every file under the folder, as (app path, file): the prefix joined with its path inside the folder, sorted by
// app path. "unreadable" when the folder cannot be walked.
[[nodiscard]] engine::Result<std::vector<std::pair<std::string, std::filesystem::path>>> files_under(
    std::filesystem::path const& folder, std::string_view prefix);

// Reads every file under `folder`, cuts, and writes the packs and "manifest.json" into `out` (made when
// missing). Why words: "unreadable" (a file or the folder), "bad_name" (a name that makes no plain path),
// "unwritable".
[[nodiscard]] engine::Result<CutResult> cut(
    std::filesystem::path const& folder, std::filesystem::path const& out, CutOptions const& options);

}
