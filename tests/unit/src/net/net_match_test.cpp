// The match link over fake transports: what it dials, QUIC spent for match links, losses, and the hand-back of
// the core's transport to the home link.

#include "engine/os/platform.h"
#include "tests/unit/src/net/net_fixture.h"

namespace {

using tavik::net::Net;
using tavik::test::NetTest;
using tavik::test::TEST_PIN;
using Lines = std::vector<std::string>;

// With an empty WebSocket address there is nothing to fall back to, so the core hears the same
// "quic only" failure whatever ruled QUIC out. The particular reason stays in match_quic_why.
TEST_F(NetTest, MatchLinkWithNothingToDial)
{
    make();
    net->match_connect("", "", 0, "");
    EXPECT_EQ(net->match_quic_why, "no_pin");
    EXPECT_EQ(said, Lines { "net: the match link has no WebSocket to fall back to (no_pin); nothing else is dialled" });
    EXPECT_EQ(core.take(), Lines { "match_failed: quic only" });
    EXPECT_TRUE(sockets.made.empty());
    EXPECT_TRUE(quics.made.empty());

    said.clear();
    // Flipped after make(), so this works only because the node asks whether QUIC exists at each
    // match_connect, not once when it is built.
    quic_exists = false;
    net->match_connect("", "h.example", 9841, TEST_PIN);
    EXPECT_EQ(net->match_quic_why, "no_link");
    EXPECT_EQ(core.take(), Lines { "match_failed: quic only" });
    {
        // quic_exists is still false here, so "web" in place of "no_link" shows that the platform
        // is checked first.
        engine::ScopedPlatform web({ "Web", "", false, true });
        net->match_connect("", "h.example", 9841, TEST_PIN);
        EXPECT_EQ(net->match_quic_why, "web");
    }
}

TEST_F(NetTest, MatchLinkNeverDialsPlainTextToAPublicHost)
{
    struct Case {
        std::string_view ws;
        bool dials;
    };
    Case const cases[] = {
        { "ws://203.0.113.5:9840/ws", false },
        { "ws://play.example/ws", false },
        { " WS://Play.Example/ws", false },
        { "ws://172.32.0.1/ws", false },
        { "ws://localhost:9840/ws", true },
        { "ws://192.168.1.4:9840/ws", true },
        { "ws://10.2.3.4/ws", true },
        { "ws://172.16.0.9/ws", true },
        { "ws://[fe80::1]:9840/ws", true },
        { "ws://[FE80::1]/ws", true },
        { "wss://203.0.113.5/ws", true },
    };
    quic_exists = false;
    make();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.ws);
        said.clear();
        // One node and one list of sockets serve the whole loop, so each case counts from what was
        // made before it. From the second dialled case on, match_connect also replaces a link that
        // is still opening, and the core hears nothing of that.
        std::size_t const before = sockets.made.size();
        net->match_connect(std::string(c.ws), "", 0, "");
        EXPECT_EQ(sockets.made.size(), before + (c.dials ? 1 : 0));
        if (c.dials) {
            EXPECT_EQ(sockets.last().url, c.ws);
            EXPECT_TRUE(core.take().empty());
        } else {
            EXPECT_EQ(said,
                Lines { "net: the match link's " + std::string(c.ws)
                    + " is plain text to a public host; nothing is dialled" });
            EXPECT_EQ(core.take(), Lines { "match_failed: plain" });
        }
    }
}

