#pragma once

// The session and account files the core keeps: a JSON object keyed by the server's address, each value the
// record kept for that server. Written whole under a temporary name with mode 0600, so only the player reads
// them; their contents are never logged.

#include "engine/value/result.h"
#include "engine/value/value.h"

#include <filesystem>
#include <string_view>

namespace native::core {

// The record kept for the server, or an empty one when the file is missing, unreadable or holds none.
engine::Dict kept_for(std::filesystem::path const& path, std::string_view url);

// Keeps the record for the server, beside those of other servers. Why words: those of engine::write_atomic.
[[nodiscard]] engine::Result<void> keep_for(
    std::filesystem::path const& path, std::string_view url, engine::Dict const& record);

}
