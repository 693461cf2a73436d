/*
 * Plays the client's core as a state machine over screens. Player and link events enter through
 * flow, server frames through heard, and both answer with facts; some facts are effects asking the
 * caller to dial, send or close, since no link is opened here. Match frames feed a MatchView, from
 * which frame builds what is shown. Commands all pass through line, which numbers them so that a
 * later tick's acknowledgement gives the round trip. A pinned moment replaces the live match in
 * the frame and stops commands while it is held.
 */
#include "native/core/core_stand_in.h"

#include "engine/os/log.h"
#include "engine/value/json.h"
#include "native/core/kept_file.h"
#include "native/core/records.h"
#include "native/house/content.h"
#include "native/house/match.h"
#include "native/house/wire_text.h"
#include "views/contract.h"
#include "views/page_protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using engine::Value;
using tavik::contract::Effect;
using tavik::contract::Fact;
using tavik::contract::FlowInput;
using tavik::contract::Page;
using tavik::contract::Screen;
namespace contract = tavik::contract;

// The order matters: a word's position here is also its index into a hero's abilities, "q" being 0
// and "r" 3.
constexpr std::string_view SLOT_WORDS[] = { "q", "w", "e", "r" };
// A word's position is the index of the choice it picks from the open arc, so "i2" takes the
// second one.
constexpr std::string_view CHOICE_SLOTS[] = { "i1", "i2", "i3", "i4", "i5", "i6" };
// Keys that hold what opens the player's session or account; a loop recording leaves them out.
constexpr std::string_view SECRET_KEYS[] = { "session_token", "session", "account" };

// A recorded frame's time "t" (milliseconds) in microseconds; a time too large for that saturates rather than
// wraps.
std::int64_t micros_of(Dict const& frame)
{
    // A missing or fractional time reads as 0. A time of 1500 gives 1,500,000.
    std::int64_t const ms = frame.get("t").whole().value_or(0);
    std::int64_t us = 0;
    if (__builtin_mul_overflow(ms, std::int64_t { 1000 }, &us))
        return ms < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return us;
}

std::string write(Value const& v)
{
    return wire_text(v);
}

// An effect of no fields of its own, as a fact.
Dict effect(std::string_view word)
{
    return Dict { { "kind", "effect" }, { "effect", word } };
}

// An effect made through its view, as a fact.
template<typename View>
Dict effect(View view)
{
    view.d().set("kind", "effect");
    return view.d();
}

Dict send(std::string_view frame)
{
    auto e = Effect::Send::make();
    e.set_frame(frame);
    return effect(std::move(e));
}

Dict match_send(std::string_view frame)
{
    auto e = Effect::MatchSend::make();
    e.set_frame(frame);
    return effect(std::move(e));
}

Dict refused(std::string_view what, std::string_view code)
{
    auto f = Fact::Refused::make();
    f.set_what(what);
    f.set_code(code);
    return f.d();
}

engine::Result<Dict> parsed(std::string_view text)
{
    auto d = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    if (!d.ok())
        return d;
    Value whole(d.value());
    MatchView::make_wholes(whole);
    return d;
}

// The frame's "type" word as written near its start, for a line about a frame that does not read as a whole;
// empty when none is found.
std::string type_in(std::string_view text)
{
    // Only the first 256 bytes are searched. For a text starting {"type": "tick" the key is found
    // at 1, the colon at 7 and the opening quote at 9, and the four characters from 10 to 13 are
    // returned.
    constexpr std::size_t LOOK = 256;
    std::string_view head = text.substr(0, LOOK);
    auto key = head.find("\"type\"");
    if (key == std::string_view::npos)
        return {};
    auto open = head.find_first_not_of(" \t\r\n", key + 6);
    if (open == std::string_view::npos || head[open] != ':')
        return {};
    open = head.find_first_not_of(" \t\r\n", open + 1);
    if (open == std::string_view::npos || head[open] != '"')
        return {};
    auto close = head.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(head.substr(open + 1, close - open - 1));
}

// Text of nothing but blanks comes back empty, which is what lets a blank player name fall back to
// "Player".
std::string trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool is_ability_slot(std::string_view word)
{
    return std::ranges::find(SLOT_WORDS, word) != std::end(SLOT_WORDS);
}

// Works in place and at any depth: the keys are erased from an object first, and the walk then
// covers what is left, lists included.
void scrub(Value& value)
{
    if (Dict* d = value.if_dict()) {
        for (auto key : SECRET_KEYS)
            d->erase(key);
        for (std::size_t i = 0; i < d->size(); ++i)
            scrub(d->value_at(i));
    } else if (Array* a = value.if_array()) {
        for (auto& item : *a)
            scrub(item);
    }
}

}

CoreStandIn::CoreStandIn() = default;

std::string CoreStandIn::hello()
{
    return fmt::format("tavik core stand-in, wire {}", WIRE);
}

// Both flags are needed: a "match_found" marks the match as having a link of its own before that
// link is open, and the link can drop while the match is still held.
bool CoreStandIn::match_link()
{
    return m_match_link_open && m_match_on_link;
}

void CoreStandIn::screen(std::string_view screen, std::string_view page, std::string notice)
{
    // The three are replaced together, so that a page or notice belonging to the screen before
    // does not linger on the new one.
    m_screen = std::string(screen);
    m_page = std::string(page);
    m_notice = std::move(notice);
}

// ---- Frames heard

Array CoreStandIn::hear(engine::Bytes const& bytes, double wall_ms)
{
    return heard(Road::Home, bytes, wall_ms);
}

Array CoreStandIn::hear_match(engine::Bytes const& bytes, double wall_ms)
{
    return heard(Road::Match, bytes, wall_ms);
}

