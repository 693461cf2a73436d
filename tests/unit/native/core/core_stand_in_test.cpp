#include "native/core/core_stand_in.h"

#include "engine/io/file.h"
#include "engine/os/log.h"
#include "engine/value/json.h"
#include "native/core/frame_recorder.h"
#include "native/house/match.h"
#include "src/shell/page_protocol.h"
#include "tests/fakes/temp_dir.h"
#include "views/contract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <limits>
#include <string>
#include <vector>

namespace native::core {
namespace {

using engine::Array;
using engine::Dict;

// Copies the text into the buffer type that hear and hear_match are given, so a literal or a
// temporary frame can be passed without thinking about its lifetime.
engine::Bytes bytes(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

// Text that is no JSON object fails the test but does not stop it: the caller gets an empty Dict,
// and its later lookups fail as plain mismatches. A fatal gtest check is not possible here, as
// those need a function returning void.
Dict parsed(std::string_view text)
{
    auto d = engine::json::parse_dict(text);
    EXPECT_TRUE(d.ok()) << text;
    return d.ok() ? d.value() : Dict {};
}

// The stand-in core driven as the Core node drives it, with what its effects asked kept as words:
// "connect", "send <frame>", "match_connect <ws>", "match_send <frame>", "match_close", ...
struct Driver {
    CoreStandIn core;
    // The clock in milliseconds that goes with each input and each frame. It moves only when a
    // test changes it, so two calls in a row happen at the same instant.
    double now { 1000 };
    std::vector<std::string> effects;
    // Grows over the whole test and is not emptied by said(), so tests look at its end or search
    // all of it.
    std::vector<Dict> facts;

    // Keeps every fact, then turns those of kind "effect" into one word each, in the order the
    // core gave them. Each entry must be a Dict, because the pointer is used unchecked.
    void take(Array const& list)
    {
        for (auto const& f : list) {
            Dict const& d = *f.if_dict();
            facts.push_back(d);
            if (d.get("kind").string_or() != "effect")
                continue;
            std::string word(d.get("effect").string_or());
            if (word == "send" || word == "match_send")
                word += " " + std::string(d.get("frame").string_or());
            else if (word == "match_connect")
                word += " " + std::string(d.get("ws").string_or());
            else if (word == "remember_name")
                word += " " + std::string(d.get("name").string_or());
            effects.push_back(word);
        }
    }

    // Joins the kind and the extra fields into one input, hands it to the core at the present now
    // and sorts what comes back, so the next said() shows what this input asked for.
    void flow(std::string_view kind, Dict fields = {})
    {
        Dict input { { "kind", kind } };
        for (auto const& item : fields)
            input.set(item.key, item.value);
        take(core.flow(input, now));
    }
    void hear(std::string_view frame) { take(core.hear(bytes(frame), now)); }
    void hear_match(std::string_view frame) { take(core.hear_match(bytes(frame), now)); }

    // Gives the effects since the last call and forgets them. Tests also call it just to drop old
    // effects, so that a later check for an empty list speaks only of the newest input.
    std::vector<std::string> said()
    {
        auto out = std::move(effects);
        // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
        // before new effects are added.
        effects.clear();
        return out;
    }
    Dict frame() { return core.frame(now); }
    // Screen and page in one text. A screen without a page leaves the second half empty, hence
    // "guest/" but "page/opponents".
    std::string where()
    {
        return fmt::format("{}/{}", frame().get("screen").string_or(), frame().get("page").string_or());
    }

    // Guest to home: named, dialled, opened, welcomed.
    void home()
    {
        flow("submit_name", Dict { { "name", "Ada" } });
        flow("socket_opened");
        // KeepsTheSessionPrivatelyAndNeverSaysIt looks for this very token in the session file,
        // the log and the recording, so the two must be changed together.
        hear(R"({"type":"welcome","protocol_version":3,"client_id":1,"name":"Ada","session_token":"s-secret"})");
        // Drops the remembered name, the dial and the hello, so a test starts from home with no
        // effects waiting.
        said();
    }

    // Home to the search, with the hero.
    void search(std::string const& hero = "qaya", bool practice = false)
    {
        // Ends on the queueing screen. The queue frame it sends stays among the effects, so a test
        // that counts effects afterwards calls said() first.
        flow(practice ? "practice" : "play");
        flow("pick_opponents", Dict { { "opponents", "bots" } });
        flow("next");
        flow("choose_hero", Dict { { "hero", hero } });
        flow("lock_in");
    }
};

// A house match whose frames a driver hears.
struct Played {
    // The options must parse and open a match, since both values are read after their checks.
    // Fields left out take the house's defaults: {"seed":1} alone is enough.
    explicit Played(std::string const& options)
    {
        auto o = house::parse_options(options);
        EXPECT_TRUE(o.ok()) << o.detail();
        auto m = house::Match::open(o.value());
        EXPECT_TRUE(m.ok()) << m.detail();
        match = std::move(m.value());
    }
    std::string start() const { return match->start_frame(house::PLAYER_SEAT); }
    // Moves the house on by one step and gives the player's view of it. A step is 50 ms of match
    // time, so the first tick frame has t 50 and the fortieth t 2000.
    std::string step()
    {
        match->step();
        return match->tick_frame(house::PLAYER_SEAT);
    }
    // Open to the tests, which hand commands to the house through it. Nothing the core sends
    // reaches the house by itself.
    std::unique_ptr<house::Match> match;
};

// Gives a copy of the unit with this id, or an empty Dict when there is none, so a missing unit
// shows up as a failed comparison. The frame must hold a units list.
Dict unit_of(Dict const& frame, std::int64_t id)
{
    for (auto const& u : *frame.get("units").if_array()) {
        if (u.if_dict()->get("id").int_or() == id)
            return *u.if_dict();
    }
    return {};
}

TEST(CoreStandIn, WalksTheLobbyIntoAMatchAndHome)
{
    Driver d;
    EXPECT_EQ(d.where(), "guest/");
    d.flow("submit_name", Dict { { "name", "  Ada " } });
    // The spaces around the name are gone in what is remembered. The hello is not among these
    // effects: it waits until the socket has opened.
    EXPECT_EQ(d.said(), (std::vector<std::string> { "remember_name Ada", "connect" }));
    EXPECT_EQ(d.where(), "connecting/");
    d.flow("socket_opened");
    EXPECT_EQ(d.said(), (std::vector<std::string> { R"(send {"type":"hello","name":"Ada","protocol_version":3})" }));
    d.hear(R"({"type":"welcome","protocol_version":3,"client_id":1,"name":"Ada","session_token":"s-1"})");
    EXPECT_EQ(d.where(), "home/");

    d.flow("play");
    EXPECT_EQ(d.where(), "page/opponents");
    d.flow("pick_opponents", Dict { { "opponents", "bots" } });
    d.flow("set_side", Dict { { "side", 2 } });
    d.flow("next");
    EXPECT_EQ(d.where(), "page/pick_hero");
    d.flow("choose_hero", Dict { { "hero", "kulek" } });
    Dict pick = *d.frame().get("pick").if_dict();
    EXPECT_EQ(pick.get("chosen").string_or(), "kulek");
    EXPECT_EQ(pick.get("kit").if_array()->size(), 4U);
    d.flow("lock_in");
    EXPECT_EQ(d.where(), "queueing/");
    auto said = d.said();
    ASSERT_EQ(said.size(), 1U);
    // Side size 2 with the player on one side leaves three places for bots: two on theirs and one
    // on mine. None of them repeats the player's own kulek.
    EXPECT_EQ(said[0],
        R"(send {"type":"queue","opponents":"bots","bots":[{"hero":"cirdtan","side":"theirs"},{"hero":"ildirim","side":"theirs"},{"hero":"qaya","side":"mine"}],"hero":"kulek","skin":"kulek_stock","tent":null,"practice":false,"mode":"tavik","size":2})");

    // This match is opened from its own options, with one bot instead of the three queued. The
    // core must show what the start frame says, so the roster has two entries and not four.
    Played played(R"({"seed":1,"name":"Ada","hero":"kulek","bots":[{"hero":"cirdtan","side":"theirs"}]})");
    d.hear(played.start());
    d.hear(played.step());
    Dict frame = d.frame();
    EXPECT_EQ(d.where(), "match/");
    EXPECT_EQ(frame.get("me").int_or(), 1);
    EXPECT_EQ(frame.get("units").if_array()->size(), 4U) << "two heroes and two nexus";
    EXPECT_EQ(unit_of(frame, 1).get("character").string_or(), "kulek");
    EXPECT_EQ(unit_of(frame, 1).get("x").type(), engine::Type::Int) << "whole numbers stay whole";
    EXPECT_EQ(frame.get("slots").if_array()->size(), 4U);
    EXPECT_EQ(frame.get("map").if_dict()->get("id").string_or(), "yinyang");
    EXPECT_EQ(frame.get("roster").if_array()->size(), 2U);
    EXPECT_EQ(frame.get("t").int_or(), 50);
    EXPECT_FALSE(frame.get("ended").bool_or());
    EXPECT_EQ(frame.get("net").if_dict()->get("transport").string_or(), "websocket");
    EXPECT_EQ(frame.get("fog").if_dict()->get("eyes").if_array()->size(), 2U) << "the hero and its nexus";
    EXPECT_TRUE(frame.get("cues").if_dict()->contains("fired"));
    EXPECT_FALSE(d.core.match_link()) << "this match plays on the home link";

    // What the harnesses read, through the contract's views.
    tavik::contract::Frame view(frame);
    EXPECT_EQ(view.screen(), "match");
    ASSERT_EQ(view.units().size(), 4U);
    EXPECT_EQ(view.units()[0].character(), "kulek");
    EXPECT_EQ(view.units()[0].doing().legs().kind(), "standing");
    ASSERT_NE(view.map(), nullptr);
    EXPECT_EQ(view.map()->id(), "yinyang");
    EXPECT_EQ(view.slots()[3].slot(), "r");
    EXPECT_EQ(view.slots()[3].max_rank(), 3);
    EXPECT_EQ(view.roster()[1].hero(), "cirdtan");
    EXPECT_TRUE(view.roster()[1].bot());
    EXPECT_EQ(view.net().transport(), "websocket");
    EXPECT_EQ(view.scoreboard().mine().size(), 1U);
    EXPECT_TRUE(view.scoreboard().mine()[0].me());
    ASSERT_NE(view.fog(), nullptr);
    EXPECT_EQ(view.fog()->cols(), 120);

    d.flow("back_to_lobby");
    EXPECT_EQ(d.said(), (std::vector<std::string> { R"(send {"type":"leave_game"})" }));
    EXPECT_EQ(d.where(), "home/");
    // The home link is still open after leaving, so a tick already on its way can arrive. Taking
    // it would pull the player back into the match screen.
    d.hear(played.step());
    EXPECT_EQ(d.where(), "home/") << "what the left match still says is not taken";

    // Another name: the link closes, and a new dial says the new hello.
    d.flow("change_name");
    EXPECT_EQ(d.said(), (std::vector<std::string> { "close" }));
    EXPECT_EQ(d.where(), "guest/");
    d.flow("submit_name", Dict { { "name", "Bea" } });
    EXPECT_EQ(d.said(), (std::vector<std::string> { "remember_name Bea", "connect" }));
}

TEST(CoreStandIn, GoesOfflineWithANoticeAndDialsAgain)
{
    Driver d;
    d.flow("submit_name", Dict { { "name", "Ada" } });
    d.flow("socket_failed", Dict { { "why", "no answer" } });
    Dict frame = d.frame();
    EXPECT_EQ(d.where(), "offline/");
    EXPECT_EQ(frame.get("notice").string_or(), "no answer");
    d.said();
    // Stops one millisecond short of the wait, then adds the last one: the dial must come exactly
    // at REDIAL_HOME_MS, and not on an earlier tick.
    d.now += CoreStandIn::REDIAL_HOME_MS - 1;
    d.flow("tick");
    EXPECT_TRUE(d.said().empty());
    d.now += 1;
    d.flow("tick");
    EXPECT_EQ(d.said(), (std::vector<std::string> { "connect" }));
    EXPECT_EQ(d.where(), "connecting/");

    // A home link lost in a match on it ends the match.
    d.flow("socket_opened");
    // A welcome without a name, client id or protocol version is still enough to reach home and
    // queue from there.
    d.hear(R"({"type":"welcome","session_token":"s"})");
    d.search();
    Played played(R"({"seed":1})");
    d.hear(played.start());
    d.flow("socket_closed");
    EXPECT_EQ(d.where(), "offline/");
    EXPECT_EQ(d.frame().get("notice").string_or(), "the link to the server closed");
    // The units must leave the frame with the match; otherwise the offline screen would still
    // carry the last tick's world.
    EXPECT_FALSE(d.frame().contains("units"));
}

TEST(CoreStandIn, ARefusedModeSendsThePlayerHome)
{
    Driver d;
    d.home();
    d.search();
    d.hear(R"({"type":"error","code":"unknown_game","message":"This mode is not open yet."})");
    EXPECT_EQ(d.where(), "home/");
    EXPECT_EQ(d.frame().get("notice").string_or(), "This mode is not open yet.");
    auto replies = d.core.page_replies();
    // The refusal reaches the player twice: as the notice, with the server's message, and as a
    // page reply, with the code and the request it answers. wrong_reply gives an empty text for a
    // reply that fits the page protocol.
    EXPECT_EQ(replies, (native::Texts { R"({"type":"server_error","code":"unknown_game","of":"queue"})" }));
    EXPECT_EQ(tavik::shell::wrong_reply(parsed(replies[0])), "");
    // The call before took the replies out, so each is handed to the page once.
    EXPECT_TRUE(d.core.page_replies().empty());

    // A frame that does not read gives an "undecodable" fact and the core goes on.
    d.take(d.core.hear(bytes("not json"), d.now));
    EXPECT_EQ(d.facts.back().get("kind").string_or(), "undecodable");
}

TEST(CoreStandIn, AFrameThatDoesNotReadIsSaidWithItsTypeAndWhy)
{
    struct Case {
        std::string_view frame;
        std::string_view line;
    };
    // Each line is only the start of what must be logged, so a reason can be left open. 1e400 is
    // beyond a double, which spoils the whole frame although its type is still found. The second
    // has a space before the colon and breaks off early. The last holds a raw escape byte, which
    // JSON forbids inside a string; the log must show it as the characters \x1b, so that a
    // terminal does not act on it.
    Case const cases[] = {
        { R"({"type":"welcome","guest":1e400})", R"(core: a frame heard on the home link does not read (type "welcome") (bad_number))" },
        { R"({"type" : "match_start", "seed":[)", R"(core: a frame heard on the home link does not read (type "match_start") ()" },
        { "not json", "core: a frame heard on the home link does not read (" },
        { "{\"type\":\"\x1b[2J\",\"x\":1e400}", R"(core: a frame heard on the home link does not read (type "\x1b[2J") (bad_json))" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.frame);
        std::vector<std::string> errors;
        // The sink is shared by the whole process and writes into a local of this loop pass.
        engine::set_log_sink([&](engine::Channel channel, std::string_view line) {
            if (channel == engine::Channel::Error)
                errors.emplace_back(line);
        });
        CoreStandIn core;
        auto facts = core.hear(bytes(c.frame), 0);
        // Taken out before the checks below, because a failing ASSERT returns at once and would
        // leave the sink pointing at an errors list that is gone.
        engine::set_log_sink({});
        ASSERT_EQ(facts.size(), 1U);
        EXPECT_EQ(facts[0].if_dict()->get("kind").string_or(), "undecodable");
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].substr(0, c.line.size()), c.line);
        // The prefix may stop inside the reason, so this makes sure the bracket is closed at the
        // end.
        EXPECT_EQ(errors[0].back(), ')');
    }
}

TEST(CoreStandIn, CommandsAreNumberedAndTheirAcksTimeTheRoundTrip)
{
    Driver d;
    d.home();
    d.search("ildirim", true);
    Played played(R"({"seed":1,"hero":"ildirim","practice":true,"still_bots":true})");
    d.hear(played.start());
    d.hear(played.step());
    d.said();

    // Inspecting sends no command and uses up no number: the next order is still seq 1. It shows
    // only in the frame's inspect field.
    EXPECT_TRUE(d.core.press("inspect", {}, 2, d.now).empty());
    // The unit under the press is -1, meaning none, so the order is a move. Its place goes out in
    // whole numbers, 1200.4 as 1200.
    auto lines = d.core.press("order", { 1200.4, -300 }, -1, d.now);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], R"({"type":"command","seq":1,"do":"move","x":1200,"y":-300})");
    EXPECT_EQ(d.core.press("order", {}, 2, d.now),
        (native::Lines { R"({"type":"command","seq":2,"do":"attack","target":2})" }))
        << "a foe under the press";
    // An order on the player's own hero is sent as well and takes seq 3, which brings the pending
    // count below to three.
    EXPECT_EQ(d.core.press("order", {}, 1, d.now).size(), 1U);
    Dict frame = d.frame();
    EXPECT_EQ(frame.get("net").if_dict()->get("pending").int_or(), 3);
    EXPECT_EQ(frame.get("inspect").int_or(), 2);

