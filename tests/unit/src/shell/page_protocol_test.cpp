// The page protocol's checks and parsing, and its views as the shell host reads and builds messages through them.
// Every generated class is also walked by tests/unit/engine/view/meta_test.cpp.

#include "src/shell/page_protocol.h"

#include "engine/value/json.h"
#include "engine/view/meta.h"
#include "views/fixture/meta.h"
#include "views/page_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

namespace page = tavik::page;
namespace shell = tavik::shell;
using engine::Dict;
using engine::Value;

// Writes a message with its keys in the Dict's own order. With sorting off, a comparison also
// catches fields that parsing moved, and the output keeps ints (3) apart from reals (3.0), which
// shows what was converted.
std::string ordered_json(Dict const& d)
{
    engine::json::WriteOptions options;
    options.sort_keys = false;
    return engine::json::write(d, options);
}

// The two families are checked by different rules. A command is read leniently: a key it does not
// know passes, and a refusal shows the bad value. A reply is strict: an unknown key refuses it,
// and a refusal names just the kind of the value, as in "a String".
enum class Family { Command, Reply };

// One row drives two separate calls, the check on plain JSON and the parse of the text, so it
// states both the reason for a refusal and what the caller is left with.
struct Case {
    std::string_view text;
    // Part of the case because the same text can pass in one family and fail in the other:
    // {"type":"friends"} is a whole command, but as a reply it lacks its list of friends.
    Family family;
    // The reason wrong_command() or wrong_reply() gives for the text's plain JSON object; "" when it passes or
    // the text holds no object.
    std::string_view reason;
    // The parsed message in the text's key order: ints as 3, reals as 3.0; "{}" when the text is refused.
    std::string_view parsed;
};

constexpr auto CMD = Family::Command;
constexpr auto REPLY = Family::Reply;

// A "result" reply cut inside its one row of "mine", before the row's "k"; each case ends it.
constexpr std::string_view RESULT_HEAD
    = R"({"type":"result","result":{"mode":"bots","kind":"bots","map":"m","score":[3,1],"length":600,)"
      R"("best":{"id":"p","name":"N","hero":"h","look":"h.s","mine":true,"you":true,"bot":false},)"
      R"("theirs":[],"mine":[{"id":"p","name":"N","hero":"h","look":"h.s","d":0,"a":1,"dmg":9,"gold":5,)";

