/*
 * Plays whole matches without a scene or a link: options go in as JSON, commands go in as numbered
 * JSON, and each step's result is read back from the frame for the person's seat. Table carries
 * that loop, so a test says a few commands, runs some ticks and looks at the last frame. Commands
 * wait for the next step and are worked through in the order said, which lets one tick rank up an
 * ability and cast it. Two event kinds tell failures apart: "command_rejected" for a message that
 * is malformed or out of number, "refused" for a well-formed request the match does not allow.
 */
#include "native/house/match.h"

#include "engine/value/json.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace native::house {
namespace {

using engine::Dict;

// Marks the test failed on bad JSON but still answers an empty Dict, because a helper that returns
// a value cannot use ASSERT.
Dict parsed(std::string const& text)
{
    auto d = engine::json::parse_dict(text);
    EXPECT_TRUE(d.ok()) << text;
    return d.ok() ? d.value() : Dict {};
}

Options options_of(std::string const& json)
{
    auto o = parse_options(json);
    EXPECT_TRUE(o.ok()) << o.detail();
    return o.ok() ? o.value() : Options {};
}

// A match with the person's seat driven by numbered commands.
struct Table {
    // The owned list stands apart from the options, so the options text cannot by itself claim a
    // skin. When opening fails, match stays null and the failure is recorded with its reason.
    explicit Table(std::string const& json, std::vector<std::string> const& owned = {})
    {
        auto opened = Match::open(options_of(json), owned);
        EXPECT_TRUE(opened.ok()) << opened.detail();
        if (opened.ok())
            match = std::move(opened.value());
    }

    // Fields is a raw piece of JSON without a leading comma, such as "slot":"q" with its quotes.
    // The number grows before it is used, so the first command is 1, and each later one is higher
    // than the last, as the match demands.
    void say(std::string const& what, std::string const& fields = {})
    {
        match->command(PLAYER_SEAT,
            fmt::format(
                R"({{"type":"command","seq":{},"do":"{}"{}{}}})", ++seq, what, fields.empty() ? "" : ",", fields));
    }

    // Runs ticks; answers the last tick frame with the events of every tick run joined.
    Dict run(int ticks = 1)
    {
        engine::Array heard;
        Dict last;
        for (int i = 0; i < ticks; ++i) {
            match->step();
            last = parsed(match->tick_frame(PLAYER_SEAT));
            for (auto const& e : *last.get("events").if_array())
                heard.push_back(e);
        }
        // An event is told only in the frame of its own tick, so the last frame alone would lose
        // the earlier ones. Everything else in the answer, such as casts and landings, is the
        // state at the last tick only.
        last.set("events", heard);
        return last;
    }

    // Answers a copy, so it stays valid after later ticks replace the frame. Heroes carry their
    // seat number as unit id: 1 is the person, 2 the first bot.
    static Dict unit(Dict const& frame, std::int64_t id)
    {
        for (auto const& u : *frame.get("units").if_array()) {
            if (u.if_dict()->get("id").number_or() == id)
                return *u.if_dict();
        }
        return {};
    }

    static Dict slot(Dict const& frame, std::string_view word)
    {
        for (auto const& s : *frame.get("slots").if_array()) {
            if (s.if_dict()->get("slot").string_or() == word)
                return *s.if_dict();
        }
        return {};
    }

    static std::vector<std::string> kinds(Dict const& frame)
    {
        std::vector<std::string> out;
        for (auto const& e : *frame.get("events").if_array())
            out.emplace_back(e.if_dict()->get("kind").string_or());
        return out;
    }

    static bool has_kind(Dict const& frame, std::string_view kind)
    {
        for (auto const& k : kinds(frame)) {
            if (k == kind)
                return true;
        }
        return false;
    }

