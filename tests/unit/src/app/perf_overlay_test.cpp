// The perf overlay: what it tells the core, the fps and ping line in its corner or in the HUD's pill, the
// developer readout, the switch in settings.cfg, and the line drawn over a match.

#include "src/app/perf_overlay.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/io/config_file.h"
#include "engine/io/file.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "native/match/match_stand_in.h"
#include "native/match_scene.h"
#include "src/shell/bridge.h"
#include "src/app/text_lines.h"
#include "src/core/core.h"
#include "src/core/server_words.h"
#include "tests/fakes/image_compare.h"
#include "tests/fakes/match_frames.h"
#include "tests/fakes/packs.h"
#include "tests/fakes/scripted_core.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/translations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using tavik::app::PerfOverlay;

namespace {

// Sixty of these steps make 1,000,020 µs, just over a second, while 59 make 983,353 and fall
// short. The first frame fed lies at zero, so the 61st is the first one with a whole second behind
// it, and the frame counts in the tests below rest on that.
constexpr std::int64_t FRAME_US = 16'667;

// The %s in the line and the pill takes the finished ping text, either "48 ms" or "no ping". The
// transport word is in none of these texts: line_text adds it behind a second dot.
tavik::test::ScopedTranslations::Table const ENGLISH { "en",
    { { "HUD_PERF_PING", "%d ms" }, { "HUD_PERF_NO_PING", "no ping" }, { "HUD_PERF_LINE", "%d fps · %s" },
        { "HUD_PERF_PILL", "%d · %s" } } };

// A HUD that may offer a corner and a pill, with one region of the art in the top-right corner.
class FakeHud final : public native::MatchHud {
public:
    // The overlay is never handed this HUD; membership of the HUD group is what makes it findable
    // in the tree. The minimap covers x 200 to 320 and y 0 to 100, which the corner test uses to
    // put the line on top of it.
    FakeHud()
        : MatchHud("Hud", 50)
    {
        add_to_group(std::string(native::groups::HUD));
        auto minimap = std::make_unique<engine::ColorRect>("Minimap");
        minimap->set_position({ 200, 0 });
        minimap->set_size({ 120, 100 });
        m_minimap = &add_child(std::move(minimap));
    }

    std::optional<engine::Dict> corner;
    // Without a value the HUD has no pill and the overlay shows its own line; true means the pill
    // has taken the text.
    std::optional<bool> pill;
    // Each offer is kept whatever the answer, so a test can read the last one as "text / sample",
    // even when the text is empty.
    std::vector<std::string> offered;
    // Not owned: the child list holds the node, and this pointer lets a test hide it.
    engine::ColorRect* m_minimap;

    bool fingers_only() const override { return false; }
    bool shows_end_panel() const override { return false; }
    std::optional<engine::Dict> perf_corner() const override { return corner; }
    std::optional<bool> perf_pill(std::string const& text, std::string const& sample) override
    {
        offered.push_back(text + " / " + sample);
        return pill;
    }
    engine::Node* region(std::string_view name) const override { return name == "Minimap" ? m_minimap : nullptr; }
};

class FakeFog final : public engine::Node, public native::MatchFog {
public:
    FakeFog()
        : Node("Fog")
    {
        add_to_group(std::string(native::groups::FOG));
    }
    // Running totals, not rates. The readout prints how far they moved over its second, so going
    // from 0 to 120 uploads reads as 120 gen/s. "bakes" is absent here and counts as 0 when it
    // first appears.
    engine::Dict totals { { "uploads", 0 }, { "written", 0 }, { "skipped", 0 }, { "bytes", 0 }, { "us", 0 } };
    std::optional<engine::Dict> costs() const override { return totals; }
};

// English in force for the catalogue and the server words, whatever an earlier test left.
void english_in_force()
{
    engine::translations().set_locale("en");
    tavik::core::ServerWords::refresh();
}

class Overlay : public ::testing::Test {
protected:
    // The scripted core's address is taken before the move, as Core owns it afterwards. Core and
    // Bridge are put in the tree here, ahead of any overlay that make() adds.
    Overlay()
    {
        auto scripted = std::make_unique<tavik::test::ScriptedCore>();
        native = scripted.get();
        tree.root().add_child(std::make_unique<tavik::core::Core>(std::move(scripted)));
        bridge = &tree.root().add_child(std::make_unique<tavik::shell::Bridge>());
        english_in_force();
    }

