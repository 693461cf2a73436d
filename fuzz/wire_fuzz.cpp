// The readers of wire frames (docs/wire.md): the stand-in core hearing a frame from the server, on the home
// link in the lobby and in a match, and on a match link; the house taking a command and its options; the game
// server's desk hearing a person's frame. The first byte picks the reader, the rest is the frame.
//
// Nothing may crash or hang, and what the readers say back must stay JSON: the core's frame is written and read
// again, and so is the house's next tick frame.

#include "engine/value/json.h"
#include "native/core/core_stand_in.h"
#include "native/house/match.h"
#include "tools/tavik-server/desk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using engine::Dict;

void check_json(std::string const& text, char const* what)
{
    if (!engine::json::parse(text).ok()) {
        std::fprintf(stderr, "wire_fuzz: %s is no JSON: %s\n", what, text.c_str());
        std::abort();
    }
}

engine::Bytes bytes(std::string_view text)
{
    return engine::Bytes(text.begin(), text.end());
}

std::unique_ptr<native::house::Match> open_match(std::string_view options)
{
    auto parsed = native::house::parse_options(options);
    if (!parsed.ok())
        return nullptr;
    auto opened = native::house::Match::open(parsed.value());
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

// A core in a match on the chosen road, its opening and first tick heard.
native::core::CoreStandIn& in_match(native::core::CoreStandIn& core, bool match_link)
{
    core.flow(Dict { { "kind", "submit_name" }, { "name", "Fuzz" } }, 0);
    core.flow(Dict { { "kind", "socket_opened" } }, 0);
    core.hear(bytes(R"({"type":"welcome","session_token":"s"})"), 0);
    for (char const* kind : { "practice", "next" })
        core.flow(Dict { { "kind", kind } }, 0);
    core.flow(Dict { { "kind", "choose_hero" }, { "hero", "ildirim" } }, 0);
    core.flow(Dict { { "kind", "lock_in" } }, 0);
    if (match_link) {
        core.hear(bytes(R"({"type":"match_found","ticket":"t","ws":"ws://127.0.0.1:1/match"})"), 0);
        core.flow(Dict { { "kind", "match_opened" } }, 0);
    }
    auto match = open_match(R"({"seed":1,"hero":"ildirim","practice":true})");
    core.hear_match(bytes(match->start_frame(1)), 0);
    core.hear(bytes(match->start_frame(1)), 0);
    match->step();
    core.hear(bytes(match->tick_frame(1)), 0);
    return core;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view frame(reinterpret_cast<char const*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: {
        native::core::CoreStandIn core;
        core.flow(Dict { { "kind", "submit_name" }, { "name", "Fuzz" } }, 0);
        core.flow(Dict { { "kind", "socket_opened" } }, 0);
        core.hear(bytes(frame), 1);
        check_json(engine::json::write(core.frame(2)), "the lobby frame");
        break;
    }
    case 1:
    case 2: {
        native::core::CoreStandIn core;
        bool match_link = data[0] % 5 == 2;
        in_match(core, match_link);
        if (match_link)
            core.hear_match(bytes(frame), 1);
        else
            core.hear(bytes(frame), 1);
        check_json(engine::json::write(core.frame(2)), "the match frame");
        check_json(engine::json::write(core.choice_arc(2)), "the choice arc");
        (void)core.slot("i1", "up", "keys", {}, 3);
        (void)core.page_replies();
        break;
    }
    case 3: {
        auto match
            = open_match(R"({"seed":2,"hero":"kulek","practice":true,"bots":[{"hero":"qaya","side":"theirs"}]})");
        match->command(1, frame);
        match->step();
        check_json(match->tick_frame(1), "the tick frame");
        if (auto other = open_match(frame)) {
            for (int i = 0; i < 3; ++i)
                other->step();
            check_json(other->tick_frame(1), "the tick frame of fuzzed options");
        }
        break;
    }
    default: {
        native::server::DeskOptions options;
        options.queue_ms = 0;
        native::server::Desk desk(
            options, [](int, std::string const& said) { check_json(said, "what the desk says"); });
        desk.opened(1, native::server::Road::Home);
        desk.heard(1, frame, 0);
        desk.advance(50);
        desk.opened(2, native::server::Road::Match);
        desk.heard(2, frame, 60);
        desk.advance(120);
        break;
    }
    }
    return 0;
}
