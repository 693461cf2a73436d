// The launch plan, and the words that tell the player and the log what it is.

#include "src/packs/launch.h"

#include "engine/text/catalogue.h"
#include "engine/text/format.h"
#include "src/packs/pack_rules.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavik::packs {

namespace {

// Turns the site's answer, or the lack of one, into a Plan, and words that plan for the player and
// the log. Control enters at obey: _answer validates the text, the answer word picks the action,
// offered packs are sorted into fetch, later and keep, and fresh_or_restart then judges whether
// the running app can use what lands. The other functions serve the screen with the way to start
// afresh, rounded sizes, progress scaled to a pack and translated reasons. They keep no state
// between calls, so a plan depends only on what is handed in.
template<std::size_t N>
bool among(std::array<std::string_view, N> const& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The translation of the key filled with the parts; the bare translation when its placeholders do not fit.
std::string translated(std::string_view key, std::initializer_list<engine::Value> parts)
{
    std::string const text = engine::translations().translate(key);
    auto filled = engine::fill(text, parts);
    return filled.ok() ? std::move(filled.value()) : text;
}

// Rounded halves away from zero, in units of `unit` bytes.
std::int64_t rounded(std::int64_t bytes, std::int64_t unit)
{
    std::int64_t const half = unit / 2;
    // Integer division drops the fraction towards zero, so the half is added to the magnitude and
    // the sign put back last. With a unit of 1000000, -1500000 gives -2; adding the half to the
    // negative number itself would give -1.
    return bytes >= 0 ? (bytes + half) / unit : -((-bytes + half) / unit);
}

}

std::int64_t Plan::bytes() const
{
    std::int64_t sum = 0;
    for (auto const& pack : fetch)
        sum += pack.size;
    return sum;
}

// An answer that breaks a rule is handled like silence. Branches that do not set an action leave
// the Plan's default, "play", so the app starts unless a branch decides otherwise.
Plan Launch::obey(std::string_view answer, PackMap const& held, std::int64_t wire, std::int64_t min_client,
    engine::Dict const& shipped, bool pinned, bool loop)
{
    Plan plan;
    std::optional<SiteAnswer> const read = _answer(answer);
    if (!read) {
        // The server's lowest wire counts only while the site is silent.
        if (min_client > wire) {
            // The lowest wire itself is still taken: wire 6 against a lowest of 6 plays on, wire 5
            // must update.
            plan.action = UPDATE;
            plan.why = fmt::format("this Tavik speaks wire {}; the server takes {} and newer", wire, min_client);
            plan.why_code = WHY_WIRE;
            plan.store_why = STORE_WIRE;
            return plan;
        }
        // why_words finds this sentence by exact match, as it does the store sentences about newer
        // packs and kept scripts. A change to the wording here must be made in its table too, or
        // the player sees the untranslated line.
        plan.why = "the site did not answer: playing with what this Tavik has";
        plan.why_code = WHY_NO_SITE;
        return plan;
    }
    plan.answered = true;
    plan.release = read->release;

    if (read->answer == STORE) {
        plan.action = read->play ? NEWER : UPDATE;
        plan.why_code = read->why == STORE_WIRE ? WHY_WIRE : WHY_NEWER;
        // A reason outside STORE_CODES is treated as "binary", so store_why holds a known code
        // whatever the site wrote.
        plan.store_why = among(STORE_CODES, read->why) ? read->why : std::string(STORE_BINARY);
        if (read->why == STORE_WIRE)
            plan.why = "the server no longer takes this Tavik's wire";
        else if (read->why == STORE_SCRIPTS)
            plan.why = "this Tavik keeps the scripts it was built with, and the site's are newer";
        else
            plan.why = "the site's packs are for a newer Tavik";
        return plan;
    }
    if (read->answer == DOWNLOAD) {
        // An empty list leaves the action at "play" and records off, so the screen has no
        // zero-pack download to run.
        if (read->packs.empty()) {
            plan.why = "nothing to download";
            return plan;
        }
        plan.action = FETCH;
        plan.records = true;
        plan.from = read->from;
        plan.fast = read->fast;
        std::vector<std::string> listed;
        for (auto const& pack : read->packs) {
            // Optional packs are listed as well. A held optional pack that the answer names
            // therefore does not slip into keep.
            listed.push_back(pack.key());
            (optional(pack.id) ? plan.later : plan.fetch).push_back(pack);
        }
        for (auto const& [key, pack] : held) {
            if (std::find(listed.begin(), listed.end(), key) == listed.end())
                plan.keep.push_back(pack);
        }
        // Needs plan.fetch complete, and must come before the sentence below, which reads the two
        // flags it sets.
        fresh_or_restart(plan, held, shipped, pinned, loop);
        std::string_view const tail = plan.restart ? ", then a fresh start"
            : plan.reload_page                     ? ", the page loaded again"
                                                   : ", used at once";
        // The count covers optional packs too: three in fetch and one in later read as 4, while
        // the screen's own count shows 3.
        plan.why = fmt::format("{} pack(s) to download{}", read->packs.size(), tail);
        return plan;
    }
    plan.why = "up to date";
    return plan;
}

// Both flags are cleared first, so the same plan can be judged again. Fetching only an already
// loaded "page" pack asks for a page reload; one other loaded pack beside it turns that into a
// restart, and the flags are never both set.
void Launch::fresh_or_restart(Plan& plan, PackMap const& held, engine::Dict const& shipped, bool pinned, bool loop)
{
    plan.restart = false;
    plan.reload_page = false;
    for (auto const& pack : plan.fetch) {
        if (optional(pack.id))
            continue;
        std::string const key = pack.key();
        // A pack this run already loaded cannot be swapped under the running app.
        bool const loaded = carried(pack.id, pinned, loop) || held.contains(key) || shipped.contains(key);
        if (!loaded)
            continue;
        if (key == PAGE)
            plan.reload_page = true;
        else
            plan.restart = true;
    }
    if (plan.restart)
        plan.reload_page = false;
}

bool Launch::optional(std::string_view id)
{
    return among(OPTIONAL, id);
}

bool Launch::carried(std::string_view id, bool pinned, bool loop)
{
    return PackRules::bundled(id, pinned, false, loop);
}

bool Launch::platform_pack(Pack const& pack)
{
    // The flavour decides, not the id or the running system, so a "metal-ios" pack counts as a
    // platform pack on macOS too.
    return std::any_of(METAL.begin(), METAL.end(), [&](auto const& metal) { return metal.second == pack.flavour; });
}

std::vector<Pack> Launch::held_part(std::span<Pack const> packs)
{
    std::vector<Pack> out;
    for (auto const& pack : packs) {
        if (!platform_pack(pack))
            out.push_back(pack);
    }
    return out;
}

std::string Launch::fresh_start(std::string_view os_name, bool restarted, bool native_close)
{
    // iOS is settled first, so restarted makes no difference there. Elsewhere it turns "self" into
    // "close", so a run that already came from a restart does not restart itself once more.
    if (os_name == "iOS")
        return std::string(native_close ? RESTART_CLOSE : RESTART_SWIPE);
    if (os_name == "Android" || restarted)
        return std::string(RESTART_CLOSE);
    return std::string(RESTART_SELF);
}

std::string Launch::label(std::int64_t i, std::int64_t n)
{
    return translated("LOADING_DOWNLOADING", { i, n });
}

std::string Launch::bytes_label(std::int64_t loaded, std::int64_t total)
{
    return translated("LOADING_BYTES", { mb(loaded, total), mb(total, total) });
}

std::string Launch::mb(std::int64_t bytes, std::int64_t total)
{
    // The total picks the precision for both numbers of a label. 3450000 bytes show as "3" beside
    // a total of 12000000, but as "3.5" beside 9000000.
    if (total >= 10 * MB)
        return std::to_string(rounded(bytes, MB));
    std::int64_t const tenths = rounded(bytes, MB / 10);
    // The sign is kept apart because -4 tenths divided by 10 is 0, which would lose the minus of
    // "-0.4".
    std::string const sign = tenths < 0 ? "-" : "";
    std::int64_t const magnitude = tenths < 0 ? -tenths : tenths;
    return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::int64_t Launch::arrived(std::int64_t got, std::int64_t body, std::int64_t size)
{
    if (body > 0) {
        // got / body * size, rounded to the nearest byte, without losing digits on large packs.
        __int128 const scaled = static_cast<__int128>(got) * size * 2 + body;
        return static_cast<std::int64_t>(scaled / (static_cast<__int128>(body) * 2));
    }
    // Without a body length the received bytes count as they are, capped so one pack cannot fill
    // more than its own share of the bar.
    return std::min(got, size);
}

std::string Launch::why_words(std::string_view why)
{
    struct Plain {
        std::string_view why;
        std::string_view key;
    };
    static constexpr Plain PLAIN[] = {
        { "the site did not answer", "LOADING_WHY_NO_SITE" },
        { "its record could not be written", "LOADING_WHY_NO_RECORD" },
        { "the site did not answer: playing with what this Tavik has", "LOADING_WHY_NO_SITE_PLAYING" },
        { "the site's packs are for a newer Tavik", "LOADING_WHY_NEWER_PACKS" },
        { "this Tavik keeps the scripts it was built with, and the site's are newer", "LOADING_WHY_SCRIPTS" },
    };
    static constexpr Plain SHAPED[] = {
        { " did not arrive whole", "LOADING_WHY_NOT_WHOLE" },
        { " could not be kept", "LOADING_WHY_NOT_KEPT" },
    };
    for (auto const& plain : PLAIN) {
        if (why == plain.why)
            return engine::translations().translate(plain.key);
    }
    // These reasons are known by their ending, and what stands before it fills the placeholder:
    // "base did not arrive whole" hands over "base".
    for (auto const& shaped : SHAPED) {
        if (!why.ends_with(shaped.why))
            continue;
        // A translation whose placeholder does not fit shows the reason as it came.
        auto filled = engine::fill(engine::translations().translate(shaped.key), { why.substr(0, why.size() - shaped.why.size()) });
        return filled.ok() ? std::move(filled.value()) : std::string(why);
    }
    return std::string(why);
}

std::pair<std::string, std::string> Launch::where(std::string_view os_name)
{
    // The word completes translation keys such as "LOADING_UPDATE_" in the loading screen, so a
    // new word needs its own set of texts.
    std::string word = os_name == "iOS" ? "IOS" : os_name == "Android" ? "ANDROID" : "SITE";
    return { std::move(word), SITE };
}

std::string Launch::splash_image(std::span<std::string const>)
{
    // No platform or feature overrides the picture.
    return std::string(BOOT_SPLASH);
}

}