    std::unique_ptr<Match> match;
    int seq { 0 };
};

// Practice lets the tools be used, and still bots keep the other side from disturbing a test that
// counts events or measures a walk.
constexpr char const* PRACTICE = R"({"seed":7,"hero":"ildirim","practice":true,"still_bots":true})";

// Refusals come in two stages. parse_options turns away text of the wrong shape and gives a short
// code in why() besides the sentence; Match::open turns away well-shaped options that name
// something unknown or ask for an impossible seating. The second table therefore needs texts that
// pass the first stage.
TEST(HouseOptions, RefusesWhatCannotBePlayed)
{
    struct Case {
        char const* json;
        char const* why;
        char const* detail; // a part of the sentence
    } const cases[] = {
        { "[1]", "bad_json", "object" },
        { R"({"seed":1.5})", "bad_options", "seed" },
        { R"({"bots":[{"hero":"qaya","side":"left"}]})", "bad_options", "bots[0]" },
        { R"({"size":6})", "bad_options", "size" },
        { R"({"storm":{"heroes":["qaya"]}})", "bad_options", "storm" },
        { R"({"storm":{"heroes":["qaya"],"keys":["z"]}})", "bad_options", "storm.keys" },
        { R"({"hero":7})", "bad_options", "hero" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        auto o = parse_options(c.json);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.why(), c.why);
        EXPECT_NE(o.detail().find(c.detail), std::string::npos) << o.detail();
    }

    struct Opening {
        char const* json;
        char const* detail;
    } const openings[] = {
        { R"({"hero":"nobody"})", "no hero 'nobody'" },
        { R"({"map":"moon"})", "no map 'moon'" },
        { R"({"mode":"race"})", "no mode 'race' here" },
        { R"({"bots":[{"hero":"ghost","side":"theirs"}]})", "no hero 'ghost'" },
        { R"({"storm":{"heroes":["qaya","kulek","dalga"],"keys":["q"]}})", "even number" },
        { R"({"storm":{"heroes":["qaya","kulek"],"keys":[]}})", "at least one key" },
        { R"({"bots":[{"hero":"qaya","side":"mine"},{"hero":"qaya","side":"mine"},{"hero":"qaya","side":"mine"},{"hero":"qaya","side":"mine"},{"hero":"qaya","side":"mine"}]})",
            "at most 5 seats a side" },
    };
    // In the last case five bots on "mine" join the person already seated there, which makes six
    // on a side that holds five.
    for (auto const& c : openings) {
        SCOPED_TRACE(c.json);
        auto m = Match::open(options_of(c.json));
        ASSERT_FALSE(m.ok());
        EXPECT_NE(m.detail().find(c.detail), std::string::npos) << m.detail();
    }
}

TEST(HouseMatch, OpensWithTheSeatsAsked)
{
    // A null mode counts as no mode given. Size 2 asks for two seats on each side, so four in all.
    Table table(
        R"({"seed":1,"name":"Ada","hero":"qaya","bots":[{"hero":"kulek","side":"mine"}],"size":2,"mode":null})");
    Dict start = parsed(table.match->start_frame(PLAYER_SEAT));
    EXPECT_EQ(start.get("type").string_or(), "match_start");
    EXPECT_EQ(start.get("you").number_or(), 1);
    EXPECT_EQ(start.get("map").string_or(), "yinyang");
    auto const& roster = *start.get("roster").if_array();
    // The person, the named bot on the person's side, then sparring bots fill the other side to two.
    ASSERT_EQ(roster.size(), 4U);
    std::vector<std::string> seats;
    for (auto const& s : roster) {
        Dict const& d = *s.if_dict();
        seats.push_back(fmt::format("{}:{}:{}:{}", d.get("seat").number_or(), d.get("team").number_or(),
            d.get("hero").string_or(), d.get("bot").bool_or()));
    }
    // Each entry reads seat:team:hero:bot. Seats are numbered through the person's side first and
    // then the other, unlike a storm, where the sides alternate.
    EXPECT_EQ(seats,
        (std::vector<std::string> { "1:1:qaya:false", "2:1:kulek:true", "3:2:cirdtan:true", "4:2:cirdtan:true" }));
    EXPECT_EQ(roster[0].if_dict()->get("name").string_or(), "Ada");

    // A queue that names no bot still meets the sparring bot.
    Table alone(R"({"seed":1})");
    EXPECT_EQ(alone.match->seats(), 2);
}

// Compares 120 ticks of frames as raw text, so even a changed field order or the last digit of a
// number counts as a difference. Anything drawn from the real clock, or from an unseeded random
// source, would break it.
TEST(HouseMatch, SameOptionsAndCommandsGiveTheSameFrames)
{
    auto play = [](std::uint64_t seed) {
        Table table(fmt::format(
            R"({{"seed":{},"map":"sprint","bots":[{{"hero":"dalga","side":"theirs"}},{{"hero":"sahra","side":"mine"}}]}})",
            seed));
        std::string all;
        table.say("auto_attack", R"("on":true)");
        // The move is given before the 21st step in both runs. The tick at which a command arrives
        // is part of the input, so it has to be the same.
        for (int i = 0; i < 120; ++i) {
            if (i == 20)
                table.say("move", R"("x":4000,"y":500)");
            table.match->step();
            all += table.match->tick_frame(PLAYER_SEAT);
        }
        return all;
    };
    EXPECT_EQ(play(42), play(42));
}

// Runs 150 ticks, 7.5 s of match time, and gathers flags on the way, since a cast or strike shows
// in only some frames and a final look could miss it. The person gives no orders and, with no hero
// named, plays cirdtan.
TEST(HouseMatch, BotsWalkAttackAndCast)
{
    Table table(R"({"seed":11,"map":"sprint","bots":[{"hero":"qaya","side":"theirs"}]})");
    double start_x = Table::unit(table.run(), 2).get("x").number_or();
    bool walked = false;
    bool cast = false;
    bool struck = false;
    std::int64_t lowest = hero("cirdtan")->max_health;
    for (int i = 0; i < 150; ++i) {
        Dict frame = table.run();
        walked = walked || Table::unit(frame, 2).get("x").number_or() != start_x;
        for (auto const& c : *frame.get("casts").if_array())
            cast = cast || c.if_dict()->get("unit").number_or() == 2;
        struck = struck || !frame.get("strikes").if_array()->empty();
        // Keeps the lowest health seen and not the last, so healing later in the run cannot hide
        // that the bot did harm.
        lowest = std::min<std::int64_t>(lowest, *Table::unit(frame, 1).get("health").whole());
    }
    EXPECT_TRUE(walked);
    EXPECT_TRUE(cast);
    EXPECT_TRUE(struck);
    EXPECT_LT(lowest, hero("cirdtan")->max_health);
}

TEST(HouseMatch, WalksToAnOrderAndAcknowledgesIt)
{
    Table table(PRACTICE);
    // One tick without orders gives a resting position to measure from, so the ten ticks that
    // follow are all walking time.
    Dict before = Table::unit(table.run(), 1);
    table.say("move", R"("x":-40000,"y":3000)");
    Dict frame = table.run(10);
    Dict after = Table::unit(frame, 1);
    EXPECT_EQ(frame.get("ack").number_or(), 1);
    EXPECT_TRUE(after.get("walking").bool_or());
    EXPECT_EQ(after.get("doing").if_dict()->get("legs").if_dict()->get("kind").string_or(), "walking");
    // Ten ticks at 3300 mm/s cover 1650 mm.
    double moved = std::hypot(after.get("x").number_or() - before.get("x").number_or(),
        after.get("y").number_or() - before.get("y").number_or());
    EXPECT_NEAR(moved, 1650, 2);

    // A number already acknowledged is refused and changes nothing.
    table.match->command(PLAYER_SEAT, R"({"type":"command","seq":1,"do":"stop"})");
    // Neither message goes through say(), so the table's own count is untouched. The reused number
    // 1 and the text that is no JSON each give one rejection, and the walk goes on: the "stop"
    // inside the first was not obeyed.
    table.match->command(PLAYER_SEAT, "not json");
    frame = table.run();
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "command_rejected", "command_rejected" }));
    EXPECT_TRUE(Table::unit(frame, 1).get("walking").bool_or());
}

