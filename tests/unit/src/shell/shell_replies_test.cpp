// Replies to the page: the strict check before every post, the core's three roads, and what the host keeps of
// the account for a new page.

#include "tests/unit/src/shell/shell_world.h"

#include "engine/io/file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace {

using tavik::shell::ShellHost;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

engine::Dict signed_in()
{
    return engine::Dict { { "type", "account" },
        { "account", engine::Dict { { "id", "a1" }, { "created_ms", 5 }, { "name", "Ayla" } } } };
}

// An empty `why` leaves the key out rather than sending an empty text. The tests need the
// difference: a bare reply can make the host register, "elsewhere" blocks sign-ins and "deleted"
// marks the account as forgotten.
engine::Dict nobody(std::string why = {})
{
    engine::Dict reply { { "type", "account" } };
    if (!why.empty())
        reply.set("why", why);
    return reply;
}

engine::Dict invited(std::string const& code)
{
    return engine::Dict { { "type", "invited" },
        { "from", engine::Dict { { "code", code }, { "name", "N" }, { "face", "f" }, { "level", 3 } } },
        { "kind", "party" }, { "members", engine::Array {} }, { "expires_ms", 1000 } };
}

// Builds `seated` + 1 members, the last of them only invited. party(1, 1) gives c0 in seat 0, c1
// in seat 1 still marked invited, and one bot in seat 3.
engine::Dict party(int seated, int bots)
{
    engine::Array members;
    for (int i = 0; i < seated + 1; ++i) {
        engine::Dict member { { "code", "c" + std::to_string(i) }, { "name", "n" }, { "face", "f" }, { "level", 1 },
            { "where", "home" }, { "seat", i } };
        if (i == seated)
            member.set("invited", true);
        members.push_back(member);
    }
    engine::Array with;
    // Bot seats start at 3 whatever `seated` is, while members fill seats 0 to `seated`. Seats
    // stay distinct only while `seated` is 2 or less.
    for (int i = 0; i < bots; ++i)
        with.push_back(engine::Dict { { "seat", 3 + i }, { "hero", "bora" } });
    return engine::Dict { { "type", "party" }, { "leader", "c0" }, { "size_max", 4 }, { "members", members },
        { "searching", nullptr }, { "bots", with } };
}

class ShellRepliesTest : public ShellWorld {
protected:
    // Brings the host to a home screen whose page has already said hello, so a mark taken in a
    // test starts after that first greeting. The fields below have their initial values before
    // this body runs, so the hooks may use them as soon as start() sets them.
    ShellRepliesTest()
    {
        use("Android", { "--shell-no-splash" });
        start([this](ShellHost& made) {
            // Reads the field on each call, so a test can take the link down or up on a running
            // host by changing `online`.
            made.connected = [this] { return online; };
            made.keep_owned = [this](std::vector<std::string> const& goods) { owned.push_back(goods); };
            made.forget_hello = [this] { ++forgotten; };
        });
        show("home");
        frame();
        hello();
    }

    // Stands for a new page: what the host replays to it is posted in the frame that follows, so
    // tests take their mark before calling this.
    void hello()
    {
        says(R"({"type":"hello"})");
        frame();
    }

    bool online { true };
    std::vector<std::vector<std::string>> owned;
    int forgotten { 0 };
};

TEST_F(ShellRepliesTest, AReplyThatFailsTheCheckIsNeverPostedAndItsReasonIsKept)
{
    std::size_t const before = mark();
    // Neither name is among the accepted device keys, so both replies fail the check before
    // posting, and the mark stays where it was.
    host->keep("colour", engine::Value(1));
    host->keep("shade", engine::Value(2));
    EXPECT_EQ(mark(), before);
    ASSERT_EQ(host->refused_replies.size(), 2u);
    // The reason holds the path of the bad field and the whole list of accepted keys, in order.
    // Adding a device key changes this text.
    std::string const reason = R"(device.key: a String is none of ["lang", "firstOpen", "hero", "face", "worn", )"
                               R"("mode", "settings", "name"])";
    EXPECT_EQ(host->refused_replies[0], reason);
    EXPECT_TRUE(said("shell: not said to the page (" + reason + ")"));
    EXPECT_TRUE(faulted("shell: a reply the bridge refuses: " + reason)) << "a debug build";

    // With `loud` off, a refused reply adds nothing to the error log. The count is taken after the
    // two loud refusals, so only the third keep is measured.
    host->loud = false;
    std::size_t const errors = log.errors.size();
    host->keep("tone", engine::Value(3));
    EXPECT_EQ(log.errors.size(), errors);

    // This road takes text instead of a Dict and goes through the same kind of check: "yes" is not
    // a boolean, so the whole text is logged. The same message with `false` is posted.
    host->page_reply(R"({"type":"net","online":"yes"})");
    EXPECT_EQ(log.out.back(), R"(shell: a page reply the bridge refuses: {"type":"net","online":"yes"})");
    host->page_reply(R"({"type":"net","online":false})");
    // The fallback is the opposite of the expected value, so a missing reply or field fails here
    // instead of passing.
    EXPECT_EQ(last("net").get("online").bool_or(true), false);
}

