// The Net node over the real QUIC link (native/link) to a QUIC echo peer on 127.0.0.1: the home link opens on
// QUIC under the peer's pin, a wrong pin is refused with nothing else dialled, a silent server gives QUIC up for
// the WebSocket, and a match link opens on QUIC beside the home link.

#include "engine/os/log.h"
#include "native/link/quic_link.h"
#include "native/link/register_link.h"
#include "src/net/net.h"
#include "tests/fakes/net_fakes.h"
#include "tests/peers/quic_peer.h"
#include "tests/peers/websocket_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using tavik::net::Net;
using Lines = std::vector<std::string>;

constexpr std::string_view COMMAND = R"({"type":"command","seq":7})";

class NetOverQuic : public ::testing::Test {
protected:
    NetOverQuic()
    {
        engine::set_log_sink([this](engine::Channel, std::string_view line) { said.emplace_back(line); });
        native::register_link(links);
        net.core = core.port();
    }
    ~NetOverQuic() override { engine::set_log_sink({}); }

    // A server choice of the WebSocket peer's address with the QUIC peer's port and a pin.
    void choose(std::uint16_t quic_port, std::string const& pin)
    {
        net.test_choice = engine::Dict { { "address", socket_peer.url() }, { "from", "line" }, { "min_client", 0 },
            { "quic_port", quic_port }, { "pin", pin }, { "quic_only", false } };
    }

    // Polls the node once a millisecond until the core has heard `line` (at most 15 s).
    bool until_core_hears(std::string_view line)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::find(core.lines.begin(), core.lines.end(), line) == core.lines.end()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            net.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string next_frame(bool match = false)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            net.poll();
            auto frames = match ? net.match_drain() : net.drain();
            if (!frames.empty())
                return tavik::test::text_of(frames.front());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    tavik::test::ScopedRun run;
    engine::ClassRegistry links;
    Net net { links };
    tavik::test::CoreLog core;
    tavik::test::WebSocketPeer socket_peer;
    Lines said;
};

TEST_F(NetOverQuic, HomeLinkOpensUnderThePin)
{
    tavik::test::QuicPeer peer;
    choose(peer.port(), peer.pin());
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "socket_opened" }));
    EXPECT_EQ(net.transport_label(), "QUIC");
    EXPECT_TRUE(net.is_open());
    net.send(std::string(COMMAND));
    EXPECT_EQ(next_frame(), COMMAND);
    EXPECT_GT(net.link_rtt_ms(), 0.0);
    EXPECT_EQ(socket_peer.connections(), 0);

    // The server ends the link in order: a loss, and QUIC stays ours for the next dial.
    net.send("!close");
    ASSERT_TRUE(until_core_hears("socket_closed"));
    EXPECT_FALSE(net.quic_spent);
}

TEST_F(NetOverQuic, AWrongPinIsRefusedAndNothingElseDialled)
{
    tavik::test::QuicPeer peer;
    std::string wrong = peer.pin();
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    choose(peer.port(), wrong);
    net.open();
    ASSERT_TRUE(until_core_hears("socket_failed: the server is not the one this app knows"));
    EXPECT_EQ(net.failure_text, "the server is not the one this app knows");
    EXPECT_FALSE(net.quic_spent);
    EXPECT_EQ(socket_peer.connections(), 0);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                  [](std::string const& line) { return line.starts_with("net: QUIC refused ("); }),
        1);
}

TEST_F(NetOverQuic, ASilentServerGivesQuicUpForTheWebSocket)
{
    tavik::test::QuicPeer peer({ .silent = true, .timeouts = {} });
    net.make_link = [] {
        return std::unique_ptr<native::Link>(std::make_unique<native::QuicLink>(
            native::QuicTimeouts { std::chrono::milliseconds(300), std::chrono::seconds(30), {} }));
    };
    choose(peer.port(), peer.pin());
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    EXPECT_EQ(net.transport, "websocket");
    EXPECT_TRUE(net.quic_spent);
    EXPECT_EQ(net.transport_label(), "WebSocket (dial_failed)");
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                  [](std::string const& line) { return line.starts_with("net: QUIC given up after "); }),
        1);
    EXPECT_EQ(socket_peer.connections(), 1);
}

TEST_F(NetOverQuic, MatchLinkOnQuicBesideTheHomeLink)
{
    tavik::test::QuicPeer peer;
    net.address = socket_peer.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    (void)core.take();

    net.match_connect("", "127.0.0.1", peer.port(), peer.pin());
    ASSERT_TRUE(until_core_hears("match_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "match_opened" }));
    EXPECT_EQ(net.transport_label(), "QUIC");
    net.match_send(std::string(COMMAND));
    EXPECT_EQ(next_frame(true), COMMAND);
    net.match_close();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_pin" }));
}

}