Array CoreStandIn::heard(Road road, engine::Bytes const& bytes, double wall_ms)
{
    Array facts;
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    auto frame = parsed(text);
    if (!frame.ok()) {
        // Said out loud: a frame dropped in silence leaves whoever waits for it waiting with no clue.
        std::string type = type_in(text);
        // The type is text from outside, so it is passed through outside_text with a limit of 64
        // before it reaches the log.
        engine::fault(fmt::format("core: a frame heard on the {} link does not read{} ({})",
            road == Road::Home ? "home" : "match",
            type.empty() ? std::string() : fmt::format(" (type \"{}\")", engine::outside_text(type, 64)),
            frame.why()));
        facts.push_back(Dict { { "kind", Fact::UNDECODABLE } });
        return facts;
    }
    // The frame is recorded before it is handled, so it stands in the recording ahead of anything
    // sent in answer. remember makes the same test, but testing here spares writing the frame back
    // to text when nothing is recorded.
    if (m_looping)
        remember(road == Road::Home ? "home" : "match", write(frame.value()), wall_ms);
    std::string_view type = frame.value().get("type").string_or();
    // The type decides the handler, not the link: match frames are taken from the home link too,
    // for a match without a link of its own, and an "error" on the match link goes to lobby_heard.
    if (type == "match_start" || type == "tick" || type == "game_over")
        match_heard(frame.value(), facts, wall_ms);
    else
        lobby_heard(frame.value(), facts, wall_ms);
    return facts;
}

void CoreStandIn::lobby_heard(Dict const& frame, Array& facts, double wall_ms)
{
    std::string_view type = frame.get("type").string_or();
    if (type == "welcome") {
        std::string token(frame.get("session_token").string_or());
        // The file is written only for a token that is new and only once keep_session has named a
        // file. The comparison has to come before m_token is replaced below. A failed write is
        // reported, and the token still serves for this run.
        if (!token.empty() && token != m_token && !m_session_file.empty()) {
            auto kept = keep_for(m_session_file, m_session_url, Dict { { "session", token } });
            if (!kept.ok())
                engine::fault("core: the session could not be kept (" + kept.why() + ")");
        }
        m_token = std::move(token);
        // Only the screens that wait for a server move to home. A welcome after the home link was
        // dialled again leaves any other screen as it is.
        if (m_screen == Screen::CONNECTING || m_screen == Screen::GUEST || m_screen == Screen::OFFLINE)
            screen(Screen::HOME);
        // The exchange clears the flag as it reads it, so one sign-in is answered by one account
        // frame and a later welcome stays silent.
        if (std::exchange(m_signing_in, false))
            tell_account(facts);
    } else if (type == "error") {
        std::string message(frame.get("message").string_or());
        std::string code(frame.get("code").string_or());
        auto said = tavik::page::PageReply::ServerError::make();
        said.set_code(code);
        // This names what the error answers and is read from the current screen, so the reply has
        // to be made before the branches below change it.
        said.set_of(m_screen == Screen::QUEUEING ? "queue" : m_screen == Screen::MATCH ? "join_match" : "");
        m_replies.push_back(write(said.d()));
        if (m_screen == Screen::MATCH && m_match_on_link) {
            // The server holds no match for us any more.
            facts.push_back(effect(Effect::MATCH_CLOSE));
            m_match = MatchView {};
            m_reconnecting = false;
            m_match_link_open = false;
            m_replies.push_back(write(Dict { { "type", tavik::page::PageReply::LEFT_BEHIND } }));
            if (m_home_open)
                screen(Screen::HOME, {}, message);
            else
                lost(message, wall_ms);
        } else if (m_screen == Screen::QUEUEING || m_screen == Screen::PAGE) {
            screen(Screen::HOME, {}, message);
        }
    } else if (type == "queued" && m_screen == Screen::QUEUEING) {
        // Only these fields are taken over, and one the frame leaves out keeps its former value,
        // at first the one lock_in wrote.
        for (std::string_view key : { "opponents", "hero", "position", "needed", "seats" }) {
            if (Value const* v = frame.find(key))
                m_queue.set(key, *v);
        }
    } else if (type == "match_found" && m_screen == Screen::QUEUEING) {
        // The ticket and address are stored instead of used once, because a dropped match link is
        // dialled again with the same address and each opening sends the ticket again.
        m_ticket = std::string(frame.get("ticket").string_or());
        m_match_ws = std::string(frame.get("ws").string_or());
        m_at_host = std::string(frame.get("at_host").string_or());
        m_at_port = frame.get("at_port").whole().value_or(0);
        m_at_pin = std::string(frame.get("at_pin").string_or());
        m_match_on_link = true;
        dial_match(facts);
    }
}

