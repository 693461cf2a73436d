// Recorded moments over any bytes: the moment asked ("<scenario>@<micros>", also fetched from a folder that
// holds none), the skins given for it, and the recorded frames of one seat, one frame a line, as a moment run
// hands them to the core. The first line is the moment, the second the skins, the rest the frames. Nothing may
// crash, overflow or hang: the core pins itself to the frames at any time, seeks only within them, its frame and
// choice arc stay JSON, and no line printed shows the name raw.

#include "fuzz/fuzz_support.h"
#include "native/core/core_stand_in.h"
#include "src/app/moment.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "moment_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    std::string_view rest = fuzz::text_of(data, size);
    auto const line = [&rest] {
        std::size_t const end = rest.find('\n');
        std::string_view const first = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return first;
    };
    std::string_view const asked = line();
    std::string_view const skins = line();

    tavik::app::Moment moment;
    moment.parse(asked, 1);
    std::size_t const mark = asked.rfind('@');
    fuzz::check(moment.scenario == asked.substr(0, mark), "the scenario is not the text before the last @");
    if (tavik::app::Moment::plain_name(moment.scenario)) {
        fuzz::check(moment.scenario.find('/') == std::string::npos && moment.scenario.find("..") == std::string::npos,
            "a plain name that leaves its folder", moment.scenario);
    }
    (void)tavik::app::Moment::page_base(asked);
    // Asked of a local folder that holds no recording: one line, fit for a terminal, whatever the name.
    moment.frames_dir = (fuzz::scratch() / "moments").string();
    moment.fetch();

    native::Texts const lines = tavik::app::Moment::lines_of(rest);
    for (auto const& text : lines)
        fuzz::check(!text.empty() && text.find('\n') == std::string::npos, "a frame line that is empty or not one");

    native::core::CoreStandIn core;
    core.moment(lines, moment.at);
    core.moment_skins(std::string(skins));
    fuzz::check(fuzz::is_json(engine::json::write(core.frame(0))), "the pinned frame is no JSON");
    fuzz::check(fuzz::is_json(engine::json::write(core.choice_arc(0))), "the pinned choice arc is no JSON");
    for (std::int64_t at : { std::int64_t { 0 }, moment.at / 2, std::numeric_limits<std::int64_t>::min(),
             std::numeric_limits<std::int64_t>::max(), std::int64_t { 5'000'000 } }) {
        if (core.moment_seek(at)) {
            fuzz::check(!core.moment_seek(at), "a seek to the time pinned moved");
            fuzz::check(fuzz::is_json(engine::json::write(core.frame(1))), "the frame after a seek is no JSON");
        }
    }
    return 0;
}
