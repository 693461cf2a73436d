// The Net node over the real QUIC link (native/link) to a QUIC echo peer on 127.0.0.1: the home link opens on
// QUIC under the peer's pin, a wrong pin is refused with nothing else dialled, a silent server gives QUIC up for
// the WebSocket, and a match link opens on QUIC beside the home link. Then to tavik-server run as a program with
// its QUIC listener: a QUIC-only choice carries the home link and the match link on QUIC, and a QUIC-only choice
// whose QUIC is unreachable or refused dials nothing else, though the server's WebSocket would answer.

#include "engine/os/log.h"
#include "native/link/quic_link.h"
#include "native/link/register_link.h"
#include "src/net/net.h"
#include "engine/value/json.h"
#include "tests/fakes/net_fakes.h"
#include "tests/fakes/tavik_server.h"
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

    // A server choice of the WebSocket peer's address (or `address`) with a QUIC port and a pin.
    void choose(int quic_port, std::string const& pin, bool quic_only = false, std::string address = {})
    {
        net.test_choice = engine::Dict { { "address", address.empty() ? socket_peer.url() : address },
            { "from", "line" }, { "min_client", 0 }, { "quic_port", quic_port }, { "pin", pin },
            { "quic_only", quic_only } };
    }

    // QUIC links whose every end shows within a test's patience.
    void quick_links()
    {
        net.make_link = [] {
            return std::unique_ptr<native::Link>(std::make_unique<native::QuicLink>(
                native::QuicTimeouts { std::chrono::milliseconds(1500), std::chrono::seconds(5), {} }));
        };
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

    // The next frame of the type on the home link or the match link, passing over others; empty when none came.
    engine::Dict next(std::string_view type, bool match = false)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            net.poll();
            for (auto const& frame : match ? net.match_drain() : net.drain()) {
                auto d = engine::json::parse_dict(tavik::test::text_of(frame));
                if (d.ok() && d->get("type").string_or() == type)
                    return d.value();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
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

TEST_F(NetOverQuic, QuicOnlyCarriesTavikServersHomeAndMatchLinks)
{
    tavik::test::TavikServer server({ "--quic-port=0", "--queue-ms=0" });
    ASSERT_NE(server.quic_port(), 0) << server.listening();
    choose(server.quic_port(), server.pin(), true, server.url());
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "socket_opened" }));
    EXPECT_EQ(net.transport_label(), "QUIC");
    net.send(R"({"type":"hello","name":"Only"})");
    EXPECT_EQ(next("welcome").get("name").string_or(), "Only");
    EXPECT_GT(net.link_rtt_ms(), 0.0);

    // The match link dials the QUIC endpoint "match_found" names, with its pin.
    net.send(R"({"type":"queue","opponents":"bots"})");
    engine::Dict const found = next("match_found");
    ASSERT_EQ(found.get("at_port").whole(), server.quic_port());
    net.match_connect(std::string(found.get("ws").string_or()), std::string(found.get("at_host").string_or()),
        found.get("at_port").whole().value_or(0), std::string(found.get("at_pin").string_or()));
    ASSERT_TRUE(until_core_hears("match_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "match_opened" }));
    net.match_send(R"({"type":"join_match","ticket":")" + std::string(found.get("ticket").string_or()) + R"("})");
    EXPECT_EQ(next("match_start", true).get("seat").whole(), 1);
    EXPECT_FALSE(next("tick", true).empty());
    EXPECT_EQ(net.transport_label(), "QUIC");
    EXPECT_FALSE(net.quic_spent);
}

TEST_F(NetOverQuic, AgainstTavikServerNoAnswerOrARefusalDialsNothingElse)
{
    // Every choice names tavik-server's WebSocket address, which would open at once if it were dialled.
    tavik::test::TavikServer server({ "--quic-port=0", "--queue-ms=0" });
    ASSERT_NE(server.quic_port(), 0) << server.listening();
    int const port = server.quic_port();
    int const nowhere = tavik::test::free_udp_port();
    std::string wrong = server.pin();
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    quick_links();
    struct Case {
        char const* name;
        bool quic_only;
        int port;
        std::string pin;
        Lines heard;
        std::string said; // how the line the node says begins
        bool spent;
    } const cases[] = {
        { "QUIC only, nothing listening", true, nowhere, server.pin(),
            { "socket_failed: the server did not answer over UDP (QUIC) at 127.0.0.1:" + std::to_string(nowhere) },
            "net: QUIC for the setting got no answer (failed: ", false },
        { "QUIC only, another pin", true, port, wrong, { "socket_failed: the server is not the one this app knows" },
            "net: QUIC refused (", false },
        { "another pin", false, port, wrong, { "socket_failed: the server is not the one this app knows" },
            "net: QUIC refused (", false },
        // Not QUIC only: the same unreachable QUIC gives way to the WebSocket, which answers (last: QUIC is spent).
        { "nothing listening, not QUIC only", false, nowhere, server.pin(),
            { "transport websocket", "why dial_failed", "socket_opened" }, "net: QUIC given up after ", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        choose(c.port, c.pin, c.quic_only, server.url());
        net.open();
        ASSERT_TRUE(until_core_hears(c.heard.back()));
        // A while longer: nothing else comes.
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            net.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(core.take(), c.heard);
        EXPECT_EQ(net.is_open(), c.heard.back() == "socket_opened");
        EXPECT_EQ(net.quic_spent, c.spent);
        EXPECT_EQ(std::count_if(said.begin(), said.end(),
                      [&](std::string const& line) { return line.starts_with(c.said); }),
            1)
            << ::testing::PrintToString(said);
        net.close();
        (void)core.take();
    }
}

}