void CoreStandIn::match_heard(Dict const& frame, Array& facts, double wall_ms)
{
    std::string_view type = frame.get("type").string_or();
    if (type == "match_start") {
        // A match the flow does not wait for (one left a moment ago) is not taken.
        if (m_screen != Screen::QUEUEING && m_screen != Screen::MATCH)
            return;
        // This must be read before the frame is taken and m_reconnecting is cleared, as both would
        // change the answer. A second start while a match is already shown counts as resumed as
        // well.
        bool resumed = m_reconnecting || (m_screen == Screen::MATCH && m_match.started());
        m_match.take(frame);
        screen(Screen::MATCH);
        m_reconnecting = false;
        m_redial_at = -1;
        m_failed_dials = 0;
        // A resumed match keeps its command numbers, the commands still waiting for an
        // acknowledgement and the inspected unit. Only a new match begins again at 1.
        if (!resumed) {
            m_next_seq = 1;
            m_unacked.clear();
            m_rtt_ms = 0;
            m_inspect = 0;
            m_held_slot.clear();
            m_arc_slot.clear();
        }
        return;
    }
    // Ticks and endings mean nothing without a start to build on, so those that come before one,
    // or after the match was left, are dropped.
    if (!m_match.started() || m_screen != Screen::MATCH)
        return;
    if (type == "tick") {
        std::int64_t ack = frame.get("ack").whole().value_or(0);
        // The round trip: from sending the newest command this tick acknowledges to hearing the tick.
        if (auto acked = m_unacked.upper_bound(ack); acked != m_unacked.begin()) {
            // upper_bound finds the first command after the acknowledged one, so the entry before
            // it is the newest acknowledged. With 4 sent at 1000, 5 at 1040 and 6 at 1100, an ack
            // of 5 heard at 1090 gives 50 ms; 4 and 5 are erased and 6 stays. A clock that went
            // back gives 0, not a negative time.
            m_rtt_ms = std::max<std::int64_t>(0, std::llround(wall_ms - std::prev(acked)->second));
            m_unacked.erase(m_unacked.begin(), acked);
        }
        // The arc shown ahead of the server ends once the cast that opened it is acknowledged.
        // From then on the tick's own arc decides.
        if (!m_arc_slot.empty() && ack >= m_arc_seq)
            m_arc_slot.clear();
        m_match.take(frame);
        // Events go out as facts unchanged, in the tick's order; entries that are no objects are
        // dropped.
        if (Array const* events = frame.get("events").if_array()) {
            for (auto const& e : *events) {
                if (e.is_dict())
                    facts.push_back(e);
            }
        }
    } else if (type == "game_over") {
        // The view takes the frame first, because the winner and the result below are read from
        // it.
        m_match.take(frame);
        auto ended = Fact::GameEnded::make();
        ended.set_winner(m_match.winner());
        facts.push_back(ended.d());
        auto result = Fact::MatchResult::make();
        result.set_frame(m_match.result_reply());
        facts.push_back(result.d());
    }
}

// ---- The flow

