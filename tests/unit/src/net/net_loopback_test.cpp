// The Net node over real WebSocket links on 127.0.0.1, to tavik-server run as a program (started per test,
// ended by SIGTERM): the home link and a match link beside it carry a match, a link cut mid-match is a loss
// heard in order, a refused upgrade gets no answer, and wss:// checks the chain and the name. A test peer
// sends what tavik-server does not: a binary message one byte over what the link holds.

#include "engine/net/test_authority.h"
#include "engine/os/log.h"
#include "engine/value/json.h"
#include "src/net/net.h"
#include "tests/fakes/net_fakes.h"
#include "tests/fakes/tavik_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_certs.h"
#include "tests/peers/websocket_peer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tavik::net::Net;
using tavik::test::TavikServer;
using Lines = std::vector<std::string>;

constexpr std::string_view HELLO = R"({"type":"hello","name":"Ada","protocol_version":3})";
constexpr std::string_view BOTS = R"({"type":"queue","opponents":"bots","hero":"kulek"})";
constexpr std::string_view PING = R"({"type":"command","seq":1,"do":"ping"})";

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

    // Polls the node once a millisecond until `done` (at most 10 s).
    bool poll_until(std::function<bool()> const& done)
    {
        auto const end = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            net.poll();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    bool until_core_hears(std::string_view line)
    {
        return poll_until([&] { return std::find(core.lines.begin(), core.lines.end(), line) != core.lines.end(); });
    }

    // The next frame of the type on the home link, or the match link, that `also` takes, passing over others;
    // empty when none came within the bound.
    engine::Dict next(
        std::string_view type, bool match = false,
        std::function<bool(engine::Dict const&)> const& also = [](engine::Dict const&) { return true; })
    {
        engine::Dict found;
        poll_until([&] {
            for (auto const& frame : match ? net.match_drain() : net.drain()) {
                auto d = engine::json::parse_dict(tavik::test::text_of(frame));
                if (found.empty() && d.ok() && d->get("type").string_or() == type && also(d.value()))
                    found = d.value();
            }
            return !found.empty();
        });
        return found;
    }

    // Opens the home link, queues for bots and dials the match link with the server's ticket; true once
    // "join_match" is sent on the open match link. What the core heard is taken.
    bool join_a_match(TavikServer const& server)
    {
        net.address = server.url();
        net.open();
        if (!until_core_hears("socket_opened"))
            return false;
        net.send(std::string(BOTS));
        engine::Dict const found = next("match_found");
        EXPECT_EQ(found.get("ws").string_or(), server.url("/match"));
        net.match_connect(std::string(found.get("ws").string_or()), std::string(found.get("at_host").string_or()),
            found.get("at_port").whole().value_or(0), std::string(found.get("at_pin").string_or()));
        if (!until_core_hears("match_opened"))
            return false;
        (void)core.take();
        net.match_send(R"({"type":"join_match","ticket":")" + std::string(found.get("ticket").string_or()) + R"("})");
        return true;
    }

    bool said_line(std::string_view line) const { return std::find(said.begin(), said.end(), line) != said.end(); }
    bool said_containing(std::string_view part) const
    {
        return std::any_of(
            said.begin(), said.end(), [&](std::string const& line) { return line.find(part) != std::string::npos; });
    }
    bool said_starting(std::string_view start) const
    {
        return std::any_of(said.begin(), said.end(), [&](std::string const& line) { return line.starts_with(start); });
    }

    // Clients that notice a quiet or closing server within a fraction of a second.
    void watch_closely()
    {
        net.make_socket = [] {
            engine::WebSocketOptions options;
            options.inbound_buffer_bytes = Net::INBOUND_BUFFER_BYTES;
            options.max_queued_messages = Net::MAX_QUEUED_PACKETS;
            options.ping_after = 200ms;
            options.silent_after = 600ms;
            options.close_timeout = 300ms;
            return engine::make_websocket_client(options);
        };
    }

    tavik::test::ScopedRun run;
    engine::ClassRegistry none;
    Net net { none };
    tavik::test::CoreLog core;
    Lines said;
};

