// The home link over fake transports: QUIC given up and spent, QUIC only, refused, losses, the switch between
// the server and the device, and the labels.

#include "engine/os/environment.h"
#include "engine/os/platform.h"
#include "tests/unit/src/net/net_fixture.h"

namespace {

using tavik::net::Net;
using tavik::test::NetTest;
using tavik::test::TEST_PIN;
using Lines = std::vector<std::string>;

// The same bytes as HELLO without its account key. The tests compare frames as text, so the key
// order of the two has to stay in step.
std::string const PLAIN_HELLO = R"({"type":"hello","name":"Ayla"})";
std::string const HELLO = R"({"type":"hello","name":"Ayla","account":"tok-1"})";
// The bots array is searched for letter by letter in the options given to the house, so its
// spacing and key order matter.
std::string const BOTS_QUEUE = R"({"type":"queue","opponents":"bots","bots":[{"hero":"oru","side":"theirs"}]})";
std::string const ROOM = R"({"type":"create_room","size":2})";

// A failed start is handled inside open() itself: the WebSocket is already dialled when open()
// returns, with no frame in between.
TEST_F(NetTest, QuicGivenUpThenSpent)
{
    make();
    net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN);
    quics.open_result = false;
    quics.reason = "no route";
    net->open();
    ASSERT_EQ(quics.made.size(), 1u);
    EXPECT_EQ(quics.last().host, "h.example");
    EXPECT_EQ(quics.last().port, 9841);
    // 0 ms because the manual clock moves only in frame(), and none has run since the dial.
    EXPECT_EQ(said, Lines { "net: QUIC given up after 0 ms (no route); the WebSocket until the app restarts" });
    EXPECT_TRUE(net->quic_spent);
    EXPECT_EQ(net->quic_why, "dial_failed");
    ASSERT_EQ(sockets.made.size(), 1u);
    EXPECT_EQ(sockets.last().url, "wss://h.example/ws");
    // The label stays empty while the WebSocket is still dialling; it names a transport once a
    // link has opened.
    EXPECT_EQ(net->transport_label(), "");

    sockets.last().next = engine::WebSocketState::Open;
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why dial_failed", "socket_opened" }));
    EXPECT_EQ(net->transport_label(), "WebSocket (dial_failed)");
    // One frame() advances the clock by 16'000 us before it polls, so the opening is measured as
    // 16 ms.
    EXPECT_EQ(net->open_ms, 16);
    EXPECT_TRUE(net->is_open());

    // Every later dial of the run goes straight to the WebSocket.
    quics.open_result = true;
    net->open();
    // The count stays at one although a QUIC dial would now succeed: the spent mark keeps QUIC
    // out, not another failure.
    EXPECT_EQ(quics.made.size(), 1u);
    EXPECT_EQ(net->quic_why, "spent");
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why spent", "socket_opened" }));
    EXPECT_EQ(net->transport_label(), "WebSocket (spent)");
    EXPECT_EQ(net->link_rtt_ms(), -1.0);
    // The line about giving up is logged once; the second open() skips QUIC without a word.
    EXPECT_EQ(said.size(), 1u);
}

// Here the QUIC dial starts but fails at a later poll, so the fallback comes from the poll and not
// from open().
TEST_F(NetTest, QuicThatFailsWhileDiallingFallsBack)
{
    make();
    net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN);
    net->open();
    ASSERT_EQ(quics.made.size(), 1u);
    EXPECT_TRUE(sockets.made.empty());
    frame();
    EXPECT_TRUE(core.take().empty());

    quics.last().state = "failed";
    quics.last().reason = "timeout";
    frame();
    EXPECT_TRUE(quics.last().destroyed);
    // Two frames of 16 ms each have passed since the dial, hence 32 ms.
    EXPECT_EQ(said, Lines { "net: QUIC given up after 32 ms (failed: timeout); the WebSocket until the app restarts" });
    ASSERT_EQ(sockets.made.size(), 1u);
    // Falling back during a dial is silent for the core. It has not been told of an opening yet,
    // so there is no loss to report.
    EXPECT_TRUE(core.take().empty());
}