    // These take seq 4, 5 and 6, in this order, so said[1] is number 5. The page's text "on" goes
    // out as a JSON true.
    d.flow("use_tool", Dict { { "tool", "max_level" }, { "on", "" }, { "at", "" } });
    d.flow("use_tool", Dict { { "tool", "cooldowns_off" }, { "on", "on" }, { "at", "" } });
    d.flow("rank_up", Dict { { "slot", "r" } });
    auto said = d.said();
    ASSERT_EQ(said.size(), 3U);
    EXPECT_EQ(said[1], R"(send {"type":"command","seq":5,"do":"tool","tool":"cooldowns_off","on":true})");
    // Five characters are cut off: the word "send" and its space, which Driver put before the
    // frame.
    for (auto const& line : said)
        played.match->command(house::PLAYER_SEAT, line.substr(5));
    // The move with seq 1 is handed over after 4 to 6, and 2 and 3 are not handed over at all.
    // Pending still falls to 0, so the acknowledgement follows the highest number heard; following
    // the latest one would leave five pending.
    for (auto const& line : { lines[0] })
        played.match->command(house::PLAYER_SEAT, line);
    // All six commands were sent at the same now, so the tick that acknowledges them comes exactly
    // 37 ms later, and that is the round trip shown.
    d.now += 37;
    d.hear(played.step());
    frame = d.frame();
    EXPECT_EQ(frame.get("net").if_dict()->get("pending").int_or(), 0) << "seq 6 acknowledges every one before it";
    EXPECT_EQ(frame.get("net").if_dict()->get("rtt_ms").int_or(), 37);
    EXPECT_TRUE(frame.get("practice").if_dict()->get("cooldowns_off").bool_or());
    EXPECT_EQ(frame.get("hero").if_dict()->get("level").int_or(), house::MAX_LEVEL);
    bool ranked = false;
    for (auto const& f : d.facts)
        ranked = ranked || f.get("kind").string_or() == "ability_ranked";
    EXPECT_TRUE(ranked) << "the house's events come out as facts";