// JSON numbers arrive as reals, and parsing makes ints only of fields declared whole. In
// {"type":"room_size","size":2,"extra":2} "size" ends as 2, but "extra", which the tables do not
// know, stays 2.0. The ends of the int64 range differ for the same reason: 9223372036854775807 has
// no exact double and rounds up to 9223372036854775808, which is past the range and refused, while
// -9223372036854775808 is exact and passes.
Case const CASES[] = {
    // The envelope and its word.
    { R"({"type":"hello","x":1})", CMD, "", R"({"type":"hello","x":1.0})" },
    { R"({"type":"nope"})", CMD, "`type` `nope` is no word of the bridge", "{}" },
    { R"({"type":"nope"})", REPLY, "`type` a String is no word of the bridge", "{}" },
    { R"({"x":1})", CMD, "`type` null is no word of the bridge", "{}" },
    { R"({"x":1})", REPLY, "`type` a Nil is no word of the bridge", "{}" },
    { R"({"type":3})", CMD, "`type` 3.0 is no word of the bridge", "{}" },
    { R"({"type":["play"]})", REPLY, "`type` a Array is no word of the bridge", "{}" },
    { R"({"type":"ready","platform":"web"})", CMD, "`type` `ready` is no word of the bridge", "{}" },
    { R"({"type":"friends"})", CMD, "", R"({"type":"friends"})" },
    { R"({"type":"friends","code":"AB","n":2})", CMD, "", R"({"type":"friends","code":"AB","n":2.0})" },
    { R"({"type":"friends","friends":[],"recent":[]})", REPLY, "", R"({"type":"friends","friends":[],"recent":[]})" },
    { R"({"type":"friends"})", REPLY, "friends.friends is missing", "{}" },
    { R"({"type":"account_deleted"})", REPLY, "", R"({"type":"account_deleted"})" },
    { R"({"type":"left_behind","x":null})", REPLY, "left_behind: `x` is no field of it", "{}" },
    // Texts that hold no object.
    { "[1,2]", CMD, "", "{}" },
    { "7", REPLY, "", "{}" },
    { "", CMD, "", "{}" },
    { R"({"type":"hello")", CMD, "", "{}" },

    // Strict: a foreign key before anything else, at any depth; lenient lets it through untouched.
    { R"({"type":"net","online":true,"x":1})", REPLY, "net: `x` is no field of it", "{}" },
    { R"({"type":"net","x":1})", REPLY, "net: `x` is no field of it", "{}" },
    { R"({"type":"ready","platform":"web","build":"1"})", REPLY, "ready: `build` is no field of it", "{}" },
    { R"({"type":"ready","platform":"web"})", REPLY, "", R"({"type":"ready","platform":"web"})" },
    { R"({"type":"result","result":{"type":"x"}})", REPLY, "result.result: `type` is no field of it", "{}" },

    // Presence: always, may be absent, may be null; "any" passes null everywhere.
    { R"({"type":"play","hero":"h"})", CMD, "", R"({"type":"play","hero":"h"})" },
    { R"({"type":"play","look":"h.s"})", CMD, "play.hero is missing", "{}" },
    { R"({"type":"play","hero":"h","auto_leave_ms":null})", CMD, "",
        R"({"type":"play","hero":"h","auto_leave_ms":null})" },
    { R"({"type":"play","hero":"h","size":null})", CMD, "play.size: null is no whole number", "{}" },
    { R"({"type":"ping","echo":null})", CMD, "", R"({"type":"ping","echo":null})" },
    { R"({"type":"ping","echo":{"n":[1,{"t":2}]}})", CMD, "", R"({"type":"ping","echo":{"n":[1.0,{"t":2.0}]}})" },
    { R"({"type":"device_set","key":"hero","value":null})", CMD, "",
        R"({"type":"device_set","key":"hero","value":null})" },
    { R"({"type":"device_set","key":"hero"})", CMD, "device_set.value is missing", "{}" },
    { R"({"type":"pong","echo":null})", REPLY, "", R"({"type":"pong","echo":null})" },
    { R"({"type":"pong","echo":[true,"x",1.5]})", REPLY, "", R"({"type":"pong","echo":[true,"x",1.5]})" },
    { R"({"type":"account","account":null})", REPLY, "", R"({"type":"account","account":null})" },
    { R"({"type":"account","why":"deleted"})", REPLY, "", R"({"type":"account","why":"deleted"})" },
    { R"({"type":"account","account":{"id":"a","name":"N"}})", REPLY, "account.account.created_ms is missing", "{}" },
    { R"({"type":"maintenance","until_ms":null})", REPLY, "", R"({"type":"maintenance","until_ms":null})" },

    // Words.
    { R"({"type":"play","hero":"h","mode":"pvp"})", CMD, R"(play.mode: "pvp" is none of ["bots", "practice"])", "{}" },
    { R"({"type":"play","hero":"h","mode":"race"})", CMD, R"(play.mode: "race" is none of ["bots", "practice"])",
        "{}" },
    { R"({"type":"play_pvp","mode":"anything"})", CMD, "", R"({"type":"play_pvp","mode":"anything"})" },
    { R"({"type":"device_set","key":"volume","value":1})", CMD,
        R"(device_set.key: "volume" is none of ["lang", "firstOpen", "hero", "face", "worn", "mode", "settings", )"
        R"("name"])",
        "{}" },
    { R"({"type":"front","who":"game"})", CMD, "", R"({"type":"front","who":"game"})" },
    { R"({"type":"perf","fps":59,"front":"page","footprint_mb":-1})", REPLY,
        R"(perf.front: a String is none of ["host", "game"])", "{}" },
    { R"({"type":"perf","fps":59,"front":"host","footprint_mb":-1})", REPLY, "",
        R"({"type":"perf","fps":59.0,"front":"host","footprint_mb":-1})" },
    { R"({"type":"room_status","code":"ABCD","team":0,"host":true,"seats":[{"side":0,"index":0,"kind":"open"}]})",
        REPLY, R"(room_status.seats[0].kind: a String is none of ["empty", "member", "bot", "closed"])", "{}" },

    // Whole numbers: converted in place after a pass; a fraction, or a whole real past the int64 range, is none.
    { R"({"type":"room_seat","side":1.0,"index":0.0,"put":"me"})", CMD, "",
        R"({"type":"room_seat","side":1,"index":0,"put":"me"})" },
    { R"({"type":"room_seat","side":1,"index":0.5,"put":"me"})", CMD, "room_seat.index: 0.5 is no whole number", "{}" },
    { R"({"type":"room_size","size":3.0})", CMD, "", R"({"type":"room_size","size":3})" },
    { R"({"type":"room_size","size":3.5})", CMD, "room_size.size: 3.5 is no whole number", "{}" },
    { R"({"type":"room_size","size":"3"})", CMD, R"(room_size.size: "3" is no whole number)", "{}" },
    { R"({"type":"room_size","size":1e19})", CMD, "room_size.size: 1e+19 is no whole number", "{}" },
    { R"({"type":"room_size","size":9223372036854775807})", CMD,
        "room_size.size: 9223372036854775808.0 is no whole number", "{}" },
    { R"({"type":"room_size","size":-9223372036854775808})", CMD, "",
        R"({"type":"room_size","size":-9223372036854775808})" },
    { R"({"type":"room_size","size":2,"extra":2})", CMD, "", R"({"type":"room_size","size":2,"extra":2.0})" },

    // Other shapes, with the value shown (lenient) or named (strict).
    { R"({"type":"log","text":{"b":1,"a":"x"}})", CMD, R"(log.text: {"b":1.0,"a":"x"} is no text)", "{}" },
    { R"({"type":"wish_set","good":"g","on":1})", CMD, "wish_set.on: 1.0 is no boolean", "{}" },
    { R"({"type":"perf","fps":"fast","front":"host","footprint_mb":-1})", REPLY, "perf.fps: a String is no number",
        "{}" },
    { R"({"type":"owned","goods":"g"})", REPLY, "owned.goods: a String is no list", "{}" },
    { R"({"type":"owned","goods":["a",2]})", REPLY, "owned.goods[1]: a float is no text", "{}" },
    { R"({"type":"mastery","heroes":[]})", REPLY, "mastery.heroes: a Array is no object", "{}" },
    { R"({"type":"versus","match":"m"})", REPLY, "versus.match: a String is no object", "{}" },

    // Paths through records, lists and maps; the first failure in table order, then in item and key order.
    { R"({"type":"store_buy","price":"x"})", CMD, "store_buy.good is missing", "{}" },
    { R"({"type":"catalog","now_ms":0,"prices":{"gem":5,"axe":"x"},"was":{},"ends_ms":{},)"
      R"("today":{"until_ms":1,"hours":2,"stalls":[]}})",
        REPLY, "catalog.prices.axe: a String is no whole number", "{}" },
    { R"({"type":"catalog","now_ms":0,"prices":{},"was":{},"ends_ms":{},)"
      R"("today":{"until_ms":1,"hours":2,"stalls":[]}})",
        REPLY, "",
        R"({"type":"catalog","now_ms":0,"prices":{},"was":{},"ends_ms":{},)"
        R"("today":{"until_ms":1,"hours":2,"stalls":[]}})" },
    { R"({"type":"catalog","now_ms":0,"prices":{},"was":{},"ends_ms":{},"today":{"until_ms":1,"hours":2}})", REPLY,
        "catalog.today.stalls is missing", "{}" },
    { R"({"type":"catalog","now_ms":0,"prices":{},"was":{},"ends_ms":{}})", REPLY, "catalog.today is missing", "{}" },
    { R"({"type":"mastery","heroes":{"h1":{"level":1,"points":2,"next":3},"h2":{"level":1,"points":2}}})", REPLY,
        "mastery.heroes.h2.next is missing", "{}" },
    { R"({"type":"letters","letters":[{"id":"l","from":"f","at_ms":0,"read":false,"title":{"az":"a"},)"
      R"("body":{"az":"a","en":"e"}}]})",
        REPLY, "letters.letters[0].title.en is missing", "{}" },
    { R"({"type":"found_state","found":{"mode":"m","size":1,"left":1,"total":2,"state":"s","me":true,)"
      R"("seats":[{"mine":true,"in":false}]}})",
        REPLY, "",
        R"({"type":"found_state","found":{"mode":"m","size":1,"left":1,"total":2,"state":"s","me":true,)"
        R"("seats":[{"mine":true,"in":false}]}})" },
    { R"({"type":"rewards","rewards":{"xp":{"gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
      R"("mastery":{"hero":"h","gain":1,"level":1,"from":0,"to":1,"next":9,"up":false}}})",
        REPLY, "",
        R"({"type":"rewards","rewards":{"xp":{"gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
        R"("mastery":{"hero":"h","gain":1,"level":1,"from":0,"to":1,"next":9,"up":false}}})" },
    { R"({"type":"rewards","rewards":{"xp":{"gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
      R"("mastery":{"hero":"h","gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
      R"("dastan":{"gain":1,"from":0,"to":1,"per":10,"reached":null,"gift":null}}})",
        REPLY, "",
        R"({"type":"rewards","rewards":{"xp":{"gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
        R"("mastery":{"hero":"h","gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
        R"("dastan":{"gain":1,"from":0,"to":1,"per":10,"reached":null,"gift":null}}})" },
    { R"({"type":"rewards","rewards":{"xp":{"gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},)"
      R"("mastery":{"hero":"h","gain":1,"level":1,"from":0,"to":1,"next":9,"up":false},"dastan":{"gain":1,"to":1}}})",
        REPLY, "rewards.rewards.dastan.from is missing", "{}" },
};

