/*
 * Drives a QuicLink through its whole life against a QuicPeer that echoes frames and obeys texts
 * such as "!burst", "!drop" and "!close". open() only starts the dial, so the tests read state()
 * until it leaves DIALLING, and then use send() and poll(). However a link ends, state() tells the
 * kind of end and reason() the cause. Since the network works apart from the test's thread,
 * outcomes are waited for with a limit rather than expected at once.
 */
#include "native/link/quic_link.h"

#include "engine/os/class_registry.h"
#include "engine/os/log.h"
#include "native/link/framing.h"
#include "native/link/register_link.h"

#include "tests/fakes/wait.h"
#include "tests/peers/quic_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavik::test::wait_until;

// Short enough that every end shows within a test's patience.
native::QuicTimeouts quick()
{
    // The keep-alive must stay well below the idle timeout, or a quiet link would end by itself.
    // The time bounds in the tests below are derived from these values.
    return { .handshake = 1500ms, .idle = 3000ms, .keep_alive = 200ms };
}

// Reads the state until the link no longer dials.
std::string settled(native::QuicLink& link, std::chrono::milliseconds limit = 10s)
{
    // The state is kept from the last look, so when the limit passes the caller gets "dialling"
    // state text back and its comparison fails.
    std::string state;
    wait_until([&] { return (state = link.state()) != native::QuicLink::DIALLING; }, limit);
    return state;
}

std::string text_of(engine::Bytes const& frame)
{
    return std::string(frame.begin(), frame.end());
}

// Polls until `count` frames came (or the limit passed).
std::vector<engine::Bytes> frames(native::QuicLink& link, std::size_t count, std::chrono::milliseconds limit = 10s)
{
    // Each poll() hands over only what has come since the one before, so the frames are gathered
    // across looks. More than `count` may come back when one look brings several; callers
    // therefore check the exact size.
    std::vector<engine::Bytes> got;
    wait_until(
        [&] {
            for (auto& frame : link.poll())
                got.push_back(std::move(frame));
            return got.size() >= count;
        },
        limit);
    return got;
}

std::unique_ptr<native::QuicLink> opened(tavik::test::QuicPeer& peer, std::string const& pin)
{
    // The checks here are EXPECT, since a gtest ASSERT cannot stand in a function that returns a
    // value. The link is returned even when the dial failed.
    auto link = std::make_unique<native::QuicLink>(quick());
    EXPECT_TRUE(link->open("127.0.0.1", peer.port(), pin));
    EXPECT_EQ(settled(*link), "open") << link->reason();
    return link;
}

TEST(QuicLink, TheRightPinOpensInAnySpelling)
{
    tavik::test::QuicPeer peer;
    std::string upper;
    std::string grouped;
    for (std::size_t i = 0; i < peer.pin().size(); ++i) {
        upper += static_cast<char>(std::toupper(peer.pin()[i]));
        grouped += (i && i % 2 == 0 ? ":" : "") + peer.pin().substr(i, 1);
    }
    // Holds all three links open until the peer has counted them.
    std::vector<std::unique_ptr<native::QuicLink>> links;
    for (auto const& pin : { peer.pin(), upper, grouped }) {
        SCOPED_TRACE(pin);
        auto& link = *links.emplace_back(std::make_unique<native::QuicLink>(quick()));
        ASSERT_TRUE(link.open("127.0.0.1", peer.port(), pin));
        // open() does not wait for the network.
        EXPECT_EQ(link.state(), native::QuicLink::DIALLING);
        EXPECT_EQ(settled(link), "open") << link.reason();
    }
    // The peer may count an opening a little after the client sees it, hence the wait.
    EXPECT_TRUE(wait_until([&] { return peer.opened() == 3; }));
}