TEST_F(NetTest, QuicOpensAndCarriesTheLink)
{
    make();
    // The bracketed IPv6 host must reach the QUIC dial without its brackets, and the port comes
    // from quic_port, not from the 8443 in the address.
    net->test_choice = choice("wss://[fe80::3]:8443/ws", 0, TEST_PIN);
    net->test_choice.set("quic_port", 8444);
    net->open();
    EXPECT_EQ(quics.last().host, "fe80::3");
    quics.last().state = "open";
    // This frame arrives in the same poll as the opening. It must wait in the inbox for drain(),
    // after the core has heard socket_opened.
    quics.last().arriving = { R"({"type":"welcome"})" };
    frame();
    // The reason is empty when QUIC carries the link, so the logged word is "why " with nothing
    // after it.
    EXPECT_EQ(core.take(), (Lines { "transport quic", "why ", "socket_opened" }));
    EXPECT_EQ(drained(), Lines { R"({"type":"welcome"})" });
    EXPECT_EQ(net->transport_label(), "QUIC");
    EXPECT_EQ(net->link_rtt_ms(), 12.5);
    net->send(R"({"type":"command","seq":1})");
    EXPECT_EQ(quics.last().sent, Lines { R"({"type":"command","seq":1})" });
    net->close();
    EXPECT_TRUE(quics.last().closed);
    EXPECT_FALSE(net->is_open());
    // A close asked for by the owner is not a loss: no socket_closed is handed to the core.
    EXPECT_TRUE(core.take().empty());
}

// Each case blocks QUIC in a different way under quic_only. The core must get one failure with a
// text for the player, and no WebSocket may be dialled in its place.
TEST_F(NetTest, QuicOnlyFailuresDialNothing)
{
    struct Case {
        std::string_view name;
        bool quic_exists;
        bool web;
        std::int64_t quic_port;
        std::string pin;
        bool open_result;
        std::string_view why;
        std::string_view text;
    };
    Case const cases[] = {
        { "no Link class", false, false, 9841, TEST_PIN, true, "no_link", "this build has no QUIC support" },
        { "the web", true, true, 9841, TEST_PIN, true, "web", "this build has no QUIC support" },
        { "no QUIC port", true, false, 0, TEST_PIN, true, "no_port",
            "the server address has no usable QUIC port; add quic=<port>" },
        { "no pin", true, false, 9841, "", true, "no_pin",
            "this app has no pin for QUIC; add pin=<sha256> to the server address" },
        { "a malformed pin", true, false, 9841, "abc", true, "no_pin",
            "this app has no pin for QUIC; add pin=<sha256> to the server address" },
        { "a dial that does not start", true, false, 9841, TEST_PIN, false, "dial_failed",
            "the server did not answer over UDP (QUIC) at h.example:9841" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ScopedPlatform facts({ c.web ? "Web" : "Linux", "", false, c.web });
        quic_exists = c.quic_exists;
        quics.open_result = c.open_result;
        // A new node for each case, so failure_count starts at zero and the expected 1 belongs to
        // this case alone.
        make();
        net->test_choice = choice("wss://h.example/ws", c.quic_port, c.pin, true);
        net->open();
        // No frame() has run: the failure is handed to the core inside open().
        EXPECT_EQ(core.take(), Lines { "socket_failed: " + std::string(c.text) });
        EXPECT_EQ(net->quic_why, c.why);
        EXPECT_EQ(net->failure_text, c.text);
        EXPECT_EQ(net->failure_count, 1);
        // Even the dial that did not start leaves QUIC unspent, unlike the same failure without
        // quic_only, which spends it for the run.
        EXPECT_FALSE(net->quic_spent);
        EXPECT_TRUE(sockets.made.empty());
    }
}

TEST_F(NetTest, QuicOnlyLinkThatFailsGetsNoWebSocket)
{
    make();
    net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN, true);
    net->open();
    quics.last().state = "failed";
    quics.last().reason = "no answer in 10 s";
    frame();
    EXPECT_EQ(
        said, Lines { "net: QUIC for the setting got no answer (failed: no answer in 10 s); no WebSocket is dialled" });
    // The core gets a text with host and port, while the transport's own reason goes only to the
    // log line.
    EXPECT_EQ(core.take(), Lines { "socket_failed: the server did not answer over UDP (QUIC) at h.example:9841" });
    EXPECT_EQ(net->quic_why, "dial_failed");
    EXPECT_FALSE(net->quic_spent);
    EXPECT_TRUE(sockets.made.empty());

    // QUIC only never spends QUIC: the next dial tries it again.
    net->open();
    EXPECT_EQ(quics.made.size(), 2u);

    // One that opened and then failed is a loss the core hears, with what it heard first; still no WebSocket.
    quics.last().state = "open";
    frame();
    (void)core.take();
    said.clear();
    quics.last().state = "failed";
    quics.last().reason = "idle";
    quics.last().arriving = { "z" };
    frame();
    EXPECT_EQ(core.take(), (Lines { "hear z", "socket_closed" }));
    EXPECT_EQ(said, Lines { "net: QUIC for the setting got no answer (failed: idle); no WebSocket is dialled" });
    EXPECT_FALSE(net->is_open());
    EXPECT_FALSE(net->quic_spent);
    EXPECT_TRUE(sockets.made.empty());
}