// The "result" reply of the Part's example, and "won" in its three states.
struct ResultCase {
    std::string_view row_tail; // after RESULT_HEAD: the row's "k" and the rest of the reply
    // An empty reason also means that the parse must return a message; any other means that it
    // must return nothing.
    std::string_view reason;
};

// Each tail has to close what RESULT_HEAD left open: the row, the list "mine", the inner "result"
// and the reply. Paths start with the word of the message, so a bad "k" is at
// "result.result.mine[0].k": the reply, its field "result", the first row of "mine", and the key.
// "won" passes as null and when absent, but not as a text.
ResultCase const RESULT_CASES[] = {
    { R"("k":"two"}]}})", "result.result.mine[0].k: a String is no whole number" },
    { R"("k":2}],"won":null}})", "" },
    { R"("k":2}]}})", "" },
    { R"("k":2}],"won":"yes"}})", "result.result.won: a String is no boolean" },
    { R"("k":2,"x":0}]}})", "result.result.mine[0]: `x` is no field of it" },
};

// Picks the check for the family. It gives "" for a message that passes and otherwise the first
// reason found.
std::string wrong(Family family, Dict const& message)
{
    return family == CMD ? shell::wrong_command(message) : shell::wrong_reply(message);
}

// Picks the parser for the family. It takes the raw text and not a Dict, since parsing covers the
// JSON step, the check and the conversion of whole numbers. A refusal at any step comes back as an
// empty Dict.
Dict parse(Family family, std::string_view text)
{
    return family == CMD ? shell::parse_command(text) : shell::parse_reply(text);
}

