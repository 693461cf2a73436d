// The page command road: what each page message turns into, and what is refused with which line. No core runs;
// the flow inputs the host feeds are recorded.

#include "tests/unit/src/shell/shell_world.h"

#include <gtest/gtest.h>

namespace {

using tavik::shell::ShellHost;
using tavik::test::ShellWorld;
using Strings = std::vector<std::string>;

// The looks tests depend on this list: cirdtan has a stock skin and one other, bora only a stock
// skin. A skin missing here, such as cirdtan_gold, counts as unknown.
constexpr std::string_view PICKS = R"([
    {"id": "cirdtan", "skins": [{"id": "cirdtan_stock", "stock": true}, {"id": "cirdtan_dusk", "stock": false}]},
    {"id": "bora", "skins": [{"id": "bora_stock", "stock": true}]}
])";

// An "account" reply with its account.
engine::Dict signed_in()
{
    return engine::Dict { { "type", "account" },
        { "account", engine::Dict { { "id", "a1" }, { "created_ms", 5 }, { "name", "Ayla" } } } };
}

class ShellRoadTest : public ShellWorld {
protected:
    ShellRoadTest()
    {
        use("Android", { "--shell-no-splash" });
        start([this](ShellHost& made) {
            // The lambda returns by value, so the array is copied out before the parsed document,
            // a temporary, is destroyed. Returning a reference or the pointer would leave it
            // dangling.
            made.picks = [] { return *engine::json::parse(PICKS).value().if_array(); };
            made.playable = [this] { return playable; };
            made.connected = [this] { return online; };
        });
        show("home");
        frame();
        says(R"({"type":"hello"})");
        frame();
        // Both marks are taken after the first hello, so what the start-up fed and posted stays
        // out of the counts.
        from = inputs.size();
        posted_from = mark();
    }

    // Hears the text at once and gives back the inputs it fed.
    Strings fed_by(std::string const& text)
    {
        // Drops the answer of heard(), so a test that cares whether a message was taken has to
        // call heard() itself.
        std::size_t const before = inputs.size();
        (void)host->heard(text);
        return fed_since(before);
    }

    bool playable { true };
    bool online { true };
    std::size_t from { 0 };
    std::size_t posted_from { 0 };
};

TEST_F(ShellRoadTest, TextsThatAreNoCommandsAreRefusedWithALineThatSaysWhy)
{
    // The object is one level and the 32 brackets add 32 more, so the message is 33 levels deep,
    // one over the limit.
    std::string deep = R"({"type":"log","text":"x","deep":)";
    for (int i = 0; i < 32; ++i)
        deep += "[";
    for (int i = 0; i < 32; ++i)
        deep += "]";
    deep += "}";
    // 5 << 20 is 5242880 letters, and the JSON around them adds 24 bytes, which gives the 5242904
    // in the expected line. A refused message is quoted only up to its first 200 bytes, so a huge
    // one can't flood the log.
    std::string const big = R"({"type":"log","text":")" + std::string(5 << 20, 'a') + R"("})";
    struct Case {
        std::string text;
        std::string line;
    };
    // The expected lines tell several stages apart: text that is no JSON object, a type the bridge
    // lacks, a missing field, and a valid word the game has no answer for. The last case has a raw
    // escape byte, which must be logged as the printable text \x1b.
    Case const cases[] = {
        { "[1,2]", "shell: not a message: [1,2]" },
        { "not json", "shell: not a message: not json" },
        { R"({"type":"dance"})", R"(shell: refused (`type` `dance` is no word of the bridge): {"type":"dance"})" },
        { R"({"type":"play"})", R"(shell: refused (play.hero is missing): {"type":"play"})" },
        { R"({"type":"ehsen","player":"p1"})",
            R"(shell: a word this game does not answer yet: {"type":"ehsen","player":"p1"})" },
        { deep, "shell: refused (the message nests deeper than 32 levels): " + deep.substr(0, 200) },
        { big, "shell: refused (the message is 5242904 bytes, over the limit of 4194304): " + big.substr(0, 200) },
        { "\x1b[2J", "shell: not a message: \\x1b[2J" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        EXPECT_FALSE(host->heard(c.text));
        EXPECT_EQ(log.out.back(), c.line);
    }
    // Checked once after the loop against the fixture's mark, so a single input fed by one of the
    // refused texts is enough to fail.
    EXPECT_EQ(inputs.size(), from);
}

TEST_F(ShellRoadTest, PlaysBecomeTheCoresInputsInOrder)
{
    struct Case {
        std::string text;
        Strings inputs;
    };
    // Sizes are brought into range, not refused: 9 and 7 become 4, and 0 in practice becomes 1. A
    // player match without a size sends 0, and so does joining a room, even when the page gives 3.
    // A play without a mode is practice. The skin is the part of the look after the dot and must
    // be chosen before lock_in.
    Case const cases[] = {
        { R"({"type":"play","hero":"cirdtan","mode":"bots","size":9})",
            { "page_start play", "play", "pick_opponents bots", "set_side 4", "next", "choose_hero cirdtan",
                "lock_in" } },
        { R"({"type":"play","hero":"cirdtan","size":0})",
            { "page_start play", "practice", "set_side 1", "next", "choose_hero cirdtan", "lock_in" } },
        { R"({"type":"play","hero":"cirdtan","look":"cirdtan.cirdtan_dusk","mode":"practice"})",
            { "page_start play", "practice", "set_side 1", "next", "choose_hero cirdtan",
                "choose_skin cirdtan_dusk", "lock_in" } },
        { R"({"type":"play","hero":"cirdtan","look":"cirdtan.cirdtan_dusk","level":"max"})",
            { "page_start play", "practice_link cirdtan max" } },
        { R"({"type":"play_pvp","hero":"bora"})",
            { "page_start play_pvp", "page_lobby", "set_side 0", "play", "pick_opponents humans", "next",
                "choose_hero bora", "lock_in" } },
        { R"({"type":"play_pvp","size":7})",
            { "page_start play_pvp", "page_lobby", "set_side 4", "play", "pick_opponents humans", "next",
                "choose_hero cirdtan", "lock_in" } },
        { R"({"type":"room_create","size":2,"hero":"bora"})",
            { "page_start room_create", "page_lobby", "set_side 2", "room_create", "choose_hero bora", "lock_in" } },
        { R"({"type":"room_join","code":"  ab12c ","size":3})",
            { "page_start room_join", "page_lobby", "set_side 0", "room_join AB12C", "choose_hero cirdtan",
                "lock_in" } },
    };
    // The cases share one host, so a start must not depend on the one before. The second play_pvp
    // names no hero and gets cirdtan although bora was just played.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fed_by(c.text), c.inputs);
    }
    // The practice link is one input that names a hero and a level but has no place for a skin, so
    // the look asked for is dropped and the log says so.
    EXPECT_TRUE(said("shell: the practice link wears cirdtan's own look, not cirdtan.cirdtan_dusk"));
}

