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

private:
    core::Core* core_node() const;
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

}