    // The overlay, made after the page address and settings.cfg are in place, as start-up makes it.
    PerfOverlay& make(std::string via = "QUIC")
    {
        // The settings path and the transport word are set while the overlay is still outside the
        // tree, so they are in place when it enters. The lambda copies via because the parameter
        // is gone once make() returns.
        auto made = std::make_unique<PerfOverlay>();
        made->settings_file = settings;
        made->transport_label = [via] { return via; };
        overlay = &tree.root().add_child(std::move(made));
        return *overlay;
    }

    // The player section is there so that a later save can be checked for keeping it. The
    // temporary stream closes at the end of the statement, so the text is on disk before make()
    // runs.
    void switch_on() { std::ofstream(settings) << "[player]\nname=\"Ayla\"\n\n[performance]\nfps_ping=true\n"; }

    // Frames at 60 a second, each fed to the overlay as the main scene would.
    void feed(int n, engine::Dict const& frame)
    {
        // The clock moves after the add, so frame n is added n - 1 steps after the first. Calls to
        // feed follow on from each other, and make() must come first because overlay is null until
        // then. The 1500 and 700 are microseconds, read out as 1.50 ms and 0.70 ms.
        for (int i = 0; i < n; ++i) {
            tree.step();
            overlay->add(1500, 700, frame);
            clock.advance_us(FRAME_US);
        }
    }

    std::vector<std::string> told() const
    {
        // Other calls to the core are left out, so the list holds just the performance reports in
        // order, each as "median low".
        std::vector<std::string> calls;
        for (auto const& call : native->calls()) {
            if (call.method == "set_performance")
                calls.push_back(std::to_string(call.args.get(0).int_or()) + " " + std::to_string(call.args.get(1).int_or()));
        }
        return calls;
    }

    // An rtt of -1 stands for no ping; 0 is a real value.
    static engine::Dict in_match(std::int64_t rtt)
    {
        return engine::Dict { { "screen", "match" }, { "net", engine::Dict { { "rtt_ms", rtt } } } };
    }

    // The order of these members matters. The translations are in force before the constructor
    // body asks for English, dir exists before the path made from it, and the clock before the
    // tree that refers to it. Destruction runs backwards, so the tree and its overlay go while the
    // clock and the folder still exist.
    tavik::test::ScopedTranslations english { ENGLISH };
    tavik::test::TempDir dir;
    std::filesystem::path const settings { dir / "settings.cfg" };
    engine::ManualClock clock { 2'000'000 };
    engine::SceneTree tree { clock };
    // These three point at objects the tree owns, directly or through Core, and are valid as long
    // as the tree keeps them.
    tavik::test::ScriptedCore* native { nullptr };
    tavik::shell::Bridge* bridge { nullptr };
    PerfOverlay* overlay { nullptr };
};

}

TEST(PerfOverlayRules, SummaryLineAndPillTexts)
{
    tavik::test::ScopedTranslations english { ENGLISH };
    english_in_force();
    struct Case {
        std::vector<int> samples;
        int median;
        int low;
    };
    // With an even count the median is the lower of the middle two: 4, 2, 8, 6 sorts to 2, 4, 6, 8
    // and gives 4, not 5. The low is the smallest sample, and an empty list gives zeros, not a
    // failure.
    Case const cases[] = { { { 4, 2, 8, 6 }, 4, 2 }, { { 5, 9, 1, 7, 3 }, 5, 1 }, { {}, 0, 0 }, { { 30 }, 30, 30 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.samples));
        EXPECT_EQ(PerfOverlay::summary(c.samples), (engine::Dict { { "median", c.median }, { "low", c.low } }));
    }
    EXPECT_EQ(PerfOverlay::line_text(60, 48, "QUIC"), "60 fps · 48 ms · QUIC");
    EXPECT_EQ(PerfOverlay::line_text(59, -1), "59 fps · no ping") << "no transport: no dot";
    EXPECT_EQ(PerfOverlay::line_text(30, 0, "This device"), "30 fps · 0 ms · This device");
    EXPECT_EQ(PerfOverlay::pill_text(888, 888), "888 · 888 ms");
    // This empties the catalogue, so checks that need the table above must stand before it.
    engine::translations().clear();
    EXPECT_EQ(PerfOverlay::line_text(60, 5), "60 fps · 5 ms") << "a catalogue without the texts: the English form";
}

