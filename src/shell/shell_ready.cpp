// What the host tells the page on its own: "ready" whenever a page is there to hear it, followed by what a new
// page would otherwise have missed; the launch check's state every frame as it changes; and the frame rate and
// memory footprint once a second during a match.

#include "src/shell/shell_host.h"

#include "engine/os/log.h"
#include "engine/value/json.h"
#include "native/html_shell.h"
#include "src/packs/launch.h"
#include "views/page_protocol/keywords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tavik::shell {

namespace {

// A count of the progress record, cut toward zero; 0 when absent or no number.
std::int64_t count_of(engine::Dict const& record, std::string_view key)
{
    engine::Value const& value = record.get(key);
    if (!value.is_number())
        return 0;
    double const number = std::trunc(value.number_or());
    // Casting NaN, an infinity or a number outside the int64 range is undefined in C++. The limit
    // of 9.2e18 lies just under the int64 maximum of about 9.223e18, so what passes can be cast.
    // 12.9 gives 12, and -0.5 gives 0.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(number);
}

template<std::size_t N>
bool among(std::array<std::string_view, N> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

}

void ShellHost::say_ready()
{
    if (!m_drawn)
        return;
    // 1.
    engine::Array words;
    for (std::string_view word : page::SPOKEN)
        words.push_back(word);
    engine::Dict ready { { "type", "ready" }, { "platform", os_name }, { "at_ms", now() }, { "words", words },
        { "device", device() } };
    if (test_build)
        ready.set("test_build", true);
    if (!mark.empty())
        ready.set("mark", mark);
    // hello() counts the page before it calls here, so the count is 1 for the first page and
    // higher for one that was loaded again.
    ready.set("first_page", m_hellos <= 1);
    if (m_waking)
        ready.set("open", open_record());
    post(ready);
    // 2.
    for (std::string_view word : SNAPSHOT) {
        // The replay follows the order of SNAPSHOT, not the order in which the replies arrived;
        // words not held are passed over.
        if (m_snapshot.contains(word))
            post(replay_of(word));
    }
    // 3.
    for (auto const& [code, invite] : m_invites)
        post(invite);
    // 4.
    if (!m_elsewhere.empty())
        post(m_elsewhere);
    // 5.
    if (!m_online)
        post(engine::Dict { { "type", "net" }, { "online", false } });
    // 6.
    if (resuming && resuming())
        post(engine::Dict { { "type", "resuming" }, { "on", true } });
    // 7.
    m_release_said.clear();
    // With the last told release cleared, tell_release() says an unchanged release again for the
    // new page. An empty release equals the cleared text and stays unsaid.
    tell_release();
    // 8.
    if (!m_waking)
        say_result_again();
    // 9.
    m_packs_said.clear();
    // Forgetting what was said lets the next packs() call through its test for repeats, and
    // "update_needed" can go out once more.
    m_update_said = false;
    // 10, 11.
    std::vector<std::int64_t> const automatic = auto_words(args);
    // A page coming back hears the replies kept while it slept after the snapshot, and the count
    // of automatic matches still left rather than the full count. The return leaves m_auto_said
    // untouched.
    if (m_waking) {
        post_missed();
        if (m_auto_left > 0 && automatic.size() == 2)
            post(engine::Dict { { "type", "auto" }, { "leave_ms", automatic[0] }, { "matches", m_auto_left } });
        return;
    }
    if (!m_auto_said && automatic.size() == 2) {
        m_auto_said = true;
        post(engine::Dict { { "type", "auto" }, { "leave_ms", automatic[0] }, { "matches", automatic[1] } });
    }
}

// The newest record is stored in m_packs_now before the tests for repeats and pace, because
// play_road() reads it even when nothing was posted. The state "update" leaves it empty.
void ShellHost::packs(engine::Dict const& progress)
{
    // 1.
    std::string state(progress.get("state").string_or());
    if (state.empty() || state == "play" || state == "fetch")
        state = "ready";
    // 2.
    bool const can_play = playable();
    // The loaded count is cut down to a whole 100000, so 1234567 is told as 1200000. Smaller steps
    // then leave the text the same and are dropped as repeats below.
    engine::Dict reply { { "type", "packs" }, { "state", state }, { "n", count_of(progress, "n") },
        { "of", count_of(progress, "of") }, { "loaded", count_of(progress, "loaded") / 100000 * 100000 },
        { "total", count_of(progress, "total") }, { "playable", can_play && state != PACKS_RESTART } };
    // 3.
    if ((state == "ready" || state == "newer") && !can_play) {
        state = "preparing";
        reply.set("state", state);
    }
    // 4.
    if (state == "failed") {
        // The code comes from the progress record, so one outside WHY_CODES is told as "other" and
        // the page meets only words of the list.
        std::string_view const code = progress.get("why_code").string_or();
        reply.set("why", among(packs::Launch::WHY_CODES, code) ? code : std::string_view("other"));
        reply.set("why_text", packs::Launch::why_words(progress.get("why").string_or()));
    }
    // 5.
    if (state == "update" || state == "newer") {
        std::string_view const store_why = progress.get("store_why").string_or();
        reply.set("why", among(packs::Launch::STORE_CODES, store_why) ? store_why : std::string_view("binary"));
    }
    // 6.
    std::vector<engine::Dict> replies { reply };
    if (state == "update" && !m_update_said)
        replies.push_back(engine::Dict { { "type", "update_needed" }, { "yours", wire }, { "needed", 0 } });
    // 7.
    m_packs_now = state == "update" ? engine::Dict {} : reply;
    // 8.
    if (!m_drawn)
        return;
    std::string const text = engine::json::write(reply);
    if (text == m_packs_said)
        return;
    // Only one "downloading" after another is held back; a change of state goes out at once. A
    // held record is not noted as said, so the next call tries again with newer counts.
    if (state == "downloading" && m_packs_state == "downloading" && now() - m_packs_at < PACKS_EVERY_MS)
        return;
    // 9.
    m_packs_said = text;
    m_packs_state = state;
    m_packs_at = now();
    // Any other state sets this back to false, so a later return to "update" is told with
    // "update_needed" again.
    m_update_said = state == "update";
    for (auto const& each : replies)
        post(each);
}

void ShellHost::perf_step()
{
    std::int64_t const now_us = now() * 1000;
    // The first call passes because no time is kept yet. The kept time is in microseconds, hence
    // the factor of 1000 on now().
    if (m_perf_since && now_us - *m_perf_since < PERF_EVERY_US)
        return;
    m_perf_since = now_us;
    double const rate = fps ? fps() : 0.0;
    std::int64_t const footprint = m_ios ? m_ios->footprint_mb() : -1;
    if (debug) {
        say(fmt::format(
            "shell perf: fps={} front={} footprint_mb={}", static_cast<std::int64_t>(rate), front, footprint));
    }
    post(engine::Dict { { "type", "perf" }, { "fps", rate }, { "front", front }, { "footprint_mb", footprint } });
}

}
