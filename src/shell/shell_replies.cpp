// Replies to the page: the one posting operation, checked against the page protocol first, and the three roads
// of the core's replies (page replies, match result frames, account frames), with what the host remembers of the
// account: the snapshot for a new page, the account on another device or gone, invitations, the party, the net
// and the release.

#include "src/shell/shell_host.h"

#include "engine/os/log.h"
#include "engine/value/json.h"
#include "src/shell/page_protocol.h"
#include "views/contract/effect.h"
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

bool spoken(std::string_view word)
{
    return std::find(std::begin(page::SPOKEN), std::end(page::SPOKEN), word) != std::end(page::SPOKEN);
}

std::string word_of(engine::Dict const& reply)
{
    return std::string(reply.get("type").string_or());
}

// An "account" reply that holds its account record.
bool has_account(engine::Dict const& reply)
{
    return reply.get("account").is_dict();
}

}

// ---- Posting

void ShellHost::post(engine::Dict const& reply)
{
    // 1.
    if (std::string const reason = wrong_reply(reply); !reason.empty()) {
        // The check comes before the test for sleep, so a wrong reply is noted at once and never
        // waits among the missed ones.
        refuse(reason);
        return;
    }
    // 2.
    if (m_asleep) {
        // While the page sleeps, only replies whose word is in KEPT wait for it; the others are
        // dropped. What a new page needs of the account comes from the snapshot instead.
        if (among(KEPT, word_of(reply)))
            m_missed.push_back(reply);
        return;
    }
    // 3.
    hand_to_poster(reply);
}

void ShellHost::refuse(std::string const& reason)
{
    refused_replies.push_back(reason);
    say("shell: not said to the page (" + engine::outside_text(reason) + ")");
    // The reply is dropped in every build; the fault is raised only when both debug and loud are
    // set.
    if (debug && loud)
        engine::fault("shell: a reply the bridge refuses: " + engine::outside_text(reason));
}

void ShellHost::hand_to_poster(engine::Dict const& reply) const
{
    if (poster)
        poster(engine::json::write(reply));
}

// ---- The core's roads

void ShellHost::page_reply(std::string const& text)
{
    engine::Dict const reply = parse_reply(text);
    if (reply.empty()) {
        say("shell: a page reply the bridge refuses: " + shown(text));
        return;
    }
    post(reply);
}

void ShellHost::match_ended(std::string const& text)
{
    // 1.
    engine::Dict const reply = parse_reply(text);
    // 2.
    if (reply.empty()) {
        // A text that parse_reply() turns down is looked at a second time for the reason, and is
        // recorded as a refused reply only if it was an object at all.
        if (Refusal const refusal = reply_refusal(text); refusal.object)
            refuse(refusal.reason);
        // A result that cannot be read must not keep the player in the match, so the way back to
        // the lobby is fed in its place. The flag is set before the feed and stops a second bad
        // frame from feeding it again.
        if (on_match() && !m_ended_left) {
            m_ended_left = true;
            feed(FlowInput::back_to_lobby());
        }
        return;
    }
    // 3.
    say("shell: the match's result is told the page");
    if (on_match())
        m_kept_result = reply;
    post(reply);
}

void ShellHost::game_said(engine::Dict const& effect)
{
    std::string_view const word = effect.get("effect").string_or();
    if (word == contract::Effect::CLOSE) {
        // A closed line is told as offline only on these screens or before any screen is known; on
        // the others it changes nothing here.
        if (m_screen.empty() || m_screen == contract::Screen::HOME || m_screen == contract::Screen::GUEST
            || m_screen == contract::Screen::PAGE)
            tell_net(false);
    } else if (word == contract::Effect::REGISTERED) {
        post(engine::Dict { { "type", "registered" }, { "id", effect.get("id").string_or() } });
    } else if (word == contract::Effect::ACCOUNT) {
        std::string const text(effect.get("frame").string_or());
        engine::Dict const reply = parse_reply(text);
        if (reply.empty()) {
            if (Refusal const refusal = reply_refusal(text); refusal.object)
                refuse(refusal.reason);
            return;
        }
        std::string const reply_word = word_of(reply);
        if (!spoken(reply_word)) {
            // Each unknown word is logged once, however often it arrives. The return keeps such a
            // frame out of account_frame(), so it changes none of the kept state.
            if (std::find(m_unspoken_said.begin(), m_unspoken_said.end(), reply_word) == m_unspoken_said.end()) {
                m_unspoken_said.push_back(reply_word);
                say(fmt::format("shell: `{}` is not the page's yet: not forwarded", reply_word));
            }
            return;
        }
        account_frame(reply);
    }
}

