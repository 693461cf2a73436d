#include "engine/net/test_authority.h"
#include "engine/net/websocket_client.h"

#include "tests/peers/test_certs.h"
#include "tests/peers/websocket_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::WebSocketState;

constexpr std::size_t MIB = std::size_t { 1 } << 20;

// Polls once a millisecond until `done` holds; false when `limit` passed first.
bool poll_until(
    engine::WebSocketClient& client, std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
{
    auto const end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        client.poll();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

bool poll_until_state(engine::WebSocketClient& client, WebSocketState state, std::chrono::milliseconds limit = 10s)
{
    return poll_until(
        client, [&] { return client.state() == state; }, limit);
}

// Dials and waits for the link to open.
std::unique_ptr<engine::WebSocketClient> opened(std::string const& url, engine::WebSocketOptions options = {})
{
    auto client = engine::make_websocket_client(options);
    EXPECT_EQ(client->connect(url), engine::WebSocketStart::Started);
    EXPECT_EQ(client->state(), WebSocketState::Connecting);
    EXPECT_TRUE(poll_until(*client, [&] { return client->state() != WebSocketState::Connecting; }));
    EXPECT_EQ(client->state(), WebSocketState::Open) << client->loss() << ": " << client->loss_detail();
    return client;
}

// Dials and waits for the dial to end without the link opening; gives the loss word.
std::string refused(std::string const& url, engine::WebSocketOptions options = {})
{
    auto client = engine::make_websocket_client(options);
    if (client->connect(url) != engine::WebSocketStart::Started)
        return "<not started>";
    if (!poll_until_state(*client, WebSocketState::Closed))
        return "<still " + std::string(word_of(client->state())) + ">";
    EXPECT_FALSE(client->was_open());
    EXPECT_EQ(client->close_code(), engine::WebSocketClient::NO_CLOSE_CODE);
    return client->loss();
}

std::vector<engine::WebSocketMessage> take_all(engine::WebSocketClient& client)
{
    std::vector<engine::WebSocketMessage> messages;
    while (auto message = client.take_message())
        messages.push_back(std::move(*message));
    return messages;
}

}

TEST(WebSocketClient, EchoesTextAndBinaryThenClosesPolitely)
{
    tavik::test::WebSocketPeer peer;
    auto client = opened(peer.url());
    EXPECT_TRUE(client->was_open());

    EXPECT_TRUE(client->send_text(R"({"type":"hello"})"));
    engine::Bytes const binary { 0, 1, 2, 255 };
    EXPECT_TRUE(client->send_binary(binary));
    ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 2; }));
    auto const messages = take_all(*client);
    EXPECT_TRUE(messages[0].text);
    EXPECT_EQ(messages[0].view(), R"({"type":"hello"})");
    EXPECT_FALSE(messages[1].text);
    EXPECT_EQ(messages[1].data, binary);

    client->close(1000, "bye");
    EXPECT_EQ(client->state(), WebSocketState::Closing);
    EXPECT_FALSE(client->send_text("late"));
    ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
    EXPECT_EQ(client->loss(), "");
    EXPECT_EQ(client->close_code(), 1000); // the peer's answer
    EXPECT_EQ(client->waiting_messages(), 0u);
}

// The peer's close code and reason arrive with every message sent before the close.
TEST(WebSocketClient, ThePeersCloseComesAfterItsLastMessages)
{
    struct CloseCase {
        int code;
        std::string reason;
    };
    CloseCase const cases[] = { { 4001, "bye" }, { 1000, "" }, { 1001, "the server is going down now" } };
    tavik::test::WebSocketPeer peer;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        auto client = opened(peer.url());
        ASSERT_TRUE(client->send_text("before"));
        ASSERT_TRUE(client->send_text("!close " + std::to_string(c.code) + " " + c.reason));
        ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
        EXPECT_EQ(client->loss(), "");
        EXPECT_EQ(client->close_code(), c.code);
        EXPECT_EQ(client->close_reason(), c.reason);
        auto const messages = take_all(*client);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].view(), "before");
    }
}

TEST(WebSocketClient, DialsThatNeverOpenEndClosedWithAWord)
{
    tavik::test::WebSocketPeer peer;
    EXPECT_EQ(refused(peer.url("/refuse")), "declined");

    engine::WebSocketOptions quick;
    quick.dial_timeout = 200ms;
    EXPECT_EQ(refused(peer.url("/silent"), quick), "timeout");

    // A port nobody listens on: the peer's, once it is gone.
    std::string url;
    {
        tavik::test::WebSocketPeer gone;
        url = gone.url();
    }
    EXPECT_EQ(refused(url), "refused");
}

