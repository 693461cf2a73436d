// The QUIC link (native/link) against tavik-server run as a program on 127.0.0.1 with its QUIC listener on a free
// port (started per case, ended by SIGTERM): the pin decides, a dial that nothing answers fails within the
// handshake timeout, the orderly ends and the abrupt ones, frames of 1 byte and 1 MiB whole and in order with the
// round-trip time measured, and every fault switch as a QUIC client sees it. The same link against the echoing
// test peer is quic_link_test.cpp.

#include "native/link/quic_link.h"

#include "engine/value/json.h"
#include "tests/fakes/tavik_server.h"
#include "tests/fakes/wait.h"
#include "tests/peers/quic_peer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavik::test::wait_until;
using native::QuicLink;
using tavik::test::TavikServer;

// Short enough that every end shows within a test's patience; the keep-alive keeps a quiet link open.
native::QuicTimeouts quick()
{
    return { .handshake = 1500ms, .idle = 1500ms, .keep_alive = 200ms };
}

// tavik-server serving QUIC on a free port.
struct QuicServer {
    explicit QuicServer(std::vector<std::string> args = {})
        : server([&] {
            args.insert(args.begin(), "--quic-port=0");
            return args;
        }())
        , port(server.quic_port())
        , pin(server.pin())
    {
        EXPECT_EQ(pin.size(), 64U) << server.listening();
    }

    // Whether it printed `line`, or does within the limit.
    bool prints(std::string const& line, std::chrono::milliseconds limit = 5s)
    {
        for (auto const& seen : server.child().lines()) {
            if (seen == line)
                return true;
        }
        auto const end = Clock::now() + limit;
        while (Clock::now() < end) {
            auto next = server.child().line(100ms);
            if (next && *next == line)
                return true;
        }
        return false;
    }

    TavikServer server;
    int port;
    std::string pin;
};

