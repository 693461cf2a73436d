#pragma once

// The records every place that handles packs speaks in: `Pack`, one content pack file, and `Manifest`, a list
// of packs with the facts of the build they belong to; the build facts file and the binary key that names the
// app build a pack fits; the manifest address of a run. Pure: texts in, records and texts out; nothing here
// logs or touches a file.

#include "engine/value/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::packs {

struct Pack {
    std::string id;
    // Empty for every device, "s3tc" or "etc2" for a texture flavour, "metal-ios" or "metal-macos".
    std::string flavour;
    // The pack's file name, without a folder: its key, a hyphen, its hash and ".pck".
    std::string file;
    std::int64_t size { 0 };
    // SHA-256 of the whole file, 64 lower-case hexadecimal digits.
    std::string sha256;
    // The directory digest (16 characters).
    std::string hash;
    // The source digest, 16 hexadecimal digits, or empty.
    std::string source;
    // Carried from the site into the held records; no decision reads it.
    bool main { false };

    // The id, or the id, a full stop and the flavour.
    std::string key() const;

    friend bool operator==(Pack const&, Pack const&) = default;
};

struct Manifest {
    std::int64_t format { 0 };
    std::string build;
    std::int64_t wire { 0 };
    std::string binary;
    std::vector<Pack> packs;

    // The packs whose flavour is empty or the given one, in list order.
    std::vector<Pack> packs_for(std::string_view flavour) const;
};

class PackManifest {
public:
    static constexpr std::int64_t FORMAT = 1;
    static constexpr std::size_t HASH_LEN = 16;
    static constexpr std::string_view ARG = "--manifest=";
    static constexpr std::array<std::string_view, 5> FLAVOURS { "", "s3tc", "etc2", "metal-ios", "metal-macos" };
    // Whole numbers of the records lie below this.
    static constexpr std::int64_t WHOLE_LIMIT = 1'000'000'000'000'000;

    // Keys of the build facts file.
    static constexpr std::string_view EXTENSION_KEY = "extension";
    static constexpr std::string_view WIRE_KEY = "wire";
    static constexpr std::string_view ENGINE_KEY = "engine_version";
    static constexpr std::string_view PIN_KEY = "pin_scripts";
    static constexpr std::string_view CARRY_KEY = "carry_all";
    static constexpr std::string_view LOOP_KEY = "loop";
    static constexpr std::string_view RELEASE_KEY = "release";

    // A manifest or held record, or none when any rule fails. A format above FORMAT reads with no packs.
    static std::optional<Manifest> parse(std::string_view text);
    // Held records share the manifest form.
    static std::optional<Manifest> held(std::string_view text) { return parse(text); }
    // One pack object, or none when it is no object or a field breaks its rule. The SHA-256 is kept as written
    // (a check compares it as text with the computed lower-case one).
    static std::optional<Pack> pack_of(engine::Value const& value);
    // The JSON text of a held record: format 1, wire 0, the binary key and the packs as they are; keys sorted,
    // one space of indentation a level, a line feed at the end.
    static std::string held_text(std::string_view binary, std::span<Pack const> packs);
    // The JSON text of a whole manifest (the site's form, "build" included), written as held_text is.
    static std::string manifest_text(Manifest const& manifest);

    // The first 16 hexadecimal digits of the SHA-256 of "<extension> <wire> <engine version> <class cache MD5>";
    // empty when the extension or the MD5 is.
    static std::string binary_key(std::string_view build_text, std::string_view class_cache_md5);
    static bool build_pins(std::string_view build_text);
    static bool build_carries_all(std::string_view build_text);
    static std::string build_loop(std::string_view build_text);
    static std::string build_release(std::string_view build_text);
    // -1 when missing or not a whole number.
    static std::int64_t build_wire(std::string_view build_text);

    // The manifest address of this run: a "--manifest=" argument, else the loop build's, else the own game
    // server's site (unless "--server-json=" is given), else beside the server file.
    static std::string url_from(std::span<std::string const> args, std::string_view server_file_address,
        std::string_view own_server = {}, std::string_view loop = {});
    // "https://host:port" of a "wss://" address, "http://host" of a "ws://" one; empty otherwise.
    static std::string site_of(std::string_view address);

    // The value rules every reader here shares.
    // A string as itself; anything else as the empty text.
    static std::string text_rule(engine::Value const& value);
    // A whole number from 0 below WHOLE_LIMIT (7 and 7.0 alike); -1 for anything else.
    static std::int64_t whole_rule(engine::Value const& value);
    // Exactly `length` characters, each 0-9, a-f or A-F.
    static bool hex_rule(std::string_view text, std::size_t length);
    // The object a text holds; an empty one for a text that is no JSON object.
    static engine::Dict object_rule(std::string_view text);
};

}