Array CoreStandIn::flow(Dict const& input, double wall_ms)
{
    Array facts;
    std::string_view kind = input.get("kind").string_or();
    auto text = [&](std::string_view key) { return std::string(input.get(key).string_or()); };
    // Read once on entry. Branches that open a page and then go on call flow again, which reads it
    // afresh. An input that does not suit the current screen mostly falls through the chain and
    // gives no facts.
    bool on_page = m_screen == Screen::PAGE;
    if (kind == FlowInput::TICK) {
        tick(facts, wall_ms);
    } else if (kind == FlowInput::SUBMIT_NAME) {
        // The name is kept and told on any screen, but only a guest or offline player starts
        // connecting with it.
        m_name = trimmed(text("name"));
        if (m_name.empty())
            m_name = "Player";
        auto remember_name = Effect::RememberName::make();
        remember_name.set_name(m_name);
        facts.push_back(effect(std::move(remember_name)));
        if (m_screen == Screen::GUEST || m_screen == Screen::OFFLINE) {
            screen(Screen::CONNECTING);
            // A value of -1 means no home redial is pending. Without this reset the time of the
            // last loss would linger after the player has acted.
            m_offline_at = -1;
            // An open link hears the new name at once; else the hello follows the opening.
            if (m_home_open)
                say_hello(facts, wall_ms);
            else
                facts.push_back(effect(Effect::CONNECT));
        }
    } else if (kind == FlowInput::CHANGE_NAME) {
        // A new name is a new hello: the link is closed, and dialled again once the name is given.
        if (m_screen == Screen::HOME || m_screen == Screen::OFFLINE) {
            if (m_home_open)
                facts.push_back(effect(Effect::CLOSE));
            // Marked closed at once, without waiting for the link's own event, so that a name
            // submitted next asks for a new connection instead of saying hello on the closing one.
            m_home_open = false;
            m_offline_at = -1;
            screen(Screen::GUEST);
        }
    } else if (kind == FlowInput::SOCKET_OPENED) {
        m_home_open = true;
        m_offline_at = -1;
        say_hello(facts, wall_ms);
        if (m_screen == Screen::GUEST || m_screen == Screen::OFFLINE)
            screen(Screen::CONNECTING);
    } else if (kind == FlowInput::SOCKET_FAILED || kind == FlowInput::SOCKET_CLOSED) {
        m_home_open = false;
        std::string notice
            = kind == FlowInput::SOCKET_FAILED ? text("why") : std::string("the link to the server closed");
        // A match on a link of its own plays on; the home link is dialled again after it.
        if (!(m_screen == Screen::MATCH && m_match_on_link))
            lost(notice, wall_ms);
    } else if (kind == FlowInput::SIGN_IN) {
        sign_in(facts, wall_ms);
    } else if (kind == FlowInput::PAGE_HOME) {
        // Leaving the queue has to tell the server, so this goes the same way as a cancel.
        if (m_screen == Screen::QUEUEING)
            return flow(FlowInput::cancel_queue(), wall_ms);
        if (on_page)
            screen(Screen::HOME);
    } else if (kind == FlowInput::PRACTICE_LINK && m_screen == Screen::HOME) {
        // Straight into a practice match with the hero; the stand-in has no levels to start at.
        m_practice = true;
        m_kind = "bots";
        m_side = 1;
        // The hero page has to be open first, since both choosing a hero and locking in are
        // refused or ignored elsewhere.
        screen(Screen::PAGE, Page::PICK_HERO);
        for (auto const& more : flow(FlowInput::choose_hero(text("hero")), wall_ms))
            facts.push_back(more);
        lock_in(facts);
    } else if ((kind == FlowInput::PICK_HERO || kind == FlowInput::PICK_LOCK) && on_page
        && m_page == Page::PICK_HERO) {
        // The hero goes before the skin: choosing a hero sets its first skin, which would
        // overwrite a skin chosen earlier, and a skin is checked against the chosen hero.
        for (auto const& more : flow(FlowInput::choose_hero(text("hero")), wall_ms))
            facts.push_back(more);
        if (!text("skin").empty()) {
            for (auto const& more : flow(FlowInput::choose_skin(text("skin")), wall_ms))
                facts.push_back(more);
        }
        if (kind == FlowInput::PICK_LOCK)
            lock_in(facts);
    } else if (kind == FlowInput::PICK_LEAVE && on_page) {
        screen(Screen::HOME);
    } else if (kind == FlowInput::RETRY) {
        if (m_screen == Screen::OFFLINE) {
            screen(Screen::CONNECTING);
            m_offline_at = -1;
            facts.push_back(effect(Effect::CONNECT));
        }
    } else if ((kind == FlowInput::PLAY || kind == FlowInput::PRACTICE) && m_screen == Screen::HOME) {
        m_practice = kind == FlowInput::PRACTICE;
        // Practice starts with bots chosen. Play starts with no kind, and if none is picked "next"
        // fills in bots.
        m_kind = m_practice ? "bots" : "";
        m_side = 1;
        screen(Screen::PAGE, Page::OPPONENTS);
    } else if (kind == FlowInput::PICK_OPPONENTS && on_page && m_page == Page::OPPONENTS) {
        m_kind = text("opponents");
    } else if (kind == FlowInput::SET_SIDE && on_page && m_page == Page::OPPONENTS) {
        // An absent or fractional side counts as 1, and a number out of range is brought to the
        // nearer bound, so 0 becomes 1.
        m_side = std::clamp<std::int64_t>(input.get("side").whole().value_or(1), 1, house::MOST_A_SIDE);
    } else if (kind == FlowInput::NEXT && on_page && m_page == Page::OPPONENTS) {
        if (m_kind.empty())
            m_kind = "bots";
        // A hero from an earlier visit must not carry over: with none chosen, lock_in refuses.
        m_hero.clear();
        m_skin.clear();
        screen(Screen::PAGE, Page::PICK_HERO);
    } else if (kind == FlowInput::CHOOSE_HERO && on_page && m_page == Page::PICK_HERO) {
        // An unknown id leaves the earlier choice standing. The first skin is taken as the
        // default, so a hero needs at least one.
        if (house::Hero const* h = house::hero(text("hero"))) {
            m_hero = std::string(h->id);
            m_skin = std::string(h->skins[0].id);
        } else {
            facts.push_back(refused("choose_hero", "unknown_hero"));
        }
    } else if (kind == FlowInput::CHOOSE_SKIN && on_page && m_page == Page::PICK_HERO) {
        house::Hero const* h = house::hero(m_hero);
        std::string skin = text("skin");
        if (h && std::ranges::find(h->skins, skin, &house::Skin::id) != h->skins.end())
            m_skin = skin;
        else
            facts.push_back(refused("choose_skin", "unknown_skin"));
    } else if (kind == FlowInput::LOCK_IN) {
        lock_in(facts);
    } else if (kind == FlowInput::BACK) {
        // One step back at a time: from the hero to the opponents, from there home, and from the
        // queue through a cancel. On other screens nothing happens.
        if (on_page && m_page == Page::PICK_HERO)
            screen(Screen::PAGE, Page::OPPONENTS);
        else if (on_page)
            screen(Screen::HOME);
        else if (m_screen == Screen::QUEUEING)
            return flow(FlowInput::cancel_queue(), wall_ms);
    } else if (kind == FlowInput::CANCEL_QUEUE && m_screen == Screen::QUEUEING) {
        facts.push_back(send(write(Dict { { "type", "cancel_queue" } })));
        screen(Screen::HOME);
    } else if (kind == FlowInput::BACK_TO_LOBBY && m_screen == Screen::MATCH) {
        leave_match(facts);
        if (m_home_open)
            screen(Screen::HOME);
        else
            lost("the link to the server closed", wall_ms);
    } else if (kind == FlowInput::RANK_UP) {
        command(facts, Dict { { "do", "rank_up" }, { "slot", text("slot") } }, wall_ms);
    } else if (kind == FlowInput::USE_TOOL) {
        // The tool is switched on unless the text is exactly "off", so a missing field means on.
        command(facts, Dict { { "do", "tool" }, { "tool", text("tool") }, { "on", text("on") != "off" } }, wall_ms);
    } else if (kind == FlowInput::MATCH_OPENED) {
        // This runs for a first dial and for a redial alike, and the stored ticket is sent to join
        // each time.
        m_match_link_open = true;
        std::string join = write(Dict { { "type", "join_match" }, { "ticket", m_ticket } });
        facts.push_back(match_send(join));
    } else if (kind == FlowInput::MATCH_CLOSED || kind == FlowInput::MATCH_FAILED) {
        m_match_link_open = false;
        // A match that has ended is not held, so the closing of its link after the last frame
        // starts no redial.
        bool playing = m_screen == Screen::MATCH && m_match_on_link && !m_match.ended();
        if (playing && !m_reconnecting) {
            // The match is held for the player: the first dial goes at once, the later ones a second apart.
            m_reconnecting = true;
            // The end of the hold is set once, at the first loss. Later failed dials do not move
            // it, so the attempts come to an end.
            m_hold_until = wall_ms + HOLD_MS;
            m_failed_dials = 0;
            dial_match(facts);
        } else if (m_reconnecting) {
            // Nothing is dialled here: the time is noted, and tick dials when it has come.
            ++m_failed_dials;
            m_redial_at = wall_ms + REDIAL_MATCH_MS;
        } else if (m_screen == Screen::QUEUEING && m_match_on_link) {
            // The match could not be reached: the server may free it, and the player is home again.
            facts.push_back(send(write(Dict { { "type", "leave_game" } })));
            std::string why = kind == FlowInput::MATCH_FAILED ? text("why") : std::string("closed");
            screen(Screen::HOME, {}, fmt::format("the match could not be reached ({})", why));
        }
    }
    return facts;
}