TEST_F(NetTest, NearHostsAndPlainToPublic)
{
    struct Case {
        std::string_view host;
        bool near;
    };
    // The pairs sit on either side of each range's edge: 172.15 and 172.32 fall outside 172.16 to
    // 172.31, and fe80::/10 ends at febf, so fec0::1 is out. A name, an IPv4 address of three
    // parts and an IPv4 address mapped into IPv6 are not near. Only lower-case "localhost"
    // matches, so a caller must lower the host first.
    Case const cases[] = {
        { "localhost", true },
        { "::1", true },
        { "127.0.0.1", true },
        { "127.255.1.2", true },
        { "10.0.0.1", true },
        { "172.16.0.1", true },
        { "172.31.255.255", true },
        { "172.15.0.1", false },
        { "172.32.0.1", false },
        { "192.168.0.1", true },
        { "192.169.0.1", false },
        { "169.254.3.4", true },
        { "169.253.3.4", false },
        { "8.8.8.8", false },
        { "fe80::1", true },
        { "febf::1", true },
        { "fec0::1", false },
        { "2001:db8::1", false },
        { "::ffff:10.0.0.1", false },
        { "LOCALHOST", false },
        { "printer.local", false },
        { "10.0.0", false },
        { "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(Net::near_host(c.host), c.near);
    }
    EXPECT_TRUE(Net::plain_to_public("ws://8.8.8.8/ws"));
    EXPECT_TRUE(Net::plain_to_public("ws://h.example:9840/ws"));
    // near_host refuses "LOCALHOST", so plain_to_public has to lower the host before asking. In
    // the next line it also has to take "::1" out of "[::1]:9840".
    EXPECT_FALSE(Net::plain_to_public("ws://LOCALHOST/ws"));
    EXPECT_FALSE(Net::plain_to_public("ws://[::1]:9840/ws"));
    EXPECT_FALSE(Net::plain_to_public("wss://8.8.8.8/ws"));
    // An empty address does not count as plain text, which is why a match link with no WebSocket
    // fails as "quic only" and not as "plain".
    EXPECT_FALSE(Net::plain_to_public(""));
}

TEST_F(NetTest, MatchLinkOnQuicHandsTheTransportBack)
{
    // QUIC is off only while the home link opens, which puts home on a WebSocket with the reason
    // "no_link". It is turned on again below for the match link, so the two links differ and the
    // hand-back can be seen.
    quic_exists = false;
    make();
    open_websocket();
    EXPECT_EQ(net->transport_label(), "WebSocket (no_link)");

    quic_exists = true;
    net->match_connect("ws://10.0.0.2/ws", "10.0.0.2", 9841, TEST_PIN);
    ASSERT_EQ(quics.made.size(), 1u);
    EXPECT_EQ(quics.last().port, 9841);
    // A line sent before the link opens is dropped, not queued: after opening, the sent list holds
    // only the later command.
    net->match_send("early");
    EXPECT_TRUE(quics.last().sent.empty());
    EXPECT_FALSE(net->match_is_open());

    // 40,000 us here and 2,000 us in frame() make the 42 ms of the log line.
    clock.advance_us(40'000);
    quics.last().state = "open";
    quics.last().arriving = { "m1" };
    frame(2'000);
    EXPECT_EQ(said, Lines { "net: the match link opened on quic after 42 ms" });
    // The reason after "why " is empty because QUIC itself carries the link. Both transport lines
    // come before "match_opened", so the core knows its transport when it acts on the opening.
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "match_opened" }));
    EXPECT_EQ(net->match_transport, "quic");
    EXPECT_EQ(net->transport_label(), "QUIC");
    EXPECT_EQ(net->link_rtt_ms(), 12.5);
    // "m1" came in on the match link, so the home link's drain must not return it.
    EXPECT_TRUE(drained().empty());
    auto match_frames = net->match_drain();
    ASSERT_EQ(match_frames.size(), 1u);
    EXPECT_EQ(tavik::test::text_of(match_frames[0]), "m1");
    net->match_send(R"({"type":"command","seq":2})");
    EXPECT_EQ(quics.last().sent, Lines { R"({"type":"command","seq":2})" });

    // The home link's own news does not overwrite the match link's transport.
    net->send(R"({"type":"command","seq":3})");
    EXPECT_EQ(sockets.last().sent, Lines { R"({"type":"command","seq":3})" });

    net->match_close();
    EXPECT_TRUE(quics.last().closed);
    // The core is told the home link's transport and reason again, but gets no "match_closed",
    // since this close was asked for and is not a loss.
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link" }));
    EXPECT_EQ(net->match_transport, "");
    EXPECT_EQ(net->transport_label(), "WebSocket (no_link)");
    EXPECT_EQ(net->link_rtt_ms(), -1.0);

    // A match link that never opened hands nothing back.
    net->match_connect("", "10.0.0.2", 9841, TEST_PIN);
    // The QUIC link was dialled but still opening, so the core was never told of its transport and
    // there is nothing to undo.
    net->match_close();
    EXPECT_TRUE(core.take().empty());
}

