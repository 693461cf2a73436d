#pragma once

// The device file: `page.json` in the user data folder, one JSON object of device settings. The shell host
// owns it; start-up, the kept client settings and the frame-rate policy read it, and write it through here
// when no shell host runs. Main thread.

#include "engine/value/value.h"

#include <filesystem>
#include <string_view>

namespace tavik::app {

class DeviceFile {
public:
    static constexpr std::string_view NAME = "page.json";
    // The key of the frame-rate measurement, which the page is never told of.
    static constexpr std::string_view MEASURED_KEY = "fps_measured";
    // Temporary name of a write: the file's path plus this.
    static constexpr std::string_view PART = ".part";
    // A device file is a few settings; a larger one is not read.
    static constexpr std::size_t MAX_BYTES = 1 << 20;

    // `page.json` in the user data folder.
    static std::filesystem::path path();

    // The JSON object in the file; an empty map when the file is missing or holds anything but an object.
    static engine::Dict device_of(std::filesystem::path const& path);
    // Reads the object (empty when none), sets the key, and writes it whole to path + PART, then moves that
    // over the file. False when the part file cannot be written or the move fails, and when a file is there that
    // cannot be read (too large, unreadable); the old file then stays.
    static bool keep_at(std::filesystem::path const& path, std::string_view key, engine::Value const& value);
};

}