// The choice asks for at least 41, above the wire number the fake core starts with, so open()
// fails before it dials anything.
TEST_F(NetTest, OlderBuildDialsNothing)
{
    make();
    net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN, false, 41);
    net->open();
    EXPECT_EQ(
        core.take(), Lines { "socket_failed: this build is older than the server's; please download the new one" });
    EXPECT_EQ(net->failure_count, 1);
    EXPECT_TRUE(quics.made.empty());
    EXPECT_TRUE(sockets.made.empty());

    // The minimum is inclusive: a core with wire 41 meets min_client 41 and QUIC is dialled.
    core.wire = 41;
    net->open();
    EXPECT_EQ(quics.made.size(), 1u);
}

// "refused" differs from "failed": this choice allows a WebSocket, yet none is dialled, because a
// server with the wrong pin must not be reached by another way.
TEST_F(NetTest, RefusedQuicDialsNothingElse)
{
    make();
    net->test_choice = choice("wss://h.example/ws", 9841, TEST_PIN);
    net->open();
    quics.last().state = "refused";
    quics.last().reason = "pin mismatch";
    frame();
    EXPECT_EQ(said, Lines { "net: QUIC refused (pin mismatch); nothing else is dialled" });
    EXPECT_EQ(core.take(), Lines { "socket_failed: the server is not the one this app knows" });
    EXPECT_EQ(net->failure_text, "the server is not the one this app knows");
    EXPECT_TRUE(quics.last().closed);
    EXPECT_TRUE(quics.last().destroyed);
    EXPECT_TRUE(sockets.made.empty());
    EXPECT_FALSE(net->is_open());
    EXPECT_FALSE(net->quic_spent);
    // A further poll must not report the refusal again; the link was destroyed and nothing is left
    // to poll.
    frame();
    EXPECT_TRUE(core.take().empty());
}

TEST_F(NetTest, WebSocketThatWillNotStart)
{
    quic_exists = false;
    // The fake returns this start result from the dial, so the failure is told inside open(). The
    // 1 in the text below is the number of BadAddress.
    sockets.start = engine::WebSocketStart::BadAddress;
    make();
    net->address = "ws://bad host/ws";
    net->open();
    EXPECT_EQ(core.take(), Lines { "socket_failed: cannot open ws://bad host/ws (1)" });
    // A socket that does not start is told to the core but not counted, unlike the QUIC-only and
    // older-build failures, which leave failure_count at 1.
    EXPECT_EQ(net->failure_count, 0);
    EXPECT_EQ(net->quic_why, "no_link");
}

