#pragma once

// Which game server the home link dials, over which transports, and whether this build is still accepted.
//
// A server line is one line of blank-separated words: the address as typed, then `key=value` words ("pin=" the
// certificate's SHA-256 pin, 64 hex digits with colons allowed, "quic=" the QUIC port). Lines come from the
// command line ("--server="), the user's setting file and the file beside the app; the server file of the
// site (src/net/server_file.h) and its kept copy come after them.
//
// The choice is a dict with the keys, in this order: "address" (the home link's WebSocket address), "from"
// ("line", "setting", "beside", "fetched", "cached", "default"), "min_client" (the lowest wire number the
// server takes; 0: any), "quic_port" (0: no pinned QUIC port), "pin" (as written; empty when it fails the pin
// rule) and "quic_only" (no WebSocket fall-back).
//
// Pure rules, except the few that read files, arguments or platform facts (said so below). Main thread.

#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavik::net {

class ServerAddress {
public:
    using Args = std::span<std::string const>;

    // The game port of plain addresses.
    static constexpr std::int64_t GAME_PORT = 9840;
    static constexpr std::string_view ARG = "--server=";
    // The user's server line, in the user data folder.
    static constexpr std::string_view SETTING_FILE = "server.txt";
    // The line set at build or install time, beside the app.
    static constexpr std::string_view BESIDE_FILE = "server.txt";
    // Among the packaged resources of editor runs: the editor's server as a "SERVER=" line.
    static constexpr std::string_view LOCAL_ENV = ".local.env";
    // A server address for runs outside the exported app.
    static constexpr std::string_view DESK_ENV = "TAVIK_SERVER";

    // The maker's site, a setting of the build.
    static std::string_view site_host();
    // The site's WebSocket address: the default choice.
    static std::string const& site_address();

    // The choice, first match wins: a "--server=" line, the setting line, the beside line, the fetched server
    // file, the cached one, the site.
    static engine::Dict choose(Args args, std::string_view setting, std::string_view beside,
        engine::Dict const& fetched, engine::Dict const& cached);
    // The pin as written on the line that choose() takes the choice from (the "pin=" word, or the beside line's
    // that it falls back to), before the pin rule; empty when none is written or no line chooses.
    static std::string written_pin(Args args, std::string_view setting, std::string_view beside);
    // choose() with this run's user arguments, the setting file's line and the beside line.
    static engine::Dict now(engine::Dict const& fetched, engine::Dict const& cached);
    static std::string pick(Args args, std::string_view setting, std::string_view beside, engine::Dict const& fetched,
        engine::Dict const& cached);
    // The beside line's address, else the site's.
    static std::string build_default(std::string_view beside);

    // {"host", "port", "pin"} of a choice, the host without brackets; empty when the pin fails the pin rule or
    // the QUIC port is not within 1..65535.
    static engine::Dict quic_target(engine::Dict const& choice);
    // The wire number is below the choice's "min_client".
    static bool refused(engine::Dict const& choice, std::int64_t wire);
    // The server file is fetched: no "--server=" line and a blank beside line.
    static bool fetches(Args args, std::string_view beside);

    // The normalised value of the first "--server=" argument with a non-blank value, else empty.
    static std::string from_line(Args args);
    // The editor's server: the "--server=" address, the setting line's, or the first "SERVER=" line of the env
    // text; else empty.
    static std::string chosen(Args args, std::string_view setting, std::string_view env);
    // The "--server=" address, else the environment value's; else empty.
    static std::string desk(Args args, std::string_view env);

    // An address as typed to the WebSocket address it means (a bare host gets a scheme, a port and "/ws").
    static std::string address_url(std::string_view typed);
    // The line with its first word through address_url(), the others kept, single blanks between.
    static std::string normal(std::string_view typed);
    // The first word through address_url(); empty for a blank line.
    static std::string address_of(std::string_view line);
    // The rest of the first word that begins with `word` and "="; else empty.
    static std::string word_of(std::string_view line, std::string_view word);
    // 64 hex digits once trimmed, without colons and in lower case.
    static bool pin_ok(std::string_view pin);
    // The host part of an address, brackets kept for IPv6.
    static std::string host_of(std::string_view url);
    // The port written in the address; 0 when none (or not a number).
    static std::int64_t explicit_port(std::string_view url);
    // The written port, else 443 for wss://, else 80.
    static std::int64_t port_of(std::string_view url);
    // A server line for people: a plain address's scheme, game port and "/ws" cut off.
    static std::string shown(std::string_view line);

    // An IPv4 address in dotted decimal, or an IPv6 address (brackets allowed).
    static bool is_ip(std::string_view host);
    // Optional sign and decimal digits within the int64 range.
    static std::optional<std::int64_t> integer_of(std::string_view text);

    // The chosen-server rules apply: an exported build, not on the web (platform facts).
    static bool applies();
    // A run from the editor: a debugger attached, not on the web, not exported (platform facts).
    static bool from_editor();
    // The beside file outside phones: in the folder of the executable.
    static std::filesystem::path beside_path();
    // The beside line: on phones from the packaged resources, elsewhere from beside_path().
    static std::string beside_line();
    // The setting file's path in the user data folder.
    static std::filesystem::path setting_path();

    // The first line of the file, trimmed; empty when it is missing or unreadable.
    static std::string read(std::filesystem::path const& path);
    // The whole text, or empty.
    static std::string whole(std::filesystem::path const& path);
    // Writes the trimmed line and a line end, under a temporary name first; a blank line deletes the file.
    // False when the file could not be written or deleted.
    static bool save(std::filesystem::path const& path, std::string_view line);
};

}
