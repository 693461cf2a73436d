/*
 * Stands in for the page when the game runs outside a browser, answering from m_address and the
 * scene tree. dumping() tells from the address query whether dumps are wanted, dump() gathers the
 * sections, and publish() passes the result through complete() before keeping it. The "units" key
 * that dump() sets for a match is what complete() later goes by.
 */
#include "src/app/native_bridge.h"

#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"
#include "native/match_scene.h"
#include "src/app/version.h"

namespace tavik::app {

bool NativeBridge::dumping() const
{
    engine::Dict const q = query_of(m_address);
    // Either "dump=1" or any non-empty "moment" turns dumping on, so "moment=x" is enough without
    // "dump".
    return q.get("dump").string_or() == "1" || !q.get("moment").string_or().empty();
}

engine::Dict NativeBridge::dump(std::string const& hello, std::string const& version, engine::Dict const& frame,
    engine::Dict const& camera, engine::Dict const& moment) const
{
    engine::Dict d;
    d.set("boot", engine::Dict { { "hello", hello }, { "version", version } });
    if (!frame.empty()) {
        d.set("flow", engine::Dict { { "screen", frame.get("screen") }, { "page", frame.get("page") } });
        if (native::shows_match(frame))
            d.set("units", frame.get("units"));
    }
    if (!camera.empty())
        d.set("camera", camera);
    if (!moment.empty())
        d.set("moment", moment);
    return d;
}

engine::Dict NativeBridge::complete(engine::Dict dump) const
{
    // Without "units" the dump is not of a match and goes back unchanged.
    if (!dump.contains("units"))
        return dump;
    auto* choreo = tree() ? dynamic_cast<native::MatchChoreo*>(tree()->first_in_group(native::groups::CHOREO)) : nullptr;
    native::MatchPictures const* pictures = choreo ? choreo->pictures() : nullptr;
    if (pictures && !dump.contains("vfx"))
        dump.set("vfx", engine::Dict { { "picture", pictures->cost() } });
    auto const* render = dump.get("render").if_dict();
    // A "render" that is missing, empty or not a dictionary ends up as an empty one; a filled one,
    // such as that of drawn_state(), is kept.
    if (!render || render->empty())
        dump.set("render", engine::Dict {});
    dump.set("marker", engine::Dict {});
    return dump;
}

void NativeBridge::publish(engine::Dict const& dump)
{
    if (!m_address.empty())
        m_published = complete(dump);
}

std::string NativeBridge::version() const
{
    return std::string(version_number());
}

}

namespace tavik::app {

engine::Dict NativeBridge::drawn_state() const
{
    auto* const renderer = tree() ? engine::Renderer::of(*tree()) : nullptr;
    engine::DrawStats const stats = renderer ? renderer->last_stats() : engine::DrawStats {};
    return engine::Dict { { "render",
        engine::Dict { { "frames", static_cast<std::int64_t>(renderer ? renderer->frames_drawn() : 0) },
            { "draw_calls", static_cast<std::int64_t>(stats.draw_calls) },
            { "primitives", static_cast<std::int64_t>(stats.primitives) } } } };
}

void NativeBridge::listen_gallery(std::function<std::string(std::string const& message)> answer, std::string ready)
{
    m_gallery_answer = std::move(answer);
    m_gallery_ready = std::move(ready);
}

}
