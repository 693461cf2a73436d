// The loading screen in a window under an X server, in each of its three layouts, screenshot through the
// server and compared with its golden picture (tests/golden/loading_<layout>.png):
// - "full": a large download waits for the player's consent (Download, Later) over the splash cover;
// - "strip": a download under way behind the game, its bar and bytes on a plate with the game around it;
// - "window": the restart window of an app that restarted once already (Close).
// Exit 0 when the window shows the golden picture, 1 otherwise (both pictures are then written to the temporary
// folder). TAVIK_UPDATE_GOLDEN=1 writes the golden picture instead.

#include "engine/draw/canvas_item.h"
#include "engine/draw/image.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/draw/window_display.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "src/packs/loading.h"
#include "src/packs/loading_view.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/x_screenshot.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;

using tavik::packs::Loading;
using tavik::packs::Pack;
using tavik::packs::Plan;

// A site that answers the report with one pack to download and then sends part of it, never all.
class HalfwaySite final : public engine::HttpClient {
public:
    engine::Result<void> request(engine::HttpRequest request) override
    {
        m_pack = request.method == engine::HttpMethod::Get;
        m_busy = true;
        return {};
    }
    void poll() override
    {
        if (!m_busy || m_pack)
            return;
        m_busy = false;
        engine::HttpResponse answer;
        answer.result = engine::HttpResult::Success;
        answer.status = 200;
        std::string const text = R"({"answer": "download", "from": "/packs/", "packs": [{"id": "map.dunes", )"
                                 R"("file": "map.dunes-0123456789abcdef.pck", "size": 23400000, "hash": )"
                                 R"("0123456789abcdef", "sha256": ")"
            + std::string(64, '0') + R"("}]})";
        answer.body.assign(text.begin(), text.end());
        on_completed(answer);
    }
    bool busy() const override { return m_busy; }
    void cancel() override { m_busy = false; }
    std::int64_t bytes_received() const override { return m_pack ? 10'300'000 : 0; }
    std::int64_t body_size() const override { return m_pack ? 23'400'000 : -1; }

private:
    bool m_busy { false };
    bool m_pack { false };
};

// Drives the screen into the layout's state.
void into(std::string const& layout, engine::SceneTree& tree, std::filesystem::path const& dir)
{
    if (layout == "strip") {
        auto& game = tree.root().add_child(std::make_unique<engine::ColorRect>("Game", engine::Color::rgb8(40, 90, 70)));
        game.set_fills_canvas(true);
    }
    auto made = std::make_unique<Loading>();
    made->dir = dir;
    made->online = layout == "strip";
    made->make_http = [] { return std::make_unique<HalfwaySite>(); };
    made->own_pack = [] { return std::string(); };
    made->os_name = "Linux";
    made->args = layout == "window" ? std::vector<std::string> { "--restarted" } : std::vector<std::string> {};
    made->behind = layout == "strip";
    made->ready_check = [] { return std::string("no scenes/match/match.scene"); };
    Loading& loading = tree.root().add_child(std::move(made));
    if (layout == "full") {
        Plan plan;
        plan.action = "fetch";
        plan.records = true;
        plan.from = "/packs/";
        Pack pack;
        pack.id = "map.dunes";
        pack.file = "map.dunes-0123456789abcdef.pck";
        pack.size = 64'300'000;
        plan.fetch = { pack };
        plan.why = "1 pack(s) to download, used at once";
        loading.begin(plan);
    } else if (layout == "window") {
        loading.show_state(Loading::RESTART);
    }
    tree.step();
}

int check(std::string const& layout)
{
    auto opened = engine::WindowDisplay::open("loading " + layout, WIDTH, HEIGHT);
    if (!opened.ok()) {
        std::fprintf(stderr, "loading %s: no window (%s)\n", layout.c_str(), opened.detail().c_str());
        return 1;
    }
    // Nothing is written there: the screen only looks for held packs.
    std::filesystem::path const dir = std::filesystem::temp_directory_path() / "loading-check-no-packs";
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(WIDTH, HEIGHT), std::move(opened.value()));
    into(layout, tree, dir);
    tree.step();
    auto const drawn = renderer.viewport_image();
    std::uint64_t const window = static_cast<engine::WindowDisplay*>(renderer.display())->x11_window();
    tavik::test::XServer x;
    if (!drawn.ok() || window == 0 || !x.connected()) {
        std::fprintf(stderr, "loading %s: nothing drawn, or no X11 window to read\n", layout.c_str());
        return 1;
    }
    // The screenshot once the window shows the frame drawn.
    std::optional<engine::Image> shot;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        tree.step();
        shot = x.screenshot(window, WIDTH, HEIGHT);
        if (shot && tavik::test::compare_images(*shot, drawn.value(), 0).pixels_over == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!shot) {
        std::fprintf(stderr, "loading %s: no screenshot\n", layout.c_str());
        return 1;
    }
    std::string const mismatch = tavik::test::golden_mismatch(*shot, "loading_" + layout, 8, 40);
    if (mismatch.empty()) {
        std::printf("loading %s: the window shows the golden picture\n", layout.c_str());
        return 0;
    }
    auto const folder = std::filesystem::temp_directory_path();
    (void)engine::write_png(*shot, folder / ("loading-" + layout + "-window.png"));
    std::fprintf(stderr, "loading %s: %s; the screenshot is in %s\n", layout.c_str(), mismatch.c_str(),
        folder.string().c_str());
    return 1;
}

}

int main(int argc, char** argv)
{
    std::string const layout = argc > 1 ? argv[1] : "";
    if (layout != "full" && layout != "strip" && layout != "window") {
        std::fprintf(stderr, "usage: loading_window_check full|strip|window\n");
        return 2;
    }
    return check(layout);
}