TEST_F(ShellRepliesTest, AnInvalidResultDuringAMatchLeavesItAtOnce)
{
    show("match");
    frame();
    std::size_t const before = inputs.size();
    // The reply has its type but no `result` field. The match is left even though its result was
    // refused; otherwise the player would stay in a match that has ended.
    host->match_ended(R"({"type":"result"})");
    EXPECT_EQ(host->refused_replies.back(), "result.result is missing");
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" });
    host->match_ended("not json");
    // Counts from the same `before`, so one entry over both calls shows that the second bad
    // result, which does not even parse, fed nothing.
    EXPECT_EQ(fed_since(before), Strings { "back_to_lobby" }) << "left once";
}

TEST_F(ShellRepliesTest, AnAccountOnAnotherDeviceIsKeptApartAndStopsSignInsUntilAnAccountComes)
{
    // With the link down the rename is held back for the next sign-in. The "elsewhere" reply must
    // drop it, which shows only further down, when an account arrives and no "rename Bora"
    // follows.
    online = false;
    (void)host->heard(R"({"type":"set_name","name":"Bora"})");
    account(nobody("elsewhere"));
    // Taken after the "elsewhere" reply, so a sign-in asked for by the first rename is not
    // counted.
    std::size_t const before = inputs.size();
    std::size_t const posts = mark();
    (void)host->heard(R"({"type":"set_name","name":"Cem"})");
    EXPECT_TRUE(said("shell: a rename or a delete while the account is on another device: not sent"));
    EXPECT_EQ(last("account").get("why").string_or(), "elsewhere");
    // The refused rename is answered by telling the page the "elsewhere" reply again, and by
    // nothing else.
    EXPECT_EQ(words(posts), Strings { "account" });
    hello();
    EXPECT_TRUE(said("shell: the account is on another device: only Play here signs it in"));
    // Covers both the second rename and the hello: neither may ask for a sign-in while the account
    // is elsewhere. The reconnect that follows is what feeds it.
    EXPECT_EQ(fed_since(before), Strings {});
    (void)host->heard(R"({"type":"reconnect"})");
    EXPECT_EQ(fed_since(before), Strings { "sign_in" });

    account(signed_in());
    EXPECT_EQ(fed_since(before), Strings { "sign_in" }) << "the queue was emptied by the other device";
    online = true;
    (void)host->heard(R"({"type":"set_name","name":"Cem"})");
    EXPECT_EQ(fed_since(before), (Strings { "sign_in", "rename Cem" }));

    std::size_t const ready_at = mark();
    hello();
    auto const replayed = words(ready_at);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "account"), 1) << "the snapshot's, not the other device's";
}

TEST_F(ShellRepliesTest, NoAccountYetRegistersOnceWithTheKeptName)
{
    // Written straight into the device file, with blanks at both ends, to show that the host reads
    // the kept name when the reply comes and trims it before registering.
    ASSERT_TRUE(ShellHost::keep_at(host->device_file(), "name", engine::Value("  Ayla ")));
    std::size_t const before = inputs.size();
    account(nobody());
    account(nobody());
    // Must stop the test on failure, since the next lines index the input at `before`. Two
    // identical replies give one input.
    ASSERT_EQ(inputs.size(), before + 1);
    EXPECT_EQ(inputs[before].get("kind").string_or(), "register");
    EXPECT_EQ(inputs[before].get("name").string_or(), "Ayla");
    EXPECT_EQ(lines("shell: no account on this device yet").size(), 1u);
}

