#pragma once

// The server file "server.json" that the site publishes and the app keeps a copy of:
//
//     {"servers": [{"host": "h", "ws_port": 443, "quic_port": 9841, "cert_sha256": "..."}],
//      "min_client": 12, "release": "2.3.1"}
//
// Only the first server is read. A file that is not JSON, is too large, or has a bad "host", a missing or
// out-of-bounds "ws_port" or an out-of-bounds "min_client" is rejected whole and parses to an empty dict. A
// good one parses to {"address", "min_client", "quic_port", "pin"} and "release" when that is valid; the QUIC
// port and pin are kept only when the pin passes the pin rule (src/net/server_address.h).
//
// Pure rules, except read() and keep(), which touch the file. Main thread.

#include "engine/value/value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavik::net {

class ServerFile {
public:
    using Args = std::span<std::string const>;

    // The kept copy, in the user data folder.
    static constexpr std::string_view CACHE = "server.json";
    // A ws_port of TLS: the address is wss:// without a port.
    static constexpr std::int64_t TLS_PORT = 443;
    // The largest server file taken, fetched or kept.
    static constexpr std::int64_t MOST_BYTES = 65536;
    static constexpr std::size_t RELEASE_LONGEST = 64;
    static constexpr std::int64_t MOST_CLIENT = std::int64_t { 1 } << 30;
    static constexpr std::string_view ARG = "--server-json=";

    // The site's server-file address, where the file is fetched by default.
    static std::string const& site_file();
    // The kept copy's path.
    static std::filesystem::path cache_path();

    // A whole number within lo..hi: an integer, or a real with no fraction inside the int64 range; else -1.
    static std::int64_t whole(engine::Value const& value, std::int64_t lo, std::int64_t hi);
    // Not empty, and none of / : ? # @ blank, tab, line feed or backslash.
    static bool plain_host(std::string_view host);
    // The release word when it is a text of 1..64 digits, ASCII letters, "." or "-"; else empty.
    static std::string plain_release(engine::Value const& value);
    // The WebSocket address of a host and port.
    static std::string dial(std::string_view host, std::int64_t port);
    // The trimmed value of the first "--server-json=" argument that is not blank, else site_file().
    static std::string url_from(Args args);

    static engine::Dict parse(std::string_view text);
    // parse() of the file; empty when it is missing, unreadable or larger than MOST_BYTES.
    static engine::Dict read(std::filesystem::path const& path);
    // Writes the text over the file, under a temporary name first. False when it could not be written.
    static bool keep(std::filesystem::path const& path, std::string_view text);
};

}