TEST(PerfOverlayRules, TheSwitchIsReadFromSettingsAndNeverWritesOverABrokenFile)
{
    tavik::test::TempDir dir;
    auto const file = dir / "settings.cfg";
    EXPECT_FALSE(PerfOverlay::saved_on(file));
    ASSERT_TRUE(PerfOverlay::save_on(file, true).ok());
    EXPECT_TRUE(PerfOverlay::saved_on(file));

    // The quote after Ayla is never closed, so the file fails to load although its switch line is
    // well formed. A save that went ahead from such a load would lose the player's other settings.
    std::string const broken = "[player]\nname=\"Ayla\n[performance]\nfps_ping=true\n";
    std::ofstream(file) << broken;
    EXPECT_FALSE(PerfOverlay::saved_on(file)) << "a file that does not load reads as off";
    EXPECT_EQ(PerfOverlay::save_on(file, true).why(), "bad_line");
    EXPECT_EQ(engine::read_text(file, 1 << 10).value(), broken) << "not written over";
}

TEST_F(Overlay, OutsideAMatchNothingIsToldOrShown)
{
    switch_on();
    make();
    // Two seconds of frames give a once-a-second report time to show itself. The switch is on, so
    // it is the screen that keeps the line hidden, and the state's "on" tells what is shown rather
    // than what is saved.
    feed(120, engine::Dict { { "screen", "home" } });
    EXPECT_TRUE(told().empty());
    EXPECT_FALSE(overlay->line().visible());
    EXPECT_EQ(overlay->state().get("on"), engine::Value(false));
}

TEST_F(Overlay, InAMatchTheCoreIsToldAtOnceWithZerosThenOnceASecond)
{
    make();
    feed(1, in_match(40));
    EXPECT_EQ(told(), (std::vector<std::string> { "0 0" }));
    // This reaches frame 60, at 983,353 µs, still short of a second. The next frame closes it with
    // 60 frames counted.
    feed(59, in_match(40));
    EXPECT_EQ(told().size(), 1u);
    feed(1, in_match(40));
    EXPECT_EQ(told(), (std::vector<std::string> { "0 0", "60 60" })) << "told even with the line off";
    EXPECT_EQ(overlay->fps_samples(), (std::vector<int> { 60 }));
    EXPECT_FALSE(overlay->line().visible());

    // One frame off the match screen is enough to end the run, so the next match frame reports
    // zeros again without waiting for a second.
    feed(1, engine::Dict { { "screen", "result" } });
    feed(1, in_match(40));
    EXPECT_EQ(told().back(), "0 0") << "a new match starts a new list";
    EXPECT_TRUE(overlay->fps_samples().empty());
}

TEST_F(Overlay, TheLineStandsInTheCornerAndIsWrittenOnceASecond)
{
    switch_on();
    tavik::test::CaughtLog log;
    make();
    feed(1, in_match(48));
    EXPECT_TRUE(overlay->line().visible());
    EXPECT_EQ(overlay->line().text(), "0 fps · 48 ms · QUIC") << "no whole second counted yet";
    // The ping is taken from each frame, but the text waits for the second to close, so ping_ms()
    // already says -1 while the line still shows 48 ms.
    feed(30, in_match(-1));
    EXPECT_EQ(overlay->line().text(), "0 fps · 48 ms · QUIC");
    EXPECT_EQ(overlay->ping_ms(), -1);
    // That makes 71 frames in all, past the 61st, so the text has been written again with the
    // newer ping.
    feed(40, in_match(-1));
    EXPECT_EQ(overlay->line().text(), "60 fps · no ping · QUIC");
    auto const state = overlay->state();
    EXPECT_EQ(state.get("on"), engine::Value(true));
    EXPECT_EQ(state.get("pill"), engine::Value(false));
    EXPECT_EQ(state.get("detail"), engine::Value(false));
    EXPECT_EQ(state.get("line"), engine::Value("60 fps · no ping · QUIC"));
    EXPECT_EQ(state.get("clear"), engine::Value(true)) << "no HUD";
    EXPECT_TRUE(log.out.empty()) << "no readout without perf=1";

    feed(1, engine::Dict { { "screen", "result" } });
    EXPECT_FALSE(overlay->line().visible());
}

