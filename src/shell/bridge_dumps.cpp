// The state dumps: a JSON object describing the game at the last frame (what the core says and what the screen
// has drawn), built and completed here and published where test pages and tools read it.

#include "src/shell/bridge.h"

#include "engine/draw/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/value/json.h"
#include "engine/web/script_bridge.h"
#include "native/match_scene.h"
#include "views/contract/frame.h"
#include "views/contract/unit.h"

#include <array>

namespace tavik::shell {

namespace {

using engine::Dict;
using engine::Value;

// The groups whose first node's `state` is the drawn state under the same key.
constexpr std::array<std::string_view, 17> SAME_NAMED { "fire", "rain", "fog", "aim", "statuses", "motion", "effects",
    "choreo", "warm", "forest", "objects", "springs", "tents", "rails", "carts", "intro", "bodies" };
// Copied from the drawn state when the dump lacks them.
constexpr std::array<std::string_view, 13> COPIED { "choreo", "vfx", "forest", "objects", "springs", "tents", "rails",
    "carts", "intro", "flown", "bars", "heads", "bodies" };
// The frame's records that gain the drawn state under "drawn" when they are there.
constexpr std::array<std::string_view, 3> WEATHER { "fire", "rain", "fog" };

// Builds a new top level from the items, so that a later set() or erase() of a key works on this
// record and not on the one passed in. Nested values are not rebuilt.
Dict shallow(Dict const& record)
{
    return Dict(Dict::Items(record.begin(), record.end()));
}

// A value that is missing or of another kind becomes an empty record, so readers of the dump find
// a record under the key either way.
Dict dict_or_empty(Value const& value)
{
    auto const* record = value.if_dict();
    return record ? *record : Dict {};
}

Value list_or_empty(Value const& value)
{
    return value.if_array() ? value : Value(engine::Array {});
}

// Missing, null and {} count as empty. A value of another kind does not, not even an empty array,
// so add_drawn() leaves it in place.
bool empty_record(Value const* value)
{
    if (!value || value->is_null())
        return true;
    if (auto const* record = value->if_dict())
        return record->empty();
    return false;
}

// Nodes of the group that are not a T are passed over, so the result is the first one that fits,
// not necessarily the first of the group. Null without a tree.
template<typename T>
T const* first_of(engine::SceneTree* tree, std::string_view group)
{
    if (!tree)
        return nullptr;
    for (auto* node : tree->nodes_in_group(group)) {
        if (auto const* typed = dynamic_cast<T const*>(node))
            return typed;
    }
    return nullptr;
}

// Most fields are read through the contract's Unit view; "swing" and "doing" come from the raw
// record and are empty records when it has none.
Dict unit_entry(Dict const& record)
{
    contract::Unit const unit(record);
    Dict entry;
    entry.set("id", unit.id());
    entry.set("team", unit.team());
    entry.set("owner", unit.owner());
    entry.set("name", std::string(unit.name()));
    entry.set("x", unit.x());
    entry.set("y", unit.y());
    entry.set("health", unit.health());
    entry.set("max_health", unit.max_health());
    entry.set("alive", unit.alive());
    entry.set("returns_in", unit.returns_in());
    entry.set("rises_here", unit.rises_here());
    entry.set("wild", unit.wild());
    entry.set("swing", dict_or_empty(record.get("swing")));
    entry.set("doing", dict_or_empty(record.get("doing")));
    return entry;
}

}

// Built in layers: "boot" is there in any case, "flow" needs a frame, and the match part needs a
// frame that shows a match. The key "units" therefore marks a match dump, and both the HUD below
// and complete() go by it.
Dict Bridge::dump(std::string const& hello, std::string const& version, Dict const& frame, Dict const& camera,
    Dict const& moment, Dict const& hud, Dict const& drawn)
{
    Dict d;
    d.set("boot", Dict { { "hello", hello }, { "version", version } });
    if (!frame.empty()) {
        d.set("flow", Dict { { "screen", frame.get("screen") }, { "page", frame.get("page") } });
        if (native::shows_match(frame)) {
            contract::Frame const view(frame);
            engine::Array units;
            // Stays -1 when no listed unit has the player's id. With me = 7 and units 3 (team 0)
            // and 7 (team 1) it becomes 1; once it is 0 or more, a second unit with the same id no
            // longer changes it.
            std::int64_t my_team = -1;
            if (auto const* listed = frame.get("units").if_array()) {
                for (auto const& unit : *listed) {
                    auto const* record = unit.if_dict();
                    if (!record)
                        continue;
                    Dict entry = unit_entry(*record);
                    if (entry.get("id").int_or() == view.me() && my_team < 0)
                        my_team = entry.get("team").int_or();
                    units.push_back(std::move(entry));
                }
            }
            d.set("units", units);
            d.set("me", Dict { { "unit", view.me() }, { "team", my_team }, { "selection", view.inspect() } });
            d.set("result",
                Dict { { "score", list_or_empty(frame.get("score")) }, { "ended", view.ended() },
                    { "winner", view.winner() } });
            d.set("fallen", list_or_empty(frame.get("fallen")));
            d.set("net", dict_or_empty(frame.get("net")));
            // Weather the frame does not have gets no key at all. Where it is there, "drawn" is
            // set even if empty, and add_drawn() can fill it later.
            for (std::string_view key : WEATHER) {
                if (auto const* record = frame.get(key).if_dict()) {
                    Dict copy = shallow(*record);
                    copy.set("drawn", dict_or_empty(drawn.get(key)));
                    d.set(key, copy);
                }
            }
            // Unlike the weather, "aim" is written even when the frame has none, so its "drawn"
            // part has a place.
            Dict aim = shallow(dict_or_empty(frame.get("aim")));
            aim.set("drawn", dict_or_empty(drawn.get("aim")));
            d.set("aim", aim);
            d.set("attack_aim", dict_or_empty(frame.get("attack_aim")));
            for (std::string_view key : { "flights", "strikes", "casts" })
                d.set(key, list_or_empty(frame.get(key)));
            // The frame's statuses are a list, which cannot carry a "drawn" key, so the list is
            // wrapped in a record.
            d.set("statuses",
                Dict { { "list", list_or_empty(frame.get("statuses")) },
                    { "drawn", dict_or_empty(drawn.get("statuses")) } });
            d.set("effects", dict_or_empty(drawn.get("effects")));
            d.set("warm", dict_or_empty(drawn.get("warm")));
            if (auto const* cues = frame.get("cues").if_dict()) {
                Dict copy = shallow(*cues);
                // Erased from the copy only; the frame's own cues keep their "fired".
                copy.erase("fired");
                copy.set("drawn", dict_or_empty(drawn.get("cues")));
                d.set("cues", copy);
            }
            // Left out rather than set empty, because add_drawn() fills "motion" only when the key
            // is missing. "effects", "warm" and "render" may be empty records, since there an
            // empty record counts as a gap.
            if (drawn.contains("motion"))
                d.set("motion", drawn.get("motion"));
            d.set("render", dict_or_empty(drawn.get("render")));
        }
    }
    if (!camera.empty())
        d.set("camera", camera);
    if (!moment.empty())
        d.set("moment", moment);
    if (!hud.empty() && d.contains("units"))
        d.set("hud", hud);
    return d;
}

// The HUD and drawn parts stay empty here; complete() takes them from the scene tree when the dump
// is published.
Dict Bridge::dump(std::string const& hello, std::string const& version, Dict const& frame, Dict const& camera,
    Dict const& moment) const
{
    return dump(hello, version, frame, camera, moment, {}, {});
}

// Fills gaps only: what the dump already holds wins over the screen. A fire of { "drawn": {} }
// gets the drawn state, while one whose "drawn" has a key keeps it. "render" is created even when
// the dump lacks it.
void Bridge::add_drawn(Dict& dump, Dict const& drawn)
{
    // 1.
    if (!dump.contains("motion") && drawn.contains("motion"))
        dump.set("motion", drawn.get("motion"));
    // 2.
    for (std::string_view key : { "fire", "rain", "fog", "aim", "statuses", "cues" }) {
        // The record is changed in place inside the dump. A key the dump lacks is not created, so
        // weather absent from the frame stays absent.
        auto* record = dump.find(key) ? dump.find(key)->if_dict() : nullptr;
        if (record && empty_record(record->find("drawn")))
            record->set("drawn", dict_or_empty(drawn.get(key)));
    }
    // 3.
    for (std::string_view key : { "effects", "warm" }) {
        // An empty record is filled, but a missing key stays missing.
        if (auto const* present = dump.find(key); present && empty_record(present))
            dump.set(key, dict_or_empty(drawn.get(key)));
    }
    // 4.
    for (std::string_view key : COPIED) {
        if (!dump.contains(key) && drawn.contains(key))
            dump.set(key, drawn.get(key));
    }
    // 5.
    if (empty_record(dump.find("render")))
        dump.set("render", dict_or_empty(drawn.get("render")));
}

// Gathers the state of the drawing nodes by group. Without a tree each lookup finds nothing and
// only the "render" record is left.
Dict Bridge::drawn_state(engine::SceneTree* tree)
{
    Dict drawn;
    engine::Renderer* renderer = tree ? engine::Renderer::of(*tree) : nullptr;
    engine::DrawStats const stats = renderer ? renderer->last_stats() : engine::DrawStats {};
    // Nothing here draws 3D objects: the canvas is all the main viewport draws.
    drawn.set("render",
        Dict { { "draw_calls", static_cast<std::int64_t>(stats.draw_calls) },
            { "primitives", static_cast<std::int64_t>(stats.primitives) }, { "scene_draw_calls", std::int64_t { 0 } },
            { "canvas_draw_calls", static_cast<std::int64_t>(stats.draw_calls) } });
    // The group's name is also the key, so a new entry in the list needs a group of that name.
    // Groups without a fitting node leave no key.
    for (std::string_view group : SAME_NAMED) {
        if (auto const* node = first_of<native::DrawnState>(tree, group))
            drawn.set(group, node->state());
    }
    // Only the first node of the group is tried here; if it has no pictures, "vfx" is left out.
    if (auto* choreo = tree ? tree->first_in_group(native::groups::CHOREO) : nullptr) {
        if (auto* pictured = dynamic_cast<native::MatchChoreo*>(choreo); pictured && pictured->pictures())
            drawn.set("vfx", Dict { { "picture", pictured->pictures()->cost() } });
    }
    // Stored as "flown", because "flights" in the dump is already the frame's own list.
    if (auto const* node = first_of<native::DrawnState>(tree, "flights"))
        drawn.set("flown", node->state());
    if (auto const* node = first_of<native::DrawnState>(tree, native::groups::SOUND))
        drawn.set("cues", node->state());
    if (auto const* hud = first_of<native::HudViews>(tree, native::groups::HUD)) {
        // Must follow the loop over the groups, which puts "statuses" there. The HUD's chips are
        // added to that record, and without it they are dropped.
        if (auto const* statuses = drawn.get("statuses").if_dict()) {
            Dict chips = shallow(*statuses);
            chips.set("chips", hud->chips());
            drawn.set("statuses", chips);
        }
        drawn.set("bars", hud->bars());
        drawn.set("heads", hud->heads());
    }
    return drawn;
}

Dict Bridge::drawn_state() const
{
    return drawn_state(tree());
}

Dict Bridge::hud_state(engine::SceneTree* tree)
{
    auto const* hud = first_of<native::HudViews>(tree, native::groups::HUD);
    // A missing HUD also gives an empty state, so the return below covers the null pointer before
    // hud is used again.
    Dict const state = hud ? hud->hud_state() : Dict {};
    if (state.empty())
        return {};
    Dict view = shallow(state);
    view.set("slot_rects", hud->slot_rects());
    view.set("rank_rects", hud->rank_rects());
    view.set("evolve_rects", hud->evolve_rects());
    view.set("active_rects", hud->active_rects());
    view.set("pips_drawn", hud->pips_drawn());
    view.set("layout", hud->layout_state());
    return view;
}

Dict Bridge::marker_state(engine::SceneTree* tree)
{
    auto const* marker = first_of<native::DrawnState>(tree, "order_marker");
    return marker ? marker->state() : Dict {};
}

// Completes match dumps only. A HUD already in the dump is kept, but "marker" is written anew each
// time, as an empty record when there is no marker; "dev" appears only with a readout node.
Dict Bridge::complete(Dict dump) const
{
    engine::SceneTree* const scene_tree = tree();
    if (!dump.contains("units"))
        return dump;
    // 1.
    if (!dump.contains("hud")) {
        Dict const hud = hud_state(scene_tree);
        if (!hud.empty())
            dump.set("hud", hud);
    }
    // 2.
    add_drawn(dump, drawn_state(scene_tree));
    dump.set("marker", marker_state(scene_tree));
    if (auto const* readout = first_of<native::DrawnState>(scene_tree, "dev_readout"))
        dump.set("dev", readout->state());
    return dump;
}

void Bridge::publish(Dict const& dump)
{
    if (on_web()) {
        (void)run("window.__tavik = " + engine::js_literal(Value(complete(dump))) + ";");
        return;
    }
    // Without an address the dump is not completed either, which spares the walk through the tree.
    if (!m_address.empty())
        m_last = complete(dump);
}

Dict Bridge::gl_probe() const
{
    if (!on_web())
        return {};
    // The page answers with one JSON text that is parsed here. Without a WebGL 2 context the
    // texture and renderer keys are simply missing. A resource's size is the first of its three
    // sizes that is not 0, its name loses path and query ("a/b/game.pck?v=2" becomes "game.pck"),
    // and the heap is given in units of 1048576 bytes, so 52428800 reads 50.
    Value const answer = eval(R"((() => {
  const record = { now_ms: performance.now(), ua: navigator.userAgent, dpr: window.devicePixelRatio };
  const canvas = document.querySelector('canvas') || document.createElement('canvas');
  const gl = canvas.getContext('webgl2');
  if (gl) {
    record.max_texture_size = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    record.max_array_texture_layers = gl.getParameter(gl.MAX_ARRAY_TEXTURE_LAYERS);
    record.max_texture_image_units = gl.getParameter(gl.MAX_TEXTURE_IMAGE_UNITS);
    record.extensions = (gl.getSupportedExtensions() || []).filter((name) =>
      name.includes('compressed') || name.includes('anisotropic'));
    const debug = gl.getExtension('WEBGL_debug_renderer_info');
    record.renderer = debug ? gl.getParameter(debug.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  }
  record.resources = performance.getEntriesByType('resource').filter((entry) => {
    const name = entry.name.split('?')[0];
    return name.endsWith('.pck') || name.endsWith('.wasm');
  }).map((entry) => ({
    asset: entry.name.split('?')[0].split('/').pop(),
    bytes: entry.encodedBodySize || entry.decodedBodySize || entry.transferSize,
    ms: Math.round(entry.duration),
  }));
  if (performance.memory) record.js_heap_mb = performance.memory.usedJSHeapSize / 1048576;
  return JSON.stringify(record);
})())");
    // A text that does not parse, or breaks the byte limit, gives an empty record, the same answer
    // as off the web.
    auto const parsed = engine::json::parse_dict(answer.string_or(), { .max_bytes = engine::json::MESSAGE_BYTES });
    return parsed.ok() ? parsed.value() : Dict {};
}

void Bridge::publish_probe(Dict const& record)
{
    (void)run("window.__tileProbe = " + engine::js_literal(Value(record)) + ";");
}

}