TEST_F(ShellRepliesTest, AFirstOpenOrAForgottenAccountRegistersNothing)
{
    ASSERT_TRUE(ShellHost::keep_at(host->device_file(), "name", engine::Value("Ayla")));
    // A name is kept, so the first-open flag alone is what holds back the register here.
    ASSERT_TRUE(ShellHost::keep_at(host->device_file(), "firstOpen", engine::Value(true)));
    std::size_t const before = inputs.size();
    account(nobody());
    // Clears the flag so that it can't be the reason for the silence that follows. From here the
    // "deleted" reply has to block the register by itself.
    ASSERT_TRUE(ShellHost::keep_at(host->device_file(), "firstOpen", engine::Value(false)));
    account(nobody("deleted"));
    EXPECT_EQ(forgotten, 1);
    account(nobody());
    EXPECT_EQ(inputs.size(), before);
    (void)host->heard(R"({"type":"register","name":"Bora"})");
    account(nobody());
    // One input is the page's own register and the other is the host's, fed by the bare reply
    // after it. The last one carries Ayla from the device file, not the Bora the page sent.
    ASSERT_EQ(inputs.size(), before + 2) << "the page's register clears the forgotten mark";
    EXPECT_EQ(inputs.back().get("name").string_or(), "Ayla");
}

namespace {

// A catalog of nothing on sale, stamped with the account's clock.
engine::Dict catalog_at(engine::Value now_ms)
{
    // The clock is a Value so that a caller can pass a whole number such as 100 or a double such
    // as 9.22e18.
    return engine::Dict { { "type", "catalog" }, { "now_ms", std::move(now_ms) }, { "prices", engine::Dict {} },
        { "was", engine::Dict {} }, { "ends_ms", engine::Dict {} },
        { "today",
            engine::Dict { { "until_ms", 9 }, { "hours", 1 }, { "featured", nullptr }, { "stalls", engine::Array {} },
                { "discount", nullptr } } } };
}

}

TEST_F(ShellRepliesTest, ACatalogIsReplayedWithItsClockMovedOn)
{
    account(catalog_at(100));
    frame();
    // The 16'000 taken off is the step of the frame() above, so 5'000'000 microseconds pass in
    // all. The replayed clock is then 100 + 5000 = 5100 ms. The later frame(0) delivers the hello
    // without moving time.
    clock.advance_us(5'000'000 - 16'000);
    std::size_t const before = mark();
    says(R"({"type":"hello"})");
    frame(0);
    EXPECT_EQ(words(before), (Strings { "ready", "catalog" }));
    EXPECT_EQ(last("catalog").get("now_ms").int_or(), 5100);
}

TEST_F(ShellRepliesTest, ACatalogClockThatWouldPassTheRangeIsReplayedAsGiven)
{
    account(catalog_at(9.22e18));
    frame();
    // This is 5e15 ms. Added to 9.22e18 it gives 9.225e18, past the signed 64-bit limit of about
    // 9.223e18, so the sum can't be used and the catalog keeps its own stamp. The double holds
    // 9.22e18 exactly, which lets the test compare whole numbers.
    clock.advance_us(5'000'000'000'000'000'000);
    std::size_t const before = mark();
    says(R"({"type":"hello"})");
    frame(0);
    EXPECT_EQ(words(before), (Strings { "ready", "catalog" }));
    EXPECT_EQ(last("catalog").get("now_ms").int_or(), 9'220'000'000'000'000'000);
}

TEST_F(ShellRepliesTest, ADeletedAccountTakesItsOwnRepliesGoodsInvitationsAndPartyWithIt)
{
    account(signed_in());
    account(engine::Dict { { "type", "owned" }, { "goods", engine::Array { "g1", "g2" } } });
    EXPECT_EQ(owned.back(), (std::vector<std::string> { "g1", "g2" }));
    account(engine::Dict { { "type", "wallet" }, { "coins", 10 }, { "seq", 1 } });
    account(engine::Dict { { "type", "catalog" }, { "now_ms", 1 }, { "prices", engine::Dict {} },
        { "was", engine::Dict {} }, { "ends_ms", engine::Dict {} },
        { "today",
            engine::Dict { { "until_ms", 9 }, { "hours", 1 }, { "featured", nullptr }, { "stalls", engine::Array {} },
                { "discount", nullptr } } } });
    account(invited("P1"));
    std::size_t const party_at = inputs.size();
    // The second member is only invited, so without the bot the leader would be alone.
    account(party(1, 1));
    EXPECT_EQ(fed_since(party_at), Strings { "page_lobby" }) << "one seated and a bot make a party";

    account(engine::Dict { { "type", "account_deleted" } });
    EXPECT_EQ(forgotten, 1);
    // The hook must be called again with an empty list; if it were not, the last entry would still
    // be g1 and g2. The device file has to be emptied as well, which the next line checks.
    EXPECT_EQ(owned.back(), std::vector<std::string> {});
    EXPECT_EQ(engine::json::write(ShellHost::device_of(host->device_file()).get("owned_goods")), "[]");

    std::size_t const before = mark();
    hello();
    Strings const replayed = words(before);
    // The catalog outlives the account, while the wallet, the goods and the invitation do not.
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "catalog"), 1);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "account"), 1);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "wallet"), 0);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "owned"), 0);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "invited"), 0);

    std::size_t const play_at = inputs.size();
    (void)host->heard(R"({"type":"play","hero":"cirdtan","mode":"bots"})");
    // Index 0 is the "page_start play" that opens a start, so the play itself comes second.
    EXPECT_EQ(fed_since(play_at)[1], "play") << "no longer in a party";
}

