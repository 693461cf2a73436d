/*
 * Runs engine::parse_websocket_url over two tables: addresses it must split into security, host,
 * port, request target and Host header, and addresses it must give no result for. The tests loop
 * over the rows, so a new case is one more row in either table.
 */
#include "engine/net/websocket_url.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    std::string_view url;
    bool secure;
    std::string_view host;
    int port;
    std::string_view target;
    std::string_view host_header;
};

// A missing port becomes 80 for ws and 443 for wss, and the Host header then names none. A missing
// path becomes "/", so "?x=1" gives the target "/?x=1". Brackets around an IPv6 host are dropped
// from host and put back in host_header().
constexpr UrlCase TAKEN[] = {
    { "ws://127.0.0.1:9840/ws", false, "127.0.0.1", 9840, "/ws", "127.0.0.1:9840" },
    { "wss://play.example/ws", true, "play.example", 443, "/ws", "play.example" },
    { "WSS://Play.Example:8443", true, "Play.Example", 8443, "/", "Play.Example:8443" },
    { "ws://[::1]:9840/ws?room=ABCD", false, "::1", 9840, "/ws?room=ABCD", "[::1]:9840" },
    { "ws://[fe80::1]/ws", false, "fe80::1", 80, "/ws", "[fe80::1]" },
    { "ws://host?x=1", false, "host", 80, "/?x=1", "host" },
    { "ws://h:65535/", false, "h", 65535, "/", "h:65535" },
};

// Port 65536 is one past the highest taken above. A line break in the target would end the HTTP
// request line and start a header of its own.
constexpr std::string_view REFUSED[] = {
    "http://host/ws",
    "ws:/host/ws",
    "ws://",
    "ws://:9840/ws",
    "ws://host:0/ws",
    "ws://host:65536/ws",
    "ws://host:/ws",
    "ws://host:98a0/ws",
    "ws://user@host/ws",
    "ws://host/ws#part",
    "ws://ho st/ws",
    "ws://host/w s",
    "ws://host/ws\r\nX: y",
    "ws://[::1/ws",
    "ws://[]/ws",
    "ws://[not-v6]/ws",
    "ws://[::1]x/ws",
    "ws://hôst/ws",
};

}

TEST(WebSocketUrl, TakesWhatCanBeDialledAsWritten)
{
    for (auto const& c : TAKEN) {
        SCOPED_TRACE(c.url);
        auto const parsed = engine::parse_websocket_url(c.url);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->secure, c.secure);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->target, c.target);
        EXPECT_EQ(parsed->host_header(), c.host_header);
    }
}

TEST(WebSocketUrl, RefusesTheRest)
{
    for (auto url : REFUSED) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(engine::parse_websocket_url(url).has_value());
    }
}
