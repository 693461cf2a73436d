#pragma once

// The game server's WebSocket side: the home link at "/ws" and match links at "/match", plain or over TLS,
// with the faults that link tests ask for. Everything runs on the calling thread (one I/O loop); the desk
// (desk.h) holds the rules. Beast stays inside server.cpp.

#include "tools/tavik-server/desk.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace native::server {

inline constexpr std::string_view HOME_PATH = "/ws";
inline constexpr std::string_view MATCH_PATH = "/match";

// Faults for the links of the roads they are on, WebSocket and QUIC alike. Each "after" counts the frames the
// server has sent on that link: after that many, the next thing the server does on it is the fault (0: at once,
// after the upgrade; on QUIC, on the link's first frame, which tells its road).
//
// A QUIC link tells its road only with its first frame, after the handshake: the faults of the dial
// (refuse_upgrade, hang_connect) meet the handshake of every QUIC client while they are on the home road.
// A QUIC link has no close code: close_after ends it in order (application error 0) with close_reason.
struct Faults {
    int drop_after { -1 }; // cut the connection, with no close frame
    bool refuse_upgrade { false }; // answer the upgrade with 403; QUIC: refuse the handshake (CONNECTION_REFUSED)
    bool hang_connect { false }; // read the upgrade and never answer; QUIC: never answer the handshake
    int oversize_after { -1 }; // send one text frame of oversize_bytes
    std::size_t oversize_bytes { (std::size_t { 1 } << 22) + 1 };
    int close_after { -1 }; // send a close frame with close_code and close_reason
    int close_code { 1000 };
    std::string close_reason;
    // With close_after: the close frame alone, then nothing is read and the connection is kept open. QUIC: none.
    bool close_keeps_open { false };
    // Nothing more is read or sent (no pong either), and the connection is kept open. QUIC: as drop_after.
    int freeze_after { -1 };
    bool on_home { true };
    bool on_match { false };
    // Only the first this many links of those roads get the faults; 0: every link.
    int for_links { 0 };

    bool any() const { return on_dial() || after_frames(); }
    bool on_dial() const { return refuse_upgrade || hang_connect; }
    bool after_frames() const
    {
        return drop_after >= 0 || oversize_after >= 0 || close_after >= 0 || freeze_after >= 0;
    }
};

struct ServerOptions {
    std::string host { "127.0.0.1" };
    std::uint16_t port { 9840 }; // 0: any free port, told in the listening line
    // QUIC links on this UDP port too (0: a free one), for the home link and match links alike; none when
    // unset. The certificate is that of --cert and --key, else one made at start; its pin is told in the
    // listening line and in every "match_found". Each QUIC link that ends prints "tavik-server: QUIC link <id>
    // ended: <how>", <id> being the "client_id" of its "welcome".
    std::optional<std::uint16_t> quic_port;
    // Both set: TLS (wss://); PEM files.
    std::string certificate_file;
    std::string key_file;
    Faults faults;
};

// Listens, prints "tavik-server: listening on <home address>, ..." once (with QUIC: "..., QUIC on
// <host>:<port> pin <pin>"), and serves until SIGTERM or SIGINT;
// then closes every link (code 1001) and prints "tavik-server: stopped". Returns the exit code: 0 after a
// stop, 1 when it cannot listen, 2 when the certificate or key cannot be used.
int serve(ServerOptions const& options, DeskOptions desk_options);

}