TEST(PageProtocol, MessagesOfBothFamilies)
{
    for (auto const& c : CASES) {
        // The family is part of the trace because some texts are in the table once for each, and
        // the text alone would not tell which row failed.
        SCOPED_TRACE(std::string(c.family == CMD ? "command " : "reply ") + std::string(c.text));
        // Plain JSON with nothing converted, so the check sees reals such as 3.0 where the parsed
        // message will have 3.
        auto const plain = engine::json::parse_dict(c.text);
        // A text with no object in it gives the check nothing to look at, so its reason counts as
        // "" and only the parse below shows that it is refused.
        EXPECT_EQ(plain.ok() ? wrong(c.family, plain.value()) : "", c.reason);
        // An empty Dict is written as "{}", so refused messages and accepted ones go through the
        // same comparison.
        EXPECT_EQ(ordered_json(parse(c.family, c.text)), c.parsed);
    }
    for (auto const& c : RESULT_CASES) {
        std::string const text = std::string(RESULT_HEAD) + std::string(c.row_tail);
        SCOPED_TRACE(text);
        // The value is taken without asking whether the parse went well, so each tail must
        // complete the head to valid JSON.
        EXPECT_EQ(shell::wrong_reply(engine::json::parse_dict(text).value()), c.reason);
        // Ties the parser to the check: it must return nothing exactly when the check has a
        // reason.
        EXPECT_EQ(shell::parse_reply(text).empty(), !c.reason.empty());
    }
}