// ---- Account frames

void ShellHost::account_frame(engine::Dict const& reply)
{
    // The order matters here: the kept state is updated first, the reply is posted at step 13, and
    // the feeds of steps 14 to 16 come last, so the page has been sent the account before they act
    // on it.
    std::string const word = word_of(reply);
    bool const account = word == "account";
    bool const deleted = word == "account_deleted";
    // 1.
    if ((word == "refused" && reply.get("of").string_or() == "hello"
            && reply.get("code").string_or() == UNKNOWN_ACCOUNT)
        || deleted)
        forget_account();
    // 2.
    if (word == "owned") {
        // The list replaces the goods as a whole: a reply without a list leaves none owned, and an
        // entry that is no string becomes an empty one.
        std::vector<std::string> goods;
        if (auto const* list = reply.get("goods").if_array()) {
            for (auto const& good : *list)
                goods.emplace_back(good.string_or());
        }
        own(goods);
    }
    // 3.
    bool const nobody = account && !has_account(reply);
    // The reason is read only from an "account" reply without a record. For other words it stays
    // empty, so the tests against the WHY_ words below cannot match.
    std::string const why = nobody ? std::string(reply.get("why").string_or()) : std::string();
    // 4.
    if (why == WHY_ELSEWHERE) {
        // This reply is kept apart from the snapshot, and say_ready() posts it to a new page.
        // Renames and deletes waiting for a sign-in are dropped, as they must not be fed once the
        // account has moved.
        m_elsewhere = reply;
        m_after_sign_in.clear();
    } else if (among(SNAPSHOT, word)) {
        m_snapshot[word] = reply;
        // The time of arrival is kept beside the reply because replay_of() needs it to move the
        // catalog's clock.
        m_snapshot_at[word] = now();
    }
    // 5.
    if (account && has_account(reply))
        m_elsewhere = {};
    // 6.
    if (why == WHY_DELETED || why == WHY_UNKNOWN)
        forget_account();
    // 7.
    if (account && has_account(reply) && m_screen == contract::Screen::HOME)
        m_line_lost = false;
    // 8.
    bool const gone = (nobody && why != WHY_ELSEWHERE) || deleted;
    // An account on another device still exists, so it does not count as gone and its snapshot
    // stays. Otherwise the goods and the words in ACCOUNTS_OWN are cleared, lest the next page be
    // shown the old account's data.
    if (gone) {
        own({});
        for (std::string_view own_word : ACCOUNTS_OWN) {
            if (auto found = m_snapshot.find(own_word); found != m_snapshot.end())
                m_snapshot.erase(found);
            if (auto found = m_snapshot_at.find(own_word); found != m_snapshot_at.end())
                m_snapshot_at.erase(found);
        }
    }
    // 9.
    if (word == "party") {
        hear_party(reply);
    } else if (word == "invited") {
        auto const* from = reply.get("from").if_dict();
        // An invitation without a sender record gets the empty code, so a second one of that kind
        // replaces the first.
        std::string const code = from ? std::string(from->get("code").string_or()) : std::string();
        // A sender's new invitation takes the place of the one kept from them.
        auto const kept = std::find_if(
            m_invites.begin(), m_invites.end(), [&code](auto const& invite) { return invite.first == code; });
        if (kept != m_invites.end())
            kept->second = reply;
        else
            m_invites.emplace_back(code, reply);
    } else if (word == "invite_gone") {
        std::string const from(reply.get("from").string_or());
        std::erase_if(m_invites, [&from](auto const& invite) { return invite.first == from; });
    }
    // 10.
    if (gone) {
        // This comes after step 9, so nothing that step kept outlasts the account.
        m_invites.clear();
        m_in_party = false;
    }
    // 11.
    tell_net(true);
    // 12.
    if (word == "rewards" && on_match())
        m_kept_rewards = reply;
    else if (word == "room_status" && on_match())
        m_kept_room = reply;
    else if (word == "room_closed")
        m_kept_room = {};
    // 13.
    post(reply);
    // 14.
    if (account && m_screen == contract::Screen::GUEST)
        feed(FlowInput::back());
    // 15.
    if (account && has_account(reply))
        feed_signed_in_queue();
    // 16.
    if (nobody && why.empty())
        register_kept_name();
}

