// Core frames from any JSON text into the match stand-in's top-down drawing: the frame as the match scene is
// handed it, drawn on a recording canvas (and on a small raster one), with the cursor asked at a few points and
// the scene's dumps read. Reading never fails, whatever the fields hold: nothing crashes, overflows or hangs,
// and every command drawn lies at finite canvas coordinates.

#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "fuzz/fuzz_support.h"
#include "native/match/match_picture.h"
#include "native/match/match_stand_in.h"
#include "native/match/top_down.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

using engine::DrawCommand;
using engine::Vec2;

bool finite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

void check_commands(engine::RecordingCanvas const& canvas)
{
    for (DrawCommand const& command : canvas.commands()) {
        bool ok = finite(command.rect.position) && finite(command.rect.size) && std::isfinite(command.width);
        for (Vec2 const& p : command.points)
            ok = ok && finite(p);
        fuzz::check(ok, "a command drawn at no finite place", engine::op_name(command.op));
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::g_name = "top_down_fuzz";
    static bool const quiet = (fuzz::quiet_log(), true);
    (void)quiet;
    auto parsed = engine::json::parse_dict(fuzz::text_of(data, size));
    if (!parsed.ok())
        return 0;
    engine::Dict frame = parsed.value();
    if (!frame.contains("screen"))
        frame.set("screen", "match");

    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(320, 180));
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    match.show_frame(frame, 10.0);
    tree.step();
    check_commands(dynamic_cast<engine::RecordingCanvas&>(renderer.canvas()));

    auto const fit = match.view().fit();
    for (Vec2 mouse : { Vec2 { 0, 0 }, Vec2 { 160, 90 }, Vec2 { 319, 179 } }) {
        auto const state = match.cursor_state(frame, mouse);
        fuzz::check(fuzz::is_json(engine::json::write(state)), "the cursor's state is no JSON");
        fuzz::check(finite(fit.to_map(mouse)), "a canvas point maps to no point of the map");
    }
    fuzz::check(fuzz::is_json(engine::json::write(match.arena_state(frame))), "the arena's state is no JSON");
    fuzz::check(fuzz::is_json(engine::json::write(match.camera_state())), "the camera's state is no JSON");

    auto const picture = native::match::MatchPicture::of(frame);
    for (auto const& unit : picture.units) {
        if (auto const bar = native::match::health_bar(unit, fit))
            fuzz::check(bar->share >= 0.0 && bar->share <= 1.0, "a health bar fuller than whole or below empty");
    }
    engine::RasterCanvas raster(48, 27);
    raster.begin_frame(native::match::look::BACKDROP);
    native::match::draw_match(raster, picture, { 48, 27 });
    raster.end_frame();
    return 0;
}
