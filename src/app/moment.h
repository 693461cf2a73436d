#pragma once

// The moment runner. In every run it routes each frame of the core to the screens, in the main scene's
// order. In a moment run it also replays a recorded match at one instant: it gets the recorded frames of one
// seat (from a local folder, or beside the web page), pins the core to them at the moment's time, and says
// when the moment has been drawn.
//
// A moment is asked as the scenario's name, "@" and the time in microseconds ("storm@5000000"). Recorded
// frames are `seat-<n>.frames.jsonl` in a folder named after the scenario, one frame record per line; empty
// lines are dropped and the others handed whole, in order, to the core. Scenario and stage names are plain
// names (no "/", "\", ".." or NUL): they become parts of a path and of an address.
//
// Main thread; HTTP answers arrive inside the frame's processing, the drawn watch after a frame is drawn.

#include "engine/draw/geometry.h"
#include "engine/net/http_client.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/value.h"
#include "native/tavik_core.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::core {
class Core;
}

namespace native {
class MatchScene;
class Screen;
}

namespace tavik::app {

class BridgeContract;
class MainScene;

class Moment final : public engine::Node {
public:
    static constexpr std::string_view NAME = "Moment";
    // Recorded frames of a long match fit well inside this; a larger file or answer is refused.
    static constexpr std::int64_t FRAMES_LIMIT = std::int64_t { 256 } << 20;
    static constexpr std::int64_t STAGE_LIMIT = std::int64_t { 16 } << 20;

    Moment();
    ~Moment() override;

    // The screens that get every frame, in order; the main scene sets them.
    std::vector<native::Screen*> screens;
    native::MatchScene* match { nullptr };
    // A local folder of recorded frames; empty fetches them beside the page.
    std::string frames_dir;
    std::string scenario;
    int seat { 1 };
    // The moment's time in microseconds of the recording.
    std::int64_t at { 0 };
    // A frame has been drawn since wait_ready() while the match's `Warm` was not busy.
    bool drawn_ready { false };
    // The frame lines last pinned.
    native::Texts recording;
    // A stage fetched beside the page; " " when the fetch was tried and gave nothing.
    std::string stage_text;

    // Lays the stage of a name over the presentation artifact and reseeds the core's choreography: the issues
    // found. Given the stage fetched beside the page (empty natively). Unset, no stage can be laid.
    std::function<native::Texts(std::string const& name, std::string const& fetched, core::Core* core)> take_stage;

    // The core pinned and drawn through, and the page bridge; when unset, the nodes `Core` and `Bridge` under
    // the root.
    core::Core* core { nullptr };
    BridgeContract* bridge { nullptr };
    // Makes each request's client.
    std::function<std::unique_ptr<engine::HttpClient>()> make_http = engine::make_http_client;

    // The recorded frame lines and the moment's time are at hand.
    engine::Signal<native::Texts const&, std::int64_t> frames_ready;

    // Scenario: the text before the last "@"; time: the whole number after it; the seat as given.
    void parse(std::string_view asked, int a_seat);
    // Gets the frames and emits frames_ready, or reports on the error channel why not.
    void fetch();
    void pin(native::Texts const& lines, std::int64_t micros, std::string const& skins = {});
    // The core's frame, routed, and returned.
    engine::Dict draw_frame(double wall_ms);
    void route(engine::Dict const& frame, double wall_ms);
    // drawn_ready becomes false, then true after the first drawn frame in which `Warm` is not busy.
    void wait_ready();

    // Not empty, and no "/", "\", NUL or "..".
    static bool plain_name(std::string_view name);
    // The lines of a text, split on line feeds, without the empty ones.
    static native::Texts lines_of(std::string_view text);
    // The page's folder: the address cut at its first "?", then after its last "/".
    static std::string page_base(std::string_view address);

    // The core it pins: `core`, else the node `Core` under the root.
    core::Core* core_node() const;

private:
    BridgeContract* bridge_node() const;
    void fetch_stage(std::string const& base, std::string const& stage);
    void fetch_frames(std::string const& base);
    // Starts one request under its own child node; the client's why word when it cannot start.
    engine::Result<void> ask(
        std::string const& url, std::int64_t limit, std::function<void(engine::HttpResponse const&)> done);
    void drawn();

    engine::Connection m_drawn;
    bool m_stage_asked { false };
};

// The main scene's moment hooks: what happens once the recorded frames are at hand. The stage is laid once a
// run, the choreography measured, the core pinned, and the HUD staged from the page's query words:
//
//   hold    a slot word held down, or "x": the aimed range held     tap     a slot word pressed and let go
//   open    "settings", "try" (with pick=rows), "scoreboard", "practice", "shop" (with pick=item)
//   tip     kind or kind:subject                                     touch   any: the touch controls
//   stick   x,y held on the stick                                    attack_priority  a setting word
//   picked  unit ids, comma-separated                                ring    plate@x,y
//   arc     slot[@choice[@x,y]]                                      press   slot word, long-pressed
//   tab     a shop tab word
//
// Words whose HUD, region or translator is missing do nothing. Main thread.
class MomentHooks {
public:
    enum class Count { None, Drawn, Again };
    // The loop's least span for the again mark.
    static constexpr std::int64_t LEAST_SPAN_US = 1'000'000;
    // A held or tapped slot goes down this long before the moment's instant, and a tap comes up after it.
    static constexpr double HELD_EARLY_MS = 200;
    static constexpr double TAP_UP_EARLY_MS = 150;

    // The play loop's mark counting: a first mark once the moment is drawn, a second once twice the span (and at
    // least twice LEAST_SPAN_US) passed since the first.
    static Count count_step(std::size_t marks, bool drawn, std::int64_t now, std::int64_t drawn_at, std::int64_t span);
    // A text of two numbers separated by a comma as a point; (0, 0) unless it has exactly two parts.
    static engine::Vec2 held_cursor(std::string_view text);

    // load_moment: lays the asked stage once, measures the choreography, pins the core to the lines at
    // `micros`, stages the HUD, and steps the scene once or twice at wall time 0.
    static void load(MainScene& scene, native::Texts const& lines, std::int64_t micros);
};

}