TEST_F(NetTest, MatchLinkOverADeviceHomeHandsNothingBack)
{
    tavik::test::ScopedRun local({ "--local" });
    make();
    net->open();
    // Lets the home link's own lines reach the core, to be taken before the match link adds its
    // own.
    frame();
    (void)core.take();
    net->match_connect("ws://127.0.0.1:9840/ws", "", 0, "");
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    // QUIC is available here, but no pin was passed, hence "no_pin".
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_pin", "match_opened" }));
    EXPECT_EQ(net->transport_label(), "WebSocket (no_pin)");
    net->match_send("line");
    EXPECT_EQ(sockets.last().sent, Lines { "line" });
    net->match_close();
    // Unlike a WebSocket home link, a home on this device has no transport lines to repeat. Only
    // the label goes back.
    EXPECT_TRUE(core.take().empty());
    EXPECT_EQ(net->transport_label(), "This device");
}

TEST_F(NetTest, MatchQuicFailedBeforeOpeningSpendsQuicForMatches)
{
    make();
    net->match_connect("ws://10.0.0.2:9840/ws", "10.0.0.2", 9841, TEST_PIN);
    // "failed" before opening is the one QUIC ending that falls back to the WebSocket. "closed"
    // and "refused" end the match link instead.
    quics.last().state = "failed";
    quics.last().reason = "timeout";
    frame();
    EXPECT_EQ(
        said, Lines { "net: the match link's QUIC got no answer (timeout); its WebSocket instead, for this run" });
    EXPECT_TRUE(quics.last().destroyed);
    // One frame() both drops the QUIC link and dials the WebSocket. The core hears nothing yet,
    // because the attempt is still going on.
    ASSERT_EQ(sockets.made.size(), 1u);
    EXPECT_EQ(sockets.last().url, "ws://10.0.0.2:9840/ws");
    EXPECT_TRUE(net->match_quic_spent);
    EXPECT_EQ(net->match_quic_why, "dial_failed");
    // The home link keeps its own mark, so a failed match dial does not stop home from trying
    // QUIC.
    EXPECT_FALSE(net->quic_spent);
    EXPECT_TRUE(core.take().empty());

    sockets.last().next = engine::WebSocketState::Open;
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why dial_failed", "match_opened" }));

    // The next match of the run goes straight to its WebSocket.
    net->match_connect("ws://10.0.0.3:9840/ws", "10.0.0.3", 9841, TEST_PIN);
    EXPECT_EQ(quics.made.size(), 1u);
    EXPECT_EQ(net->match_quic_why, "spent");
    EXPECT_EQ(sockets.last().url, "ws://10.0.0.3:9840/ws");
}