TEST(WebSocketClient, ADeclinedUpgradeNamesTheStatus)
{
    tavik::test::WebSocketPeer peer;
    auto client = engine::make_websocket_client();
    ASSERT_EQ(client->connect(peer.url("/refuse")), engine::WebSocketStart::Started);
    ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
    EXPECT_NE(client->loss_detail().find("403"), std::string::npos) << client->loss_detail();
}

TEST(WebSocketClient, ACutConnectionIsBrokenWithNoCloseCode)
{
    tavik::test::WebSocketPeer peer;
    auto client = opened(peer.url());
    ASSERT_TRUE(client->send_text("!drop"));
    ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
    EXPECT_EQ(client->loss(), "broken");
    EXPECT_EQ(client->close_code(), engine::WebSocketClient::NO_CLOSE_CODE);
    EXPECT_TRUE(client->was_open());
}

TEST(WebSocketClient, RefusesToStartWhatItCannotDial)
{
    std::string_view const bad[] = { "", "http://127.0.0.1/ws", "ws://", "ws://host:0/ws", "ws://a b/ws" };
    for (auto url : bad) {
        SCOPED_TRACE(url);
        auto client = engine::make_websocket_client();
        EXPECT_EQ(client->connect(url), engine::WebSocketStart::BadAddress);
        EXPECT_EQ(client->state(), WebSocketState::Closed);
    }
    EXPECT_EQ(static_cast<int>(engine::WebSocketStart::BadAddress), 1);
    EXPECT_EQ(word_of(engine::WebSocketStart::Busy), "busy");
}

TEST(WebSocketClient, DialsOnceAtATimeAndCanBeAbandoned)
{
    tavik::test::WebSocketPeer peer;
    auto client = engine::make_websocket_client();
    ASSERT_EQ(client->connect(peer.url("/silent")), engine::WebSocketStart::Started);
    EXPECT_EQ(client->connect(peer.url()), engine::WebSocketStart::Busy);
    EXPECT_FALSE(client->send_text("too early"));

    client->close();
    EXPECT_EQ(client->state(), WebSocketState::Closed);
    EXPECT_EQ(client->loss(), "abandoned");
    client->poll();
    EXPECT_EQ(client->state(), WebSocketState::Closed);

    // A closed client dials again.
    ASSERT_EQ(client->connect(peer.url()), engine::WebSocketStart::Started);
    ASSERT_TRUE(poll_until_state(*client, WebSocketState::Open));
    EXPECT_EQ(client->loss(), "");
}

// One message may fill the inbound buffer exactly; one byte more closes the link, and what came before stays.
TEST(WebSocketClient, AnOverLimitMessageClosesTheLinkAndIsReported)
{
    tavik::test::WebSocketPeer peer;
    auto client = opened(peer.url());
    ASSERT_TRUE(client->send_text("!burst 1 " + std::to_string(4 * MIB)));
    ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 1; }));
    EXPECT_EQ(client->take_message()->data.size(), 4 * MIB);
    EXPECT_EQ(client->state(), WebSocketState::Open);

    ASSERT_TRUE(client->send_text("first"));
    ASSERT_TRUE(client->send_text("!burst 1 " + std::to_string(4 * MIB + 1)));
    ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
    EXPECT_EQ(client->loss(), "message_too_big");
    auto const messages = take_all(*client);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].view(), "first");
}

// The messages an owner has not taken are bounded in number and in bytes; going over closes the link.
TEST(WebSocketClient, AQueueTheOwnerDoesNotEmptyClosesTheLinkAndIsReported)
{
    struct QueueCase {
        std::size_t count;
        std::size_t bytes;
        std::size_t kept;
    };
    QueueCase const cases[] = {
        { 4097, 8, 4096 }, // the count
        { 5, MIB, 4 }, // the bytes: four fill the buffer exactly
    };
    tavik::test::WebSocketPeer peer;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.count);
        auto client = opened(peer.url());
        ASSERT_TRUE(client->send_text("!burst " + std::to_string(c.count) + " " + std::to_string(c.bytes)));
        ASSERT_TRUE(poll_until_state(*client, WebSocketState::Closed));
        EXPECT_EQ(client->loss(), "queue_full");
        EXPECT_EQ(client->waiting_messages(), c.kept);
        auto const messages = take_all(*client);
        EXPECT_EQ(messages.back().data.size(), c.bytes);
        EXPECT_EQ(messages.back().data[c.bytes - 1], static_cast<std::uint8_t>((c.bytes - 1) % 251));
    }
}