TEST(HouseMatch, RanksFollowTheLevel)
{
    Table table(PRACTICE);
    Dict frame = table.run();
    EXPECT_TRUE(Table::slot(frame, "q").get("rankable").bool_or());
    EXPECT_FALSE(Table::slot(frame, "r").get("rankable").bool_or()) << "R waits for level 6";
    // Rankable and state are separate answers: an ability with no rank is locked even while a
    // point could be spent on it.
    EXPECT_EQ(Table::slot(frame, "q").get("state").string_or(), "locked");

    table.say("rank_up", R"("slot":"r")");
    frame = table.run();
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "refused" }));

    // The tool and the five rank-ups all run in one tick. It works only because the level is
    // raised first; the other way round, R would still be waiting for level 6.
    table.say("tool", R"("tool":"max_level")");
    for (char const* slot : { "r", "r", "r", "r", "q" })
        table.say("rank_up", fmt::format(R"("slot":"{}")", slot));
    frame = table.run();
    EXPECT_EQ(frame.get("hero").if_dict()->get("level").number_or(), MAX_LEVEL);
    EXPECT_EQ(Table::slot(frame, "r").get("rank").number_or(), R_RANKS);
    EXPECT_FALSE(Table::slot(frame, "r").get("rankable").bool_or());
    EXPECT_EQ(Table::slot(frame, "q").get("rank").number_or(), 1);
    EXPECT_EQ(Table::slot(frame, "q").get("state").string_or(), "ready");
    auto kinds = Table::kinds(frame);
    // Three ranks of R and one of Q make four; the fourth try at R is the single refusal.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "ability_ranked"), 4);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "refused"), 1) << "a fourth rank of R";
}

