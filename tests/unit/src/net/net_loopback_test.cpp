// The Net node over real WebSocket links to a test peer on 127.0.0.1: the home and match links carry frames,
// a drop and an oversized frame are losses, a refused upgrade gets no answer, and wss checks chain and name.

#include "engine/net/test_authority.h"
#include "engine/os/log.h"
#include "src/net/net.h"
#include "tests/fakes/net_fakes.h"
#include "tests/peers/test_certs.h"
#include "tests/peers/websocket_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using tavik::net::Net;
using tavik::test::WebSocketPeer;
using Lines = std::vector<std::string>;

constexpr std::string_view COMMAND = R"({"type":"command","seq":1})";

class NetLoopback : public ::testing::Test {
protected:
    NetLoopback()
    {
        engine::set_log_sink([this](engine::Channel, std::string_view line) { said.emplace_back(line); });
        net.core = core.port();
        // No QUIC class in this registry: every link is a WebSocket.
    }
    ~NetLoopback() override
    {
        engine::set_log_sink({});
        engine::forget_test_authorities();
    }

    // Polls the node once a millisecond until the core has heard `line` (at most 10 s).
    bool until_core_hears(std::string_view line)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::find(core.lines.begin(), core.lines.end(), line) == core.lines.end()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            net.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Polls until a frame arrives on the home link, or the match link (at most 10 s).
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
    engine::ClassRegistry none;
    Net net { none };
    tavik::test::CoreLog core;
    Lines said;
};

TEST_F(NetLoopback, HomeLinkCarriesFramesUntilTheServerDrops)
{
    WebSocketPeer peer;
    net.address = peer.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "socket_opened" }));
    EXPECT_TRUE(net.is_open());
    EXPECT_EQ(net.transport_label(), "WebSocket (no_link)");

    net.send(std::string(COMMAND));
    EXPECT_EQ(next_frame(), COMMAND);

    // The server cuts the link without a close frame.
    net.send("!drop");
    ASSERT_TRUE(until_core_hears("socket_closed"));
    EXPECT_EQ(core.take(), Lines { "socket_closed" });
    EXPECT_FALSE(net.is_open());
    EXPECT_TRUE(net.drain().empty());
}

TEST_F(NetLoopback, AnOversizedFrameClosesTheLinkAndIsReported)
{
    WebSocketPeer peer;
    net.address = peer.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    (void)core.take();
    net.send(std::string(COMMAND));
    net.send("!burst 1 " + std::to_string(Net::INBOUND_BUFFER_BYTES + 1));
    ASSERT_TRUE(until_core_hears("socket_closed"));
    Lines const heard = core.take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "socket_closed");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "hear " + std::string(COMMAND)), heard.end());
    EXPECT_NE(std::find(said.begin(), said.end(),
                  "net: the server sent more than the link holds (message_too_big); the link is closed"),
        said.end());
}

TEST_F(NetLoopback, RefusedUpgradeGetsNoAnswer)
{
    WebSocketPeer peer;
    net.address = peer.url("/refuse");
    net.open();
    ASSERT_TRUE(until_core_hears("socket_failed: no answer"));
    EXPECT_FALSE(net.connected);
    EXPECT_EQ(net.transport_label(), "");
}

TEST_F(NetLoopback, SecureLinksCheckChainAndName)
{
    struct Case {
        std::string_view certified;
        std::string_view heard;
    };
    Case const cases[] = {
        { "127.0.0.1", "socket_opened" },
        { "other.example", "socket_failed: no answer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.certified);
        auto const certs = tavik::test::make_test_certificates(c.certified);
        ASSERT_TRUE(engine::trust_test_authority(certs.authority));
        WebSocketPeer peer({ certs.certificate, certs.key });
        net.address = peer.url();
        ASSERT_TRUE(net.address.starts_with("wss://127.0.0.1:"));
        net.open();
        ASSERT_TRUE(until_core_hears(c.heard));
        if (c.heard == "socket_opened") {
            net.send(std::string(COMMAND));
            EXPECT_EQ(next_frame(), COMMAND);
        }
        net.close();
        core.take();
        engine::forget_test_authorities();
    }
}

TEST_F(NetLoopback, MatchLinkBesideTheHomeLink)
{
    WebSocketPeer home;
    WebSocketPeer match;
    net.address = home.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    (void)core.take();

    net.match_connect(match.url(), "", 0, "");
    ASSERT_TRUE(until_core_hears("match_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "match_opened" }));
    net.match_send(std::string(COMMAND));
    EXPECT_EQ(next_frame(true), COMMAND);
    EXPECT_TRUE(net.drain().empty());

    // The match server ends the match; the home link stays open and takes the core's transport back.
    net.match_send("!close 1000 match over");
    ASSERT_TRUE(until_core_hears("match_closed"));
    Lines const heard = core.take();
    EXPECT_EQ(heard.front(), "transport websocket");
    EXPECT_EQ(heard.back(), "match_closed");
    EXPECT_TRUE(net.is_open());
    EXPECT_FALSE(net.match_is_open());
}

}