TEST_F(ShellRepliesTest, PendingInvitationsAreToldANewPageInArrivalOrderOnePerSender)
{
    // Same sender and kind as the first A1 invitation, with only the expiry changed. Arrivals run
    // A1, B2, C3, A1 again, then C3 is withdrawn, which leaves A1 with 2000 followed by B2.
    engine::Dict again = invited("A1");
    again.set("expires_ms", 2000);
    account(invited("A1"));
    account(invited("B2"));
    account(invited("C3"));
    account(again);
    account(engine::Dict { { "type", "invite_gone" }, { "from", "C3" }, { "kind", "party" } });

    std::size_t const before = mark();
    hello();
    std::vector<engine::Dict> told;
    auto const all = posted();
    // Starts at the mark, because the page was already told of these invitations as they arrived.
    for (std::size_t i = before; i < all.size(); ++i) {
        if (all[i].get("type").string_or() == "invited")
            told.push_back(all[i]);
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].get("from").if_dict()->get("code").string_or(), "A1") << "a sender keeps its place";
    EXPECT_EQ(told[0].get("expires_ms").int_or(), 2000) << "with its newest invitation";
    EXPECT_EQ(told[1].get("from").if_dict()->get("code").string_or(), "B2");
}

TEST_F(ShellRepliesTest, AWordThePageDoesNotSpeakIsLoggedOnceAndNeverPosted)
{
    std::size_t const before = mark();
    engine::Dict const lesson { { "type", "lesson_ready" }, { "hero", "bora" }, { "mode", "m" }, { "size", 1 } };
    account(lesson);
    account(lesson);
    EXPECT_EQ(mark(), before);
    EXPECT_EQ(lines("shell: `lesson_ready` is not the page's yet: not forwarded").size(), 1u);
}

TEST_F(ShellRepliesTest, TheNetIsToldOnlyWhenItChangesAndNotDuringAMatch)
{
    // The game reports a lost link as this effect. Sent twice, it must give one net reply.
    engine::Dict const closed { { "kind", "effect" }, { "effect", "close" } };
    std::size_t const before = mark();
    host->game_said(closed);
    host->game_said(closed);
    EXPECT_EQ(words(before), Strings { "net" });
    EXPECT_FALSE(last("net").get("online").bool_or(true));
    account(signed_in());
    // An account reply proves the link is back, so the host tells the page that the net is on
    // before it passes the account along.
    EXPECT_EQ(words(before), (Strings { "net", "net", "account" }));
    EXPECT_TRUE(last("net").get("online").bool_or());

    show("match");
    frame();
    std::size_t const in_match = mark();
    host->game_said(closed);
    Strings const during = words(in_match);
    EXPECT_EQ(std::count(during.begin(), during.end(), "net"), 0);

    // Only the net word is held back during a match: a registered effect still reaches the page.
    host->game_said(engine::Dict { { "kind", "effect" }, { "effect", "registered" }, { "id", "a7" } });
    EXPECT_EQ(last("registered").get("id").string_or(), "a7");
}

TEST_F(ShellRepliesTest, TheReleaseIsToldWhenItChangesAndAgainToEveryNewPage)
{
    std::string release;
    // Captures the local by reference, so changing `release` changes what the next hello sees. Of
    // the three hellos the first tells nothing, the second tells 2.4, and the third tells it again
    // although it has not changed.
    host->release = [&] { return release; };
    std::size_t const before = mark();
    hello();
    EXPECT_TRUE(last("release").empty()) << "an empty release is never told first";
    release = "2.4";
    hello();
    EXPECT_EQ(last("release").get("release").string_or(), "2.4");
    hello();
    Strings const told = words(before);
    EXPECT_EQ(std::count(told.begin(), told.end(), "release"), 2);
}

}