TEST_F(NetTest, MatchLinkLosses)
{
    struct Case {
        std::string_view name;
        std::string_view state; // the QUIC state that ends it; empty: a WebSocket closing
        bool opened;
        std::string_view last;
    };
    Case const cases[] = {
        { "QUIC failed after opening", "failed", true, "match_closed" },
        { "QUIC closed after opening", "closed", true, "match_closed" },
        { "QUIC closed before opening", "closed", false, "match_failed: no answer" },
        { "WebSocket closed after opening", "", true, "match_closed" },
        { "WebSocket closed before opening", "", false, "match_failed: no answer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bool const on_quic = !c.state.empty();
        // A new node for each case, so no link or spent mark carries over from the case before.
        make();
        if (on_quic)
            net->match_connect("ws://10.0.0.2/ws", "10.0.0.2", 9841, TEST_PIN);
        else
            net->match_connect("ws://10.0.0.2/ws", "", 0, "");
        if (c.opened) {
            if (on_quic)
                quics.last().state = "open";
            else
                sockets.last().next = engine::WebSocketState::Open;
            frame();
            (void)core.take();
        }
        if (on_quic) {
            quics.last().state = std::string(c.state);
            // The frames arrive in the same poll as the end of the link. They must reach the core
            // before the loss, even on a link that never opened.
            quics.last().arriving = { "a", "b" };
        } else {
            sockets.last().next = engine::WebSocketState::Closed;
            sockets.last().arriving = { "a", "b" };
        }
        frame();
        // No transport lines come before the loss, as there is no open home link here to hand back
        // to.
        EXPECT_EQ(core.take(), (Lines { "hear_match a", "hear_match b", std::string(c.last) }));
        EXPECT_TRUE(net->match_drain().empty());
        EXPECT_FALSE(net->match_is_open());
        EXPECT_EQ(net->match_transport, "");
        // Neither a close before opening nor a failure after it spends QUIC, so the next match may
        // dial it again.
        EXPECT_FALSE(net->match_quic_spent);
    }
}

TEST_F(NetTest, MatchQuicThatWillNotDialOrIsRefused)
{
    make();
    // A QUIC link that will not start is final: a usable WebSocket address is passed too, yet no
    // socket is made.
    quics.open_result = false;
    quics.reason = "bad pin";
    net->match_connect("ws://10.0.0.2/ws", "10.0.0.2", 9841, TEST_PIN);
    EXPECT_EQ(
        said, Lines { "net: the match link's QUIC would not dial 10.0.0.2:9841 (bad pin); nothing else is dialled" });
    EXPECT_EQ(core.take(), Lines { "match_failed: pin" });
    EXPECT_TRUE(sockets.made.empty());

    said.clear();
    // A factory that returns null is handled like a link that will not dial, with "no link" as the
    // reason.
    net->make_link = [] { return std::unique_ptr<native::Link>(); };
    net->match_connect("ws://10.0.0.2/ws", "10.0.0.2", 9841, TEST_PIN);
    EXPECT_EQ(
        said, Lines { "net: the match link's QUIC would not dial 10.0.0.2:9841 (no link); nothing else is dialled" });
    EXPECT_EQ(core.take(), Lines { "match_failed: pin" });

    said.clear();
    net->make_link = quics.factory();
    quics.open_result = true;
    net->match_connect("ws://10.0.0.2/ws", "10.0.0.2", 9841, TEST_PIN);
    // This time the dial starts and the refusal comes in a later poll, but the core hears the same
    // "match_failed: pin".
    quics.last().state = "refused";
    quics.last().reason = "not our server";
    frame();
    EXPECT_EQ(said, Lines { "net: the match link's QUIC refused (not our server); nothing else is dialled" });
    EXPECT_EQ(core.take(), Lines { "match_failed: pin" });
    EXPECT_TRUE(sockets.made.empty());
    EXPECT_FALSE(net->match_quic_spent);
}

TEST_F(NetTest, MatchWebSocketThatWillNotStart)
{
    quic_exists = false;
    // The failure comes from this setting and not from the port, though 70000 is past the highest
    // port, 65535.
    sockets.start = engine::WebSocketStart::BadAddress;
    make();
    net->match_connect("ws://10.0.0.2:70000/ws", "", 0, "");
    EXPECT_EQ(said, Lines { "net: the match link cannot open ws://10.0.0.2:70000/ws (1)" });
    EXPECT_EQ(core.take(), Lines { "match_failed: cannot open" });
}

TEST_F(NetTest, CoreClosingTheMatchLinkWhileItOpens)
{
    quic_exists = false;
    make();
    // The core closes the link from inside the poll that announces it. After telling the core, the
    // node must therefore not count on the link still being there, and the frame that arrived with
    // the opening is dropped.
    core.on_flow = [this](engine::Dict const& input) {
        if (input.get("kind").string_or() == "match_opened")
            net->match_close();
    };
    net->match_connect("ws://10.0.0.2/ws", "", 0, "");
    sockets.last().next = engine::WebSocketState::Open;
    sockets.last().arriving = { "never taken" };
    frame();
    EXPECT_TRUE(net->match_drain().empty());
    EXPECT_FALSE(net->match_is_open());
}

}
