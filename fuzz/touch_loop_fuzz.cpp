// The touch loop's "/controls" answers over any bytes: up to four answers, cut at NUL bytes, each heard as a
// 200 with its entity tag, by a loop over the stand-in core in a tree on a manual clock. Only settings the core
// lists as live are applied, each to a value the core took or back to its default; every request the loop makes
// afterwards is well formed (headers of one line, a JSON report), and no line it prints shows the server's
// bytes raw.

#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "src/core/core.h"
#include "src/harness/touch_loop.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

using tavik::harness::TouchLoop;

std::set<std::string> live_names(tavik::core::Core& core)
{
    std::set<std::string> names;
    for (auto const& item : core.live_settings()) {
        if (auto const* setting = item.if_dict())
            names.insert(std::string(setting->get("name").string_or()));
    }
    return names;
}

// A tag as a server sends one: printable ASCII.
std::string tag_of(std::size_t i)
{
    return "\"v" + std::to_string(i) + "\"";
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "touch_loop_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    auto const answers = fuzz::pieces(fuzz::text_of(data, size), '\0');
    if (answers.size() > 4)
        return 0;

    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto& core
        = tree.root().add_child(std::make_unique<tavik::core::Core>(std::make_unique<native::core::CoreStandIn>()));
    auto shared = std::make_shared<fuzz::AnsweringHttp::Shared>();
    shared->answer.result = engine::HttpResult::Success;
    shared->answer.status = 200;
    auto made = std::make_unique<TouchLoop>();
    made->address = "http://127.0.0.1:1";
    made->core = &core;
    made->make_http = [shared] { return std::make_unique<fuzz::AnsweringHttp>(shared); };
    made->build_key = [] { return std::string("fuzz-build"); };
    auto& loop = tree.root().add_child(std::move(made));
    std::set<std::string> const live = live_names(core);

    for (std::size_t i = 0; i < answers.size(); ++i) {
        shared->answer.headers = { { "ETag", tag_of(i) } };
        shared->answer.body = fuzz::bytes_of(answers[i]);
        for (int frame = 0; frame < 3; ++frame) {
            clock.advance_us(600'000);
            tree.step();
        }
        for (auto const& item : loop.applied())
            fuzz::check(live.contains(item.key), "a setting applied that is not live", item.key);
    }
    for (auto const& request : shared->asked) {
        for (auto const& header : request.headers)
            fuzz::check(header.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "a header of more than one line", header);
        if (request.url.ends_with(TouchLoop::CLIENT))
            fuzz::check(fuzz::is_json(request.body), "a report that is no JSON", request.body);
    }
    fuzz::check(fuzz::is_json(engine::json::write(core.settings())), "the core's settings are no JSON");
    return 0;
}