void CoreStandIn::sign_in(Array& facts, double wall_ms)
{
    // The stand-in keeps no accounts: a sign-in plays as a guest under the name given last, and is told as an
    // "account" frame without an account once the server's welcome is in.
    if (m_screen == Screen::GUEST || m_screen == Screen::OFFLINE) {
        if (m_name.empty())
            m_name = "Player";
        // The flag is set before any hello goes out, and the account is told when lobby_heard
        // takes the welcome that answers it.
        m_signing_in = true;
        screen(Screen::CONNECTING);
        m_offline_at = -1;
        if (m_home_open)
            say_hello(facts, wall_ms);
        else
            facts.push_back(effect(Effect::CONNECT));
    } else if (m_screen == Screen::CONNECTING) {
        // A connection is already on its way, so its welcome will answer the sign-in and nothing
        // more is sent.
        m_signing_in = true;
    } else {
        tell_account(facts);
    }
}

void CoreStandIn::tell_account(Array& facts)
{
    auto told = Effect::Account::make();
    told.set_frame(write(Dict { { "type", tavik::page::PageReply::ACCOUNT } }));
    facts.push_back(effect(std::move(told)));
}

void CoreStandIn::say_hello(Array& facts, double wall_ms)
{
    Dict hello { { "type", "hello" }, { "name", m_name.empty() ? std::string("Player") : m_name },
        { "protocol_version", WIRE } };
    // Session and account are added only when held, so a first visit sends neither.
    if (!m_token.empty())
        hello.set("session", m_token);
    if (!m_account.empty())
        hello.set("account", m_account);
    std::string line = write(hello);
    // The recorded copy loses the session and account in remember, while the line sent keeps them.
    remember("sent", line, wall_ms);
    facts.push_back(send(line));
}

void CoreStandIn::tick(Array& facts, double wall_ms)
{
    if (m_screen == Screen::OFFLINE && m_offline_at >= 0 && wall_ms - m_offline_at >= REDIAL_HOME_MS) {
        screen(Screen::CONNECTING);
        m_offline_at = -1;
        facts.push_back(effect(Effect::CONNECT));
    }
    if (!m_reconnecting)
        return;
    // The hold is checked before the redial, so when both are due the match is given up and not
    // dialled once more.
    if (wall_ms >= m_hold_until) {
        facts.push_back(effect(Effect::MATCH_CLOSE));
        m_reconnecting = false;
        m_match_link_open = false;
        m_match = MatchView {};
        m_replies.push_back(write(Dict { { "type", tavik::page::PageReply::LEFT_BEHIND } }));
        std::string notice = fmt::format("the match was lost: its link stayed away {} s", HOLD_MS / 1000);
        if (m_home_open)
            screen(Screen::HOME, {}, notice);
        else
            lost(notice, wall_ms);
    } else if (m_redial_at >= 0 && wall_ms >= m_redial_at) {
        // Cleared before dialling so that one failure leads to one dial. The next is due only
        // after this attempt is reported closed or failed.
        m_redial_at = -1;
        dial_match(facts);
    }
}

void CoreStandIn::lock_in(Array& facts)
{
    // The one gate to the queue: it needs the hero page and a chosen hero, and refuses with the
    // same code whichever is lacking.
    if (m_screen != Screen::PAGE || m_page != Page::PICK_HERO || m_hero.empty()) {
        facts.push_back(refused("lock_in", "no_hero"));
        return;
    }
    // Bots for a bots search: the sparring hero first, then the others in order, never the player's own.
    Array mine;
    Array theirs;
    if (m_kind == "bots" && !m_practice) {
        std::vector<std::string_view> pool;
        for (auto const& h : house::heroes()) {
            if (h.id != m_hero)
                pool.push_back(h.id);
        }
        // The bots fill every seat but the player's, the other side first. With two a side there
        // are 3: numbers 0 and 1 go to theirs and 2 to mine. The remainder starts the pool over
        // when there are more seats than heroes, and needs at least one hero besides the player's.
        for (std::int64_t i = 0; i < 2 * m_side - 1; ++i) {
            auto pick = pool[static_cast<std::size_t>(i) % pool.size()];
            (i < m_side ? theirs : mine).push_back(pick);
        }
    }
    Array bots;
    for (auto const& h : theirs)
        bots.push_back(Dict { { "hero", h }, { "side", "theirs" } });
    for (auto const& h : mine)
        bots.push_back(Dict { { "hero", h }, { "side", "mine" } });
    Dict queue { { "type", "queue" }, { "opponents", m_kind }, { "bots", std::move(bots) }, { "hero", m_hero },
        { "skin", m_skin }, { "tent", nullptr }, { "practice", m_practice }, { "mode", house::MODE },
        { "size", m_side } };
    std::string line = write(queue);
    facts.push_back(send(line));
    // Something to show until the server's first "queued" frame, whose fields are then laid over
    // these.
    m_queue = Dict { { "opponents", m_kind }, { "hero", m_hero }, { "position", 0 }, { "needed", 1 },
        { "seats", Array { Dict { { "name", m_name }, { "hero", m_hero } } } } };
    // What the last match left behind is cleared. If m_match_on_link stayed set, a late closing of
    // the old link would be read as the new match being out of reach.
    m_ticket.clear();
    m_match_on_link = false;
    m_match_link_open = false;
    screen(Screen::QUEUEING);
}