TEST_F(ShellRoadTest, ALookTheBuildDoesNotDrawIsRefusedAndTheHeroWearsHisOwn)
{
    struct Case {
        std::string look;
        std::string told;
    };
    // Three ways to be refused: a skin of another hero, one that is not in the list, and the stock
    // skin, which is listed but is not accepted as a look. With the wrong hero the page gets the
    // whole look back, otherwise only the part after the dot.
    Case const cases[] = {
        { "bora.bora_stock", "bora.bora_stock" },
        { "cirdtan.cirdtan_gold", "cirdtan_gold" },
        { "cirdtan.cirdtan_stock", "cirdtan_stock" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.look);
        Strings const fed = fed_by(R"({"type":"pick_hero","hero":"cirdtan","look":")" + c.look + R"("})");
        // The trailing blank is the empty skin. The pick itself still goes through, so a bad look
        // costs the player the look and not the hero.
        EXPECT_EQ(fed, Strings { "pick_hero cirdtan " });
        auto const refused = last("look_refused");
        EXPECT_EQ(refused.get("hero").string_or(), "cirdtan");
        EXPECT_EQ(refused.get("look").string_or(), c.told);
        EXPECT_EQ(refused.get("why").string_or(), "unknown");
        EXPECT_EQ(log.out.back(), "shell: the look " + c.look + " is not one this build draws on cirdtan: his own look");
    }
}

