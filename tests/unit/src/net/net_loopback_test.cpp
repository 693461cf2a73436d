// The Net node over a real WebSocket link to a test peer on 127.0.0.1, for what tavik-server does not send:
// a binary message one byte over what the link holds closes the link, after the frames before it are heard.
// The links against tavik-server are in net_server_test.cpp.

#include "engine/os/log.h"
#include "src/net/net.h"
#include "tests/fakes/net_fakes.h"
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
    ~NetLoopback() override { engine::set_log_sink({}); }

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

    tavik::test::ScopedRun run;
    engine::ClassRegistry none;
    Net net { none };
    tavik::test::CoreLog core;
    Lines said;
};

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

}