// Frames that arrive together with a close must be heard before the loss itself, or the core would
// get them after it had already dropped the link.
TEST_F(NetTest, LossesHandTheInboxFirstAndClearIt)
{
    struct Case {
        std::string_view name;
        bool opened;
        // The last line the core hears: a link that had opened is socket_closed, one that never
        // did is socket_failed.
        std::string_view last;
    };
    Case const cases[] = {
        { "closed after opening", true, "socket_closed" },
        { "closed before opening", false, "socket_failed: no answer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        quic_exists = false;
        make();
        net->open();
        auto& socket = sockets.last();
        if (c.opened) {
            socket.next = engine::WebSocketState::Open;
            frame();
            (void)core.take();
        }
        socket.next = engine::WebSocketState::Closed;
        socket.arriving = { "a", "b" };
        frame();
        EXPECT_EQ(core.take(), (Lines { "hear a", "hear b", std::string(c.last) }));
        // The frames were handed over with the loss, so drain() must not deliver them a second
        // time.
        EXPECT_TRUE(drained().empty());
        EXPECT_TRUE(socket.destroyed);
        EXPECT_FALSE(net->is_open());
        // Forgets this pass's socket, so that last() in the next pass can only be the one dialled
        // there.
        sockets.made.clear();
    }

    // A core that cannot hear leaves the frames for the next drain.
    core.hears = false;
    make();
    // quic_exists is still false from the loop, so this dial goes to the WebSocket at once.
    net->open();
    sockets.last().next = engine::WebSocketState::Closed;
    sockets.last().arriving = { "late" };
    frame();
    EXPECT_EQ(core.take(), Lines { "socket_failed: no answer" });
    // The frame is kept, not lost: since the core did not take it with the loss, it comes out of
    // drain() afterwards.
    EXPECT_EQ(drained(), Lines { "late" });
}

TEST_F(NetTest, OverfullWebSocketIsALossNeverASilentDrop)
{
    quic_exists = false;
    make();
    open_websocket();
    sockets.last().next = engine::WebSocketState::Closed;
    // The loss word goes only into the log. The core hears an ordinary socket_closed, after the
    // frames that were still taken in.
    sockets.last().loss = "queue_full";
    sockets.last().arriving = { "kept" };
    frame();
    EXPECT_EQ(said, Lines { "net: the server sent more than the link holds (queue_full); the link is closed" });
    EXPECT_EQ(core.take(), (Lines { "hear kept", "socket_closed" }));
}

TEST_F(NetTest, QuicLostAfterOpening)
{
    make();
    open_quic();

    // An orderly "closed" ends the link and nothing more: QUIC stays usable and no WebSocket is
    // dialled. The "failed" below has the other outcome.
    quics.last().state = "closed";
    quics.last().arriving = { "x" };
    frame();
    EXPECT_EQ(core.take(), (Lines { "hear x", "socket_closed" }));
    EXPECT_FALSE(net->is_open());
    EXPECT_FALSE(net->quic_spent);

    // "failed" after opening: the link is closed for the core, QUIC is spent and the WebSocket dialled, and
    // its opening is told like any other.
    open_quic();
    quics.last().state = "failed";
    quics.last().reason = "idle";
    quics.last().arriving = { "y" };
    frame();
    EXPECT_EQ(core.take(), (Lines { "hear y", "socket_closed" }));
    EXPECT_TRUE(net->quic_spent);
    EXPECT_FALSE(net->is_open());
    // Exactly one socket, which also shows that the "closed" case above dialled none.
    ASSERT_EQ(sockets.made.size(), 1u);
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why dial_failed", "socket_opened" }));
}

TEST_F(NetTest, QuicFailedAfterOpeningWhenTheCoreDialsAgain)
{
    make();
    open_quic();
    // The core answers the loss with a dial of its own (to the WebSocket, QUIC being spent): no second one.
    core.on_flow = [this](engine::Dict const& input) {
        if (input.get("kind").string_or() == "socket_closed")
            net->open();
    };
    quics.last().state = "failed";
    frame();
    EXPECT_EQ(core.take(), Lines { "socket_closed" });
    EXPECT_EQ(sockets.made.size(), 1u);
    // QUIC has to be marked spent before the core hears the loss. Otherwise the nested open()
    // would still find the QUIC choice and make a second QUIC link.
    EXPECT_EQ(quics.made.size(), 1u);
}

// Sends before open() and during the dial are dropped, not queued: after the opening only the
// third hello is in the sent list.
TEST_F(NetTest, FramesWhileClosedOrDiallingAreDropped)
{
    quic_exists = false;
    make();
    net->send(PLAIN_HELLO);
    net->open();
    net->send(PLAIN_HELLO);
    EXPECT_TRUE(sockets.last().sent.empty());
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    net->send(PLAIN_HELLO);
    EXPECT_EQ(sockets.last().sent, Lines { PLAIN_HELLO });
}

TEST_F(NetTest, SwitchFromTheServerToTheDeviceAndBack)
{
    make_app();
    // The "server" argument outweighs the app's play setting of "device"; a plain open() here
    // would go to the device.
    net->open("server");
    auto& server = sockets.last();
    server.next = engine::WebSocketState::Open;
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "socket_opened" }));
    // The node remembers this hello, account included, and replays it by itself on each switch
    // below.
    net->send(HELLO);
    EXPECT_EQ(server.sent, Lines { HELLO });

    // A bots queue plays on the device: the server link closes, the hello goes to the device without its
    // account and its welcome is swallowed, the queue opens a match there.
    net->send(BOTS_QUEUE);
    EXPECT_TRUE(server.closed_by_owner);
    ASSERT_EQ(house_states.size(), 1u);
    EXPECT_EQ(house_states[0]->calls, Lines { "open" });
    EXPECT_NE(house_states[0]->options.find(R"("name":"Ayla")"), std::string::npos);
    EXPECT_NE(house_states[0]->options.find(R"("bots":[{"hero":"oru","side":"theirs"}])"), std::string::npos);
    // The core hears only the new transport word. There is no socket_closed or socket_opened, so
    // it does not take the switch for a loss.
    EXPECT_EQ(core.take(), Lines { "transport local" });
    EXPECT_EQ(drained(), Lines { R"({"type":"match_found"})" });
    EXPECT_EQ(net->transport, "local");
    EXPECT_EQ(net->transport_label(), "This device");
    EXPECT_TRUE(net->is_open());
    EXPECT_EQ(net->link_rtt_ms(), -1.0);

    // A room frame goes back to the server: on opening the hello (with its account) and the room frame are
    // sent, and no socket_opened is handed. Frames while it dials are dropped.
    net->send(ROOM);
    EXPECT_TRUE(house_states[0]->destroyed);
    ASSERT_EQ(sockets.made.size(), 2u);
    auto& back = sockets.last();
    net->send(R"({"type":"join_room","code":"ABCD"})");
    net->send(R"({"type":"queue","opponents":"humans"})");
    back.next = engine::WebSocketState::Open;
    frame();
    // Only the frame that started the switch is held until the opening; join_room and the humans
    // queue came during the dial and are missing here.
    EXPECT_EQ(back.sent, (Lines { HELLO, ROOM }));
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link" }));
    EXPECT_EQ(net->transport_label(), "WebSocket (no_link)");
}