TEST(PageProtocol, ParsedRepliesHoldWholeNumbersAtEveryDepth)
{
    // The head's own numbers are written without a fraction and this "k" as 2.0. Both forms are
    // reals after the JSON step, so each must be converted to become an int.
    auto const result = shell::parse_reply(std::string(RESULT_HEAD) + R"("k":2.0}]}})");
    ASSERT_FALSE(result.empty());
    page::PageReply::Result const view(result);
    // This row lies inside a list, inside a record, inside the reply, so an int in it shows that
    // the conversion goes all the way down.
    auto const& row = view.result().mine().at(0);
    EXPECT_TRUE(row.d().get("k").is_int());
    EXPECT_TRUE(row.d().get("d").is_int());
    // The view's d() returns the Dict under it, so the field named "d" is read through d_()
    // instead.
    EXPECT_EQ(row.d_(), 0);
    // Here the whole numbers are the items of a list and not fields of a record, which is another
    // path for the conversion.
    EXPECT_TRUE(view.result().d().get("score").if_array()->get(1).is_int());

    auto const mastery = shell::parse_reply(R"({"type":"mastery","heroes":{"h1":{"level":4,"points":2,"next":3}}})");
    // "heroes" is a map with free keys, so an entry is asked for by its key and comes as an
    // optional: "h1" has a value, and "h2", which the reply lacks, has none.
    auto const hero = page::PageReply::Mastery(mastery).heroes_at("h1");
    ASSERT_TRUE(hero.has_value());
    EXPECT_TRUE(hero->d().get("level").is_int());
    EXPECT_FALSE(page::PageReply::Mastery(mastery).heroes_at("h2").has_value());

    // Values of "any" and of "float" fields stay as the text gave them.
    auto const gift = shell::parse_reply(R"({"type":"chapter_claimed","chapter":2,"gift":{"coins":5}})");
    // "chapter" is declared whole and becomes 2. The gift may be anything, so its coins stay 5.0,
    // although the text says 5 for them too.
    EXPECT_EQ(ordered_json(gift), R"({"type":"chapter_claimed","chapter":2,"gift":{"coins":5.0}})");
    auto const dastan = shell::parse_reply(R"({"type":"dastan","points":4,"claimed":[1,2],"season":null,"ends_ms":9})");
    // The fields declared whole are ints here, as are the items of "claimed", and the null season
    // is kept as a null and not dropped.
    EXPECT_EQ(ordered_json(dastan), R"({"type":"dastan","points":4,"claimed":[1,2],"season":null,"ends_ms":9})");
}

// Checking and converting are separate steps. Code that only calls wrong_command() on a Dict still
// holds reals afterwards, even in fields the check accepted as whole numbers; ints come from
// parse_command() and parse_reply().
TEST(PageProtocol, ChecksConvertNothing)
{
    auto command = engine::json::parse_dict(R"({"type":"room_size","size":3.0})").value();
    EXPECT_EQ(shell::wrong_command(command), "");
    EXPECT_TRUE(command.get("size").is_real());
}

TEST(PageProtocol, TextsPastTheLimitsParseToNothing)
{
    // "echo" may hold any value, so the shape check has no ground to refuse this command and the
    // depth alone decides.
    std::string deep = R"({"type":"ping","echo":)";
    for (std::size_t i = 0; i < shell::MAX_MESSAGE_DEPTH; ++i)
        deep += "[";
    // The outer object counts as a level too, so MAX_MESSAGE_DEPTH lists inside it make one level
    // too many.
    deep += std::string(shell::MAX_MESSAGE_DEPTH, ']') + "}";
    EXPECT_TRUE(shell::parse_command(deep).empty());
    // One level less holds.
    deep.erase(deep.find('['), 1);
    // An opening and a closing bracket must go together. With just one gone the text would be
    // broken JSON and would parse to nothing for another reason than its depth.
    deep.erase(deep.rfind(']'), 1);
    EXPECT_FALSE(shell::parse_command(deep).empty());

    std::string big = R"({"type":"log","text":")";
    // The letters alone fill the limit, so the few bytes of the envelope around them take the text
    // past it.
    big += std::string(shell::MAX_MESSAGE_BYTES, 'a') + "\"}";
    EXPECT_TRUE(shell::parse_command(big).empty());
    // The same command with a short text passes, which leaves the size as the one reason for the
    // refusal above.
    EXPECT_FALSE(shell::parse_command(R"({"type":"log","text":"a"})").empty());
}