void CoreStandIn::leave_match(Array& facts)
{
    std::string leave = write(Dict { { "type", "leave_game" } });
    if (m_match_on_link) {
        // The leave message needs an open link, but the close is asked for in any case, so that a
        // dial still under way is ended too.
        if (m_match_link_open)
            facts.push_back(match_send(leave));
        facts.push_back(effect(Effect::MATCH_CLOSE));
    } else {
        facts.push_back(send(leave));
    }
    m_match = MatchView {};
    m_match_on_link = false;
    m_match_link_open = false;
    m_reconnecting = false;
    m_redial_at = -1;
    m_unacked.clear();
}

void CoreStandIn::lost(std::string const& notice, double wall_ms)
{
    m_match = MatchView {};
    m_reconnecting = false;
    m_redial_at = -1;
    m_unacked.clear();
    screen(Screen::OFFLINE, {}, notice);
    // The moment of the loss starts the wait after which tick dials the home link again.
    m_offline_at = wall_ms;
}

void CoreStandIn::dial_match(Array& facts)
{
    auto dial = Effect::MatchConnect::make();
    dial.set_ws(m_match_ws);
    dial.set_at_host(m_at_host);
    dial.set_at_port(m_at_port);
    dial.set_at_pin(m_at_pin);
    facts.push_back(effect(std::move(dial)));
}

void CoreStandIn::command(Array& facts, Dict fields, double wall_ms)
{
    // Outside a running match there are no lines, and so no facts.
    Lines lines = line(std::move(fields), wall_ms);
    for (auto& l : lines) {
        bool on_match = m_match_on_link;
        facts.push_back(on_match ? match_send(l) : send(l));
    }
}

// ---- Input

Lines CoreStandIn::line(Dict fields, double wall_ms)
{
    // Nothing is numbered or recorded unless a live match can take it: not before the start, not
    // after the end, and not while a moment is pinned.
    if (m_screen != Screen::MATCH || !m_match.started() || m_match.ended() || m_moment)
        return {};
    std::int64_t seq = m_next_seq++;
    Dict d { { "type", "command" }, { "seq", seq } };
    // The fields are laid over "type" and "seq", so a caller must not use those two names for its
    // own.
    for (auto const& item : fields)
        d.set(item.key, item.value);
    // The time of sending is kept under the number until a tick acknowledges it, when match_heard
    // works out the round trip from it.
    m_unacked[seq] = wall_ms;
    std::string text = write(d);
    remember("sent", text, wall_ms);
    return { text };
}

Lines CoreStandIn::press(std::string const& action, Point ground, std::int64_t under, double wall_ms)
{
    if (action == "inspect") {
        m_inspect = under;
        return {};
    }
    if (action == "cancel")
        return line(Dict { { "do", "stop" } }, wall_ms);
    if (action != "order")
        return {};
    std::int64_t my_team = m_match.team_of(m_match.me());
    // With no unit under the pointer the team is 0. A unit of team 0 or of the player's own team
    // counts as ground, so the order becomes a move.
    std::int64_t their_team = under > 0 ? m_match.team_of(under) : 0;
    if (their_team != 0 && their_team != my_team)
        return line(Dict { { "do", "attack" }, { "target", under } }, wall_ms);
    return line(Dict { { "do", "move" }, { "x", std::llround(ground.x) }, { "y", std::llround(ground.y) } }, wall_ms);
}

Lines CoreStandIn::slot(
    std::string const& slot_word, std::string const& edge, std::string const& device, Point ground, double wall_ms)
{
    (void)device;
    auto at = Dict { { "x", std::llround(ground.x) }, { "y", std::llround(ground.y) } };
    if (auto choice = std::ranges::find(CHOICE_SLOTS, slot_word); choice != std::end(CHOICE_SLOTS)) {
        Dict arc = arc_now();
        Array const* choices = arc.get("choices").if_array();
        auto index = static_cast<std::size_t>(choice - std::begin(CHOICE_SLOTS));
        // A choice is made on letting go, and only if the open arc has that many entries. With
        // three choices "i4" does nothing.
        if (edge != "up" || !choices || index >= choices->size())
            return {};
        return choose(std::string((*choices)[index].if_dict()->get("choice").string_or()), wall_ms);
    }
    if (!is_ability_slot(slot_word))
        return {};
    // Whether a slot is held comes from the latest tick. A slot it does not list counts as not
    // held and casts on release.
    bool held = false;
    if (Array const* slots = m_match.tick().get("slots").if_array()) {
        for (auto const& s : *slots) {
            if (Dict const* d = s.if_dict(); d && d->get("slot").string_or() == slot_word)
                held = d->get("held").bool_or();
        }
    }
    Dict cast { { "do", "cast" }, { "slot", slot_word }, { "x", at.get("x") }, { "y", at.get("y") } };
    // A held slot casts when pressed and is released when let go. m_held_slot ties the two
    // together, so letting go without an earlier press of the same slot sends nothing.
    if (held && edge == "down") {
        m_held_slot = slot_word;
        return line(std::move(cast), wall_ms);
    }
    if (held && edge == "up") {
        if (m_held_slot != slot_word)
            return {};
        m_held_slot.clear();
        return line(Dict { { "do", "release" }, { "slot", slot_word } }, wall_ms);
    }
    // A slot that is not held casts when it is let go, at the point it was let go over.
    if (edge != "up")
        return {};
    Lines cast_line = line(std::move(cast), wall_ms);
    house::Hero const* hero = house::hero(m_match.my_hero());
    // The word passed is_ability_slot above, so the search succeeds and the index stays within the
    // four slots.
    auto slot_index = static_cast<std::size_t>(std::ranges::find(SLOT_WORDS, slot_word) - std::begin(SLOT_WORDS));
    if (!cast_line.empty() && hero && hero->abilities[slot_index].form == house::Form::Choice) {
        m_arc_slot = slot_word;
        // line has already moved the counter on, so the cast's own number is one less: a cast
        // numbered 7 leaves the counter at 8. The tick that acknowledges 7 ends the arc.
        m_arc_seq = m_next_seq - 1;
    }
    return cast_line;
}