// The limit counts what waits, not what came: an owner that takes its messages gets far more than the limit.
TEST(WebSocketClient, AnOwnerThatTakesItsMessagesIsNeverCut)
{
    tavik::test::WebSocketPeer peer;
    auto client = opened(peer.url());
    std::size_t taken = 0;
    for (std::size_t round = 1; round <= 10; ++round) {
        ASSERT_TRUE(client->send_text("!burst 1000 8"));
        ASSERT_TRUE(poll_until(*client, [&] {
            taken += take_all(*client).size();
            return taken == round * 1000 || client->state() != WebSocketState::Open;
        }));
    }
    EXPECT_EQ(taken, 10000u);
    EXPECT_EQ(client->state(), WebSocketState::Open) << client->loss();
}

// wss:// checks the chain against what is trusted and the certificate's name against the host dialled.
TEST(WebSocketClient, SecureLinksCheckTheChainAndTheName)
{
    struct TlsCase {
        std::string_view certified; // the name in the server's certificate
        bool trusted;
        std::string_view dialled;
        std::string_view loss; // empty: it opens
    };
    TlsCase const cases[] = {
        { "127.0.0.1", true, "127.0.0.1", "" },
        { "localhost", true, "localhost", "" },
        { "127.0.0.1", false, "127.0.0.1", "tls" },
        { "other.test", true, "127.0.0.1", "tls" },
        { "127.0.0.2", true, "127.0.0.1", "tls" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.certified) + " dialled as " + std::string(c.dialled));
        auto const certs = tavik::test::make_test_certificates(c.certified);
        tavik::test::WebSocketPeer peer({ certs.certificate, certs.key });
        if (c.trusted) {
            ASSERT_TRUE(engine::trust_test_authority(certs.authority));
        }
        auto client = engine::make_websocket_client();
        ASSERT_EQ(client->connect(peer.url("/ws", c.dialled)), engine::WebSocketStart::Started);
        ASSERT_TRUE(poll_until(*client, [&] { return client->state() != WebSocketState::Connecting; }));
        engine::forget_test_authorities();
        if (c.loss.empty()) {
            ASSERT_EQ(client->state(), WebSocketState::Open) << client->loss_detail();
            ASSERT_TRUE(client->send_text("over tls"));
            ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 1; }));
            EXPECT_EQ(client->take_message()->view(), "over tls");
        } else {
            EXPECT_EQ(client->state(), WebSocketState::Closed);
            EXPECT_EQ(client->loss(), c.loss) << client->loss_detail();
        }
    }
}

TEST(WebSocketClient, ATestAuthorityMustBeACertificate)
{
    EXPECT_FALSE(engine::trust_test_authority(""));
    EXPECT_FALSE(engine::trust_test_authority("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"));
}

// Letting go of an open client closes its link in the background: the peer hears a close frame, not a cut.
TEST(WebSocketClient, DestroyingAnOpenClientClosesItsLink)
{
    tavik::test::WebSocketPeer peer;
    opened(peer.url()).reset();
    auto const end = std::chrono::steady_clock::now() + 10s;
    while (peer.closes_heard() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(peer.closes_heard(), 1);
}

namespace {

// Short watches, so that the tests of a quiet peer take a fraction of a second.
engine::WebSocketOptions watched()
{
    engine::WebSocketOptions options;
    options.ping_after = 100ms;
    options.silent_after = 300ms;
    options.close_timeout = 300ms;
    return options;
}

// Polls until the link is closed; gives how long it took, or -1 ms past the bound.
std::chrono::milliseconds until_closed(engine::WebSocketClient& client, std::chrono::milliseconds limit = 10s)
{
    auto const start = std::chrono::steady_clock::now();
    if (!poll_until_state(client, WebSocketState::Closed, limit))
        return -1ms;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}

// A peer that goes quiet is pinged, and cut once it has said nothing for the silent time; one that answers the
// pings stays, however long nothing is sent.
TEST(WebSocketClient, AQuietPeerIsPingedAndASilentOneIsCut)
{
    tavik::test::WebSocketPeer peer;
    struct SilentCase {
        std::string_view path;
        std::string_view then; // a command sent once open
    } const cases[] = {
        { "/mute", "" }, // silent from the upgrade on
        { "/ws", "!freeze" }, // frozen after talking
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::string(c.then));
        auto client = opened(peer.url(c.path), watched());
        if (!c.then.empty()) {
            ASSERT_TRUE(client->send_text("before"));
            ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 1; }));
            ASSERT_TRUE(client->send_text(c.then));
        }
        auto const took = until_closed(*client);
        EXPECT_GE(took, 250ms);
        EXPECT_LT(took, 2s);
        EXPECT_EQ(client->loss(), "silent");
        EXPECT_EQ(client->loss_detail(), "nothing heard from the server for 300 ms");
        EXPECT_TRUE(client->was_open());
        EXPECT_EQ(client->close_code(), engine::WebSocketClient::NO_CLOSE_CODE);
    }

    auto client = opened(peer.url(), watched());
    EXPECT_FALSE(poll_until(*client, [&] { return client->state() != WebSocketState::Open; }, 1s))
        << client->loss() << ": " << client->loss_detail();
}