// `size` letters, a to z over and over: a text cut, shifted or shortened does not match it.
std::string patterned(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

constexpr std::size_t MIB = std::size_t { 1 } << 20;

// A frame in short: a JSON frame by its type and name, anything else as it is; a long text by its size and what
// fills it.
std::string shown(std::string_view text)
{
    if (auto d = engine::json::parse_dict(text); d.ok() && d->get("type").is_string()) {
        std::string out(d->get("type").string_or());
        if (d->get("name").is_string())
            out += " " + shown(d->get("name").string_or());
        return out;
    }
    if (text.size() <= 32)
        return std::string(text);
    std::string const size = std::to_string(text.size());
    if (text == patterned(text.size()))
        return "<" + size + " patterned bytes>";
    if (text == std::string(text.size(), text.front()))
        return "<" + size + " bytes of " + text.front() + ">";
    return "<" + size + " other bytes>";
}

std::string hello(std::string_view name)
{
    return R"({"type":"hello","name":")" + std::string(name) + R"("})";
}

// A hello of exactly 1 MiB, its name patterned.
std::string const BIG_HELLO = hello(patterned(MIB - hello("").size()));
std::string const BIG_NAME = shown(patterned(MIB - hello("").size()));

// One QUIC link to the server, polled from the test's thread.
struct Client {
    explicit Client(native::QuicTimeouts timeouts = quick())
        : link(timeouts)
    {
    }

    // Opens the link and waits while it dials; its state then.
    std::string dial(int port, std::string const& pin)
    {
        if (!link.open("127.0.0.1", port, pin))
            return link.state();
        std::string state;
        wait_until([&] { return (state = link.state()) != QuicLink::DIALLING; });
        return state;
    }

    bool ended() { return link.state() != QuicLink::OPEN; }

    // Takes frames until `done` says so of them, the link ended, or the limit passed; true when `done` did.
    bool take_until(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
    {
        bool met = false;
        wait_until(
            [&] {
                bool const over = ended();
                for (auto const& frame : link.poll())
                    heard.emplace_back(frame.begin(), frame.end());
                met = done();
                return met || over;
            },
            limit);
        return met;
    }

    // The next frame of the type, passing over others; empty when the link ended or the limit passed first.
    engine::Dict next(std::string_view type, std::chrono::milliseconds limit = 10s)
    {
        engine::Dict found;
        std::size_t looked = heard.size();
        take_until(
            [&] {
                for (; looked < heard.size() && found.empty(); ++looked) {
                    auto d = engine::json::parse_dict(heard[looked]);
                    if (d.ok() && d->get("type").string_or() == type)
                        found = d.value();
                }
                return !found.empty();
            },
            limit);
        return found;
    }

    QuicLink link;
    std::vector<std::string> heard;
};

TEST(QuicLinkToTavikServer, ThePinDecides)
{
    QuicServer quic;
    ASSERT_NE(quic.port, 0);
    std::string upper_grouped;
    for (std::size_t i = 0; i < quic.pin.size(); ++i)
        upper_grouped += (i && i % 2 == 0 ? ":" : "") + std::string(1, static_cast<char>(std::toupper(quic.pin[i])));
    std::string other = quic.pin;
    other[0] = other[0] == 'a' ? 'b' : 'a';

    struct Case {
        char const* name;
        std::string pin;
        bool dials; // open() takes it: a malformed pin fails closed before any datagram
        std::string state;
    } const cases[] = {
        { "the pin it tells", quic.pin, true, "open" },
        { "upper case, in pairs", upper_grouped, true, "open" },
        { "another certificate's", other, true, "refused" },
        { "empty", "", false, "failed" },
        { "a digit short", quic.pin.substr(1), false, "failed" },
        { "a digit over", quic.pin + "0", false, "failed" },
        { "not hexadecimal", "g" + quic.pin.substr(1), false, "failed" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        EXPECT_EQ(client.link.open("127.0.0.1", quic.port, c.pin), c.dials);
        if (!c.dials) {
            EXPECT_EQ(client.link.state(), c.state) << "at once, with nothing dialled";
            EXPECT_FALSE(client.link.reason().empty());
            continue;
        }
        ASSERT_TRUE(wait_until([&] { return client.link.state() != QuicLink::DIALLING; }));
        ASSERT_EQ(client.link.state(), c.state) << client.link.reason();
        if (c.state == "refused") {
            // The reason names the certificate the server offered.
            EXPECT_NE(client.link.reason().find(quic.pin), std::string::npos) << client.link.reason();
            continue;
        }
        // A round trip: the server answers the hello, and the link has measured it.
        client.link.send(hello("Pinned"));
        EXPECT_EQ(client.next("welcome").get("name").string_or(), "Pinned") << client.link.reason();
        EXPECT_GT(client.link.rtt_ms(), 0.0);
    }
}

TEST(QuicLinkToTavikServer, NothingAnsweringFailsWithinTheTimeout)
{
    struct Case {
        char const* name;
        std::vector<std::string> args; // of a server with QUIC; none: a server without
        std::chrono::milliseconds at_least;
        std::string reason;
    } const cases[] = {
        // The server serves WebSocket only: nothing is bound at the port, and the system says so at once.
        { "no QUIC listener", {}, 0ms, "nothing answers at 127.0.0.1:" },
        // The server reads the handshake and never answers it: the handshake timeout.
        { "a handshake never answered", { "--hang-connect" }, quick().handshake - 100ms, "no answer within 1500 ms" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QuicServer> quic;
        std::optional<TavikServer> plain;
        int port = 0;
        if (c.args.empty()) {
            plain.emplace();
            ASSERT_NE(plain->port(), 0) << plain->listening();
            ASSERT_EQ(plain->listening().find("QUIC"), std::string::npos) << plain->listening();
            port = tavik::test::free_udp_port();
        } else {
            quic.emplace(c.args);
            port = quic->port;
        }
        ASSERT_NE(port, 0);
        Client client;
        auto const start = Clock::now();
        EXPECT_EQ(client.dial(port, std::string(64, 'a')), "failed");
        auto const spent = Clock::now() - start;
        EXPECT_GE(spent, c.at_least);
        EXPECT_LT(spent, quick().handshake + 1s);
        EXPECT_TRUE(client.link.reason().starts_with(c.reason)) << client.link.reason();
    }
}

TEST(QuicLinkToTavikServer, EndsInOrderAndAbruptly)
{
    struct Case {
        char const* name;
        // Ends the open link, which has heard its welcome (with its client_id).
        std::function<void(QuicServer&, Client&, std::int64_t client_id)> end;
        std::string state;
        std::string reason;
    } const cases[] = {
        // The client ends in order: "closed" at once, and the server is told (not its idle timeout).
        { "the client closes",
            [](QuicServer& quic, Client& client, std::int64_t id) {
                client.link.close();
                EXPECT_EQ(client.link.state(), "closed");
                EXPECT_TRUE(quic.prints(
                    "tavik-server: QUIC link " + std::to_string(id) + " ended: the client ended the link"))
                    << ::testing::PrintToString(quic.server.child().lines());
            },
            "closed", "closed by this end" },
        // SIGTERM: the server ends every QUIC link in order before it exits.
        { "the server stops",
            [](QuicServer& quic, Client&, std::int64_t) { EXPECT_EQ(quic.server.child().terminate(5s), 0); },
            "closed", "the server ended the link" },
        // SIGKILL: nothing is said; the keep-alive meets a port where nothing listens any more.
        { "the server is killed",
            [](QuicServer& quic, Client&, std::int64_t) {
                ASSERT_EQ(::kill(quic.server.child().pid(), SIGKILL), 0);
                (void)quic.server.child().wait(5s);
            },
            "failed", "the server stopped answering" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        QuicServer quic;
        Client client;
        ASSERT_EQ(client.dial(quic.port, quic.pin), "open") << client.link.reason();
        client.link.send(hello("Ending"));
        engine::Dict const welcome = client.next("welcome");
        ASSERT_EQ(welcome.get("name").string_or(), "Ending");
        c.end(quic, client, welcome.get("client_id").whole().value_or(-1));
        EXPECT_TRUE(wait_until([&] { return client.ended(); }, quick().idle + 3s));
        EXPECT_EQ(client.link.state(), c.state);
        EXPECT_TRUE(client.link.reason().starts_with(c.reason)) << client.link.reason();
    }
}

TEST(QuicLinkToTavikServer, FramesOf1ByteAnd1MiBArriveWholeAndInOrder)
{
    // The house answers a hello with a welcome that names the hello's name; --oversize-after= slips one frame of
    // --oversize-bytes= of "x" in before the server's second frame.
    struct Case {
        char const* name;
        std::vector<std::string> args;
        std::vector<std::string> said;
        std::vector<std::string> heard; // shown()
    } const cases[] = {
        // A 1-byte frame from the client ("{": glued to the next frame, no hello would be answered), a 1 MiB
        // hello, and a 1-byte frame from the server.
        { "1 byte", { "--oversize-after=1", "--oversize-bytes=1" }, { "{", BIG_HELLO, hello("B") },
            { "welcome " + BIG_NAME, "x", "welcome B" } },
        // A 1 MiB frame from the server between two small ones.
        { "1 MiB", { "--oversize-after=1", "--oversize-bytes=1048576" }, { hello("A"), hello("B") },
            { "welcome A", "<1048576 bytes of x>", "welcome B" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        QuicServer quic(c.args);
        Client client;
        ASSERT_EQ(client.dial(quic.port, quic.pin), "open") << client.link.reason();
        for (auto const& frame : c.said)
            client.link.send(frame);
        client.take_until([&] { return client.heard.size() >= c.heard.size(); });
        std::vector<std::string> heard;
        for (auto const& frame : client.heard)
            heard.push_back(shown(frame));
        EXPECT_EQ(heard, c.heard) << client.link.reason();
        EXPECT_GT(client.link.rtt_ms(), 0.0);
        EXPECT_EQ(client.link.state(), "open");
    }
}

// What a QUIC client sees of one home link: "open" when it is still open past an idle timeout after a hello and
// a queue, else its state, how many frames came before, and why.
std::string observe(QuicServer const& quic)
{
    Client client;
    std::string const state = client.dial(quic.port, quic.pin);
    if (state != "open")
        return state + ": " + client.link.reason();
    int frames = 0;
    client.link.send(hello("Faulty"));
    frames += client.next("welcome").empty() ? 0 : 1;
    if (!client.ended()) {
        client.link.send(R"({"type":"queue","opponents":"bots"})");
        frames += client.next("queued").empty() ? 0 : 1;
    }
    if (!wait_until([&] { return client.ended(); }, quick().idle + 500ms))
        return "open";
    return client.link.state() + " after " + std::to_string(frames) + ": " + client.link.reason();
}

TEST(QuicLinkToTavikServer, FaultsAsAsked)
{
    std::string const lost = "failed after 0: nothing heard from the server for 1500 ms";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> seen; // by one link after another
    } const cases[] = {
        { { "--refuse-upgrade" },
            { "failed: the server closed the link with QUIC error 0x2",
                "failed: the server closed the link with QUIC error 0x2" } },
        { { "--hang-connect" }, { "failed: no answer within 1500 ms" } },
        { { "--drop-after=1" }, { "failed after 1: nothing heard from the server for 1500 ms" } },
        { { "--close-after=1", "--close-code=4001", "--close-reason=bye" },
            { "closed after 1: the server ended the link (bye)" } },
        { { "--oversize-after=1" },
            { "failed after 1: the server sent a frame of 4194305 bytes, over the limit of 4194304" } },
        { { "--drop-after=0", "--faults-for=1" }, { lost, "open" } },
        { { "--refuse-upgrade", "--faults-for=1" }, { "failed: the server closed the link with QUIC error 0x2", "open" } },
        { { "--drop-after=0", "--faults-on=match" }, { "open" } },
        // The dial's faults on the match road only: a QUIC handshake does not tell the road, so none is met.
        { { "--hang-connect", "--faults-on=match" }, { "open" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : ""));
        QuicServer quic(c.args);
        ASSERT_NE(quic.port, 0);
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.seen.size(); ++i)
            seen.push_back(observe(quic));
        EXPECT_EQ(seen, c.seen);
    }
}

}