TEST_F(Overlay, AHudPillCarriesTheLineAndItsCornerPlacesIt)
{
    switch_on();
    auto& hud = tree.root().add_child(std::make_unique<FakeHud>());
    hud.pill = true;
    make("");
    feed(1, in_match(48));
    // The second text is the pill's with both numbers at 888. It stays the same whatever the real
    // numbers are, so a HUD can size the pill by it.
    EXPECT_EQ(hud.offered.back(), "0 · 48 ms / 888 · 888 ms");
    EXPECT_FALSE(overlay->line().visible());
    auto state = overlay->state();
    EXPECT_EQ(state.get("pill"), engine::Value(true));
    EXPECT_EQ(state.get("on"), engine::Value(true));
    EXPECT_EQ(state.get("line"), engine::Value("0 fps · 48 ms")) << "no transport word";

    hud.pill = std::nullopt;
    hud.corner = engine::Dict { { "right", 300.0 }, { "top", 20.0 }, { "px", 21 }, { "detail", engine::Array { 10, 90 } },
        { "detail_up", true } };
    // After this call a single frame brings in the changed HUD, far sooner than the next whole
    // second.
    overlay->set_fps(true);
    feed(1, in_match(48));
    EXPECT_TRUE(overlay->line().visible()) << "a HUD without a pill: the own line";
    EXPECT_EQ(overlay->line().style().size, 21.0);
    // A third of the text size: 21 / 3.
    EXPECT_EQ(overlay->line().style().outline_size, 7.0);
    // The corner gives the right edge, so a longer text grows to the left and its end stays at
    // 300.
    EXPECT_NEAR(overlay->line().position().x + overlay->line().size().x, 300.0, 0.5);
    EXPECT_DOUBLE_EQ(overlay->line().position().y, 20.0);
    state = overlay->state();
    EXPECT_EQ(state.get("clear"), engine::Value(false)) << "it lies over the minimap";
    // No frame is fed after this: state() works out "clear" anew when it is asked.
    hud.m_minimap->set_visible(false);
    EXPECT_EQ(overlay->state().get("clear"), engine::Value(true)) << "a hidden region does not count";

    feed(1, engine::Dict { { "screen", "home" } });
    EXPECT_EQ(hud.offered.back(), " / 888 · 888 ms") << "out of the match the pill is offered nothing";
}

TEST_F(Overlay, PerfOneShowsBothAndPrintsTheReadoutOnceASecondWritingNothing)
{
    // The address has to be set before make(). No settings file exists here, so perf=1 alone turns
    // on both the line and the readout.
    bridge->set_native_address("http://127.0.0.1/?perf=1");
    auto& fog = tree.root().add_child(std::make_unique<FakeFog>());
    tavik::test::CaughtLog log;
    make();
    feed(2, in_match(20));
    EXPECT_TRUE(overlay->fps_on());
    EXPECT_TRUE(overlay->detail_on());
    EXPECT_TRUE(overlay->line().visible());
    EXPECT_TRUE(overlay->readout().visible());
    EXPECT_EQ(overlay->readout().text(), "perf: measuring");
    // The two frames before this saw the zero totals, which are the base the first printed second
    // is measured from. In that second 2 * 1048576 bytes read as 2.00 MB/s and 4000 µs as 4.0
    // ms/s.
    fog.totals = engine::Dict { { "uploads", 120 }, { "written", 30 }, { "skipped", 6 }, { "bytes", 2 * 1048576 },
        { "us", 4000 }, { "bakes", 60 } };
    // Frame 61 of the 62 closes the second, so exactly one line is printed.
    feed(60, in_match(20));
    ASSERT_EQ(log.out.size(), 1u);
    // The match stops at the texture figure, which this test does not fix; the check after it
    // takes up the end of the line.
    EXPECT_TRUE(log.out[0].starts_with("perf=1: frame 16.7 ms (60 fps), worst 17 ms | Core.frame 1.50 ms, draw 0.70 ms | "
                                       "fps median 60, low 60 over 1 s; effects: picture 0.00 ms, rig reads 0.00 ms | "
                                       "fog 120 gen/s, 30 tex written, 6 kept, 2.00 MB/s, 4.0 ms/s, 60 bakes/s | "
                                       "draw calls 0, primitives 0k, textures "))
        << log.out[0];
    EXPECT_TRUE(log.out[0].ends_with("MB, window 0x0")) << log.out[0];
    // One line for each part that the bars separate in the printed text.
    EXPECT_EQ(overlay->readout().lines().size(), 5u);
    EXPECT_EQ(overlay->state().get("detail"), engine::Value(true));
    EXPECT_FALSE(std::filesystem::exists(settings)) << "nothing written to settings.cfg";

    overlay->set_detail(false);
    EXPECT_FALSE(overlay->readout().visible());
}

