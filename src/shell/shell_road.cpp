// The page command road: every message of the page is parsed and checked against the page protocol, then
// acted on by its word: flow inputs fed to the core, asks of the account service, the host's own answers, or a
// refusal with a reason.

#include "src/shell/shell_host.h"

#include "engine/os/log.h"
#include "engine/value/json.h"
#include "native/html_shell.h"
#include "src/shell/page_protocol.h"
#include "views/contract/flow_input.h"
#include "views/contract/keywords.h"
#include "views/page_protocol/keywords.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::shell {

namespace {

using contract::FlowInput;

template<std::size_t N>
bool among(std::array<std::string_view, N> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string text_of(engine::Dict const& command, std::string_view key)
{
    return std::string(command.get(key).string_or());
}

std::string trimmed(std::string_view text)
{
    std::size_t const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    std::size_t const last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Only a to z are changed, whatever the locale; the bytes of other UTF-8 letters pass as they are.
std::string upper_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A side size asked by the page, held within 1 to MAX_SIDE.
std::int64_t held_side(std::int64_t size)
{
    return std::clamp<std::int64_t>(size, 1, ShellHost::MAX_SIDE);
}

// The page's log text without control characters: a page cannot move the terminal's cursor or forge lines.
std::string without_controls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            continue;
        // C1 controls, written in UTF-8 as 0xC2 0x80 to 0xC2 0x9F.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}

std::string ShellHost::shown(std::string_view text, std::size_t chars)
{
    // Counts characters, not bytes: each takes one byte and the continuation bytes (10xxxxxx)
    // after it, so a cut never splits one. Two characters of "é1x" end at byte 3.
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < chars; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
            ++at;
    }
    return engine::outside_text(text.substr(0, at));
}

bool ShellHost::heard(std::string const& text)
{
    // 1.
    engine::Dict const command = parse_command(text);
    // The message is examined a second time for the reason only when parsing failed. False means
    // that nothing was done with it; a start that is refused with a reply still counts as answered
    // and gives true.
    if (command.empty()) {
        Refusal const refusal = command_refusal(text);
        if (!refusal.object)
            say("shell: not a message: " + shown(text));
        else
            say(fmt::format("shell: refused ({}): {}", engine::outside_text(refusal.reason), shown(text)));
        return false;
    }
    // 2.
    std::string const word = text_of(command, "type");
    if (word == "play")
        return play_road(command);
    if (among(LOBBY_STARTS, word))
        return lobby_start(word, command);
    if (among(LOBBY_WORDS, word))
        return lobby_word(word, command);
    if (among(ASKS, word) || word == "register" || word == "set_name" || word == "delete_account")
        return account_road(word, command);
    // The optional tells three cases apart: a value means the word is known, with false for one
    // that could not be carried out, and no value means that the word is unknown.
    if (std::optional<bool> const answered = own_answer(word, command))
        return *answered;
    say("shell: a word this game does not answer yet: " + shown(text));
    return false;
}

// ---- Refusals shared by the starts

bool ShellHost::refused_in_match(std::string const& word)
{
    // True means refused, with the reply already posted, so callers just return.
    if (!match_running())
        return false;
    say(fmt::format("shell: {} while a match is on: refused", word));
    post(engine::Dict { { "type", "refused" }, { "of", word }, { "code", NOT_NOW } });
    return true;
}

bool ShellHost::refused_for_now(std::string const& word)
{
    if (playable() && !update_owed())
        return false;
    say(fmt::format("shell: {} refused: {}", word, DOWNLOADING));
    post(engine::Dict { { "type", "refused" }, { "of", word }, { "code", DOWNLOADING } });
    return true;
}

void ShellHost::line_begins()
{
    m_page_match = true;
    m_line_lost = false;
}

// ---- The play road

bool ShellHost::play_road(engine::Dict const& command)
{
    // 1, 2.
    ++m_starts;
    // The start has been counted by now even if it is refused. The match test comes first, so a
    // play during a match hears NOT_NOW whatever the state of the packs.
    if (refused_in_match("play"))
        return true;
    // 3.
    bool const bots = command.get("mode").string_or() == page::PlayMode::BOTS;
    // A party's match against bots is refused while the packs are missing. A play outside a party
    // goes on and waits for them at step 6.
    if (m_in_party && bots && refused_for_now("play"))
        return true;
    // 4.
    line_begins();
    m_asked = command;
    std::int64_t const leave_ms = command.get("auto_leave_ms").whole().value_or(0);
    // Only a play with a positive auto_leave_ms uses up one of the automatic matches, and the
    // count stops at 0. say_ready() tells a waking page what is left.
    if (leave_ms > 0)
        m_auto_left = std::max<std::int64_t>(0, m_auto_left - 1);
    m_auto_leave_ms = leave_ms;
    m_in_match_ms = 0;
    m_left = false;
    // 5.
    if (restart_owed || m_packs_now.get("state").string_or() == PACKS_RESTART) {
        // A restart is tested before playable(), since packs() also reports this state as not
        // playable whatever playable() says. The mark set by line_begins() is taken back because
        // no match follows.
        say("shell: play refused: a download is in, and nothing is started until the app is closed and opened "
            "again");
        m_page_match = false;
        post(engine::Dict { { "type", "refused" }, { "of", "play" }, { "code", DOWNLOADING } });
        return true;
    }
    // 6.
    if (!playable()) {
        m_waiting_play = command;
        // The last packs record is used only if it says itself that play is not possible. An empty
        // or outdated one gives way to "preparing", so the page is not told "playable" while its
        // play waits.
        engine::Dict record = !m_packs_now.empty() && !m_packs_now.get("playable").bool_or()
            ? m_packs_now
            : engine::Dict { { "type", "packs" }, { "state", "preparing" }, { "n", 0 }, { "of", 0 }, { "loaded", 0 },
                  { "total", 0 }, { "playable", false } };
        std::string const state(record.get("state").string_or());
        say(fmt::format("shell: play waits for the match's packs ({})", state));
        // Noted as said, so the next packs() call does not repeat the same text and its pace for
        // downloads counts from here. Posting directly answers the play at once, without that
        // pace.
        m_packs_said = engine::json::write(record);
        m_packs_state = state;
        m_packs_at = now();
        post(record);
        return true;
    }
    // 7.
    play(command);
    return true;
}

void ShellHost::play_waiting_step()
{
    if (m_waiting_play.empty() || !playable())
        return;
    // The waiting play is taken out before it starts, so the next step does not start it again.
    engine::Dict const command = std::exchange(m_waiting_play, engine::Dict {});
    play(command);
}

void ShellHost::play(engine::Dict const& command)
{
    // 1.
    std::string const mode(command.get("mode").string_or(page::PlayMode::PRACTICE));
    std::string const hero = text_of(command, "hero");
    std::string const look = text_of(command, "look");
    // A play that waited arrives here from play_waiting_step(), some time after play_road() set
    // these marks, so they are set again.
    line_begins();
    name_guest(text_of(command, "name"));
    m_walk_home = false;
    // 2.
    feed(FlowInput::page_start("play"));
    // 3.
    if (mode == page::PlayMode::PRACTICE && command.get("level").string_or() == "max") {
        // The practice link has no place for a skin. worn() is still called because it posts
        // "look_refused" for a look that cannot be drawn; one that can be drawn is only logged as
        // not worn.
        if (!worn(hero, look).empty())
            say(fmt::format("shell: the practice link wears {}'s own look, not {}", engine::outside_text(hero),
                engine::outside_text(look)));
        feed(FlowInput::practice_link(hero, "max"));
        return;
    }
    // 4.
    std::int64_t const size = held_side(command.get("size").whole().value_or(1));
    // 5.
    std::vector<engine::Dict> inputs;
    // In a party the walk starts from the lobby and sets the side before play(). Alone, the side
    // is set after the opponents or practice have been chosen.
    if (m_in_party && mode == page::PlayMode::BOTS) {
        inputs = { FlowInput::page_lobby(), FlowInput::set_side(size), FlowInput::play(),
            FlowInput::pick_opponents("bots"), FlowInput::next(), FlowInput::choose_hero(hero) };
    } else {
        if (mode == page::PlayMode::BOTS)
            inputs = { FlowInput::play(), FlowInput::pick_opponents("bots") };
        else
            inputs = { FlowInput::practice() };
        inputs.push_back(FlowInput::set_side(size));
        inputs.push_back(FlowInput::next());
        inputs.push_back(FlowInput::choose_hero(hero));
    }
    // 6.
    if (std::string const skin = worn(hero, look); !skin.empty())
        inputs.push_back(FlowInput::choose_skin(skin));
    inputs.push_back(FlowInput::lock_in());
    // The inputs are fed only once the list is complete, so a "look_refused" from worn() is posted
    // before the first of them.
    for (auto const& input : inputs)
        feed(input);
}

// ---- Lobby starts and lobby words

bool ShellHost::lobby_start(std::string const& word, engine::Dict const& command)
{
    // 1.
    ++m_starts;
    // When both reasons hold, the page hears only the first, NOT_NOW, because the second test is
    // not reached.
    if (refused_in_match(word) || refused_for_now(word))
        return true;
    // 2, 3.
    line_begins();
    m_asked.reset();
    // A lobby start passes no name, so a guest gets the one kept on the device, or "Player".
    name_guest({});
    m_walk_home = false;
    feed(FlowInput::page_start(word));
    // 4.
    std::string hero = text_of(command, "hero");
    // Without a hero from the page, the first one offered is taken. If nothing is offered, the
    // hero stays empty and is fed that way.
    if (hero.empty() && picks) {
        engine::Array const offered = picks();
        auto const* first = offered.empty() ? nullptr : offered[0].if_dict();
        hero = first ? std::string(first->get("id").string_or()) : std::string();
    }
    // 5.
    std::optional<std::int64_t> const given = command.get("size").whole();
    // A missing size and a size of 0 differ: the missing one is fed as 0, while a given 0 is
    // raised to 1.
    std::int64_t size = given ? held_side(*given) : 0;
    std::vector<engine::Dict> inputs;
    if (word == "play_pvp") {
        inputs = { FlowInput::play(), FlowInput::pick_opponents("humans"), FlowInput::next() };
    } else if (word == "room_create") {
        inputs = { FlowInput::room_create() };
    } else {
        size = 0;
        // The code is matched without regard to typing: " ab12 " becomes "AB12". A size sent along
        // with a join is ignored, and 0 is fed.
        inputs = { FlowInput::room_join(upper_ascii(trimmed(command.get("code").string_or()))) };
    }
    // 6.
    feed(FlowInput::page_lobby());
    feed(FlowInput::set_side(size));
    // 7.
    inputs.push_back(FlowInput::choose_hero(hero));
    if (std::string const skin = worn(hero, text_of(command, "look")); !skin.empty())
        inputs.push_back(FlowInput::choose_skin(skin));
    inputs.push_back(FlowInput::lock_in());
    for (auto const& input : inputs)
        feed(input);
    return true;
}

bool ShellHost::lobby_word(std::string const& word, engine::Dict const& command)
{
    std::string const hero = text_of(command, "hero");
    // Called only by the words that need a skin, because worn() may post "look_refused"; working
    // it out up front could send that for a word that has no look.
    auto const skin = [&] { return worn(hero, text_of(command, "look")); };
    if (word == "search_cancel") {
        // Giving up the search ends the page's match, as "decline" and "room_leave" do below.
        // "accept" leaves the mark alone because the match goes on.
        m_page_match = false;
        m_walk_home = false;
        feed(FlowInput::page_home());
    } else if (word == "accept") {
        feed(FlowInput::accept());
    } else if (word == "decline") {
        m_page_match = false;
        m_walk_home = false;
        feed(FlowInput::decline());
    } else if (word == "pick_open") {
        feed(FlowInput::pick_open(command.get("mode").string_or(), command.get("size").whole().value_or(0)));
    } else if (word == "pick_hero") {
        feed(FlowInput::pick_hero(hero, skin()));
    } else if (word == "pick_lock") {
        feed(FlowInput::pick_lock(hero, skin()));
    } else if (word == "pick_leave") {
        feed(FlowInput::pick_leave());
    } else if (word == "room_size") {
        feed(FlowInput::room_team(command.get("size").whole().value_or(0)));
    } else if (word == "room_seat") {
        feed(FlowInput::room_seat(command.get("side").whole().value_or(0), command.get("index").whole().value_or(0),
            command.get("put").string_or(), hero));
    } else if (word == "room_hero") {
        feed(FlowInput::room_hero_set(hero, skin()));
    } else if (word == "room_start") {
        // The match of a room begins here for the one who starts it, so the marks are set before
        // the input is fed.
        line_begins();
        feed(FlowInput::room_start());
    } else if (word == "room_leave") {
        m_page_match = false;
        feed(FlowInput::room_leave());
    }
    return true;
}

// ---- Looks and guests

std::string ShellHost::worn(std::string const& hero, std::string const& look)
{
    // No look asked for means the hero's own look, and that is no refusal.
    if (look.empty())
        return {};
    std::string const skin = skin_of(hero, look);
    // A look has to pass twice: skin_of() must find a skin for this hero, and the picks must show
    // that this build draws it. Without a picks function the list is empty.
    if (!skin.empty() && draws(picks ? picks() : engine::Array {}, hero, skin))
        return skin;
    say(fmt::format("shell: the look {} is not one this build draws on {}: his own look", engine::outside_text(look),
        engine::outside_text(hero)));
    // The reply names the skin if one was found but is not drawn, and otherwise the look as the
    // page gave it.
    post(engine::Dict { { "type", "look_refused" }, { "hero", hero }, { "look", skin.empty() ? look : skin },
        { "why", page::LookWhy::UNKNOWN } });
    return {};
}

void ShellHost::name_guest(std::string const& given)
{
    // Elsewhere than on the guest screen this does nothing, so the starts can call it without
    // asking first.
    if (m_screen != contract::Screen::GUEST)
        return;
    std::string name = given;
    if (name.empty())
        name = std::string(device_of(m_device_file).get("name").string_or());
    if (name.empty())
        name = "Player";
    feed(FlowInput::submit_name(name));
}

// ---- The account road

bool ShellHost::account_road(std::string const& word, engine::Dict const& command)
{
    if (word == "register") {
        // A name given by the page overrides an earlier forgetting, so registering is allowed
        // again.
        m_forgotten = false;
        feed(FlowInput::register_(command.get("name").string_or()));
    } else if (word == "set_name") {
        when_signed_in(FlowInput::rename(command.get("name").string_or()));
    } else if (word == "delete_account") {
        when_signed_in(FlowInput::delete_account());
    } else if (word == "party_accept" || word == "party_decline") {
        std::string const from = text_of(command, "from");
        auto const kept = std::find_if(
            m_invites.begin(), m_invites.end(), [&from](auto const& invite) { return invite.first == from; });
        engine::Dict invitation;
        // The invitation is taken off the list for an accept and a decline alike, so a later page
        // is not shown it again. If none is kept, the record stays empty, its kind matches
        // nothing, and the answer goes to the account service.
        if (kept != m_invites.end()) {
            invitation = kept->second;
            m_invites.erase(kept);
        }
        if (word == "party_accept" && invitation.get("kind").string_or() == ROOM_CALL)
            take_room_call(command);
        else
            ask(command);
    } else {
        ask(command);
    }
    return true;
}

void ShellHost::ask(engine::Dict const& command)
{
    // Every ask but "store_buy" first asks for a sign-in when the line is down; a missing
    // connected function counts as down. The ask itself is fed in either case.
    if (command.get("type").string_or() != "store_buy" && !(connected && connected()))
        sign_in();
    feed(FlowInput::account_ask(engine::json::write(command)));
}

void ShellHost::take_room_call(engine::Dict const& command)
{
    // Accepting a call to a room is a start like those of lobby_start(), so it is counted, tested
    // and marked in the same way. The ask goes last, after the lobby has been fed.
    ++m_starts;
    if (refused_in_match("party_accept") || refused_for_now("party_accept"))
        return;
    line_begins();
    m_asked.reset();
    name_guest({});
    m_walk_home = false;
    feed(FlowInput::page_start("party_accept"));
    feed(FlowInput::page_lobby());
    ask(command);
}

void ShellHost::when_signed_in(engine::Dict const& input)
{
    // While the account is elsewhere, the input is not queued: the page is told again where the
    // account is, and only "reconnect" can bring it back.
    if (!m_elsewhere.empty()) {
        say("shell: a rename or a delete while the account is on another device: not sent");
        post(m_elsewhere);
        return;
    }
    if (connected && connected()) {
        feed(input);
        return;
    }
    // The time of asking goes with the input, so feed_signed_in_queue() can tell whether it is
    // still fresh.
    m_after_sign_in.emplace_back(input, now());
    sign_in();
}

void ShellHost::feed_signed_in_queue()
{
    // The queue is emptied before the loop, so an input queued during a feed waits for the next
    // sign-in and does not disturb the list being walked.
    auto queued = std::exchange(m_after_sign_in, {});
    std::int64_t const at = now();
    for (auto const& [input, asked_ms] : queued) {
        // An input exactly ASKED_FRESH_MS old is still fed; an older one is dropped, so a rename
        // or delete asked long ago does not come as a surprise.
        if (at - asked_ms <= ASKED_FRESH_MS)
            feed(input);
    }
}

void ShellHost::sign_in(bool take_back)
{
    // hello() and ask() call this without take_back, so loading a page or asking something does
    // not pull the account away from the other device.
    if (!m_elsewhere.empty() && !take_back) {
        say("shell: the account is on another device: only Play here signs it in");
        return;
    }
    feed(FlowInput::sign_in());
}

// ---- The host's own answers

std::optional<bool> ShellHost::own_answer(std::string const& word, engine::Dict const& command)
{
    if (word == "hello") {
        hello();
    } else if (word == "front") {
        front_asked(text_of(command, "who"));
    } else if (word == "leave") {
        leave_asked();
    } else if (word == "device_set") {
        keep_from(text_of(command, "key"), command.get("value"), true);
    } else if (word == "open_store_page") {
        if (store)
            store();
    } else if (word == "open_page") {
        // The page gives only a name, which is looked up in SITE_PAGES. It cannot have an address
        // of its own opened.
        std::string const page = text_of(command, "page");
        auto const found = std::find_if(
            SITE_PAGES.begin(), SITE_PAGES.end(), [&page](auto const& entry) { return entry.first == page; });
        if (found == SITE_PAGES.end()) {
            say("shell: no such page of the site: " + shown(page, 40));
            return false;
        }
        if (site_open)
            site_open(site_home() + std::string(found->second));
    } else if (word == "reconnect") {
        sign_in(true);
    } else if (word == "packs_retry") {
        say("shell: the page asks the launch check again");
        // With both marks cleared, the next packs() call tells the page the state even if it has
        // not changed.
        m_packs_said.clear();
        m_update_said = false;
        retry();
    } else if (word == "ping") {
        engine::Dict pong { { "type", "pong" }, { "at_ms", now() } };
        if (engine::Value const* echo = command.find("echo"))
            pong.set("echo", *echo);
        post(pong);
    } else if (word == "log") {
        say("shell log: " + engine::outside_text(without_controls(command.get("text").string_or())));
    } else {
        return std::nullopt;
    }
    return true;
}

void ShellHost::hello()
{
    say(fmt::format("shell: the page says hello at {} ms", now()));
    m_hello = true;
    ++m_hellos;
    // This must come before say_ready(): while the host still counts the page as asleep, post()
    // would drop or keep back "ready" and what follows it.
    m_asleep = false;
    if (m_hellos == 1)
        m_hello_ms = now();
    say_ready();
    // A door told before the first hello had no page to hear it. Later pages do not get it again.
    if (m_door_said && m_hellos == 1) {
        say("shell: the first page says hello after its door was said: it is said again");
        post(engine::Dict { { "type", "door" }, { "at_ms", now() } });
    }
    sign_in();
    greet();
    apply_idle();
}

void ShellHost::front_asked(std::string const& who)
{
    bool const host = who == native::HtmlShell::HOST;
    // The order of these tests decides. A result being held comes first, then a page coming back,
    // then the splash, and then the game's own match; the glass changes hands directly only if
    // none of them applies.
    if (host && holding()) {
        say("shell: the page asks for the glass at its result: held until Davam");
        m_held_front = true;
    } else if (host && m_waking) {
        raise_back();
    } else if (host && splashing()) {
        say(fmt::format("shell: the page's first screen is drawn at {} ms: the splash goes on to its cut", now()));
        // During the splash the request serves as the sign that the first screen is drawn; the
        // front is not changed here.
        if (m_splash.first_screen_drawn)
            m_splash.first_screen_drawn();
    } else if (host && m_took && on_match()) {
        say("shell: a page's front host while the game's own match is on: it is raised at Home, not over the match");
    } else {
        set_front(who);
    }
}

void ShellHost::leave_asked()
{
    // A leave during the held result is only noted, since feeding it now would end the result
    // early.
    if (holding()) {
        say("shell: the page leaves its finished match: held until Davam");
        m_held_leave = true;
    } else if (!m_waiting_play.empty()) {
        say("shell: the page leaves the play that waited for its packs");
        // A waiting play never reached the core, so dropping it is enough and nothing is fed.
        m_waiting_play = {};
        m_page_match = false;
    } else if (m_waking && !(on_match() && m_ended_now)) {
        say("shell: a leave from the page coming back, and no finished match on: not passed on");
    } else {
        feed(FlowInput::back_to_lobby());
    }
}

void ShellHost::greet()
{
    // 1.
    m_page_match = false;
    // A new page did not ask for the play its predecessor left waiting, so it must not start under
    // it.
    m_waiting_play = {};
    // 2.
    if (m_waking) {
        // For a page coming back only the times are noted. The glass is left as it is until the
        // page asks for it, and front_asked() then calls raise_back().
        m_wake_hello_ms = now();
        m_wake_from_ms = now();
        return;
    }
    // 3.
    if (splashing() || !m_drawn)
        return;
    bool const game = front == native::HtmlShell::GAME;
    if (on_match()) {
        // 4.
        if (!(m_took && game))
            say("shell: a new page under the game's match: the game keeps the glass until Home");
        // Marks the glass as taken by the game, so a later request for the host's front is turned
        // down in front_asked() while the match lasts.
        m_took = true;
        if (!game)
            set_front(std::string(native::HtmlShell::GAME));
    } else if (game) {
        // 5.
        say("shell: a new page and no match: the page takes the glass");
        set_front(std::string(native::HtmlShell::HOST));
    }
    // 6.
    if (m_in_party && m_screen == contract::Screen::QUEUEING) {
        // A party's search goes on when the page is loaded again. The mark cleared in step 1 is
        // set once more, and the page is told the screen because it would not know of the search.
        m_page_match = true;
        post(engine::Dict {
            { "type", "screen" }, { "screen", m_screen }, { "page", m_page }, { "notice", "" }, { "at_ms", now() } });
    }
}

}
