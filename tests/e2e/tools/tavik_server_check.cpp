// tavik-server run as a program, reached with the engine's WebSocket client on 127.0.0.1: the walk from hello
// to match frames on a match link and back, every fault switch as a client sees it, TLS, and the stop on
// SIGTERM. The program's path comes in TAVIK_SERVER_PROGRAM.

#include "engine/net/test_authority.h"
#include "engine/net/websocket_client.h"
#include "engine/value/json.h"
#include "native/link/quic_link.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/tavik_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/peers/test_certs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::WebSocketState;
using tavik::test::ChildProcess;
using tavik::test::TavikServer;

// One link driven by hand: the helpers below poll the socket from the test's own thread, so a
// close or a frame shows only once one of them has been called.
struct Client {
    explicit Client(engine::WebSocketOptions options = {})
        : socket(engine::make_websocket_client(options))
    {
    }

    bool poll_until(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            socket->poll();
            // The condition is asked after each poll and before the clock, so it is tried at least
            // once and a success on the last round still counts.
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Dials and waits until the link is open or closed.
    WebSocketState dial(std::string const& url)
    {
        EXPECT_EQ(socket->connect(url), engine::WebSocketStart::Started);
        // If the limit passes first, the state returned is still Connecting, which fails a
        // comparison with Open just as Closed does.
        poll_until([&] { return socket->state() != WebSocketState::Connecting; });
        return socket->state();
    }

    void say(std::string_view frame) { EXPECT_TRUE(socket->send_text(frame)) << frame; }

    // The next frame of the type, passing over others; empty when the link closed or the limit passed first.
    engine::Dict next(std::string_view type, std::chrono::milliseconds limit = 10s)
    {
        engine::Dict found;
        poll_until(
            [&] {
                // Waiting frames are drained before the state is looked at, so one that arrived
                // just ahead of a close is still found. Frames of other types are dropped for
                // good, so a test must ask for types in the order they come; frames behind the
                // match stay for the next call.
                while (auto message = socket->take_message()) {
                    auto d = engine::json::parse_dict(message->view());
                    if (d.ok() && d->get("type").string_or() == type) {
                        found = d.value();
                        return true;
                    }
                }
                return socket->state() == WebSocketState::Closed;
            },
            limit);
        return found;
    }

    bool closed(std::chrono::milliseconds limit = 10s)
    {
        return poll_until([&] { return socket->state() == WebSocketState::Closed; }, limit);
    }

    std::unique_ptr<engine::WebSocketClient> socket;
};

TEST(TavikServer, WalksFromHelloToAMatchOnItsOwnLinkAndStopsCleanly)
{
    TavikServer server({ "--queue-ms=50" });
    ASSERT_NE(server.port(), 0) << server.listening();
    // The whole line is compared, because clients of the program learn both addresses from it.
    EXPECT_EQ(server.listening(),
        "tavik-server: listening on " + server.url("/ws") + ", match links on " + server.url("/match"));

    Client home;
    ASSERT_EQ(home.dial(server.url("/ws")), WebSocketState::Open);
    home.say(R"({"type":"hello","name":"Ada","protocol_version":3})");
    EXPECT_EQ(home.next("welcome").get("name").string_or(), "Ada");
    // One bot is named, so the roster checked below has two entries: the player and that bot.
    home.say(R"({"type":"queue","opponents":"bots","hero":"kulek","bots":[{"hero":"qaya","side":"theirs"}]})");
    EXPECT_FALSE(home.next("queued").empty());
    engine::Dict found = home.next("match_found");
    ASSERT_EQ(found.get("ws").string_or(), server.url("/match"));

    Client match;
    ASSERT_EQ(match.dial(std::string(found.get("ws").string_or())), WebSocketState::Open);
    // The first raw string ends with the quote that opens the ticket's value and the last begins
    // with the one that closes it: ticket T1 gives {"type":"join_match","ticket":"T1"}.
    match.say(R"({"type":"join_match","ticket":")" + std::string(found.get("ticket").string_or()) + R"("})");
    engine::Dict start = match.next("match_start");
    EXPECT_EQ(start.get("roster").if_array()->size(), 2U);
    match.say(R"({"type":"command","seq":1,"do":"move","x":0,"y":0})");
    // Ticks sent before the command was taken do not acknowledge it, so ticks are read one after
    // another until one carries the sequence number 1 sent above.
    ASSERT_TRUE(match.poll_until([&] { return match.next("tick").get("ack").number_or() == 1; }, 5s));

    auto code = server.child().terminate(5s);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(server.child().lines().back(), "tavik-server: stopped");
    // The clients are polled only after the server has ended, and still find the close frame it
    // sent. Code 1001 is WebSocket's "going away", which tells an orderly stop from a cut
    // connection.
    ASSERT_TRUE(home.closed());
    EXPECT_EQ(home.socket->close_code(), 1001);
    ASSERT_TRUE(match.closed());
    EXPECT_EQ(match.socket->close_code(), 1001);
}

TEST(TavikServer, PlaysOnTheHomeLinkWhenAsked)
{
    TavikServer server({ "--queue-ms=0", "--home-matches", "--map=sprint" });
    EXPECT_NE(server.listening().find("matches on the home link"), std::string::npos) << server.listening();
    Client home;
    ASSERT_EQ(home.dial(server.url("/ws")), WebSocketState::Open);
    home.say(R"({"type":"queue","opponents":"bots","practice":true})");
    // The match starts on the link that queued, with no second dial and no ticket.
    EXPECT_EQ(home.next("match_start").get("map").string_or(), "sprint");
    // The default wait of 10 s is shorter than this map's match, hence the longer limit.
    EXPECT_EQ(home.next("game_over", 20s).get("by").string_or(), "time") << "the sprint map ends after 12 s";
}

// What a client sees of one home link: "open" when it is still open a second after a hello and a queue, else
// how it ended and how many frames came before.
std::string observe(TavikServer const& server)
{
    engine::WebSocketOptions options;
    // The short times keep each case quick, and ping_after must stay below silent_after: a healthy
    // but idle server then gets to answer a ping before it is counted as silent.
    options.dial_timeout = 500ms;
    // A quiet or closing server is noticed within the second watched; one that answers pings stays.
    options.ping_after = 250ms;
    options.silent_after = 1s;
    options.close_timeout = 300ms;
    Client client(options);
    // A link that never opened gives the bare loss, such as "declined" or "timeout", with no frame
    // count.
    if (client.dial(server.url("/ws")) != WebSocketState::Open)
        return client.socket->loss();
    int frames = 0;
    client.say(R"({"type":"hello"})");
    frames += client.next("welcome").empty() ? 0 : 1;
    // The fault may already have ended the link after the welcome, and sending on a closed link
    // would add a failure of its own. With --drop-after=1 the welcome counts 1, no "queued" comes,
    // and the result is "broken after 1".
    if (client.socket->state() == WebSocketState::Open) {
        client.say(R"({"type":"queue","opponents":"bots"})");
        frames += client.next("queued").empty() ? 0 : 1;
    }
    if (!client.closed(1s))
        return "open";
    std::string after = " after " + std::to_string(frames);
    // A close code means the server sent a close frame, so code and reason are told: "closed 4001
    // bye after 1". Without one, the client's own word for the loss is used.
    if (client.socket->close_code() != engine::WebSocketClient::NO_CLOSE_CODE)
        return "closed " + std::to_string(client.socket->close_code()) + " " + client.socket->close_reason() + after;
    return client.socket->loss() + after;
}

TEST(TavikServer, FaultsAsAsked)
{
    // Each case gets a new server, and `seen` has one entry for each client dialling it in turn.
    // That is how --faults-for=1 shows: the first link breaks and the second stays open. With
    // --faults-on=match the home link is left alone, so it is seen as open. A frame of 4194304
    // bytes is still accepted, while the default oversize one is refused.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> seen; // by one link after another
    } const cases[] = {
        { { "--refuse-upgrade" }, { "declined", "declined" } },
        { { "--hang-connect" }, { "timeout" } },
        { { "--drop-after=1" }, { "broken after 1" } },
        { { "--close-after=1", "--close-code=4001", "--close-reason=bye" }, { "closed 4001 bye after 1" } },
        { { "--oversize-after=1" }, { "message_too_big after 1" } },
        { { "--oversize-after=1", "--oversize-bytes=4194304" }, { "open" } },
        { { "--close-after=1", "--close-code=4001", "--close-reason=bye", "--close-keeps-open" },
            { "closed 4001 bye after 1" } },
        { { "--freeze-after=1" }, { "silent after 1" } },
        { { "--freeze-after=0" }, { "silent after 0" } },
        { { "--drop-after=0", "--faults-for=1" }, { "broken", "open" } },
        { { "--drop-after=0", "--faults-on=match" }, { "open" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front());
        TavikServer server(c.args);
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            std::string what = observe(server);
            // A cut at once may land before the upgrade's answer or just after it, as the machine's load has it.
            if (what == "broken after 0")
                what = "broken";
            seen.push_back(what);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(TavikServer, ServesTlsWithACertificateAndKey)
{
    tavik::test::TempDir dir;
    auto certs = tavik::test::make_test_certificates("127.0.0.1");
    // The authority must be trusted before the dial, or the client would refuse the test
    // certificate. It is forgotten again once the exchange is over, so that later tests in this
    // process do not inherit the trust.
    ASSERT_TRUE(engine::trust_test_authority(certs.authority));
    TavikServer server(tavik::test::tls_arguments(dir, certs));
    EXPECT_NE(server.listening().find(server.url("/ws", "wss")), std::string::npos) << server.listening();
    Client client;
    ASSERT_EQ(client.dial(server.url("/ws", "wss")), WebSocketState::Open) << client.socket->loss_detail();
    client.say(R"({"type":"hello","name":"Tls"})");
    EXPECT_EQ(client.next("welcome").get("name").string_or(), "Tls");
    engine::forget_test_authorities();

    ChildProcess bad(
        tavik::test::tavik_server_program(), { "--port=0", "--cert=" + (dir / "nothing.pem").string(), "--key=x.pem" });
    // A certificate file that does not exist must end the program with code 2. If it has not ended
    // within 5 s there is no code, and -1 makes the comparison fail.
    EXPECT_EQ(bad.wait(5s).value_or(-1), 2);
}

// Waits while the QUIC link dials (frames sent before it is open are dropped); its state then.
std::string dialled(native::QuicLink& link)
{
    auto end = std::chrono::steady_clock::now() + 10s;
    // The link dials without being polled, so sleeping and reading the state is enough. After 10 s
    // the result may still be DIALLING, which the callers' comparisons reject.
    while (link.state() == native::QuicLink::DIALLING && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return link.state();
}

// A QUIC link polled until it has a frame of the type; empty when it ends or 10 s pass first.
engine::Dict next_over_quic(native::QuicLink& link, std::string_view type)
{
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && link.state() != native::Link::CLOSED
        && link.state() != native::Link::FAILED) {
        // One poll can hand over several frames. Returning at the first match drops those behind
        // it in the same batch, so callers ask next for an answer to something they send
        // afterwards, or for a frame that repeats, such as a tick.
        for (auto const& bytes : link.poll()) {
            auto d
                = engine::json::parse_dict(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
            if (d.ok() && d->get("type").string_or() == type)
                return d.value();
        }
        std::this_thread::sleep_for(1ms);
    }
    return {};
}

TEST(TavikServer, ServesQuicLinksWithThePinItTells)
{
    TavikServer server({ "--quic-port=0", "--queue-ms=0" });
    auto at = server.listening().find(", QUIC on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << server.listening();
    // The searched text is 20 characters long, so `rest` begins at the port. For "4433 pin ab",
    // stoi stops at the space and gives 4433, and the pin starts 5 characters after the start of "
    // pin ".
    std::string rest = server.listening().substr(at + 20);
    int quic_port = std::stoi(rest);
    std::string pin = rest.substr(rest.find(" pin ") + 5);
    ASSERT_EQ(pin.size(), 64U) << rest;

    native::QuicLink home;
    ASSERT_TRUE(home.open("127.0.0.1", quic_port, pin));
    ASSERT_EQ(dialled(home), native::Link::OPEN) << home.reason();
    home.send(R"({"type":"hello","name":"Quic"})");
    EXPECT_EQ(next_over_quic(home, "welcome").get("name").string_or(), "Quic") << home.reason();
    home.send(R"({"type":"queue","opponents":"bots"})");
    engine::Dict found = next_over_quic(home, "match_found");
    // The match is offered at the same host, port and pin as the home link; what ties the second
    // link to the match is the ticket it sends.
    EXPECT_EQ(found.get("at_host").string_or(), "127.0.0.1");
    EXPECT_EQ(found.get("at_port").number_or(), quic_port);
    EXPECT_EQ(found.get("at_pin").string_or(), pin);

    native::QuicLink match;
    ASSERT_TRUE(match.open("127.0.0.1", quic_port, pin));
    ASSERT_EQ(dialled(match), native::Link::OPEN) << match.reason();
    match.send(R"({"type":"join_match","ticket":")" + std::string(found.get("ticket").string_or()) + R"("})");
    EXPECT_FALSE(next_over_quic(match, "match_start").empty()) << match.reason();
    EXPECT_FALSE(next_over_quic(match, "tick").empty());

    native::QuicLink stranger;
    // The pin has the right length but other characters, so the refusal comes from the comparison
    // with the server's certificate and not from a malformed pin.
    ASSERT_TRUE(stranger.open("127.0.0.1", quic_port, std::string(64, 'a')));
    EXPECT_EQ(dialled(stranger), native::Link::REFUSED) << "another pin";
    EXPECT_EQ(server.child().terminate(5s), 0);
}

}