    // A held slot casts on the way down and lets go on the way up; the others cast on the way up.
    EXPECT_EQ(d.core.slot("r", "down", "keys", { 10, 20 }, d.now),
        (native::Lines { R"({"type":"command","seq":7,"do":"cast","slot":"r","x":10,"y":20})" }));
    EXPECT_EQ(d.core.slot("r", "up", "keys", { 10, 20 }, d.now),
        (native::Lines { R"({"type":"command","seq":8,"do":"release","slot":"r"})" }));
    EXPECT_TRUE(d.core.slot("q", "down", "keys", { 0, 0 }, d.now).empty());
    EXPECT_EQ(d.core.slot("q", "up", "touch", { 5, 6 }, d.now).size(), 1U);
    EXPECT_TRUE(d.core.slot("i1", "up", "keys", {}, d.now).empty()) << "no arc is open";
    EXPECT_TRUE(d.core.slot("d", "up", "keys", {}, d.now).empty());
    // A stick at rest is still a command, so letting go of it reaches the house.
    EXPECT_EQ(d.core.stick(0, 0, d.now).size(), 1U);
    EXPECT_EQ(d.core.attack(true, d.now).size(), 1U);
}

TEST(CoreStandIn, AChoiceIsOfferedAsSoonAsItsAbilityIsCast)
{
    Driver d;
    d.home();
    d.search("dalga", true);
    Played played(R"({"seed":1,"hero":"dalga","practice":true,"still_bots":true})");
    d.hear(played.start());
    d.hear(played.step());
    EXPECT_TRUE(d.core.choice_arc(d.now).empty());
    // First command of this match, so seq 1. The core opens the arc from its own knowledge of the
    // ability, ahead of any tick.
    auto cast = d.core.slot("e", "up", "keys", { 0, 0 }, d.now);
    ASSERT_EQ(cast.size(), 1U);
    Dict arc = d.core.choice_arc(d.now);
    EXPECT_EQ(arc.get("slot").string_or(), "e") << "before the house has heard the cast";
    // While an arc is open, i1 picks from it and sends the choice; the arc then closes at once,
    // again without waiting for the house.
    auto choose = d.core.slot("i1", "up", "keys", {}, d.now);
    ASSERT_EQ(choose.size(), 1U);
    EXPECT_NE(choose[0].find(R"("choice":"swift")"), std::string::npos) << choose[0];
    EXPECT_TRUE(d.core.choice_arc(d.now).empty()) << "chosen";

    // A cast the house then refuses (the ability was never learned) shows no arc once its tick comes.
    d.core.slot("e", "up", "keys", { 0, 0 }, d.now);
    EXPECT_FALSE(d.core.choice_arc(d.now).empty());
    // The numbers must match the core's count: the first cast was 1, the choice 2 and the second
    // cast 3. The choice is not passed on, as the house only has to answer up to 3 for the core to
    // drop its guess.
    played.match->command(house::PLAYER_SEAT, cast[0]);
    played.match->command(house::PLAYER_SEAT, R"({"type":"command","seq":3,"do":"cast","slot":"e","x":0,"y":0})");
    d.hear(played.step());
    EXPECT_TRUE(d.core.choice_arc(d.now).empty());
}

