/*
 * Drives a Desk without sockets or a real clock: links are plain numbers, frames are JSON strings
 * handed in directly, and time moves only when a test asks. The Counter fixture owns the desk,
 * collects what it says on each link and keeps the current time. A usual run says hello, queues,
 * waits out the search, then joins the match on a second link with the ticket from the home link.
 * Other tests let the match play on the home link itself. Checks read the collected frames and the
 * number of matches still held.
 */
#include "tools/tavik-server/desk.h"

#include "engine/io/file.h"
#include "engine/value/json.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace native::server {
namespace {

using engine::Dict;

constexpr int HOME = 1;
constexpr int MATCH = 2;

// A desk whose links are numbers; what it says is kept per link, parsed.
struct Counter {
    // The callback holds this, so a Counter must stay where it was built and not be copied or
    // moved.
    explicit Counter(DeskOptions options = {})
        : desk(with_url(std::move(options)), [this](int link, std::string const& frame) {
            auto d = engine::json::parse_dict(frame);
            EXPECT_TRUE(d.ok()) << frame;
            // A frame that does not parse fails the test but still takes a place in the list, so
            // later frames keep their order.
            said[link].push_back(d.ok() ? d.value() : Dict {});
        })
    {
        // Opened in the body and not earlier, because said is declared after desk and the callback
        // writes to it; by now both are built.
        desk.opened(HOME, Road::Home);
    }

    static DeskOptions with_url(DeskOptions o)
    {
        o.match_url = "ws://127.0.0.1:1/match";
        // This overwrites any queue_ms a test sets, and the waits of 100 in the tests rely on it.
        o.queue_ms = 100;
        return o;
    }

    // Frames arrive at the current time without moving it; only wait() lets the desk advance.
    void hear(int link, std::string const& frame) { desk.heard(link, frame, now); }
    void wait(std::int64_t ms)
    {
        now += ms;
        desk.advance(now);
    }

    // The types said on the link since the last look, and forgets them.
    std::vector<std::string> types(int link)
    {
        // Since the list is emptied here, last() gives an empty Dict until the link hears
        // something new. A test that needs a frame's contents must call last() first.
        std::vector<std::string> out;
        for (auto const& d : said[link])
            out.emplace_back(d.get("type").string_or());
        said[link].clear();
        return out;
    }

    Dict last(int link) { return said[link].empty() ? Dict {} : said[link].back(); }

    // hello, queue and the match found; answers the ticket.
    std::string into_match(std::string const& queue = R"({"type":"queue","opponents":"bots","hero":"qaya"})")
    {
        hear(HOME, R"({"type":"hello","name":"Ada","protocol_version":3})");
        hear(HOME, queue);
        wait(100);
        // Copied out before types() below clears the link, as the ticket is read from it
        // afterwards.
        Dict found = last(HOME);
        EXPECT_EQ(found.get("type").string_or(), "match_found");
        types(HOME);
        return std::string(found.get("ticket").string_or());
    }

    void join(std::string const& ticket, int link = MATCH)
    {
        // The link has to be opened on the match road before it speaks. Each join in these tests
        // uses a link number that was not opened before, also when a player comes back.
        desk.opened(link, Road::Match);
        hear(link, R"({"type":"join_match","ticket":")" + ticket + R"("})");
    }

