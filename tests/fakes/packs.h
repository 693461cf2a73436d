#pragma once

// Test helpers for packs: pack files made with packtool's writer from small {path, text} lists (loose, or held
// in a packs folder with their records), the app's resources put back after a test mounts over them, and the
// log lines a test catches.

#include "engine/digest/digest.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_manifest.h"
#include "src/packs/pack_rules.h"
#include "tools/packtool/pack_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavik::test {

using PackFiles = std::vector<std::pair<std::string, std::string>>;

inline std::vector<packtool::PackInput> pack_inputs(PackFiles const& files)
{
    std::vector<packtool::PackInput> inputs;
    for (auto const& [path, text] : files)
        inputs.push_back({ path, engine::Bytes(text.begin(), text.end()) });
    return inputs;
}

inline std::filesystem::path make_pack(
    std::filesystem::path const& path, PackFiles const& files, packtool::Layout const& layout = {})
{
    auto written = packtool::write_pack(path, pack_inputs(files), layout);
    EXPECT_TRUE(written.ok()) << written.detail();
    return path;
}

// A pack made in the folder under the name the pack rules give it, with its record, as the packs folder holds
// a downloaded one.
inline packs::Pack held_pack(std::filesystem::path const& folder, std::string id, std::string flavour,
    PackFiles const& files, packtool::Layout const& layout = {})
{
    std::filesystem::create_directories(folder);
    auto const made = make_pack(folder / "making", files, layout);
    packs::PackRules::Pack const cut { id, flavour, packs::PackFile::entries(made.string()), {} };
    packs::Pack pack;
    pack.id = std::move(id);
    pack.flavour = std::move(flavour);
    pack.file = cut.file();
    pack.hash = cut.digest();
    std::filesystem::rename(made, folder / pack.file);
    pack.size = static_cast<std::int64_t>(std::filesystem::file_size(folder / pack.file));
    pack.sha256 = engine::sha256_file_hex(folder / pack.file).value_or("");
    return pack;
}

// Puts the app's resources back as they were when made.
class ScopedResources {
public:
    ScopedResources()
        : m_kept(engine::resources().layers())
    {
    }
    ~ScopedResources() { engine::resources().set_layers(m_kept); }
    ScopedResources(ScopedResources const&) = delete;
    ScopedResources& operator=(ScopedResources const&) = delete;

private:
    std::shared_ptr<engine::Resources::Layers const> m_kept;
};

// Catches every log line until destroyed.
class CaughtLog {
public:
    CaughtLog()
    {
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            (channel == engine::Channel::Out ? out : errors).emplace_back(line);
        });
    }
    ~CaughtLog() { engine::set_log_sink({}); }
    CaughtLog(CaughtLog const&) = delete;
    CaughtLog& operator=(CaughtLog const&) = delete;

    std::vector<std::string> out;
    std::vector<std::string> errors;
};

}