TEST_F(NetTest, OpenDropsThePendingFrame)
{
    make_app();
    net->open();
    ASSERT_EQ(house_states.size(), 1u);
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport local", "why local", "socket_opened" }));
    // Starts a switch to the server with ROOM held back until the socket opens. The explicit
    // open() below replaces that dial and must discard the held frame.
    net->send(ROOM);
    ASSERT_EQ(sockets.made.size(), 1u);
    net->open("server");
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    EXPECT_TRUE(sockets.last().sent.empty());
    // This opening is a dial of its own and not the end of a switch, so socket_opened is handed to
    // the core again.
    EXPECT_EQ(core.take(), (Lines { "transport websocket", "why no_link", "socket_opened" }));
}

TEST_F(NetTest, DeviceLinkOpensAtTheNextPoll)
{
    tavik::test::ScopedRun local({ "--local" });
    quic_exists = false;
    make();
    net->owned = { "skin.dusk" };
    net->open();
    ASSERT_EQ(house_states.size(), 1u);
    EXPECT_EQ(house_states[0]->owned, Lines { "skin.dusk" });
    // open() already builds the house but reports nothing; the link counts as open from the next
    // poll. The hello sent before that is dropped and gets no welcome.
    EXPECT_FALSE(net->is_open());
    net->send(PLAIN_HELLO);
    EXPECT_TRUE(drained().empty());
    frame();
    EXPECT_EQ(core.take(), (Lines { "transport local", "why local", "socket_opened" }));
    EXPECT_EQ(net->failure_text, "");
    net->send(HELLO);
    // On a direct device link the welcome reaches the core's drain, whereas the one for a replayed
    // hello during a switch is swallowed.
    EXPECT_EQ(drained(),
        Lines { R"({"type":"welcome","protocol_version":40,"client_id":1,"name":"Ayla","session_token":"dwell"})" });

    // Forced onto the device, room frames never switch.
    net->send(ROOM);
    EXPECT_TRUE(sockets.made.empty());
    EXPECT_FALSE(house_states[0]->destroyed);
}