Lines CoreStandIn::stick(std::int64_t x, std::int64_t y, double wall_ms)
{
    return line(Dict { { "do", "steer" }, { "x", x }, { "y", y } }, wall_ms);
}

Lines CoreStandIn::attack(bool on, double wall_ms)
{
    return line(Dict { { "do", "auto_attack" }, { "on", on } }, wall_ms);
}

Lines CoreStandIn::choose(std::string const& word, double wall_ms)
{
    if (arc_now().empty())
        return {};
    // Cleared without waiting for the server, so the arc shown ahead of it goes as soon as the
    // choice is made.
    m_arc_slot.clear();
    return line(Dict { { "do", "choose" }, { "choice", word } }, wall_ms);
}

Dict CoreStandIn::arc_now() const
{
    // The order sets which arc wins: a pinned moment's, then the one in the latest tick, then one
    // made up here. The last bridges the time between a choice cast and its acknowledgement, so
    // the player need not wait a round trip to see it.
    if (m_moment)
        return m_moment->view.arc();
    Dict arc = m_match.arc();
    if (!arc.empty() || m_arc_slot.empty() || !m_match.started() || m_match.ended())
        return arc;
    Array choices;
    for (auto word : house::CHOICES)
        choices.push_back(Dict { { "choice", word }, { "name", word }, { "aimed", false } });
    return MatchView::arc_record(m_arc_slot, choices);
}

// ---- The frame

Dict CoreStandIn::lobby_frame_record() const
{
    contract::Frame frame;
    frame.set_screen(m_screen);
    frame.set_page(m_page);
    frame.set_notice(m_notice);
    if (m_screen == Screen::PAGE) {
        std::vector<std::string> heroes;
        for (auto const& h : house::heroes())
            heroes.emplace_back(h.id);
        contract::Opponents opponents;
        opponents.set_kind(m_kind);
        opponents.set_side(m_side);
        opponents.set_heroes(heroes);
        opponents.set_practice(m_practice);
        frame.set_opponents(opponents);
    }
    if (m_screen == Screen::PAGE && m_page == Page::PICK_HERO) {
        contract::Pick pick;
        pick.set_chosen(m_hero);
        pick.set_kit(contract::KitSlot::list(kit_of(m_hero)));
        frame.set_pick(pick);
    }
    if (m_screen == Screen::QUEUEING)
        frame.set_queue(contract::Queue(m_queue));
    return frame.d();
}

Dict CoreStandIn::frame(double wall_ms)
{
    FrameContext context { m_transport, m_rtt_ms, static_cast<std::int64_t>(m_unacked.size()), m_inspect,
        m_settings.value("muted").bool_or(), m_settings.value("volume").int_or() };
    // A pinned moment is shown as a match whatever the live screen is, and the live match and its
    // reconnecting notice are left out.
    if (m_moment) {
        contract::Frame pinned;
        pinned.set_screen(Screen::MATCH);
        pinned.set_page("");
        pinned.set_notice("");
        Dict frame = pinned.d();
        m_moment->view.fill(frame, context);
        if (!m_moment->skins.empty()) {
            // The skins are written into a deep copy, so they reach this frame only and not the
            // units held by the view.
            Array units = frame.get("units").if_array()->deep_copy();
            for (auto& u : units) {
                Dict* d = u.if_dict();
                // A unit that is no object gets the end iterator, so d is not null wherever a skin
                // is found.
                auto skin
                    = d ? m_moment->skins.find(std::string(d->get("character").string_or())) : m_moment->skins.end();
                if (skin != m_moment->skins.end())
                    d->set("skin", skin->second);
            }
            frame.set("units", std::move(units));
        }
        return frame;
    }
    Dict frame = lobby_frame_record();
    if (m_screen == Screen::MATCH && m_match.started()) {
        m_match.fill(frame, context);
        if (Dict arc = arc_now(); !arc.empty())
            frame.set("choice_arc", std::move(arc));
    }
    if (m_reconnecting) {
        // Rounded up, so a hold ending at 20000 shows 2 at 18500, and 0 comes only when the time
        // is used up. Past the end it stays 0 instead of going negative.
        auto left = static_cast<std::int64_t>(std::max(0.0, std::ceil((m_hold_until - wall_ms) / 1000.0)));
        contract::Reconnecting held;
        held.set_left_s(left);
        held.set_failed_dials(m_failed_dials);
        contract::Frame(frame).set_reconnecting(held);
    }
    return frame;
}

// ---- Kept files

Array CoreStandIn::keep_session(std::string const& url, std::string const& path)
{
    // File and address are remembered so that a welcome with a new token can be saved under them.
    // The token kept for this address goes into the next hello, so this has to be called before
    // connecting.
    m_session_file = path;
    m_session_url = url;
    m_token = std::string(kept_for(path, url).get("session").string_or());
    return {};
}

void CoreStandIn::keep_account(std::string const& url, std::string const& path)
{
    Dict kept = kept_for(path, url);
    Dict const* account = kept.get("account").if_dict();
    // An account that is missing or no object clears the one held, so the account of another
    // address is not sent on.
    m_account = account ? *account : Dict {};
}