    Desk desk;
    std::map<int, std::vector<Dict>> said;
    std::int64_t now { 1000 };
};

TEST(Desk, WelcomesAndKeepsTheSessionItIsGiven)
{
    Counter c;
    c.hear(HOME, R"({"type":"hello","name":"Ada","protocol_version":3})");
    Dict welcome = c.last(HOME);
    EXPECT_EQ(welcome.get("type").string_or(), "welcome");
    // Comparing the keys as a list checks their order as well as their presence.
    EXPECT_EQ(welcome.keys(),
        (std::vector<std::string> { "type", "protocol_version", "client_id", "name", "session_token" }));
    EXPECT_EQ(welcome.get("name").string_or(), "Ada");
    EXPECT_EQ(welcome.get("protocol_version").number_or(), 3);
    EXPECT_EQ(welcome.get("client_id").number_or(), HOME);
    EXPECT_TRUE(welcome.get("session_token").string_or().starts_with("s-"));

    // A second hello on the same link: the session it names replaces the generated one.
    c.hear(HOME, R"({"type":"hello","session":"s-kept"})");
    EXPECT_EQ(c.last(HOME).get("session_token").string_or(), "s-kept");
    EXPECT_EQ(c.last(HOME).get("name").string_or(), "Ada") << "a hello without a name keeps the name";
}

TEST(Desk, ASearchFindsAMatchThatPlaysOnItsMatchLink)
{
    Counter c;
    c.hear(HOME, R"({"type":"queue","opponents":"bots","hero":"qaya"})");
    EXPECT_EQ(c.types(HOME), (std::vector<std::string> { "queued" }));
    c.wait(50);
    EXPECT_TRUE(c.types(HOME).empty()) << "the search waits its time";
    c.wait(50);
    Dict found = c.last(HOME);
    EXPECT_EQ(found.get("type").string_or(), "match_found");
    EXPECT_EQ(found.get("ws").string_or(), "ws://127.0.0.1:1/match");
    EXPECT_EQ(found.get("at_port").number_or(), 0);
    std::string ticket(found.get("ticket").string_or());
    c.types(HOME);

    // The match is found but not joined for 500 ms. If its clock ran meanwhile, about ten ticks
    // would be due at the join; the check below expects just the opening and one state.
    c.wait(500);
    c.join("wrong", 3);
    EXPECT_EQ(c.last(3).get("code").string_or(), "bad_ticket");
    c.join(ticket);
    EXPECT_EQ(c.types(MATCH), (std::vector<std::string> { "match_start", "tick" }));
    // Ticks are 50 ms apart, so 120 ms gives those due at 50 and 100 and leaves 20 ms over. The
    // next wait of 50 reaches 170 and so passes the tick at 150, which carries the ack.
    c.wait(120);
    EXPECT_EQ(c.types(MATCH), (std::vector<std::string> { "tick", "tick" })) << "its ticks begin at the join";
    c.hear(MATCH, R"({"type":"command","seq":1,"do":"move","x":0,"y":0})");
    c.wait(50);
    EXPECT_EQ(c.last(MATCH).get("ack").number_or(), 1);
    EXPECT_TRUE(c.types(HOME).empty()) << "nothing of the match on the home link";

    // While the match runs the home link can't search again. Leaving on the match link then ends
    // the match at once, without a wait.
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    EXPECT_EQ(c.last(HOME).get("code").string_or(), "not_now");
    c.hear(MATCH, R"({"type":"leave_game"})");
    EXPECT_EQ(c.desk.matches(), 0);
}

TEST(Desk, PlaysOnTheHomeLinkWhenAsked)
{
    DeskOptions o;
    o.match_links = false;
    Counter c(o);
    // With match_links off there is no ticket and no match_found: the match opens on the home link
    // as soon as the search time is up.
    c.hear(HOME, R"({"type":"queue","opponents":"bots","hero":"dalga","practice":true})");
    c.wait(100);
    EXPECT_EQ(c.types(HOME), (std::vector<std::string> { "queued", "match_start", "tick" }));
    c.wait(100);
    EXPECT_EQ(c.types(HOME), (std::vector<std::string> { "tick", "tick" }));
    c.desk.gone(HOME, c.now);
    EXPECT_EQ(c.desk.matches(), 0) << "a match on the home link ends with it";
}

TEST(Desk, RefusesWhatItCannotPlay)
{
    Counter c;
    c.hear(HOME, R"({"type":"queue","opponents":"bots","mode":"race"})");
    EXPECT_EQ(c.last(HOME).get("code").string_or(), "unknown_game");
    EXPECT_EQ(c.last(HOME).get("message").string_or(), "This mode is not open yet.");
    c.hear(HOME, R"({"type":"queue","opponents":"bots","hero":"nobody"})");
    c.wait(100);
    EXPECT_EQ(c.last(HOME).get("code").string_or(), "bad_match");
    EXPECT_EQ(c.last(HOME).get("message").string_or(), "no hero 'nobody'");
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    // The cancel comes before any time passes, so the search is still waiting. The wait of 500 is
    // well past the 100 it needed, which shows that it was dropped and not just delayed.
    c.hear(HOME, R"({"type":"cancel_queue"})");
    c.types(HOME);
    c.wait(500);
    EXPECT_TRUE(c.types(HOME).empty());
    EXPECT_EQ(c.desk.matches(), 0);
    // Neither broken JSON nor an unknown type gets a reply, not even an error.
    c.hear(HOME, "not json");
    c.hear(HOME, R"({"type":"dance"})");
    EXPECT_TRUE(c.types(HOME).empty());
}

TEST(Desk, AMatchNobodyJoinsIsDropped)
{
    DeskOptions o;
    o.hold_ms = 2000;
    Counter c(o);
    c.into_match();
    // The hold of 2000 ms counts from when the match was found: at 1900 it still stands, at 2100
    // it is gone.
    c.wait(1900);
    EXPECT_EQ(c.desk.matches(), 1);
    c.wait(200);
    EXPECT_EQ(c.desk.matches(), 0);
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    EXPECT_EQ(c.last(HOME).get("type").string_or(), "queued") << "the player is free again";
}

TEST(Desk, AMatchLinkComesBackToItsSeatOrTheSeatIsLost)
{
    DeskOptions o;
    o.hold_ms = 2000;
    Counter c(o);
    std::string ticket = c.into_match();
    c.join(ticket);
    c.wait(500);
    // If t is missing, -1 is used here and below, so two missing values would fail the
    // greater-than check instead of passing it.
    std::int64_t t_before = c.last(MATCH).get("t").whole().value_or(-1);
    c.desk.gone(MATCH, c.now);
    // An absence of 1000 ms is within the hold of 2000, so the same ticket still opens the seat,
    // now from link 5.
    c.wait(1000);
    c.join(ticket, 5);
    // Read before types(5) on the next line, which forgets the frames.
    std::int64_t t_after = c.last(5).get("t").whole().value_or(-1);
    EXPECT_EQ(c.types(5), (std::vector<std::string> { "match_start", "tick" }));
    EXPECT_GT(t_after, t_before) << "the match played on meanwhile";

    c.desk.gone(5, c.now);
    // This absence of 2100 ms outlasts the hold. The match goes, and its ticket with it.
    c.wait(2100);
    EXPECT_EQ(c.desk.matches(), 0);
    c.join(ticket, 6);
    EXPECT_EQ(c.last(6).get("code").string_or(), "bad_ticket");
}

TEST(Desk, AStallIsNotCaughtUp)
{
    DeskOptions o;
    o.match_links = false;
    Counter c(o);
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    c.wait(100);
    c.types(HOME);
    // At 50 ms a tick, 5000 ms would owe 100 ticks. Only 10 are sent, and the single tick after
    // the next 50 ms shows that the other 90 were dropped, not put off.
    c.wait(5000);
    EXPECT_EQ(c.types(HOME).size(), 10U);
    c.wait(50);
    EXPECT_EQ(c.types(HOME).size(), 1U);
}

TEST(Desk, AnEndedMatchSaysSoAndFreesThePlayer)
{
    DeskOptions o;
    o.match_links = false;
    o.map = "sprint";
    Counter c(o);
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    c.wait(100);
    // Small steps matter: one long wait would be cut to a few ticks, as in the stall test above.
    // The loop allows 300 steps of 50 ms, 15 seconds of match time, so a match that never ends
    // fails the test and does not hang it.
    for (int i = 0; i < 300 && c.desk.matches() > 0; ++i)
        c.wait(50);
    EXPECT_EQ(c.desk.matches(), 0);
    EXPECT_EQ(c.types(HOME).back(), "game_over");
    c.hear(HOME, R"({"type":"queue","opponents":"bots"})");
    EXPECT_EQ(c.last(HOME).get("type").string_or(), "queued");
}

TEST(Desk, RecordsEverySeat)
{
    // Declared before the Counter so that it is destroyed after it, and the directory outlives the
    // desk that records into it.
    tavik::test::TempDir dir;
    DeskOptions o;
    o.record_dir = dir.path();
    Counter c(o);
    c.join(c.into_match(
        R"({"type":"queue","opponents":"bots","bots":[{"hero":"kulek","side":"theirs"},{"hero":"sahra","side":"mine"}]})"));
    c.wait(200);
    // The player and the two bots named in the queue make three seats, numbered from 1. Bots have
    // no link here, yet each gets its own recording.
    for (int seat : { 1, 2, 3 }) {
        SCOPED_TRACE(seat);
        auto text = engine::read_text(core::FrameRecorder::file_of(dir / "match-1", seat), 1 << 24);
        ASSERT_TRUE(text.ok()) << text.detail();
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text->size();) {
            auto end = text->find('\n', at);
            lines.push_back(text->substr(at, end - at));
            at = end + 1;
        }
        // The 200 ms wait gives ticks at 50, 100, 150 and 200. With the opening and the state at
        // the join that makes six lines, the last one at t 200.
        ASSERT_EQ(lines.size(), 6U) << "the opening, its first state and four ticks";
        auto first = engine::json::parse_dict(lines[0]);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(first->get("type").string_or(), "match_start");
        EXPECT_EQ(first->get("seat").number_or(), seat);
        EXPECT_EQ(engine::json::parse_dict(lines[5])->get("t").number_or(), 200);
    }
}

}
}