TEST(CoreStandIn, AChoiceArcIsShownAndChosenFrom)
{
    Driver d;
    d.home();
    d.search("ildirim", true);
    Played played(R"({"seed":1,"hero":"ildirim","practice":true,"still_bots":true})");
    d.hear(played.start());
    // These go straight to the house, past the core, so the arc below can come only from the tick.
    // The ability must be ranked before it is cast, and both happen within the one step that
    // follows.
    played.match->command(house::PLAYER_SEAT, R"({"type":"command","seq":1,"do":"rank_up","slot":"e"})");
    played.match->command(house::PLAYER_SEAT, R"({"type":"command","seq":2,"do":"cast","slot":"e","x":0,"y":0})");
    d.hear(played.step());
    Dict arc = d.core.choice_arc(d.now);
    EXPECT_EQ(arc.get("slot").string_or(), "e");
    ASSERT_EQ(arc.get("choices").if_array()->size(), 3U);
    EXPECT_EQ(d.frame().get("choice_arc").if_dict()->get("slot").string_or(), "e");
    // The name i2 chooses from the open arc here, just as i1 did for the other hero.
    auto lines = d.core.slot("i2", "up", "keys", {}, d.now);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(R"("do":"choose","choice":"stone")"), std::string::npos) << lines[0];
}