TEST(QuicLink, AWrongPinIsRefused)
{
    tavik::test::QuicPeer peer;
    native::QuicLink link(quick());
    // Well formed but wrong, so open() takes it and only the handshake can refuse it.
    ASSERT_TRUE(link.open("127.0.0.1", peer.port(), std::string(64, '0')));
    EXPECT_EQ(settled(link), "refused");
    // The reason names the certificate that was offered.
    EXPECT_NE(link.reason().find(peer.pin()), std::string::npos) << link.reason();
    EXPECT_EQ(link.state(), "refused");
    // On a refused link a send is dropped without harm to the caller, and nothing reaches the
    // peer.
    link.send("never");
    EXPECT_TRUE(link.poll().empty());
    EXPECT_EQ(peer.opened(), 0);
}

TEST(QuicLink, NoWellFormedPinNoDial)
{
    tavik::test::QuicPeer peer;
    std::string const pin = peer.pin();
    struct Case {
        std::string host;
        std::int64_t port;
        std::string pin;
    };
    // Pins of 0, 63 and 65 digits, one with a letter that is not hexadecimal and one with a blank
    // inside; then an empty host, and ports just outside 1 to 65535. These are refused by open()
    // itself, which returns false.
    Case const cases[] = {
        { "127.0.0.1", peer.port(), "" },
        { "127.0.0.1", peer.port(), pin.substr(1) },
        { "127.0.0.1", peer.port(), pin + "0" },
        { "127.0.0.1", peer.port(), "x" + pin.substr(1) },
        { "127.0.0.1", peer.port(), pin.substr(0, 20) + " " + pin.substr(20) },
        { "", peer.port(), pin },
        { "127.0.0.1", 0, pin },
        { "127.0.0.1", 65536, pin },
        { "127.0.0.1", -1, pin },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.host + " " + std::to_string(c.port) + " " + c.pin);
        native::QuicLink link(quick());
        EXPECT_FALSE(link.open(c.host, c.port, c.pin));
        EXPECT_EQ(link.state(), "failed");
        EXPECT_FALSE(link.reason().empty());
    }
    // Gives a dial started by mistake the time to reach the peer; without it the zero below would
    // prove little.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peer.opened(), 0);
}

TEST(QuicLink, DialsOnce)
{
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());
    // The second open() is turned down and leaves the running link as it was.
    EXPECT_FALSE(link->open("127.0.0.1", peer.port(), peer.pin()));
    EXPECT_EQ(link->state(), "open");
}

TEST(QuicLink, NoListenerFailsWithinTheTimeout)
{
    // Nothing bound: the system says so at once. A server that reads and never answers: the handshake timeout.
    tavik::test::QuicPeer silent({ .silent = true, .timeouts = {} });
    struct Case {
        char const* name;
        std::uint16_t port;
        std::chrono::milliseconds at_least;
    };
    // The silent case may fail no earlier than 1400 ms, which allows 100 ms of slack under the
    // handshake timeout.
    Case const cases[] = {
        { "nothing bound", tavik::test::free_udp_port(), 0ms },
        { "silent", silent.port(), quick().handshake - 100ms },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        native::QuicLink link(quick());
        auto const start = Clock::now();
        ASSERT_TRUE(link.open("127.0.0.1", c.port, std::string(64, 'a')));
        // Waits up to 3500 ms, longer than the 2500 ms allowed below, so a late failure is still
        // seen and reported with its time.
        EXPECT_EQ(settled(link, quick().handshake + 2s), "failed");
        auto const spent = Clock::now() - start;
        EXPECT_GE(spent, c.at_least);
        EXPECT_LT(spent, quick().handshake + 1s);
        EXPECT_FALSE(link.reason().empty());
    }
}

TEST(QuicLink, AnUnknownHostFails)
{
    // A label over 63 letters is refused by the resolver itself, so no query leaves the machine.
    std::string const host = std::string(64, 'n') + ".invalid";
    native::QuicLink link(quick());
    // open() accepts a name it has not resolved; the failure comes later, through state().
    ASSERT_TRUE(link.open(host, 9841, std::string(64, 'a')));
    EXPECT_EQ(settled(link), "failed");
    EXPECT_NE(link.reason().find(host), std::string::npos) << link.reason();
}