TEST_F(NetLoopback, HomeAndMatchLinksCarryAMatchUntilTheServerStops)
{
    TavikServer server({ "--queue-ms=0" });
    ASSERT_NE(server.port(), 0) << server.listening();
    net.address = server.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "socket_opened" }));
    EXPECT_EQ(net.transport_label(), "WebSocket (no_link)");

    net.send(std::string(HELLO));
    EXPECT_EQ(next("welcome").get("name").string_or(), "Ada");
    net.send(std::string(BOTS));
    engine::Dict const found = next("match_found");
    ASSERT_EQ(found.get("ws").string_or(), server.url("/match"));

    // No QUIC endpoint in "match_found": the match link is a WebSocket.
    net.match_connect(std::string(found.get("ws").string_or()), std::string(found.get("at_host").string_or()),
        found.get("at_port").whole().value_or(0), std::string(found.get("at_pin").string_or()));
    ASSERT_TRUE(until_core_hears("match_opened"));
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "match_opened" }));
    net.match_send(R"({"type":"join_match","ticket":")" + std::string(found.get("ticket").string_or()) + R"("})");
    EXPECT_EQ(next("match_start", true).get("seat").whole(), 1);

    // A command goes on the match link and its tick comes back there, never on the home link.
    net.match_send(std::string(PING));
    EXPECT_FALSE(next("tick", true, [](engine::Dict const& tick) { return tick.get("ack").whole() == 1; }).empty());
    EXPECT_TRUE(net.drain().empty());

    net.match_close();
    EXPECT_FALSE(net.match_is_open());
    EXPECT_TRUE(net.is_open());
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link" })) << "the home link's words, no input";

    // The server stops: the open home link is lost, not failed.
    EXPECT_EQ(server.child().terminate(5s), 0);
    ASSERT_TRUE(until_core_hears("socket_closed"));
    EXPECT_FALSE(net.is_open());
}

TEST_F(NetLoopback, ALinkCutMidMatchIsALossHeardInOrder)
{
    // The server cuts the link that carries the match after three frames (the opening and two ticks), with no
    // close frame; nothing is drained meanwhile, so all three wait in the inbox when the loss comes.
    struct Case {
        std::vector<std::string> args;
        bool on_match_link;
    } const cases[] = {
        { { "--queue-ms=0", "--faults-on=match", "--drop-after=3" }, true },
        { { "--queue-ms=100", "--home-matches", "--drop-after=4" }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.back());
        TavikServer server(c.args);
        ASSERT_NE(server.port(), 0) << server.listening();
        if (c.on_match_link) {
            ASSERT_TRUE(join_a_match(server));
        } else {
            net.address = server.url();
            net.open();
            ASSERT_TRUE(until_core_hears("socket_opened"));
            (void)core.take();
            // "queued" is the first frame the server sends; the match frames follow on this link 100 ms later.
            net.send(std::string(BOTS));
            ASSERT_EQ(next("queued").get("opponents").string_or(), "bots");
        }
        std::string const lost = c.on_match_link ? "match_closed" : "socket_closed";
        std::string const heard = c.on_match_link ? "hear_match " : "hear ";
        ASSERT_TRUE(until_core_hears(lost));

        Lines got = core.take();
        if (c.on_match_link) {
            // The core's transport goes back to the home link, which stays open.
            ASSERT_GE(got.size(), 2U);
            EXPECT_EQ(Lines(got.begin(), got.begin() + 2), (Lines { "transport websocket", "why no_link" }));
            got.erase(got.begin(), got.begin() + 2);
            EXPECT_TRUE(net.is_open());
            EXPECT_EQ(net.transport_label(), "WebSocket (no_link)");
        } else {
            EXPECT_FALSE(net.is_open());
        }
        ASSERT_EQ(got.size(), 4U) << ::testing::PrintToString(got);
        EXPECT_TRUE(got[0].starts_with(heard + R"({"type":"match_start")")) << got[0];
        EXPECT_TRUE(got[1].starts_with(heard + R"({"type":"tick")")) << got[1];
        EXPECT_TRUE(got[2].starts_with(heard + R"({"type":"tick")")) << got[2];
        EXPECT_EQ(got[3], lost);
        EXPECT_TRUE(net.drain().empty());
        EXPECT_TRUE(net.match_drain().empty()) << "what the core heard is not drained again";
        net.close();
    }
}