TEST(CoreStandIn, AMatchLinkIsDialledAndRedialledWhileTheMatchIsHeld)
{
    Driver d;
    d.home();
    d.search();
    d.said();
    d.hear(
        R"({"type":"match_found","ticket":"m1-t","ws":"ws://127.0.0.1:1/match","at_host":"","at_port":0,"at_pin":""})");
    EXPECT_EQ(d.said(), (std::vector<std::string> { "match_connect ws://127.0.0.1:1/match" }));
    d.flow("match_opened");
    // The ticket from match_found is sent back as it came, and only once the match link is open.
    EXPECT_EQ(d.said(), (std::vector<std::string> { R"(match_send {"type":"join_match","ticket":"m1-t"})" }));
    EXPECT_TRUE(d.core.match_link());
    Played played(R"({"seed":1,"hero":"qaya"})");
    d.hear_match(played.start());
    d.hear_match(played.step());
    EXPECT_EQ(d.where(), "match/");
    d.flow("rank_up", Dict { { "slot", "q" } });
    // With a match link of its own, the match takes its commands there: match_send instead of the
    // home link's send.
    EXPECT_TRUE(d.said().front().starts_with(R"(match_send {"type":"command")"));

    // The start was heard on this link, so its loss keeps the seat: the core dials again at once
    // and counts down from 30 s. This first dial is not yet a failed one.
    d.flow("match_closed");
    Dict held = *d.frame().get("reconnecting").if_dict();
    EXPECT_EQ(held.get("left_s").int_or(), 30);
    EXPECT_EQ(held.get("failed_dials").int_or(), 0);
    EXPECT_TRUE(d.core.resuming_a_seat());
    EXPECT_EQ(d.said(), (std::vector<std::string> { "match_connect ws://127.0.0.1:1/match" }));
    d.flow("match_failed", Dict { { "why", "no answer" } });
    // The next dial is due 1000 ms after the last, so 999 gives none and one more gives it. That
    // second also comes off the countdown, 30 to 29, and the failure reported above makes
    // failed_dials 1.
    d.now += 999;
    d.flow("tick");
    EXPECT_TRUE(d.said().empty()) << "a second between dials";
    d.now += 1;
    d.flow("tick");
    EXPECT_EQ(d.said(), (std::vector<std::string> { "match_connect ws://127.0.0.1:1/match" }));
    EXPECT_EQ(d.frame().get("reconnecting").if_dict()->get("failed_dials").int_or(), 1);
    EXPECT_EQ(d.frame().get("reconnecting").if_dict()->get("left_s").int_or(), 29);
    d.flow("match_opened");
    // Hearing the start frame again is what the test takes as the match resumed; the screen stays
    // on the match throughout.
    d.hear_match(played.start());
    EXPECT_FALSE(d.frame().contains("reconnecting")) << "the match resumed";
    EXPECT_EQ(d.where(), "match/");

    // Away too long: the match is given up.
    d.flow("match_closed");
    d.said();
    // The full hold passes in one jump. The only effect is then match_close, with no further dial
    // beside it, although one would have been due by now.
    d.now += CoreStandIn::HOLD_MS;
    d.flow("tick");
    EXPECT_EQ(d.said(), (std::vector<std::string> { "match_close" }));
    EXPECT_EQ(d.where(), "home/");
    EXPECT_EQ(d.frame().get("notice").string_or(), "the match was lost: its link stayed away 30 s");
    auto replies = d.core.page_replies();
    EXPECT_EQ(replies, (native::Texts { R"({"type":"left_behind"})" }));
    EXPECT_EQ(tavik::shell::wrong_reply(parsed(replies[0])), "");
}

TEST(CoreStandIn, AMatchThatCannotBeReachedSendsThePlayerHome)
{
    // No start frame has been heard on the match link yet, so there is no seat to hold. Either
    // event ends the try at once and the server is told over the home link, unlike match_closed in
    // the test above.
    for (char const* end : { "match_failed", "match_closed" }) {
        SCOPED_TRACE(end);
        Driver d;
        d.home();
        d.search();
        d.hear(
            R"({"type":"match_found","ticket":"t","ws":"ws://127.0.0.1:1/match","at_host":"","at_port":0,"at_pin":""})");
        d.said();
        d.flow(end, Dict { { "why", "no answer" } });
        EXPECT_EQ(d.said(), (std::vector<std::string> { R"(send {"type":"leave_game"})" }));
        EXPECT_EQ(d.where(), "home/");
        // Only part of the notice is compared, which leaves room for the reason given with the
        // event.
        EXPECT_NE(d.frame().get("notice").string_or().find("the match could not be reached"), std::string::npos);
    }
}

TEST(CoreStandIn, AnEndedMatchGivesItsResult)
{
    Driver d;
    d.home();
    d.search("cirdtan");
    Played played(R"({"seed":5,"map":"sprint","name":"Ada"})");
    d.hear(played.start());
    // No length is assumed: the loop runs until the house ends the match, here by time. The result
    // comes from the end frame after it, not from the last tick.
    while (!played.match->ended())
        d.hear(played.step());
    d.hear(played.match->end_frame());
    Dict frame = d.frame();
    EXPECT_TRUE(frame.get("ended").bool_or());
    EXPECT_EQ(frame.get("winner").int_or(), 2);
    EXPECT_EQ(frame.get("ended_by").string_or(), "time");
    // The sizes are unsigned, so size() - 2 would wrap round on a shorter list.
    ASSERT_GE(d.facts.size(), 2U);
    // The end of the game is told first, and the result for the page is the last fact.
    EXPECT_EQ(d.facts[d.facts.size() - 2].get("kind").string_or(), "game_ended");
    Dict result = d.facts.back();
    EXPECT_EQ(result.get("kind").string_or(), "match_result");
    Dict reply = parsed(result.get("frame").string_or());
    EXPECT_EQ(tavik::shell::wrong_reply(reply), "") << "the page protocol's strict check";
    // keys() is compared as a list, so this pins the names and their order and lets no extra field
    // through; the checks on the view, the row and the best player do the same.
    EXPECT_EQ(reply.keys(), (std::vector<std::string> { "type", "result" }));
    Dict view = *reply.get("result").if_dict();
    EXPECT_EQ(view.keys(),
        (std::vector<std::string> { "won", "mode", "kind", "map", "score", "length", "best", "mine", "theirs" }));
    // Winner 2 is the other side, so the player lost. Comparing with a Value asks for a real false
    // in the field.
    EXPECT_EQ(view.get("won"), engine::Value(false));
    EXPECT_EQ(view.get("map").string_or(), "sprint");
    Dict row = *(*view.get("mine").if_array())[0].if_dict();
    EXPECT_EQ(row.keys(),
        (std::vector<std::string> { "id", "name", "hero", "look", "you", "bot", "k", "d", "a", "dmg", "gold" }));
    EXPECT_TRUE(row.get("you").bool_or());
    EXPECT_EQ(view.get("best").if_dict()->keys(),
        (std::vector<std::string> { "id", "name", "hero", "look", "mine", "you", "bot" }));
    EXPECT_TRUE(d.core.slot("q", "up", "keys", {}, d.now).empty()) << "an ended match takes no input";
    d.flow("back_to_lobby");
    EXPECT_EQ(d.where(), "home/");
}

TEST(CoreStandIn, TheFrameChangesNothing)
{
    Driver d;
    d.home();
    d.search("dalga", true);
    Played played(R"({"seed":1,"hero":"dalga","practice":true})");
    d.hear(played.start());
    d.hear(played.step());
    d.said();
    d.flow("match_closed"); // on the home link: nothing to hold
    // Draws the frame now, five seconds later and now again. If drawing moved any state along, the
    // middle call would leave its mark and the two texts would differ. No effects may come of it
    // either.
    std::string first = engine::json::write(d.frame());
    d.now += 5000;
    (void)d.frame();
    d.now -= 5000;
    EXPECT_EQ(engine::json::write(d.frame()), first);
    EXPECT_TRUE(d.said().empty());
}

TEST(CoreStandIn, OffersHeroesWithSkinsFromTheFirstCall)
{
    CoreStandIn core;
    Array picks = core.picks();
    ASSERT_GE(picks.size(), 3U);
    bool sparring = false;
    for (auto const& p : picks) {
        Dict const& hero = *p.if_dict();
        sparring = sparring || hero.get("id").string_or() == "cirdtan";
        Array const& skins = *hero.get("skins").if_array();
        // The second skin is read below, so each hero needs at least two; the stock one must come
        // first.
        ASSERT_GE(skins.size(), 2U);
        EXPECT_TRUE(skins[0].if_dict()->get("stock").bool_or());
        EXPECT_FALSE(skins[1].if_dict()->get("stock").bool_or());
    }
    EXPECT_TRUE(sparring);

    Dict looks = core.looks();
    Dict const& abilities = *looks.get("abilities").if_dict();
    ASSERT_NE(abilities.get("ildirim_arc").if_dict(), nullptr);
    EXPECT_EQ(abilities.get("ildirim_arc").if_dict()->get("effect").string_or(), "spark_bolt");

    Dict map = core.map("yinyang");
    ASSERT_EQ(map.get("bases").if_array()->size(), 2U);
    EXPECT_EQ((*map.get("bases").if_array())[0].if_dict()->get("spawn"), engine::Value(Array { -52000, 0 }));
    // An unknown map gives a Dict with an issue that names it.
    EXPECT_EQ(core.map("moon").get("issues"), engine::Value(Array { "no map 'moon'" }));
}

TEST(CoreStandIn, KeepsSettings)
{
    CoreStandIn core;
    Dict s = core.settings();
    for (auto key : { "order_button", "keys", "render_delay_ms", "volume", "muted", "aim_assist", "tap_aim",
             "attack_priority", "touch", "aim", "hud" })
        EXPECT_TRUE(s.contains(key)) << key;

    // All rows run on one core, in order, so a refused value must also leave the earlier one
    // alone: volume takes 40, refuses 140 and "loud", and is read as 40 afterwards. Values may
    // come as text or as numbers, and a name that is not known is refused.
    struct Case {
        char const* key;
        engine::Value value;
        bool taken;
    } const cases[] = {
        { "volume", "40", true },
        { "volume", "140", false },
        { "volume", "loud", false },
        { "muted", "true", true },
        { "muted", "yes", false },
        { "attack_priority", "lowest_hp", true },
        { "attack_priority", "random", false },
        { "order_button", "primary", true },
        { "aim_sensitivity", "70", true },
        { "aim_sensitivity", "0", false },
        { "aim_assist_preset", "gentle", true },
        { "aim_keys", "x", false },
        { "keys", "x", false },
        { "render_delay_ms", engine::Value(std::int64_t { 120 }), true },
        { "nothing", "1", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(core.set_setting(c.key, c.value), c.taken);
    }
    s = core.settings();
    EXPECT_EQ(s.get("volume").int_or(), 40);
    EXPECT_TRUE(s.get("muted").bool_or());
    // Set under the flat name aim_sensitivity, but read back inside the aim group.
    EXPECT_EQ(s.get("aim").if_dict()->get("sensitivity").int_or(), 70);
    EXPECT_EQ(s.get("aim").if_dict()->get("assist_preset").string_or(), "gentle");
    EXPECT_EQ(s.get("render_delay_ms").int_or(), 120);

    auto live = engine::json::parse(core.live_settings());
    ASSERT_TRUE(live.ok());
    Array const& list = *live->if_array();
    // Volume is looked up by place, so a setting added before it moves this index. Here both value
    // and default are texts, "40" and "80", while settings() gives whole numbers.
    Dict const& volume = *list[2].if_dict();
    EXPECT_EQ(volume.keys(), (std::vector<std::string> { "name", "value", "default" }));
    EXPECT_EQ(volume.get("name").string_or(), "volume");
    EXPECT_EQ(volume.get("value").string_or(), "40");
    EXPECT_EQ(volume.get("default").string_or(), "80");
}

TEST(CoreStandIn, KeepsTheSessionPrivatelyAndNeverSaysIt)
{
    tavik::test::TempDir dir;
    std::vector<std::string> logged;
    // Gathers the lines of all channels, not just errors, for the search at the end. It writes
    // into the local list above and is taken out before that list goes.
    engine::set_log_sink([&](engine::Channel, std::string_view line) { logged.emplace_back(line); });
    std::string const path = (dir / "session.json").string();
    {
        Driver d;
        EXPECT_TRUE(d.core.keep_session("ws://127.0.0.1:9840/ws", path).empty());
        d.core.keep_account("ws://127.0.0.1:9840/ws", (dir / "account.json").string());
        // Started before home(), so that the welcome carrying the token is heard while recording.
        d.core.loop_record();
        d.home();
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask keeps the permission bits only: 0600 lets the owner read and write and gives
        // nobody else anything.
        EXPECT_EQ(info.st_mode & 0777, 0600);
        auto text = engine::read_text(path, 1 << 16);
        ASSERT_TRUE(text.ok());
        EXPECT_NE(text->find("s-secret"), std::string::npos);
        std::string recording = d.core.loop_recording(5, "that was wrong on a desk");
        EXPECT_EQ(recording.find("s-secret"), std::string::npos) << recording;
        // The welcome must still be in the recording: the token alone is left out, not the whole
        // frame.
        EXPECT_NE(recording.find("welcome"), std::string::npos);
    }
    {
        // The first driver is gone with its block, so the token in this hello can have come only
        // from the file.
        Driver again;
        again.core.keep_session("ws://127.0.0.1:9840/ws", path);
        again.flow("submit_name", Dict { { "name", "Ada" } });
        again.flow("socket_opened");
        auto said = again.said();
        EXPECT_NE(said.back().find(R"("session":"s-secret")"), std::string::npos) << said.back();
        again.core.loop_record();
        again.hear(R"({"type":"welcome","session_token":"s-secret"})");
        EXPECT_EQ(again.core.loop_recording(1, "").find("s-secret"), std::string::npos);
        Driver other;
        // Same file, other server address: the hello must go out without a session.
        other.core.keep_session("ws://10.0.0.1:9840/ws", path);
        other.flow("socket_opened");
        EXPECT_EQ(other.said().back().find("session"), std::string::npos) << "kept per server";
    }
    engine::set_log_sink({});
    for (auto const& line : logged)
        EXPECT_EQ(line.find("s-secret"), std::string::npos) << line;
}

TEST(CoreStandIn, ReplaysARecordedMoment)
{
    // Recorded as the game server records a seat, and read back as the moment runner reads the file.
    tavik::test::TempDir dir;
    auto recorder = FrameRecorder::open(dir / "scenario");
    ASSERT_TRUE(recorder.ok());
    Played played(R"({"seed":3,"hero":"sahra","bots":[{"hero":"dalga","side":"theirs"}]})");
    ASSERT_TRUE(recorder->heard(1, played.start()).ok());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(recorder->heard(1, played.step()).ok());
    auto text = engine::read_text(FrameRecorder::file_of(dir / "scenario", 1), 1 << 24);
    ASSERT_TRUE(text.ok());
    native::Texts lines;
    // Splits the file into lines without their line breaks. It counts on a line break after the
    // last line too, so that at ends on the size and the loop stops.
    for (std::size_t at = 0; at < text->size();) {
        auto end = text->find('\n', at);
        lines.push_back(text->substr(at, end - at));
        at = end + 1;
    }
    // One start frame and forty ticks.
    ASSERT_EQ(lines.size(), 41U);
    CoreStandIn core;
    EXPECT_FALSE(core.moment_seek(1000)) << "no moment pinned";
    // Moment times are in microseconds and match times in milliseconds, so 1'000'000 shows the
    // tick with t 1000. The clock given to frame plays no part: it stays 0 throughout.
    core.moment(lines, 1'000'000);
    Dict frame = core.frame(0);
    EXPECT_EQ(frame.get("screen").string_or(), "match");
    EXPECT_EQ(frame.get("t").int_or(), 1000);
    EXPECT_EQ(frame.get("units").if_array()->size(), 4U);
    EXPECT_TRUE(core.press("order", {}, -1, 0).empty()) << "a moment takes no input";

    // 525 ms lies between the ticks at 500 and 550, and the earlier one is shown. The result tells
    // whether the moment moved: asking for the same time again gives false, as does 9000 ms, since
    // the recording ends at 2000.
    EXPECT_TRUE(core.moment_seek(525'000));
    EXPECT_EQ(core.frame(0).get("t").int_or(), 500);
    EXPECT_FALSE(core.moment_seek(525'000)) << "already there";
    EXPECT_FALSE(core.moment_seek(9'000'000)) << "past the recording";

    // Takes pairs of hero and skin, with spaces allowed around the signs.
    core.moment_skins("dalga=dalga_coral, sahra = sahra_glass");
    frame = core.frame(0);
    EXPECT_EQ(unit_of(frame, 1).get("skin").string_or(), "sahra_glass");
    EXPECT_EQ(unit_of(frame, 2).get("skin").string_or(), "dalga_coral");
    // The JSON form does the same job. Each call replaces all earlier choices, so sahra, not named
    // here, goes back to her stock skin.
    core.moment_skins(R"({"dalga":"dalga_deep"})");
    EXPECT_EQ(unit_of(core.frame(0), 2).get("skin").string_or(), "dalga_deep");
    EXPECT_EQ(unit_of(core.frame(0), 1).get("skin").string_or(), "sahra_stock");
}

TEST(CoreStandIn, AMomentTimeTooLargeToScaleSaturates)
{
    Played played(R"({"seed":3,"hero":"sahra"})");
    // The last tick's 1e17 ms would be 1e20 in microseconds, above the 64-bit limit of about
    // 9.22e18, so it must stop at that limit.
    native::Texts lines { played.start(), played.step(), R"({"type":"tick","t":1e17,"units":[]})" };
    CoreStandIn core;
    core.moment(lines, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(core.frame(0).get("screen").string_or(), "match");
    // One below the limit no longer reaches that last tick, so the moment moves back to the tick
    // before it and the call gives true. A time before the recording gives false.
    EXPECT_TRUE(core.moment_seek(std::numeric_limits<std::int64_t>::max() - 1));
    EXPECT_FALSE(core.moment_seek(-1));
}

TEST(CoreStandIn, AMatchOfHugeBoundsLevelsAndTimesSaturatesItsFogStatsAndCues)
{
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    Played played(R"({"seed":3,"hero":"sahra"})");
    // Real frames are taken from the house and only the fields under test are overwritten, so the
    // rest stays well formed.
    Dict start = engine::json::parse_dict(played.start()).value();
    // Each bound fits in 64 bits but the width does not: 9e18 less -9e18 is 1.8e19. It must be
    // held at the limit, and with cells 1000 wide that gives the MAX / 1000 columns checked below.
    start.set("bounds", Dict { { "min_x", -9e18 }, { "max_x", 9e18 }, { "min_y", -9e18 }, { "max_y", 9e18 } });
    Dict tick = engine::json::parse_dict(played.step()).value();
    tick.set("t", 9.2e18);
    tick.set("casts", engine::Array { Dict { { "unit", 1 }, { "ability", "q" }, { "began", 9.2e18 } } });
    // With the fog off every cell counts as seen. Columns times rows is then far beyond 64 bits,
    // which is what seen_cells has to withstand.
    tick.set("practice", Dict { { "fog_off", true } });
    engine::Array units = *tick.get("units").if_array();
    for (auto& unit : units) {
        if (Dict* d = unit.if_dict(); d && d->get("character").string_or() == "sahra")
            d->set("level", 9.2e18);
    }
    CoreStandIn core;
    core.moment({ engine::json::write(start), engine::json::write(tick) }, MAX);
    Dict const frame = core.frame(0);
    Dict const* fog = frame.get("fog").if_dict();
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->get("cols").int_or(), MAX / 1000);
    EXPECT_EQ(fog->get("seen_cells").whole(), MAX) << "every cell open, but no more than the range holds";
    Dict const* cues = frame.get("cues").if_dict();
    ASSERT_NE(cues, nullptr);
    ASSERT_EQ(cues->get("fired").if_array()->size(), 1u);
    // The cue's number comes out at the limit instead of wrapping round to a negative one.
    EXPECT_EQ(cues->get("fired").if_array()->get(0).if_dict()->get("seq").int_or(), MAX);
    Dict const* stats = frame.get("stats").if_dict();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->get("armor").int_or(), MAX);
    EXPECT_EQ(stats->get("attack_damage").int_or(), MAX);
}

}
}