TEST_F(NetTest, ForgottenAccountIsNotReplayed)
{
    make_app();
    open_websocket("server");
    net->send(HELLO);
    net->forget_account();
    // The queue moves the link to the device and the room frame moves it back, which is where a
    // remembered hello would be replayed.
    net->send(BOTS_QUEUE);
    net->send(ROOM);
    sockets.last().next = engine::WebSocketState::Open;
    frame();
    // The whole hello is forgotten, not just its account: the room frame is the only one sent.
    EXPECT_EQ(sockets.last().sent, Lines { ROOM });
}

TEST_F(NetTest, PlainHelloToAPublicHostGoesWithoutItsAccount)
{
    struct Case {
        std::string_view address;
        std::string_view sent;
        Lines said;
    };
    Case const cases[] = {
        { "ws://203.0.113.9:9840/ws", R"({"type":"hello","name":"Ayla"})",
            { "net: ws://203.0.113.9:9840/ws is plain text to a public host; the hello goes without its account" } },
        { "ws://192.168.4.2:9840/ws", R"({"type":"hello","name":"Ayla","account":"tok-1"})", {} },
        { "wss://203.0.113.9/ws", R"({"type":"hello","name":"Ayla","account":"tok-1"})", {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        said.clear();
        quic_exists = false;
        make();
        net->address = std::string(c.address);
        net->open();
        sockets.last().next = engine::WebSocketState::Open;
        frame();
        net->send(HELLO);
        EXPECT_EQ(sockets.last().sent, Lines { std::string(c.sent) });
        // The log is compared in full, so the two cases that keep the account must also log
        // nothing.
        EXPECT_EQ(said, c.said);
    }
}

TEST_F(NetTest, LabelsAndWhyWords)
{
    quic_exists = false;
    make();
    EXPECT_EQ(net->transport, "websocket");
    EXPECT_EQ(net->transport_label(), "");
    {
        engine::ScopedPlatform web({ "Web", "", false, true });
        net->open();
        sockets.last().next = engine::WebSocketState::Open;
        frame();
        // Both reasons hold here, as there is no link class and the platform is the web; "web"
        // wins over "no_link".
        EXPECT_EQ(net->transport_label(), "WebSocket (web)");
        EXPECT_EQ(net->platform(), "web");
    }
    EXPECT_TRUE(net->connected);
    // The second argument shows only in the WebSocket label, and there only when it is not empty.
    // A transport word without a label of its own is returned as it is.
    EXPECT_EQ(Net::label_of("quic", "x"), "QUIC");
    EXPECT_EQ(Net::label_of("websocket", ""), "WebSocket");
    EXPECT_EQ(Net::label_of("local", "local"), "This device");
    EXPECT_EQ(Net::label_of("carrier", ""), "carrier");

    // Without a server choice or a "--server=" line there is no pin.
    quic_exists = true;
    EXPECT_TRUE(net->quic_target().empty());
    EXPECT_EQ(net->quic_why, "no_pin");
    tavik::test::ScopedRun line({ "--server=10.0.0.2:7000 pin=" + TEST_PIN });
    // With no QUIC port in the line, the port after the one in the address is used: 7000 gives
    // 7001.
    EXPECT_EQ(net->quic_target().get("port").int_or(0), 7001);
    EXPECT_EQ(net->quic_why, "");
    // A missing pin sets the reason to "no_pin" but logs nothing.
    EXPECT_TRUE(said.empty()) << said.front();
}

// A pin that fails the pin rule leaves QUIC out, and says so; no pin at all says nothing.
TEST_F(NetTest, AMalformedPinSaysThatQuicIsNotTried)
{
    make();
    // The cases cover a pin that is too short, one of the right length with a letter outside
    // hexadecimal, and one with an escape byte. That byte must appear in the log as the text \x1b,
    // so that it cannot act on a terminal.
    struct PinCase {
        std::string line;
        std::string said; // empty: nothing
    } const cases[] = {
        { "--server=10.0.0.2:7000 pin=abc",
            "net: the pin abc is not a SHA-256 of 64 hexadecimal digits; QUIC is not tried" },
        { "--server=10.0.0.2:7000 pin=" + std::string(64, 'g'),
            "net: the pin " + std::string(64, 'g') + " is not a SHA-256 of 64 hexadecimal digits; QUIC is not tried" },
        { "--server=10.0.0.2:7000 pin=a\x1b[2J",
            "net: the pin a\\x1b[2J is not a SHA-256 of 64 hexadecimal digits; QUIC is not tried" },
        { "--server=10.0.0.2:7000", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        tavik::test::ScopedRun line({ c.line });
        // quic_target() does the pin check and the logging itself, so no dial is needed.
        EXPECT_TRUE(net->quic_target().empty());
        EXPECT_EQ(net->quic_why, "no_pin");
        EXPECT_EQ(said, c.said.empty() ? Lines {} : Lines { c.said });
    }
}

TEST_F(NetTest, PauseResumeAndWithoutKey)
{
    make();
    net->page_hidden(true);
    net->page_hidden(false);
    net->app_resumed();
    // Coming back into view and resuming each hand over an app_resumed; the two are not merged.
    // None of them needs an open link.
    EXPECT_EQ(core.take(), (Lines { "app_paused", "app_resumed", "app_resumed" }));

    EXPECT_EQ(Net::without_key(HELLO), PLAIN_HELLO);
    // Only a key named account is removed; the same word as a value stays.
    EXPECT_EQ(Net::without_key(R"({"type":"hello","name":"account"})"), R"({"type":"hello","name":"account"})");
    // Text that does not parse, here for want of the closing brace, comes back unchanged.
    EXPECT_EQ(Net::without_key(R"({"type":"hello","account":1)"), R"({"type":"hello","account":1)");
    EXPECT_EQ(Net::without_key(BOTS_QUEUE), BOTS_QUEUE);
}

TEST_F(NetTest, PlatformAndPlaySetting)
{
    make();
    EXPECT_EQ(net->platform(), "other");
    EXPECT_EQ(net->play_setting(), "server");
    {
        engine::ScopedPlatform app({ "Android", "", true });
        EXPECT_EQ(net->platform(), "app");
        // On an app the setting defaults to the device, while the same node above gave "server". A
        // server named in the environment turns it back to "server".
        EXPECT_EQ(net->play_setting(), "device");
        engine::set_env("TAVIK_SERVER", std::string("h.example"));
        EXPECT_EQ(net->play_setting(), "server");
        engine::reset_env();
    }
    // An explicit setting is followed even though the platform is not an app.
    net->setting_word = "device";
    EXPECT_EQ(net->play_setting(), "device");
    net->platform_word = "app";
    EXPECT_EQ(net->platform(), "app");

    engine::ClassRegistry none;
    Net bare(none);
    // The fixture's node has a registry with the house class in it and answers "other"; this one
    // has an empty registry and answers "web".
    EXPECT_EQ(bare.platform(), "web");
    EXPECT_FALSE(bare.local_wanted());
}

TEST_F(NetTest, CommandsAreNeverParsed)
{
    // An app set to "device" and connected to the server is the setup in which a bots queue would
    // switch the link, so the switch check really is in play here.
    make_app();
    open_websocket("server");
    // Not JSON at all, yet sent as it is: match commands skip the switch check.
    std::string const command = R"({"type":"command" not json)";
    net->send(command);
    EXPECT_EQ(sockets.last().sent, Lines { command });
}

}