TEST_F(NetLoopback, ARefusedUpgradeGetsNoAnswer)
{
    struct Case {
        std::string_view road;
        std::string_view heard;
    } const cases[] = {
        { "home", "socket_failed: no answer" },
        { "match", "match_failed: no answer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.road);
        TavikServer server({ "--refuse-upgrade", "--faults-on=" + std::string(c.road) });
        ASSERT_NE(server.port(), 0) << server.listening();
        if (c.road == "home") {
            net.address = server.url();
            net.open();
        } else {
            net.match_connect(server.url("/match"), "", 0, "");
        }
        ASSERT_TRUE(until_core_hears(c.heard));
        EXPECT_EQ(core.take(), Lines { std::string(c.heard) }) << "no transport is told for a link never opened";
        // The core hears no more than that; the reason is said on a line of its own.
        std::string const why = c.road == "home"
            ? "net: the WebSocket to " + server.url() + " did not open"
            : "net: the match link's WebSocket to " + server.url("/match") + " did not open";
        EXPECT_TRUE(said_line(why + " (declined: the server answered the upgrade with 403)"));
        EXPECT_FALSE(net.is_open());
        EXPECT_FALSE(net.match_is_open());
        EXPECT_EQ(net.transport_label(), "");
    }
}

TEST_F(NetLoopback, SecureLinksCheckTheChainAndTheName)
{
    struct Case {
        std::string_view certified;
        bool trusted;
        std::string_view heard;
    } const cases[] = {
        { "127.0.0.1", true, "socket_opened" },
        { "other.example", true, "socket_failed: no answer" },
        { "127.0.0.1", false, "socket_failed: no answer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.certified) + (c.trusted ? ", trusted" : ", unknown authority"));
        tavik::test::TempDir dir;
        auto const certs = tavik::test::make_test_certificates(c.certified);
        if (c.trusted) {
            ASSERT_TRUE(engine::trust_test_authority(certs.authority));
        }
        TavikServer server(tavik::test::tls_arguments(dir, certs));
        ASSERT_NE(server.port(), 0) << server.listening();
        net.address = server.url("/ws", "wss");
        net.open();
        ASSERT_TRUE(until_core_hears(c.heard));
        if (c.heard == "socket_opened") {
            net.send(std::string(HELLO));
            EXPECT_EQ(next("welcome").get("name").string_or(), "Ada");
        } else {
            EXPECT_EQ(core.lines, Lines { std::string(c.heard) }) << "refused before it opened";
            EXPECT_TRUE(said_starting("net: the WebSocket to " + server.url("/ws", "wss") + " did not open (tls: TLS with "))
                << ::testing::PrintToString(said);
        }
        net.close();
        (void)core.take();
        engine::forget_test_authorities();
    }
}

TEST_F(NetLoopback, AnOversizedFrameClosesTheLinkAfterTheFramesBeforeItAreHeard)
{
    tavik::test::WebSocketPeer peer;
    net.address = peer.url();
    net.open();
    ASSERT_TRUE(until_core_hears("socket_opened"));
    (void)core.take();
    net.send(std::string(PING));
    net.send("!burst 1 " + std::to_string(Net::INBOUND_BUFFER_BYTES + 1));
    ASSERT_TRUE(until_core_hears("socket_closed"));
    Lines const heard = core.take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "socket_closed");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "hear " + std::string(PING)), heard.end());
    EXPECT_NE(std::find(said.begin(), said.end(),
                  "net: the server sent more than the link holds (message_too_big); the link is closed"),
        said.end());
}

