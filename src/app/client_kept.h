#pragma once

// The kept client settings: the sound shares and the world colour and grade records, read from the device
// file at start and written back through the shell host when one runs, else straight into the device file
// (whole, under a temporary name, then moved over it). Nothing is written in runs that keep no player choices
// (FrameRate::kept false).
//
// Main thread.

#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavik::app {

class ClientKept {
public:
    static constexpr std::string_view COLOUR_KEY = "world_colour";
    static constexpr std::string_view GRADE_KEY = "world_grade";

    // The device file; the default one when empty.
    static inline std::filesystem::path file;
    static inline engine::Dict world_colour;
    static inline engine::Dict world_grade;
    static inline int boots = 0;
    // The settings last handed to the sound buses ("sfx" and "voice" are the shares).
    static inline engine::Dict adopted;

    // Reads the device record, hands its "settings" to paced(), takes the world colour and grade (empty maps
    // when missing or not objects), and counts the boot.
    static void boot();
    // The sound buses adopt the shares of the settings (Buses::adopt).
    static void paced(engine::Dict const& settings);
    // Sets the bus's share (Buses::set_share); for a kept bus (SFX, Voice) also keeps it, held to 0..100, in the
    // device record's "settings".
    static void volume(std::string const& bus, std::int64_t share);
    // Nothing in runs that keep no choices; through the shell host when one is known; else into the device
    // file, with the warning "client_kept: %s could not be kept in %s" when that fails.
    static void keep(std::string const& key, engine::Value const& value);
    // The device file's object, read afresh: the shell host's when one is known, else `file`'s.
    static engine::Dict device_record();

private:
    static std::filesystem::path file_in_use();
};

}