TEST(HouseMatch, CastsCoolDownUnlessTheToolIsOn)
{
    Table table(PRACTICE);
    table.say("rank_up", R"("slot":"q")");
    // Sent with the rank-up in the same tick, and accepted because the rank is already in place
    // when the cast is reached.
    table.say("cast", R"("slot":"q","x":0,"y":0)");
    Dict frame = table.run();
    ASSERT_EQ(frame.get("casts").if_array()->size(), 1U);
    EXPECT_EQ((*frame.get("casts").if_array())[0].if_dict()->get("state").string_or(), "winding");
    EXPECT_EQ(Table::slot(frame, "q").get("state").string_or(), "busy");

    // The bolt's wind-up ends, a flight leaves and is gone within a few hundred ms.
    frame = table.run(3);
    EXPECT_EQ(frame.get("flights").if_array()->size(), 1U);
    EXPECT_EQ(Table::slot(frame, "q").get("state").string_or(), "cooling");
    int lived = 0;
    // A flight of 10000 mm at 24000 mm/s takes about 417 ms, a little over eight 50 ms ticks, so
    // the bounds of 3 and 12 leave room on both sides. The limit of 40 ends the loop if the flight
    // never does.
    while (!frame.get("flights").if_array()->empty() && lived < 40) {
        frame = table.run();
        ++lived;
    }
    EXPECT_GT(lived, 3);
    EXPECT_LT(lived, 12) << "10000 mm at 24000 mm/s";
    // Read from the very frame in which the flight is gone: the landing is reported as the flight
    // leaves.
    EXPECT_EQ(frame.get("landings").if_array()->size(), 1U);

    table.say("cast", R"("slot":"q","x":0,"y":0)");
    frame = table.run();
    EXPECT_TRUE(Table::has_kind(frame, "refused"));
    EXPECT_TRUE(
        frame.get("casts").if_array()->empty() || Table::slot(frame, "q").get("state").string_or() == "cooling");

    table.say("tool", R"("tool":"cooldowns_off","on":true)");
    frame = table.run();
    EXPECT_TRUE(frame.get("practice").if_dict()->get("cooldowns_off").bool_or());
    // Q was still cooling when the tool came on, so the tool also ends a cooldown already running
    // and does not just skip the next one.
    EXPECT_EQ(Table::slot(frame, "q").get("state").string_or(), "ready");
    table.say("cast", R"("slot":"q","x":0,"y":0)");
    frame = table.run(5);
    EXPECT_FALSE(Table::has_kind(frame, "refused"));
    EXPECT_EQ(Table::slot(frame, "q").get("cooldown").number_or(), 0);
}

