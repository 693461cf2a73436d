/*
 * Turns the words of the command line into the Config that main() hands to the server.
 * parse_arguments() splits a word at its first equals sign, matches it against the known switches
 * and writes the value straight into the server's or the desk's options; number() checks the
 * ranges and bad() shapes a refusal. The first bad word ends the parse. Rules that span two
 * switches, and the check of the map, wait until the words are all read, so a pair may come in
 * either order.
 */
#include "tools/tavik-server/arguments.h"

#include "native/house/content.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace native::server {

namespace {

// Reads the whole text as one decimal number within the two bounds, both included, or gives
// nothing. from_chars takes a minus sign but no plus sign and no leading space, so "+5" and " 5"
// are refused.
std::optional<std::int64_t> number(std::string_view text, std::int64_t least, std::int64_t most)
{
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Digits followed by anything else are refused: for "12x", end stops at the x, short of the
    // text's end. An empty text, or a number too big for 64 bits, sets ec.
    if (ec != std::errc {} || end != text.data() + text.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

engine::Result<Config> bad(std::string_view word, std::string_view what)
{
    return engine::Result<Config>::failure("bad_argument", fmt::format("{}: {}", word, what));
}

// Close codes a server may send: 1000 to 1003, 1007 to 1014, and the private range 3000 to 4999.
bool sendable_close_code(std::int64_t code)
{
    // 1004 to 1006 fall in the gap: the WebSocket protocol reserves them, and 1005 and 1006 may
    // not be put in a frame.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

}

std::string usage()
{
    // The defaults in parentheses are plain text, not read from the options, so a default changed
    // there has to be changed here too.
    return R"(tavik-server: the game server of the tests, over WebSocket (and QUIC with --quic-port)
  --listen=ADDRESS      the address to listen on (127.0.0.1)
  --port=N              the port; 0 takes a free one (9840)
  --cert=FILE --key=FILE  serve wss:// with this PEM certificate chain and key
  --quic-port=N         serve QUIC links too, on this UDP port (0: a free one); the pin is in the listening line
  --home-matches        play matches on the home link, with no match link
  --queue-ms=N          how long a search waits for its match (600)
  --hold-s=N            how long a match waits for its match link, and holds a seat whose link is away (30)
  --map=ID              the map of every match (TAVIK_LOCAL_MAP, else yinyang)
  --seed=N              the first match's seed (1)
  --record=FOLDER       record every seat's frames, FOLDER/match-<id>/seat-<n>.frames.jsonl
faults, on the WebSocket and QUIC links of --faults-on=home|match|both (home), the first --faults-for=N of them
(0: all); a QUIC link tells its road with its first frame, so the dial's faults meet every QUIC handshake while
they are on home:
  --drop-after=N        cut the connection after N frames sent, with no close frame (QUIC: the link is forgotten)
  --refuse-upgrade      answer the upgrade with 403 (QUIC: refuse the handshake, CONNECTION_REFUSED)
  --hang-connect        read the upgrade and never answer it (QUIC: never answer the handshake)
  --oversize-after=N    after N frames, send one text frame of --oversize-bytes=N (4194305: one byte over the
                        largest frame a client takes, 4194304)
  --close-after=N       after N frames, close with --close-code=N (1000) and --close-reason=TEXT (QUIC: an
                        orderly end with the reason as its phrase); with --close-keeps-open, the close frame
                        alone, and then the answer is not read and the connection is kept open
  --freeze-after=N      after N frames (0: at once, after the upgrade), read and send nothing more, not even a
                        pong, and keep the connection open (QUIC: as --drop-after)
  --help                this
)";
}

engine::Result<Config> parse_arguments(std::vector<std::string> const& words, std::string default_map)
{
    Config c;
    // An empty default leaves the map that DeskOptions starts with; a --map= met in the loop below
    // replaces either.
    if (!default_map.empty())
        c.desk.map = std::move(default_map);
    // This bound keeps the later arithmetic in range: a fault count fits an int, and a hold of
    // 1'000'000'000 seconds times 1000 still fits 64 bits.
    constexpr std::int64_t MOST = 1'000'000'000;
    for (std::string_view word : words) {
        auto eq = word.find('=');
        // The key keeps its equals sign, so a switch that needs a value does not match without
        // one: "--port" is no switch, and neither is "--help=1". Only the first sign splits, so
        // "--close-reason=a=b" gives the value "a=b".
        std::string_view key = word.substr(0, eq == std::string_view::npos ? word.size() : eq + 1);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
        auto whole = [&](std::int64_t least, std::int64_t most) { return number(value, least, most); };
        if (key == "--help") {
            // Parsing goes on after --help, so a bad word anywhere still wins over the help text.
            c.help = true;
        } else if (key == "--listen=" && !value.empty()) {
            // An empty value fails the test above and falls through to the "no such switch" answer
            // at the end of the chain.
            c.server.host = std::string(value);
        } else if (key == "--port=") {
            auto n = whole(0, 65535);
            if (!n)
                return bad(word, "the port is a whole number from 0 to 65535");
            c.server.port = static_cast<std::uint16_t>(*n);
        } else if (key == "--quic-port=") {
            auto n = whole(0, 65535);
            if (!n)
                return bad(word, "the port is a whole number from 0 to 65535");
            c.server.quic_port = static_cast<std::uint16_t>(*n);
        } else if (key == "--cert=" && !value.empty()) {
            c.server.certificate_file = std::string(value);
        } else if (key == "--key=" && !value.empty()) {
            c.server.key_file = std::string(value);
        } else if (key == "--home-matches") {
            c.desk.match_links = false;
        } else if (key == "--queue-ms=" || key == "--hold-s=") {
            // The hold is given in seconds and kept in milliseconds: --hold-s=30 stores 30000,
            // while --queue-ms=600 stores 600 as it is.
            auto n = whole(0, MOST);
            if (!n)
                return bad(word, "a whole number of 0 or more");
            (key == "--queue-ms=" ? c.desk.queue_ms : c.desk.hold_ms) = key == "--hold-s=" ? *n * 1000 : *n;
        } else if (key == "--map=" && !value.empty()) {
            c.desk.map = std::string(value);
        } else if (key == "--seed=") {
            // The seed is parsed as a signed number, so the upper half of the unsigned range
            // cannot be given.
            auto n = whole(0, INT64_MAX);
            if (!n)
                return bad(word, "a whole number of 0 or more");
            c.desk.seed = static_cast<std::uint64_t>(*n);
        } else if (key == "--record=" && !value.empty()) {
            c.desk.record_dir = std::string(value);
        } else if (key == "--refuse-upgrade") {
            c.server.faults.refuse_upgrade = true;
        } else if (key == "--hang-connect") {
            c.server.faults.hang_connect = true;
        } else if (key == "--close-keeps-open") {
            c.server.faults.close_keeps_open = true;
        } else if (key == "--drop-after=" || key == "--oversize-after=" || key == "--close-after="
            || key == "--freeze-after=" || key == "--faults-for=") {
            auto n = whole(0, MOST);
            if (!n)
                return bad(word, "a whole number of 0 or more");
            int& field = key == "--drop-after=" ? c.server.faults.drop_after
                : key == "--oversize-after="    ? c.server.faults.oversize_after
                : key == "--close-after="       ? c.server.faults.close_after
                : key == "--freeze-after="      ? c.server.faults.freeze_after
                                                : c.server.faults.for_links;
            // The cast loses nothing, since whole() has capped the number at MOST.
            field = static_cast<int>(*n);
        } else if (key == "--oversize-bytes=") {
            auto n = whole(1, std::int64_t { 1 } << 30);
            if (!n)
                return bad(word, "a whole number of bytes from 1 to 1073741824");
            c.server.faults.oversize_bytes = static_cast<std::size_t>(*n);
        } else if (key == "--close-code=") {
            auto n = whole(0, 65535);
            if (!n || !sendable_close_code(*n))
                return bad(word, "a close code a server may send: 1000-1003, 1007-1014 or 3000-4999");
            c.server.faults.close_code = static_cast<int>(*n);
        } else if (key == "--close-reason=") {
            // A close frame holds 125 bytes: the code's two and 123 of reason.
            if (value.size() > 123)
                return bad(word, "a close reason holds at most 123 bytes");
            c.server.faults.close_reason = std::string(value);
        } else if (key == "--faults-on=") {
            if (value != "home" && value != "match" && value != "both")
                return bad(word, "home, match or both");
            // With the value known to be one of three, ruling out the other road is enough: "home"
            // sets on_home alone, "match" sets on_match alone, and "both" sets the two.
            c.server.faults.on_home = value != "match";
            c.server.faults.on_match = value != "home";
        } else {
            return bad(word, "no such switch (--help lists them)");
        }
    }
    // A negative close_after means that no close was asked for; 0 is a real setting, a close
    // before the first frame.
    if (c.server.faults.close_keeps_open && c.server.faults.close_after < 0)
        return bad("--close-keeps-open", "goes with --close-after=");
    // The two tests differ when exactly one of the files is named; both or neither passes.
    if (c.server.certificate_file.empty() != c.server.key_file.empty())
        return bad("--cert= and --key=", "TLS takes both");
    // Checked last, so that it covers the map whichever way it came: the built-in default,
    // default_map or --map=.
    if (!house::map(c.desk.map))
        return bad(c.desk.map, "no such map");
    return c;
}

}