// Replies the shell host builds with make() and the setters, checked as it checks each before posting.
TEST(PageProtocol, BuiltRepliesPassOrSayWhatTheyLack)
{
    // make() already puts in the "type" word, without which the check would refuse the message
    // before it looked at any field.
    auto perf = page::PageReply::Perf::make();
    // The frame rate is a plain number and may have a fraction. The footprint below is a whole
    // number, and -1 is allowed for it.
    perf.set_fps(59.5);
    perf.set_front(page::Glass::HOST);
    perf.set_footprint_mb(-1);
    EXPECT_EQ(shell::wrong_reply(perf.d()), "");

    auto ready = page::PageReply::Ready::make();
    ready.set_platform("web");
    // Open is a record inside a message and not a message itself, so it has no make() call here
    // and no "type" word; the strict check would refuse that word as a foreign key.
    page::Open open;
    open.set_at("result");
    open.set_size(2);
    ready.set_open(open);
    std::vector<std::string> const words(std::begin(page::SPOKEN), std::end(page::SPOKEN));
    // The list of spoken words goes to the page inside the ready reply, so the check walks each
    // item of it as a text.
    ready.set_words(words);
    EXPECT_EQ(shell::wrong_reply(ready.d()), "");

    // With no setter called only the word is there, and the reason names the field that is
    // lacking. The class has an underscore in its name, but the word in the message is plain
    // "packs".
    EXPECT_EQ(shell::wrong_reply(page::PageReply::Packs_::make().d()), "packs.state is missing");
    // A whole number held as an int is named by its own kind.
    Dict release { { "type", "release" }, { "release", 3 } };
    // Numbers that come from JSON text are reals and are called "a float". This one was put into
    // the Dict as an int by C++ code, so the reason names another kind.
    EXPECT_EQ(shell::wrong_reply(release), "release.release: a int is no text");
    auto account = page::PageReply::Account::make();
    // Null is a real value for this field, so the message passes the check, while on the view
    // account() gives a null pointer and has_account() is false.
    account.set_account(nullptr);
    EXPECT_EQ(shell::wrong_reply(account.d()), "");
    EXPECT_EQ(account.account(), nullptr);
    EXPECT_FALSE(account.has_account());
}

// The views read what the check let through, under their renamed properties.
TEST(PageProtocol, ViewsReadParsedCommands)
{
    auto const accept = shell::parse_command(R"({"type":"friend_accept","friend":"QX12"})");
    // `friend` is a C++ keyword, so the accessor has an underscore added; the key in the message
    // stays "friend".
    EXPECT_EQ(page::PageCommand::FriendAccept(accept).friend_(), "QX12");
    auto const table = shell::parse_command(R"({"type":"match_table","match":"m7"})");
    EXPECT_EQ(page::PageCommand::MatchTable(table).match_(), "m7");
    auto const play = shell::parse_command(R"({"type":"play","hero":"h","auto_leave_ms":null,"size":2.0})");
    page::PageCommand::Play const view(play);
    // The key is in the message, but its value is null, and has_auto_leave_ms() is false as it
    // would be for a missing key. It tells whether there is a value to use, not whether the key
    // was sent.
    EXPECT_FALSE(view.has_auto_leave_ms());
    // Without a value the accessor gives 0, the same as for a 0 that was really sent, so code that
    // cares about the difference must ask has_auto_leave_ms() first.
    EXPECT_EQ(view.auto_leave_ms(), 0);
    EXPECT_TRUE(view.has_size());
    EXPECT_EQ(view.size(), 2);
    EXPECT_FALSE(view.has_mode());
    // Shows that make() writes the word of its own class into "type".
    EXPECT_EQ(page::PageCommand::Play::make().d().get("type").string_or(), page::PageCommand::PLAY);
}