TEST(QuicLink, FramesArriveWholeAndInOrder)
{
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());
    link->send("x");
    std::string mib(std::size_t { 1 } << 20, '\0');
    for (std::size_t i = 0; i < mib.size(); ++i)
        mib[i] = static_cast<char>('a' + i % 26);
    link->send(mib);
    // An empty frame is a frame too and must come back in its place.
    link->send("");
    // Exactly at the limit, which is still allowed.
    std::string const largest(native::MAX_FRAME_BYTES, 'L');
    link->send(largest);
    for (int i = 0; i < 100; ++i)
        link->send(std::to_string(i));

    // Four single frames and the hundred numbered ones.
    auto got = frames(*link, 104);
    ASSERT_EQ(got.size(), 104u);
    EXPECT_EQ(text_of(got[0]), "x");
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text.
    EXPECT_TRUE(text_of(got[1]) == mib);
    EXPECT_TRUE(got[2].empty());
    EXPECT_TRUE(text_of(got[3]) == largest);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(text_of(got[4 + i]), std::to_string(i));
    EXPECT_GT(link->rtt_ms(), 0.0);
    EXPECT_LT(link->rtt_ms(), 1000.0);
}

TEST(QuicLink, ASlowOwnerLosesNothing)
{
    // More than the receive window, while the owner does not poll: the server waits instead of the link dropping.
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());
    // 200 frames of 65536 bytes are 12.5 MiB; the text "burst done" follows as frame 201.
    link->send("!burst 200 65536");
    // Nothing is polled meanwhile, so the burst piles up against the window.
    std::this_thread::sleep_for(300ms);
    auto got = frames(*link, 201);
    ASSERT_EQ(got.size(), 201u);
    for (std::size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(got[i].size(), 65536u);
        // The last byte must be 24, the remainder of 65535 by 251.
        ASSERT_EQ(got[i][65535], 65535 % 251);
    }
    EXPECT_EQ(text_of(got[200]), "burst done");
    EXPECT_EQ(link->state(), "open");
}

TEST(QuicLink, FramesOverTheLimit)
{
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());

    // Ours is not sent, and says so; the link goes on.
    std::vector<std::string> faults;
    // The sink holds a reference to the local `faults`, so it must be taken out again before this
    // test returns. Other channels are passed over, as only the error is counted.
    engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
        if (channel == engine::Channel::Error)
            faults.emplace_back(line);
    });
    link->send(std::string(native::MAX_FRAME_BYTES + 1, 'o'));
    // The message is expected to be there already: send() logs it before it returns.
    engine::set_log_sink({});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "link: a frame of 4194305 bytes is over the limit of 4194304; it is not sent");
    link->send("still here");
    auto got = frames(*link, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text_of(got[0]), "still here");

    // The server's ends the link.
    link->send("!oversize");
    EXPECT_TRUE(wait_until([&] { return link->state() != "open"; }));
    EXPECT_EQ(link->state(), "failed");
    EXPECT_NE(link->reason().find("4194305"), std::string::npos) << link->reason();
}

TEST(QuicLink, FramesSentBeforeTheOpeningAreDropped)
{
    tavik::test::QuicPeer peer;
    native::QuicLink link(quick());
    ASSERT_TRUE(link.open("127.0.0.1", peer.port(), peer.pin()));
    // Sent while the link may still be dialling: such a frame is dropped, not queued for the
    // opening.
    link.send("early");
    ASSERT_EQ(settled(link), "open");
    link.send("late");
    auto got = frames(link, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(text_of(got[0]), "late");
    // Time for a stray second echo to arrive before the link is found empty.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(link.poll().empty());
}

TEST(QuicLink, AnOrderlyEndByTheServerKeepsItsFrames)
{
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());
    link->send("a");
    link->send("b");
    link->send("!close");
    // Only the state is read here, not the frames: both echoes must still be waiting in the link
    // after it has closed.
    ASSERT_TRUE(wait_until([&] { return link->state() == "closed"; }));
    auto got = link->poll();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(text_of(got[0]), "a");
    EXPECT_EQ(text_of(got[1]), "b");
    EXPECT_NE(link->reason().find("ended"), std::string::npos) << link->reason();
    // A send after the end is ignored and brings no echo.
    link->send("after");
    EXPECT_TRUE(link->poll().empty());
}

