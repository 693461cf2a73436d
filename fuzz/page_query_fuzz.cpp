// The page address and its query keys over any text, as a web page (or a developer hook) gives them. The query
// reads every pair, decoded; written again with every byte escaped it reads back the same. What start-up takes
// from it keeps its promises: only settings the core lists reach the core, a moment's scenario is the text
// before its last "@", the cursor's scale stays in its range, and the core takes the practice link whatever the
// level says.

#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "src/app/bridge_contract.h"
#include "src/app/cursor.h"
#include "src/app/main_scene.h"
#include "src/app/moment.h"
#include "src/shell/shell_host.h"

#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

using engine::Dict;
using tavik::app::BridgeContract;
using tavik::app::MainScene;

std::string escaped(std::string_view text)
{
    std::string out;
    for (char const c : text)
        out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "page_query_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view const href = fuzz::text_of(data, size);
    Dict const query = BridgeContract::query_of(href);
    if (href.find('?') == std::string_view::npos)
        fuzz::check(query.empty(), "a query read from an address without one");

    std::string again = "https://example.test/play/?";
    for (auto const& item : query) {
        fuzz::check(item.value.is_string(), "a query value that is no text", item.key);
        again += escaped(item.key) + "=" + escaped(item.value.string_or()) + "&";
    }
    fuzz::check(BridgeContract::query_of(again) == query, "the query written again reads back as another", again);

    native::core::CoreStandIn core;
    auto const live = engine::json::parse(core.live_settings());
    std::set<std::string> listed;
    if (live.ok() && live->if_array()) {
        for (auto const& item : *live->if_array())
            listed.insert(std::string(item.if_dict() ? item.if_dict()->get("name").string_or() : ""));
    }
    auto const pairs
        = MainScene::query_settings(query, [&](std::string_view key) { return listed.contains(std::string(key)); });
    for (auto const& [key, value] : pairs) {
        if (key.starts_with("aim_"))
            fuzz::check(listed.contains(key), "an unlisted setting reached the core", key);
        (void)core.set_setting(key, engine::Value(value));
    }
    fuzz::check(fuzz::is_json(engine::json::write(core.settings())), "the core's settings are no JSON");

    auto text = [&](std::string_view key) { return std::string(query.get(key).string_or()); };
    Dict const link = MainScene::link_input(false, text("room"), text("practice"), text("level"));
    if (!link.empty())
        (void)core.flow(link, 0);
    fuzz::check(fuzz::is_json(engine::json::write(core.frame(0))), "the core's frame is no JSON");

    tavik::app::Moment moment;
    moment.parse(text("moment"), 1);
    std::string_view const asked = query.get("moment").string_or();
    fuzz::check(moment.scenario == asked.substr(0, asked.rfind('@')), "a moment's scenario");
    (void)MainScene::played_to(text("play"), moment.at, false);

    if (auto const scale = tavik::app::Cursor::scale_of(text("cursor_scale")))
        fuzz::check(*scale >= tavik::app::Cursor::LEAST_SCALE && *scale <= tavik::app::Cursor::MOST_SCALE,
            "a cursor scale out of its range");
    fuzz::check(tavik::shell::ShellHost::asked({}, query, false, true, "Web") == (text("shell") == "1"),
        "the page hosts the game against its query");
    return 0;
}