Texts CoreStandIn::page_replies()
{
    Texts replies = std::move(m_replies);
    // A moved-from list is only sure to be valid, not empty. Clearing it makes sure that each
    // reply is handed out once.
    m_replies.clear();
    return replies;
}

bool CoreStandIn::set_setting(std::string const& key, engine::Value const& value)
{
    return m_settings.set(key, value);
}

// ---- Moments

void CoreStandIn::moment(Texts const& frames, std::int64_t at)
{
    Moment m;
    for (auto const& text : frames) {
        auto d = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
        if (!d.ok())
            continue;
        Value whole(d.value());
        MatchView::make_wholes(whole);
        m.frames.push_back(d.value());
    }
    // Pinned while still local, then stored whole. The new moment replaces the old one with its
    // skins, so moment_skins has to be called after this.
    pin(m, at);
    m_moment = std::move(m);
}

void CoreStandIn::pin(Moment& moment, std::int64_t at)
{
    Dict const* start = nullptr;
    Dict const* tick = nullptr;
    Dict const* end = nullptr;
    for (auto const& f : moment.frames) {
        std::string_view type = f.get("type").string_or();
        // The last due frame in list order wins, so frames are expected in order of time. With
        // ticks at 1000, 2000 and 3000 ms and a point of 2,500,000 microseconds, the tick at 2000
        // is shown. The start is taken whatever its time.
        bool due = micros_of(f) <= at;
        if (type == "match_start" && !start)
            start = &f;
        else if (type == "tick" && due)
            tick = &f;
        else if (type == "game_over" && due)
            end = &f;
    }
    // The view is built anew and not moved on, so going back to before the end does not leave the
    // match over. The start is taken first, as the others build on it.
    moment.view = MatchView {};
    for (Dict const* f : { start, tick, end }) {
        if (f)
            moment.view.take(*f);
    }
    moment.at = at;
}

void CoreStandIn::moment_skins(std::string const& skins)
{
    if (!m_moment)
        return;
    // The old skins go before the text is read, so an empty text takes them all off.
    m_moment->skins.clear();
    if (auto d = engine::json::parse_dict(skins, { .max_bytes = engine::json::MESSAGE_BYTES }); d.ok()) {
        for (auto const& item : d.value()) {
            if (item.value.is_string())
                m_moment->skins[item.key] = std::string(item.value.string_or());
        }
        return;
    }
    // hero=skin pairs, comma between them.
    std::string_view rest = skins;
    // A pair lacking either half is skipped: "ildirim=gold, kulek=" sets only the first. Blanks
    // around both halves are trimmed.
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && eq > 0 && eq + 1 < pair.size())
            m_moment->skins[trimmed(pair.substr(0, eq))] = trimmed(pair.substr(eq + 1));
    }
}

bool CoreStandIn::moment_seek(std::int64_t at)
{
    if (!m_moment || m_moment->frames.empty())
        return false;
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (auto const& f : m_moment->frames) {
        // The start sets no bound, as it is shown at any point. Ticks from 1000 to 3000 ms allow
        // points from 1,000,000 to 3,000,000.
        if (f.get("type").string_or() == "match_start")
            continue;
        std::int64_t t = micros_of(f);
        first = first < 0 ? t : std::min(first, t);
        last = std::max(last, t);
    }
    // False tells the caller that the view did not change: there is nothing to seek in, the point
    // is out of range, or it is already shown.
    if (first < 0 || at < first || at > last || at == m_moment->at)
        return false;
    pin(*m_moment, at);
    return true;
}

// ---- Records

Dict CoreStandIn::choice_arc(double)
{
    return arc_now();
}
Array CoreStandIn::picks()
{
    // The namespace is needed: without it the name would find this method and call itself without
    // end.
    return core::picks();
}
Dict CoreStandIn::map(std::string const& id)
{
    return map_record(id);
}
Dict CoreStandIn::looks()
{
    return core::looks();
}

// ---- The loop recording

void CoreStandIn::loop_record()
{
    m_looping = true;
    m_loop.clear();
}

void CoreStandIn::remember(std::string_view road, std::string const& text, double wall_ms)
{
    if (!m_looping)
        return;
    // The text is read back into a value because scrub works on objects and lists, not on text.
    // What does not parse is kept as a string.
    auto d = engine::json::parse_dict(text, { .max_bytes = engine::json::MESSAGE_BYTES });
    Value frame = d.ok() ? Value(d.value()) : Value(text);
    scrub(frame);
    m_loop.push_back(Dict { { "at_ms", wall_ms }, { "road", road }, { "frame", frame } });
    // The oldest entries go first, so a long recording holds the latest LOOP_KEPT frames and
    // memory stays bounded.
    while (m_loop.size() > LOOP_KEPT)
        m_loop.pop_front();
}

std::string CoreStandIn::loop_recording(double mark_ms, std::string const& note)
{
    // Reading the recording neither stops nor empties it; only loop_record starts it afresh.
    Array frames;
    for (auto const& f : m_loop)
        frames.push_back(f);
    return write(Dict { { "note", note }, { "mark_ms", mark_ms }, { "wire", WIRE }, { "screen", m_screen },
        { "frames", std::move(frames) } });
}

// ---- Choreography

Texts CoreStandIn::reseed_choreography(std::string const& text, std::string const&)
{
    ChoreographySeed seed = ChoreographySeed::of(text);
    // A seed it finds fault with is not taken: the one held stays.
    if (seed.issues.empty())
        m_choreography = std::move(seed.artifact);
    return seed.issues;
}

}