// SPOKEN is every word of both families but the five the game does not speak yet, each once.
TEST(PageProtocol, SpokenWords)
{
    // The expected words come from the generated tables, so a word added to either family fails
    // this test until it is put into SPOKEN or into the exceptions below.
    auto const& module = page::module_meta();
    std::vector<std::string_view> expected;
    for (auto const* name : { "PageCommand", "PageReply" }) {
        for (auto const& v : engine::view::find_union(module, name)->words) {
            // A word that the game starts to speak must leave this list and enter SPOKEN together,
            // and the count below goes up with it.
            bool const unspoken = v.word == "ehsen" || v.word == "set_face" || v.word == "lesson_start"
                || v.word == "ehsen_given" || v.word == "lesson_ready";
            // A word may belong to both families, as "friends" does, and must still be expected
            // once.
            if (!unspoken && std::find(expected.begin(), expected.end(), v.word) == expected.end())
                expected.push_back(v.word);
        }
    }
    std::vector<std::string_view> spoken(std::begin(page::SPOKEN), std::end(page::SPOKEN));
    // The comparison below would still hold if a word vanished from the tables and from SPOKEN
    // together; the fixed count catches that.
    EXPECT_EQ(spoken.size(), 95u);
    // SPOKEN has an order of its own, so both lists are sorted first. A word listed twice in
    // SPOKEN still fails, since the expected list holds each word once.
    std::sort(expected.begin(), expected.end());
    std::sort(spoken.begin(), spoken.end());
    EXPECT_EQ(spoken, expected);
}

// The check itself, over the fixture's messages: presences and shapes that no page message uses.
TEST(PageProtocol, ChecksAnyFamilyByItsTables)
{
    auto const& fixture = tavik::fixture::module_meta();
    // wrong_message() gets no flag for strictness: it follows the tables of the union it is given.
    // "Message" is checked as replies are and "Ask" as commands are.
    auto const& strict = *engine::view::find_union(fixture, "Message");
    auto const& lenient = *engine::view::find_union(fixture, "Ask");
    struct FixtureCase {
        std::string_view text;
        // Picks which of the two unions the text is checked against.
        bool strict;
        std::string_view reason;
    };
    // An unknown shape is a failure only once there is a value to check. The rows [[]] pass
    // because the inner list is empty, while [[1]] reaches the value at rows[0][0] and is refused
    // there. In the same way {"k":1} in "extra" fails at its key "k".
    FixtureCase const cases[] = {
        // A key of presence "empty" passes "" and {} as if missing.
        { R"({"type":"tally","note":""})", true, "" },
        { R"({"type":"tally","note":{}})", true, "" },
        { R"({"type":"tally","note":3})", true, "tally.note: a float is no text" },
        { R"({"type":"tally","spot":""})", true, "" },
        { R"({"type":"tally","spot":{"x":1,"y":2}})", true, "" },
        { R"({"type":"tally","spot":{"z":1}})", true, "tally.spot: `z` is no field of it" },
        // A list of lists and a plain map hold values of no shape the check knows.
        { R"({"type":"tally","rows":[[]]})", true, "" },
        { R"({"type":"tally","rows":[[1]]})", true, "tally.rows[0][0]: no shape list<list>" },
        { R"({"type":"tally","extra":{"k":1}})", true, "tally.extra.k: no shape map" },
        { R"({"type":"hello","name":"n","echo":null,"result":{},"prior":null,"won":null})", true, "" },
        { R"({"type":"hello","name":"n","echo":1})", true, "hello.result is missing" },
        { R"({"type":"leave","echo":1})", false, "" },
        { R"({"type":"ping","echo":null})", false, "" },
        { R"({"kind":"ping"})", false, "`type` null is no word of the bridge" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The value is taken unasked here too, so each text must be a valid JSON object, even
        // where its message is wrong.
        auto const message = engine::json::parse_dict(c.text).value();
        EXPECT_EQ(shell::wrong_message(c.strict ? strict : lenient, message), c.reason);
    }
}

}
