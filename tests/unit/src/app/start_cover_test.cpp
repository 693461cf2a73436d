// The start cover's pixels: the app's launch picture over the whole window until the first frame is drawn, then
// faded away or handed to the shell host.

#include "app_world.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/renderer.h"
#include "src/packs/launch.h"
#include "tests/fakes/image_compare.h"

#include <fstream>
#include <iterator>

namespace app = tavik::app;

namespace {

constexpr int WIDTH = 240;
constexpr int HEIGHT = 180;

// Read in binary, so the picture's bytes arrive unchanged. A file that cannot be opened gives an
// empty string here and no error.
std::string shipped_launch_picture()
{
    std::ifstream in(std::filesystem::path(TAVIK_CONTENT_DIR) / tavik::packs::Launch::splash_image(), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class StartCover : public tavik::test::AppWorld {
protected:
    StartCover()
    {
        write_content(tavik::packs::Launch::BOOT_SPLASH, shipped_launch_picture());
        // Under the cover, a match-coloured screen, so what shows is the cover's.
        auto& under = tree.root().add_child(std::make_unique<engine::ColorRect>("under", engine::colors::WHITE));
        under.set_fills_canvas(true);
    }

    // Takes a setup by value and adds only the picture's path, so a test can build on
    // with_neighbours() or start from an empty setup.
    app::MainScene::Setup covered(app::MainScene::Setup setup = {})
    {
        setup.splash_image = [] { return tavik::packs::Launch::splash_image(); };
        return setup;
    }

    // Looks the cover up anew on each call and gives null both without a main scene and once the
    // cover is gone, so it can serve as a loop condition.
    engine::CanvasLayer* cover() const
    {
        return main ? main->find_child_as<engine::CanvasLayer>(app::MainScene::COVER_NAME) : nullptr;
    }

    engine::Image viewport() const { return renderer.viewport_image().value(); }

    // As a member of the derived class it is built after the base class's tree and destroyed
    // before it; the renderer refers to that tree.
    engine::Renderer renderer { tree, std::make_unique<engine::RasterCanvas>(WIDTH, HEIGHT) };
};

}

TEST_F(StartCover, CoversTheWindowWithTheLaunchPictureAtItsAspectAboveEverything)
{
    start(covered());
    ASSERT_NE(cover(), nullptr);
    EXPECT_EQ(cover()->layer(), 128);
    tree.step();
    EXPECT_EQ(tavik::test::golden_mismatch(viewport(), "start_cover", 8, 20), "");

    // It takes no pointer: a click goes on to the game.
    int unhandled = 0;
    auto heard = renderer.unhandled_input.connect([&](engine::InputEvent const&) { ++unhandled; });
    engine::InputEvent click;
    click.kind = engine::InputEvent::Kind::MouseButton;
    click.position = { 120, 90 };
    click.button = 1;
    click.pressed = true;
    renderer.push_input(click);
    EXPECT_EQ(unhandled, 1);
}

TEST_F(StartCover, FadesOutOverFourTenthsOfASecondAfterTheFirstFrameAndGoes)
{
    start(covered());
    tree.step();
    auto* picture = dynamic_cast<engine::CanvasItem*>(cover()->find_child("Picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_DOUBLE_EQ(picture->alpha(), 1.0);
    clock.advance_us(16'000);
    tree.step();
    // The fade is measured from the step before this one: 200 ms of 400 leave an alpha of 0.5.
    // Counting the 16 ms as well would give 1 - 216 / 400 = 0.46, outside the tolerance of 0.01.
    clock.advance_us(200'000);
    tree.step();
    EXPECT_NEAR(picture->alpha(), 0.5, 0.01);
    engine::Color const half = viewport().pixel(WIDTH / 2, HEIGHT / 2);
    // White at half strength gives 0.5 of green even under a black picture, so 0.4 is passed
    // whatever the picture's colour at the centre.
    EXPECT_GT(half.g, 0.4) << "the screen beneath shows through";
    // At most 12 steps of 50 ms, 600 ms for the 200 ms left, so a cover that never goes fails the
    // test instead of hanging it. picture belongs to the cover and is not to be used after this
    // loop.
    for (int i = 0; i < 12 && cover(); ++i) {
        clock.advance_us(50'000);
        tree.step();
    }
    EXPECT_EQ(cover(), nullptr);
    tree.step();
    EXPECT_EQ(viewport().pixel(WIDTH / 2, HEIGHT / 2), engine::colors::WHITE);
}

TEST_F(StartCover, AnIdlingShellHostTakesTheCoverAsItIs)
{
    use_platform("Android");
    use_args({ "--shell" });
    start(covered(with_neighbours()));
    ASSERT_NE(shell, nullptr);
    auto* layer = cover();
    ASSERT_NE(layer, nullptr);
    tree.step();
    EXPECT_EQ(shell->cover, layer);
    clock.advance_us(1'000'000);
    tree.step();
    EXPECT_EQ(cover(), layer) << "not faded by the main scene";
    EXPECT_DOUBLE_EQ(dynamic_cast<engine::CanvasItem*>(layer->find_child("Picture"))->alpha(), 1.0);
}

TEST_F(StartCover, NoCoverWhileTheShellHostPlaysItsSplash)
{
    use_platform("Android");
    use_args({ "--shell" });
    auto setup = covered(with_neighbours());
    auto make_host = setup.shell_host;
    // The old factory is captured by copy, because this assignment replaces it and setup is moved
    // away afterwards. The flag is set before the host is handed over, so the main scene finds it
    // playing from the start. The cast holds only while with_neighbours() makes a FakeShellHost.
    setup.shell_host = [make_host] {
        auto host = make_host();
        static_cast<tavik::test::FakeShellHost*>(host.get())->splash_playing = true;
        return host;
    };
    start(std::move(setup));
    EXPECT_EQ(cover(), nullptr);
}

TEST_F(StartCover, APictureThatCannotBeShownIsSaidAndTheAppGoesOn)
{
    struct Case {
        std::string_view content; // empty: no file
        std::string_view said;
    };
    Case const cases[] = {
        { "", "start cover: splash/boot.png cannot be read (missing); the first frames show no cover" },
        { "not a picture",
            "start cover: splash/boot.png is no picture (neither a PNG, a JPEG nor a WebP picture); the first frames "
            "show no "
            "cover" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.said);
        if (c.content.empty())
            remove_content(tavik::packs::Launch::BOOT_SPLASH);
        else
            write_content(tavik::packs::Launch::BOOT_SPLASH, c.content);
        log.errors.clear();
        start(covered());
        EXPECT_EQ(cover(), nullptr);
        EXPECT_EQ(log.errors, (std::vector<std::string> { std::string(c.said) }));
        tree.step();
        EXPECT_EQ(viewport().pixel(WIDTH / 2, HEIGHT / 2), engine::colors::WHITE);
        // The main scene is taken out by hand so that the next start() finds the tree without one;
        // main is cleared with it, since cover() reads through that pointer.
        tree.root().remove_child(*main);
        main = nullptr;
    }
}