// One cast opens a chain of three dashes: recast_left goes 2, 1, 0, and the cooldown is seen only
// after the last. The ten ticks between casts let each dash finish before the next is asked for.
TEST(HouseMatch, ADashRecastsThenCools)
{
    Table table(R"({"seed":3,"hero":"kulek","practice":true,"still_bots":true})");
    table.say("tool", R"("tool":"max_level")");
    table.say("rank_up", R"("slot":"w")");
    table.say("cast", R"("slot":"w","x":-30000,"y":0)");
    Dict frame = table.run();
    EXPECT_EQ(Table::slot(frame, "w").get("recast_left").number_or(), 2);
    // While dashing the legs are "carried", not "walking": the ability moves the unit, not a move
    // order.
    EXPECT_EQ(Table::unit(frame, 1).get("doing").if_dict()->get("legs").if_dict()->get("kind").string_or(), "carried");
    frame = table.run(10);
    table.say("cast", R"("slot":"w","x":-20000,"y":0)");
    frame = table.run(10);
    EXPECT_EQ(Table::slot(frame, "w").get("recast_left").number_or(), 1);
    table.say("cast", R"("slot":"w","x":-10000,"y":0)");
    frame = table.run(10);
    EXPECT_EQ(Table::slot(frame, "w").get("recast_left").number_or(), 0);
    EXPECT_EQ(Table::slot(frame, "w").get("state").string_or(), "cooling");
    EXPECT_FALSE(Table::has_kind(frame, "refused"));
    // Each dash's cast landed with it and has left the frames: nothing the dashes did stays alive.
    frame = table.run(10);
    EXPECT_TRUE(frame.get("casts").if_array()->empty()) << engine::json::write(frame.get("casts"));
}

// Holding is a state of its own between cast and cooldown, and "release" is the command that ends
// it. A unit's "doing" has separate entries for legs and hands; the beam takes the hands.
TEST(HouseMatch, AHeldBeamLastsUntilReleased)
{
    Table table(PRACTICE);
    table.say("tool", R"("tool":"max_level")");
    table.say("rank_up", R"("slot":"r")");
    table.say("cast", R"("slot":"r","x":0,"y":0)");
    Dict frame = table.run(4);
    EXPECT_EQ(Table::slot(frame, "r").get("state").string_or(), "held");
    EXPECT_TRUE(Table::slot(frame, "r").get("held").bool_or());
    Dict hands = *Table::unit(frame, 1).get("doing").if_dict()->get("hands").if_dict();
    EXPECT_EQ(hands.get("kind").string_or(), "channel");
    table.say("release", R"("slot":"r")");
    frame = table.run();
    EXPECT_EQ(Table::slot(frame, "r").get("state").string_or(), "cooling");
    // Nothing is held any more, so a second release is refused; its number is new, which is why it
    // is not rejected.
    table.say("release", R"("slot":"r")");
    frame = table.run();
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "refused" }));
}