TEST(QuicLink, AnOrderlyEndByTheClient)
{
    tavik::test::QuicPeer peer;
    auto link = opened(peer, peer.pin());
    link->send("bye");
    // Waits for the echo, so the link has carried a frame both ways before it closes.
    frames(*link, 1);
    link->close();
    // No wait is needed: close() changes the state at once.
    EXPECT_EQ(link->state(), "closed");
    // The link is destroyed right after closing, and the peer must still hear of the orderly end.
    link.reset();
    ASSERT_TRUE(wait_until([&] { return !peer.gone().empty(); }));
    EXPECT_EQ(peer.gone().front(), "the client ended the link");
}

TEST(QuicLink, AnAbruptStopAfterOpeningFails)
{
    // Each case stops the peer's side in its own way; `reason` is a part of the text the link must
    // then give.
    struct Case {
        char const* name;
        std::function<void(tavik::test::QuicPeer&, native::QuicLink&)> stop;
        std::string reason;
    };
    Case const cases[] = {
        // The whole server stops: the keep-alive meets a closed port.
        { "halt", [](auto& peer, auto&) { peer.listener().halt(); }, "stopped answering" },
        // The server forgets the link and says nothing: only the idle timeout tells.
        { "drop", [](auto&, auto& link) { link.send("!drop"); }, "nothing heard" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        tavik::test::QuicPeer peer;
        auto link = opened(peer, peer.pin());
        c.stop(peer, *link);
        // Six seconds in all, since the "drop" case shows only after the idle timeout of three.
        EXPECT_TRUE(wait_until([&] { return link->state() != "open"; }, quick().idle + 3s));
        EXPECT_EQ(link->state(), "failed");
        EXPECT_NE(link->reason().find(c.reason), std::string::npos) << link->reason();
    }
}

TEST(QuicLink, OpenIsShownBeforeTheEndThatFollows)
{
    // The link opens and ends between two looks: the owner still sees it open first, then the end.
    tavik::test::QuicPeer peer;
    native::QuicLink link(quick());
    ASSERT_TRUE(link.open("127.0.0.1", peer.port(), peer.pin()));
    // Asks the peer, not the link: a look at state() here would already show the opening and spoil
    // the case.
    ASSERT_TRUE(wait_until([&] { return peer.opened() == 1; }));
    peer.listener().halt();
    // 600 ms, enough for several keep-alives to meet the closed port, yet far below the idle
    // timeout.
    std::this_thread::sleep_for(quick().keep_alive * 3);
    // The first look tells of the opening although the listener is long gone; the failure comes
    // with a later look.
    EXPECT_EQ(link.state(), "open");
    EXPECT_TRUE(wait_until([&] { return link.state() == "failed"; }));
}

TEST(QuicLink, IsMadeByTheRegistryAsLink)
{
    engine::ClassRegistry registry;
    // Before register_link the registry knows no such class and makes nothing.
    EXPECT_EQ(registry.make<native::Link>(native::Link::CLASS_NAME), nullptr);
    native::register_link(registry);
    auto link = registry.make<native::Link>(native::Link::CLASS_NAME);
    ASSERT_NE(link, nullptr);
    // The registry gives the link out as the Link interface, so the cast is what shows which class
    // was made.
    EXPECT_NE(dynamic_cast<native::QuicLink*>(link.get()), nullptr);
}

}
