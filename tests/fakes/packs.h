#pragma once

// Test helpers for packs: pack files made with packtool's writer from small {path, text} lists, the app's
// resources put back after a test mounts over them, and the log lines a test catches.

#include "engine/io/resources.h"
#include "engine/os/log.h"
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