// Casting E gives no effect at once but opens an arc of choices, and "choose" then turns the pick
// into a status. The arc is taken from the frame as soon as a choice is made, so a null arc means
// none is open.
TEST(HouseMatch, AChoiceArcOpensAndItsChoiceLasts)
{
    Table table(PRACTICE);
    table.say("rank_up", R"("slot":"e")");
    table.say("cast", R"("slot":"e","x":0,"y":0)");
    Dict frame = table.run();
    ASSERT_NE(frame.get("arc").if_dict(), nullptr);
    EXPECT_EQ(frame.get("arc").if_dict()->get("slot").string_or(), "e");
    EXPECT_EQ(frame.get("arc").if_dict()->get("choices").if_array()->size(), CHOICES.size());
    table.say("choose", R"("choice":"swift")");
    frame = table.run();
    EXPECT_EQ(frame.get("arc").if_dict(), nullptr);
    ASSERT_EQ(frame.get("statuses").if_array()->size(), 1U);
    EXPECT_EQ((*frame.get("statuses").if_array())[0].if_dict()->get("kind").string_or(), "buff");
    table.say("choose", R"("choice":"swift")");
    EXPECT_TRUE(Table::has_kind(table.run(), "refused")) << "no arc is open any more";
}

// Tries one tool that exists and one that does not, in both kinds of match. An ordinary match
// refuses both and has no "practice" entry in its frames; a practice match refuses only the
// unknown "teleport".
TEST(HouseMatch, ToolsBelongToPracticeMatches)
{
    Table table(R"({"seed":1})");
    table.say("tool", R"("tool":"undying","on":true)");
    table.say("tool", R"("tool":"teleport","on":true)");
    Dict frame = table.run();
    EXPECT_EQ(frame.get("practice").if_dict(), nullptr);
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "refused", "refused" }));

    Table practice(PRACTICE);
    practice.say("tool", R"("tool":"teleport","on":true)");
    practice.say("tool", R"("tool":"undying","on":true)");
    frame = practice.run();
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "refused", "practice_used" }));
    EXPECT_TRUE(frame.get("practice").if_dict()->get("undying").bool_or());
}

TEST(HouseMatch, AShortMapEndsAndSaysWhoWon)
{
    Table table(R"({"seed":5,"map":"sprint"})");
    int ticks = 0;
    // Steps the match directly, without reading frames, because only the ending matters. At 50 ms
    // a tick, the 12000 ms allowed below are at most 240 ticks, far under the bound of 1000.
    while (!table.match->ended() && ticks < 1000) {
        table.match->step();
        ++ticks;
    }
    ASSERT_TRUE(table.match->ended());
    EXPECT_LE(ticks * TICK_MS, 12000);
    Dict over = parsed(table.match->end_frame());
    EXPECT_EQ(over.get("type").string_or(), "game_over");
    EXPECT_EQ(over.get("rows").if_array()->size(), 2U);
    // The bot walked over and beat on the person's nexus, or the time ran out with it hurt.
    EXPECT_EQ(over.get("winner").number_or(), 2);
    // Stepping past the end must leave the clock alone, so a caller that steps once too often does
    // not change the result.
    std::int64_t t = table.match->now_ms();
    table.match->step();
    EXPECT_EQ(table.match->now_ms(), t) << "an ended match does not tick";
    EXPECT_TRUE(table.match->fault().empty());
}

// Nine ticks reach 450 ms and show no fault; the tenth reaches 500 ms and raises it. The whole
// sentence is compared, so the time in it is checked as well.
TEST(HouseMatch, TheFaultMapFaultsOnce)
{
    Table table(R"({"seed":5,"map":"sprint_fault"})");
    for (int i = 0; i < 9; ++i)
        table.match->step();
    EXPECT_TRUE(table.match->fault().empty());
    table.match->step();
    EXPECT_EQ(table.match->fault(), "the test map 'sprint_fault' raised its fault at t=500 ms, as it is made to");
}