TEST_F(ShellRoadTest, ThePageWordsOfTheLobby)
{
    struct Case {
        std::string text;
        Strings inputs;
    };
    // The host passes these words on as single inputs without checking that a room or a search is
    // open; none is opened here. A missing size is sent as 0, 3.0 is accepted as a whole number,
    // and a trailing blank marks an empty last part.
    Case const cases[] = {
        { R"({"type":"search_cancel"})", { "page_home" } },
        { R"({"type":"accept"})", { "accept" } },
        { R"({"type":"decline"})", { "decline" } },
        { R"({"type":"pick_open","mode":"tavik"})", { "pick_open tavik 0" } },
        { R"({"type":"pick_lock","hero":"cirdtan","look":"cirdtan.cirdtan_dusk"})",
            { "pick_lock cirdtan cirdtan_dusk" } },
        { R"({"type":"pick_leave"})", { "pick_leave" } },
        { R"({"type":"room_size","size":3.0})", { "room_team 3" } },
        { R"({"type":"room_seat","side":1,"index":2,"put":"bot"})", { "room_seat 1 2 bot " } },
        { R"({"type":"room_hero","hero":"bora"})", { "room_hero_set bora " } },
        { R"({"type":"room_start"})", { "room_start" } },
        { R"({"type":"room_leave"})", { "room_leave" } },
        { R"({"type":"leave"})", { "back_to_lobby" } },
        { R"({"type":"reconnect"})", { "sign_in" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fed_by(c.text), c.inputs);
    }
}

TEST_F(ShellRoadTest, APlayDuringAMatchIsRefusedAndAfterItsEndTaken)
{
    show("match");
    frame();
    // heard() gives true because the message is a valid command. The refusal reaches the page as a
    // separate reply that names the command and a code.
    EXPECT_TRUE(host->heard(R"({"type":"play","hero":"cirdtan"})"));
    EXPECT_TRUE(said("shell: play while a match is on: refused"));
    auto const refused = last("refused");
    EXPECT_EQ(refused.get("of").string_or(), "play");
    EXPECT_EQ(refused.get("code").string_or(), "not_now");
    EXPECT_EQ(fed_since(from), Strings {});

    // Still the match screen, but with the last argument marking it as ended, and that alone makes
    // the same play acceptable.
    show("match", "", true);
    frame();
    EXPECT_FALSE(fed_by(R"({"type":"play","hero":"cirdtan"})").empty());
}

TEST_F(ShellRoadTest, APlayBeforeTheMatchCanBeDrawnWaitsForItsPacksAndPlaysOnce)
{
    playable = false;
    // Runs before the mark, so a post caused only by the packs going missing is not counted as an
    // answer to the play.
    frame();
    std::size_t const posts = mark();
    EXPECT_TRUE(host->heard(R"({"type":"play","hero":"cirdtan","mode":"bots"})"));
    EXPECT_TRUE(said("shell: play waits for the match's packs (preparing)"));
    frames(5);
    EXPECT_EQ(words(posts), Strings { "packs" }) << "one record, not one a frame";
    auto const record = last("packs");
    EXPECT_FALSE(record.get("playable").bool_or());
    EXPECT_EQ(fed_since(from), Strings {});

    playable = true;
    // The waiting play is taken up by a frame, not by a new message from the page.
    frame();
    Strings const fed = fed_since(from);
    ASSERT_FALSE(fed.empty());
    EXPECT_EQ(fed.front(), "page_start play");
    frames(3);
    // Comparing with the earlier list shows that the held play was cleared once it had been fed;
    // otherwise later frames would start it again.
    EXPECT_EQ(fed_since(from), fed) << "played once";

    // A leave drops a waiting play.
    playable = false;
    (void)host->heard(R"({"type":"play","hero":"cirdtan"})");
    (void)host->heard(R"({"type":"leave"})");
    EXPECT_TRUE(said("shell: the page leaves the play that waited for its packs"));
    playable = true;
    frames(2);
    // The list is still the one from the first play. So the leave fed nothing either: with a play
    // waiting it only drops that play, whereas with none waiting it feeds back_to_lobby.
    EXPECT_EQ(fed_since(from), fed);
}

TEST_F(ShellRoadTest, StartsAreRefusedWhileDownloading)
{
    // Set on a host that is already running, so the host has to ask this at the time of the start.
    // As with a play during a match, the message is taken and the page gets a refusal.
    host->update_owed = [] { return true; };
    EXPECT_TRUE(host->heard(R"({"type":"room_create"})"));
    EXPECT_TRUE(said("shell: room_create refused: downloading"));
    EXPECT_EQ(last("refused").get("code").string_or(), "downloading");
    EXPECT_EQ(fed_since(from), Strings {});
}

TEST_F(ShellRoadTest, ARenameWhileOfflineIsSentAfterTheNextSignInWithinTenSeconds)
{
    online = false;
    // Offline, the rename turns into a sign-in and is kept with the time it was asked. At 9
    // seconds the account reply releases it. `online` is still false then, so the reply is the
    // trigger and not the link hook.
    EXPECT_EQ(fed_by(R"({"type":"set_name","name":"Ayla"})"), Strings { "sign_in" });
    clock.advance_us(9'000'000);
    std::size_t const before = inputs.size();
    account(signed_in());
    EXPECT_EQ(fed_since(before), Strings { "rename Ayla" });

    (void)host->heard(R"({"type":"delete_account"})");
    // One millisecond over the ten seconds. The delete is dropped, so a sign-in much later can't
    // carry out something asked long before.
    clock.advance_us(10'001'000);
    std::size_t const later = inputs.size();
    account(signed_in());
    EXPECT_EQ(fed_since(later), Strings {}) << "asked too long ago";

    online = true;
    EXPECT_EQ(fed_by(R"({"type":"set_name","name":"Bora"})"), Strings { "rename Bora" });
}

TEST_F(ShellRoadTest, AsksSignInFirstWhileTheLinkIsDownExceptABuy)
{
    online = false;
    // A buy goes out alone, with no sign-in before it. Only the start of the text is compared, so
    // the fields the ask carries are left open here.
    Strings const buy = fed_by(R"({"type":"store_buy","good":"g1","price":40})");
    ASSERT_EQ(buy.size(), 1u);
    EXPECT_TRUE(buy[0].starts_with("account_ask {"));
    EXPECT_EQ(fed_by(R"({"type":"catalog"})"), (Strings { "sign_in", R"(account_ask {"type":"catalog"})" }));
    online = true;
    EXPECT_EQ(fed_by(R"({"type":"friends"})"), Strings { R"(account_ask {"type":"friends"})" });
}

TEST_F(ShellRoadTest, ACallIntoARoomStartsTheRoomAndAnInvitationIntoAPartyIsAsked)
{
    auto invited = [](std::string code, std::string kind) {
        return engine::Dict { { "type", "invited" },
            { "from", engine::Dict { { "code", code }, { "name", "N" }, { "face", "f" }, { "level", 3 } } },
            { "kind", kind }, { "members", engine::Array {} }, { "expires_ms", 1000 } };
    };
    // The page's party_accept names only the sender, so the host must have kept the invitation to
    // know whether it leads to a room or a party. Both are delivered first for that reason.
    account(invited("R1", "room"));
    account(invited("P1", "party"));
    EXPECT_EQ(fed_by(R"({"type":"party_accept","from":"R1"})"),
        (Strings { "page_start party_accept", "page_lobby", R"(account_ask {"from":"R1","type":"party_accept"})" }));
    EXPECT_EQ(fed_by(R"({"type":"party_accept","from":"P1"})"),
        Strings { R"(account_ask {"from":"P1","type":"party_accept"})" });
    // The first accept used up the kept invitation, so the host no longer knows that R1 meant a
    // room and just passes the ask on. The text is compared exactly, with `from` ahead of `type`,
    // unlike in the page's message.
    EXPECT_EQ(fed_by(R"({"type":"party_accept","from":"R1"})"),
        Strings { R"(account_ask {"from":"R1","type":"party_accept"})" })
        << "an invitation is taken once";
}

TEST_F(ShellRoadTest, TheHostsOwnAnswers)
{
    std::size_t const before = mark();
    (void)host->heard(R"({"type":"ping"})");
    (void)host->heard(R"({"type":"ping","echo":null})");
    (void)host->heard(R"({"type":"ping","echo":{"n":[1,2]}})");
    auto const pongs = posted();
    ASSERT_EQ(pongs.size(), before + 3);
    // A ping without an echo and one with a null echo must get different pongs, so the tests look
    // at whether the key is there and not only at its value.
    EXPECT_FALSE(pongs[before].contains("echo"));
    EXPECT_TRUE(pongs[before + 1].get("echo").is_null());
    EXPECT_TRUE(pongs[before + 1].contains("echo"));
    // Whole numbers in the echo come back as 1.0 and 2.0, so the echo returns the same values but
    // not the same text.
    EXPECT_EQ(engine::json::write(pongs[before + 2].get("echo")), R"({"n":[1.0,2.0]})");
    EXPECT_EQ(pongs[before].get("at_ms").int_or(), now_ms());

    EXPECT_TRUE(host->heard(R"({"type":"open_page","page":"support"})"));
    EXPECT_TRUE(host->heard(R"({"type":"open_store_page"})"));
    // The page may name a known page but not give an address. The refused one must not appear in
    // `opened`, which the next line compares in full.
    EXPECT_FALSE(host->heard(R"({"type":"open_page","page":"https://elsewhere.example/"})"));
    EXPECT_EQ(opened, (Strings { ShellHost::site_home() + "support/", "store" }));

    // The literal is raw, so the escapes are decoded by the JSON parser and the text really holds
    // control characters. They are removed, including the newline and U+0085, while the printable
    // [2J after the escape stays. Refused messages are treated differently: there the byte is
    // written out.
    EXPECT_TRUE(host->heard(R"({"type":"log","text":"a\u001b[2J\u0007b\nc\u0085d"})"));
    EXPECT_EQ(log.out.back(), "shell log: a[2Jbcd");

    int retried = 0;
    host->retry = [&] { ++retried; };
    EXPECT_TRUE(host->heard(R"({"type":"packs_retry"})"));
    EXPECT_TRUE(said("shell: the page asks the launch check again"));
    EXPECT_EQ(retried, 1);
}

}