void ShellHost::forget_account()
{
    // The flag keeps register_kept_name() from making a new account out of the name still on the
    // device. It is cleared when the page itself sends "register".
    m_forgotten = true;
    m_elsewhere = {};
    if (forget_hello)
        forget_hello();
}

void ShellHost::hear_party(engine::Dict const& party)
{
    int seated = 0;
    if (auto const* members = party.get("members").if_array()) {
        for (auto const& member : *members) {
            auto const* record = member.if_dict();
            if (record && !record->get("invited").bool_or())
                ++seated;
        }
    }
    auto const* bots = party.get("bots").if_array();
    bool const with_bots = bots && !bots->empty();
    // Members who are only invited do not count. Two seated members make a party, and so does one
    // with a bot; one seated and one invited without bots do not.
    bool const in_party = seated >= 2 || (seated >= 1 && with_bots);
    bool const became = in_party && !m_in_party;
    m_in_party = in_party;
    // Only the step from no party to a party feeds the lobby, so later party frames do not send
    // the player there again.
    if (became)
        feed(FlowInput::page_lobby());
}

void ShellHost::register_kept_name()
{
    engine::Dict const kept = device_of(m_device_file);
    std::string name(kept.get("name").string_or());
    std::size_t const first = name.find_first_not_of(" \t\r\n");
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    if (name.empty() || m_forgotten || m_registered_kept || kept.get("firstOpen").bool_or())
        return;
    // Set before the feed, so another reply without an account cannot register the name a second
    // time.
    m_registered_kept = true;
    say("shell: no account on this device yet: it registers with the name it kept");
    feed(FlowInput::register_(name));
}

// ---- The net and the release

void ShellHost::tell_net(bool online)
{
    // Only a change is told. account_frame() calls this with true for each frame it takes, so
    // without the test the page would hear "net" every time.
    if (online == m_online)
        return;
    m_online = online;
    post(engine::Dict { { "type", "net" }, { "online", online } });
}

void ShellHost::tell_release()
{
    std::string const now_release = release ? release() : std::string();
    // With no page up the release is not marked as said, so a later call can still tell it.
    if (!page_up() || now_release == m_release_said)
        return;
    m_release_said = now_release;
    post(engine::Dict { { "type", "release" }, { "release", now_release } });
}

// ---- The snapshot's replay

engine::Dict ShellHost::replay_of(std::string_view word) const
{
    auto const found = m_snapshot.find(word);
    if (found == m_snapshot.end())
        return {};
    if (word != "catalog")
        return found->second;
    // The clock is moved in a copy. Moving it in the kept reply would add the same waiting time
    // again at the next replay.
    engine::Dict copy = found->second.deep_copy();
    auto const kept_at = m_snapshot_at.find(word);
    // The time held is never negative, even if now() reads less than the time kept. A catalog
    // given at 1000, kept at 500 and replayed at 800 was held for 300 and is told as 1300.
    std::int64_t const held = kept_at == m_snapshot_at.end() ? 0 : std::max<std::int64_t>(0, now() - kept_at->second);
    // The catalog's clock is the server's word: one that would pass the range when moved on stays as it was
    // given, rather than wrapping.
    std::int64_t const given = copy.get("now_ms").whole().value_or(0);
    std::int64_t moved = 0;
    copy.set("now_ms", __builtin_add_overflow(given, held, &moved) ? given : moved);
    return copy;
}

}