// A storm names its heroes and keys in place of bots. Heroes take seats in the order listed, with
// the first two on opposite sides, and the repeated "q" in the keys is kept once, which leaves two
// keys for each seat.
TEST(HouseMatch, AStormSeatsItsHeroesAndTheyCastTheirKeys)
{
    Table table(
        R"({"seed":1058,"name":"Storm","storm":{"heroes":["ildirim","qaya","kulek","dalga"],"keys":["q","e","q"]}})");
    Dict start = parsed(table.match->start_frame(PLAYER_SEAT));
    auto const& roster = *start.get("roster").if_array();
    ASSERT_EQ(roster.size(), 4U);
    std::vector<std::string> heroes;
    for (auto const& s : roster) {
        heroes.emplace_back(s.if_dict()->get("hero").string_or());
        auto const& keys = *s.if_dict()->get("keys").if_array();
        ASSERT_EQ(keys.size(), 2U);
        EXPECT_EQ(keys[0].string_or(), "q");
        EXPECT_EQ(keys[1].string_or(), "e");
    }
    EXPECT_EQ(heroes, (std::vector<std::string> { "ildirim", "qaya", "kulek", "dalga" }));
    EXPECT_EQ(roster[0].if_dict()->get("team").number_or(), 1);
    EXPECT_EQ(roster[1].if_dict()->get("team").number_or(), 2);

    // Every seat plays itself, the person's too, with its keys only.
    std::set<std::string> keyed;
    // Places 0 and 2 in a hero's abilities are Q and E, the two keys this storm allows. Their ids
    // make up the set that every cast seen must belong to.
    for (auto const& id : heroes) {
        keyed.insert(std::string(hero(id)->abilities[0].id));
        keyed.insert(std::string(hero(id)->abilities[2].id));
    }
    std::set<std::string> cast;
    // At twenty ticks a second this is 40 s of match time, enough for the seats to cast on their
    // own; no command is sent. The match must still be open at the end.
    for (int i = 0; i < 20 * 40; ++i) {
        Dict frame = table.run();
        for (auto const& c : *frame.get("casts").if_array())
            cast.insert(std::string(c.if_dict()->get("ability").string_or()));
    }
    EXPECT_TRUE(cast.contains("ildirim_arc")) << "the person's seat casts too";
    EXPECT_GE(cast.size(), 4U);
    for (auto const& id : cast)
        EXPECT_TRUE(keyed.contains(id)) << id;
    EXPECT_FALSE(table.match->ended());
}

// A hundred ticks are 5 s. The bot here is named in the options, so standing still holds for
// chosen bots as well as for the sparring ones.
TEST(HouseMatch, StillBotsStandStill)
{
    Table table(R"({"seed":2,"practice":true,"still_bots":true,"bots":[{"hero":"sahra","side":"theirs"}]})");
    Dict first = Table::unit(table.run(), 2);
    Dict later = Table::unit(table.run(100), 2);
    EXPECT_EQ(first.get("x"), later.get("x"));
    EXPECT_FALSE(later.get("walking").bool_or());
}

// Covers three cases: the stock skin needs no owning, an unowned skin falls back to stock, and an
// owned one is worn.
TEST(HouseMatch, ASkinIsWornOnlyWhenOwned)
{
    Table stock(R"({"seed":1,"hero":"qaya","skin":"qaya_stock"})");
    EXPECT_EQ(Table::unit(stock.run(), 1).get("skin").string_or(), "qaya_stock");

    Table unowned(R"({"seed":1,"hero":"qaya","skin":"qaya_moss"})");
    Dict frame = unowned.run();
    EXPECT_EQ(Table::unit(frame, 1).get("skin").string_or(), "qaya_stock");
    // An unowned skin does not stop the match from opening. The refusal is kept and told in the
    // first tick's events, although no command was sent.
    EXPECT_EQ(Table::kinds(frame), (std::vector<std::string> { "refused" }));

    Table owned(R"({"seed":1,"hero":"qaya","skin":"qaya_moss"})", { "qaya_moss" });
    EXPECT_EQ(Table::unit(owned.run(), 1).get("skin").string_or(), "qaya_moss");
}

}
}