TEST_F(Overlay, SetFpsKeepsTheSwitchWithTheOtherSettingsButNeverOverABrokenFile)
{
    switch_on();
    make();
    overlay->set_fps(false);
    auto const kept = engine::ConfigFile::load(settings);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->get("player", "name"), engine::Value("Ayla"));
    EXPECT_EQ(kept->get("performance", "fps_ping"), engine::Value(false));
    feed(1, in_match(10));
    EXPECT_FALSE(overlay->line().visible());

    // The section's bracket is never closed, so this file does not load either.
    std::string const broken = "[performance\nfps_ping=false\n";
    std::ofstream(settings) << broken;
    tavik::test::CaughtLog log;
    overlay->set_fps(true);
    EXPECT_EQ(engine::read_text(settings, 1 << 10).value(), broken);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.errors[0].starts_with("perf: the fps line's switch is not kept in ")) << log.errors[0];
    // The failed save costs only the stored switch: the overlay's own switch is already on, and
    // the next match frame shows the line.
    feed(1, in_match(10));
    EXPECT_TRUE(overlay->line().visible()) << "on for this run all the same";
}

TEST_F(Overlay, CountFromNowStartsTheSamplesAgain)
{
    make();
    // The last of 200 frames comes 3,316,733 µs after the first. Seconds close at frames 61, 121
    // and 181, which gives three samples.
    feed(200, in_match(10));
    EXPECT_EQ(overlay->fps_samples().size(), 3u);
    overlay->count_from_now();
    EXPECT_TRUE(overlay->fps_samples().empty());
    feed(1, in_match(10));
    EXPECT_EQ(told().back(), "0 0");
}

// The line over a match on the raster canvas: top right, in the overlay's colours, over the stand-in's view.
TEST_F(Overlay, TheLineOverAMatchMatchesItsGolden)
{
    switch_on();
    engine::Renderer renderer(tree, std::make_unique<engine::RasterCanvas>(480, 270));
    auto& match = tree.root().add_child(std::make_unique<native::match::MatchStandIn>());
    make();
    engine::Dict frame = tavik::test::match_frame(6);
    frame.set("net", engine::Dict { { "rtt_ms", 48 } });
    // The 61st add closes the first second, so the loop ends just as the line changes from 0 to 60
    // fps.
    for (int i = 0; i < 61; ++i) {
        match.show_frame(frame, i * 16.0);
        tree.step();
        overlay->add(0, 0, frame);
        clock.advance_us(FRAME_US);
    }
    EXPECT_EQ(overlay->line().text(), "60 fps · 48 ms · QUIC");
    // The last add wrote its text after that round's step, so the tree is stepped once more before
    // the picture is taken.
    tree.step();
    auto const image = renderer.viewport_image();
    ASSERT_TRUE(image.ok()) << image.detail();
    EXPECT_EQ(tavik::test::golden_mismatch(image.value(), "perf_line_in_match", 8, 40), "");
}