// A close, the peer's or ours, has the link down within the close time, though the peer never ends its
// connection or never answers.
TEST(WebSocketClient, ACloseEndsTheLinkWithinTheCloseTime)
{
    tavik::test::WebSocketPeer peer;

    auto client = opened(peer.url(), watched());
    ASSERT_TRUE(client->send_text("!close-open 4002 going"));
    auto took = until_closed(*client);
    EXPECT_GE(took, 0ms) << "not closed at all";
    EXPECT_LT(took, 2s);
    EXPECT_EQ(client->loss(), "") << "both close frames went: an orderly close";
    EXPECT_EQ(client->close_code(), 4002);
    EXPECT_EQ(client->close_reason(), "going");

    client = opened(peer.url(), watched());
    ASSERT_TRUE(client->send_text("!freeze"));
    client->close(1000, "bye");
    took = until_closed(*client);
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(client->loss(), "timeout");
    EXPECT_EQ(client->loss_detail(), "the close was not answered within 300 ms");
}

// The largest message arrives whole while others wait for the owner; what waits may then pass the buffer until
// the owner takes it.
TEST(WebSocketClient, AMessageOfTheWholeBufferArrivesBesideOthersWaiting)
{
    tavik::test::WebSocketPeer peer;
    auto client = opened(peer.url());
    ASSERT_TRUE(client->send_text("!burst 3 8"));
    ASSERT_TRUE(client->send_text("!burst 1 " + std::to_string(4 * MIB)));
    ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 4; }));
    auto const messages = take_all(*client);
    EXPECT_EQ(messages.back().data.size(), 4 * MIB);
    EXPECT_EQ(messages.back().data.back(), static_cast<std::uint8_t>((4 * MIB - 1) % 251));

    ASSERT_TRUE(client->send_text("after"));
    ASSERT_TRUE(poll_until(*client, [&] { return client->waiting_messages() == 1; }));
    EXPECT_EQ(client->take_message()->view(), "after");
    EXPECT_EQ(client->state(), WebSocketState::Open) << client->loss();
}

// The owner's thread never waits for the network: a peer that stops reading and answering leaves every send and
// poll quick, while the owner writes far more than the connection holds, until the silent peer is cut.
TEST(WebSocketClient, APeerThatStopsReadingNeverHoldsTheOwner)
{
    tavik::test::WebSocketPeer peer;
    // A watch long beside what a poll costs even under a sanitizer: a send or poll that waited on the peer would
    // wait until the cut, or for ever.
    engine::WebSocketOptions options;
    options.ping_after = 1s;
    options.silent_after = 3s;
    auto client = opened(peer.url(), options);
    ASSERT_TRUE(client->send_text("!freeze"));
    std::string const chunk(MIB, 'x');
    auto slowest = std::chrono::steady_clock::duration::zero();
    auto timed = [&](auto&& step) {
        auto const before = std::chrono::steady_clock::now();
        step();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
    };
    int sent = 0;
    for (int i = 0; i < 64; ++i)
        timed([&] { sent += client->send_text(chunk) ? 1 : 0; });
    EXPECT_EQ(sent, 64);
    auto const start = std::chrono::steady_clock::now();
    while (client->state() == WebSocketState::Open && std::chrono::steady_clock::now() - start < 10s) {
        timed([&] { client->poll(); });
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client->state(), WebSocketState::Closed);
    EXPECT_EQ(client->loss(), "silent");
    EXPECT_LT(slowest, 1s);
}

// Letting go of a client whose peer answers nothing never waits either: the end runs on a thread of its own.
TEST(WebSocketClient, LettingGoOfALinkToAFrozenPeerDoesNotWait)
{
    tavik::test::WebSocketPeer peer;
    auto dialling = engine::make_websocket_client();
    ASSERT_EQ(dialling->connect(peer.url("/silent")), engine::WebSocketStart::Started);
    auto frozen = opened(peer.url(), watched());
    ASSERT_TRUE(frozen->send_text("!freeze"));
    auto const start = std::chrono::steady_clock::now();
    dialling.reset();
    frozen.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}
