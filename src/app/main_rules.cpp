// The main scene's static rules: pure data in, data out.

#include "src/app/main_scene.h"

#include "engine/io/config_file.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "src/app/loading_contract.h"
#include "src/app/shell_host_contract.h"
#include "views/contract/flow_input.h"

#include <algorithm>
#include <charconv>

namespace tavik::app {

namespace {

// Matches whole words only: "--a" is not found in "--a=1".
bool holds(std::span<std::string const> args, std::string_view word)
{
    return std::find(args.begin(), args.end(), word) != args.end();
}

std::string_view text_at(MainScene::Query const& q, std::string_view key)
{
    return q.get(key).string_or();
}

}

// The order decides conflicts. In a browser only the query counts; elsewhere a system that is
// neither Android nor iOS is never hosted, and NO_SHELL beats both SHELL and an exported build.
bool ShellHostContract::asked(
    std::span<std::string const> args, std::string_view shell_query, bool exported, bool web, std::string_view os_name)
{
    if (web)
        return shell_query == "1";
    if (os_name != engine::os_names::ANDROID && os_name != engine::os_names::IOS)
        return false;
    if (holds(args, NO_SHELL))
        return false;
    return holds(args, SHELL) || exported;
}

bool LoadingContract::needed(std::span<std::string const> args, bool exported, bool web, bool has_match)
{
    if (!exported || web)
        return false;
    auto const begins = [&args](std::string_view start) {
        return std::any_of(args.begin(), args.end(), [start](std::string const& a) { return a.starts_with(start); });
    };
    // With the match files there, no arguments give true, "--server=x" alone gives false, and
    // "--server=x" with "--manifest=y" gives true.
    return begins(MANIFEST) || !begins(SERVER) || !has_match;
}

double MainScene::scale_3d(std::string_view os_name, std::string_view model)
{
    // An empty model on iOS does not begin with "iPad", so it gets 0.8 too.
    return os_name == engine::os_names::IOS && !model.starts_with("iPad") ? 0.8 : 1.0;
}

int MainScene::msaa_3d(std::string_view os_name)
{
    return os_name == engine::os_names::IOS ? 4 : 0;
}

bool MainScene::covers(bool web, std::string_view display, bool shot)
{
    return !web && display != HEADLESS && !shot;
}

bool MainScene::keeps_session(std::string_view display, bool shot, std::string_view moment, std::string_view view)
{
    return display != HEADLESS && !shot && moment.empty() && view != "arena";
}

// behind is worked out even when run is false; start-up reads it only when the check runs.
MainScene::PackCheck MainScene::pack_check(
    std::span<std::string const> args, bool exported, bool web, bool has_match, std::string_view moment, bool hosted)
{
    return { .run = moment.empty() && LoadingContract::needed(args, exported, web, has_match),
        .behind = !has_match || hosted };
}

// The fixed keys come first and the "aim_" keys follow sorted by name, so the result does not
// depend on the address's order: "aim_b=2&mute=1&aim_a=3" gives muted, aim_a, aim_b when both aims
// are listed. Without a listed function no "aim_" key passes. Values are handed on as text,
// unchecked.
std::vector<std::pair<std::string, std::string>> MainScene::query_settings(
    Query const& q, std::function<bool(std::string_view key)> const& listed)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (auto delay = text_at(q, "delay"); !delay.empty())
        pairs.emplace_back("render_delay_ms", delay);
    if (text_at(q, "mute") == "1")
        pairs.emplace_back("muted", "true");
    if (auto volume = text_at(q, "volume"); !volume.empty())
        pairs.emplace_back("volume", volume);
    if (text_at(q, "assist") == "0")
        pairs.emplace_back("aim_assist", "false");
    std::vector<std::string> aims;
    for (auto const& item : q) {
        // "aim_assist" is left out because the "assist" key above is its one way in.
        if (item.key.starts_with("aim_") && item.key != "aim_assist")
            aims.push_back(item.key);
    }
    std::sort(aims.begin(), aims.end());
    for (auto const& key : aims) {
        // A page address is outside input: only settings the core itself names reach it.
        if (listed && listed(key))
            pairs.emplace_back(key, text_at(q, key));
    }
    return pairs;
}

// An empty result means there is nothing to follow. A room wins over a practice link, so an
// address holding both yields nothing here.
engine::Dict MainScene::link_input(
    bool hosted, std::string_view room, std::string_view practice, std::string_view level)
{
    if (hosted || !room.empty() || practice.empty())
        return {};
    return contract::FlowInput::practice_link(practice, level);
}

// The first argument with the prefix decides, and later ones are not read. Only "0" turns
// threading off; an empty value turns it on.
bool MainScene::threaded_from(std::span<std::string const> args, bool otherwise)
{
    for (auto const& arg : args) {
        if (arg.starts_with(MATCH_THREADED_ARG))
            return std::string_view(arg).substr(MATCH_THREADED_ARG.size()) != "0";
    }
    return otherwise;
}

bool MainScene::match_waits(bool hosted, bool web, std::string_view moment, Query const& q)
{
    return hosted && !web && moment.empty() && text_at(q, "view").empty() && text_at(q, "tiles").empty()
        && text_at(q, "gallery").empty();
}

// When not idling the match is due at once. When idling, both the page and a count of at least
// PAGE_FRAMES are needed.
bool MainScene::match_due(bool idling, bool page_up, int frames)
{
    return !idling || (page_up && frames >= PAGE_FRAMES);
}

// A match already on is not held, even with the splash up.
bool MainScene::match_held(bool splash_up, bool match_on)
{
    return splash_up && !match_on;
}

// An owed restart blocks a match that has not begun, but one already on stays playable: (true,
// true, false) is false and (true, true, true) is true.
bool MainScene::match_playable(bool made, bool owed, bool on)
{
    return made && (!owed || on);
}

std::string MainScene::kept_name(std::filesystem::path const& path)
{
    auto config = engine::ConfigFile::load(path);
    if (!config.ok())
        return std::string(DEFAULT_NAME);
    engine::Value const name = config->get("player", "name");
    std::string text;
    if (auto const* s = name.if_string())
        text = *s;
    else if (auto const whole = name.whole())
        text = std::to_string(*whole);
    return text.empty() ? std::string(DEFAULT_NAME) : text;
}

std::int64_t MainScene::played_to(std::string_view asked, std::int64_t from, bool public_build)
{
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(asked.data(), asked.data() + asked.size(), value);
    // The whole text must be one number that fits: "12x", an empty text and an overflow all give
    // -1. This comes before the public build's log line, so malformed text is dropped without one.
    if (asked.empty() || error != std::errc {} || end != asked.data() + asked.size())
        return -1;
    if (public_build) {
        engine::fault("moment: play= is a dev build's, not the public one's");
        return -1;
    }
    // From 2,000,000, "5000000" gives 5,000,000, while "2000000" gives -1 because there would be
    // nothing to play.
    return value > from ? value : -1;
}

}