// A server that goes quiet, freezes mid-match or closes and keeps its connection is a loss the core hears within
// the link's watch; the frame loop goes on meanwhile, however much it sends to a server that reads nothing.
TEST_F(NetLoopback, QuietAndClosingServersAreLossesWithinTheirTime)
{
    struct Case {
        std::vector<std::string> args;
        bool on_match_link;
        std::string_view lost;
        std::string_view line; // with the address put in; empty: none
    } const cases[] = {
        { { "--freeze-after=0" }, false, "socket_closed",
            "net: the home link to {} was lost (silent: nothing heard from the server for 600 ms)" },
        { { "--queue-ms=0", "--faults-on=match", "--freeze-after=3" }, true, "match_closed",
            "net: the match link to {} was lost (silent: nothing heard from the server for 600 ms)" },
        { { "--queue-ms=0", "--faults-on=match", "--close-after=3", "--close-keeps-open", "--close-code=4001" }, true,
            "match_closed", "" },
        { { "--queue-ms=0", "--home-matches", "--close-after=3", "--close-keeps-open" }, false, "socket_closed", "" },
    };
    watch_closely();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.back());
        said.clear();
        TavikServer server(c.args);
        ASSERT_NE(server.port(), 0) << server.listening();
        if (c.on_match_link) {
            ASSERT_TRUE(join_a_match(server));
        } else {
            net.address = server.url();
            net.open();
            ASSERT_TRUE(until_core_hears("socket_opened"));
            net.send(std::string(HELLO));
            net.send(std::string(BOTS));
        }
        auto const start = std::chrono::steady_clock::now();
        auto slowest = std::chrono::steady_clock::duration::zero();
        ASSERT_TRUE(poll_until([&] {
            auto const before = std::chrono::steady_clock::now();
            // Frames the server never reads.
            c.on_match_link ? net.match_send(std::string(PING)) : net.send(std::string(PING));
            net.poll();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
            return std::find(core.lines.begin(), core.lines.end(), c.lost) != core.lines.end();
        }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_LT(slowest, 200ms);
        std::string const url = c.on_match_link ? server.url("/match") : server.url();
        if (!c.line.empty())
            EXPECT_TRUE(said_line(fmt::format(fmt::runtime(c.line), url))) << ::testing::PrintToString(said);
        else
            EXPECT_FALSE(said_containing(" was lost (")) << ::testing::PrintToString(said);
        EXPECT_EQ(net.is_open(), c.on_match_link) << "a lost match link leaves the home link open";
        net.close();
        (void)core.take();
    }
}

// The largest frame arrives whole in the middle of a match, with ticks before and after it; one byte more closes
// the link with its why word.
TEST_F(NetLoopback, TheLargestFrameArrivesWholeAndOneByteMoreClosesTheLink)
{
    for (std::size_t const bytes : { Net::INBOUND_BUFFER_BYTES, Net::INBOUND_BUFFER_BYTES + 1 }) {
        SCOPED_TRACE(bytes);
        said.clear();
        TavikServer server({ "--queue-ms=0", "--home-matches", "--oversize-after=4",
            "--oversize-bytes=" + std::to_string(bytes) });
        ASSERT_NE(server.port(), 0) << server.listening();
        net.address = server.url();
        net.open();
        ASSERT_TRUE(until_core_hears("socket_opened"));
        net.send(std::string(BOTS));
        std::size_t largest = 0;
        int ticks_after = 0;
        ASSERT_TRUE(poll_until([&] {
            for (auto const& frame : net.drain()) {
                if (frame.size() == bytes)
                    largest = frame.size();
                else if (largest > 0 && tavik::test::text_of(frame).starts_with(R"({"type":"tick")"))
                    ++ticks_after;
            }
            return ticks_after >= 3 || (!core.lines.empty() && core.lines.back() == "socket_closed");
        }));
        if (bytes == Net::INBOUND_BUFFER_BYTES) {
            EXPECT_EQ(largest, bytes);
            EXPECT_TRUE(net.is_open());
            EXPECT_FALSE(said_starting("net: ")) << ::testing::PrintToString(said);
        } else {
            EXPECT_EQ(core.lines.back(), "socket_closed");
            EXPECT_EQ(largest, 0U);
            EXPECT_TRUE(said_line("net: the server sent more than the link holds (message_too_big); the link is closed"));
        }
        net.close();
        (void)core.take();
    }
}

}
