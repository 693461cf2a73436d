/*
 * Feeds the Reconnecting overlay hand-made frames and checks when it shows, how it fades, what its
 * two labels say, what it draws and which input it holds back. A frame and a wall time go in
 * through show_frame: the frame's screen and reconnecting record decide whether the overlay shows,
 * and the wall time drives the fade, so no test waits on a real clock. Tests that compare words
 * first put a Czech table in force in the shared catalogue. The drawing tests also step a scene
 * tree and then read the canvas its renderer draws on.
 */
#include "src/net/reconnecting.h"

#include "src/app/screen_theme.h"

#include "engine/draw/raster_canvas.h"
#include "engine/draw/recording_canvas.h"
#include "engine/draw/renderer.h"
#include "engine/scene/clock.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/catalogue.h"
#include "engine/text/po.h"
#include "tests/fakes/image_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavik::net::Reconnecting;

// The app's own screen theme (content/theme.json), as the app hands it to the overlay.
tavik::net::ThemePort real_theme()
{
    // Static, because the port's functions run long after this call has returned; being static, it
    // is also used in the lambdas without a capture.
    static tavik::app::ScreenTheme theme;
    tavik::net::ThemePort port;
    port.color = [](std::string_view role) { return theme.color(role); };
    port.rem = [](std::string_view role) { return theme.rem(role); };
    port.font = [] { return theme.font(); };
    return port;
}

// A language of three plural forms, so the seconds line shows its form is picked by count.
constexpr std::string_view CZECH = R"(msgid ""
msgstr ""
"Language: cs\n"
"Plural-Forms: nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;\n"

msgid "RECONNECTING"
msgstr "Znovu se připojuji"

msgid "RECONNECTING_LEFT"
msgid_plural "RECONNECTING_LEFT"
msgstr[0] "Zbývá %d sekunda"
msgstr[1] "Zbývají %d sekundy"
msgstr[2] "Zbývá %d sekund"
)";

// The app's catalogue holding only the table above, in force.
class Czech {
public:
    // The order matters: the catalogue is emptied first so that no table from elsewhere can
    // answer, then the locale picks the table just added. A table that fails to parse is reported
    // with the parser's detail.
    Czech()
    {
        auto table = engine::read_po(CZECH);
        EXPECT_TRUE(table.ok()) << table.detail();
        engine::translations().clear();
        engine::translations().add(std::make_shared<engine::Translation const>(std::move(table.value())));
        engine::translations().set_locale("cs");
    }
    // The catalogue is shared by the whole process, so the table must go before another test reads
    // it.
    ~Czech() { engine::translations().clear(); }
};

// A null record leaves the key out altogether, which is a different frame from one holding an
// empty record; the visibility cases use both.
engine::Dict frame_of(std::string_view screen, engine::Value reconnecting)
{
    engine::Dict frame { { "screen", screen } };
    if (!reconnecting.is_null())
        frame.set("reconnecting", reconnecting);
    return frame;
}

// A frame that shows the overlay, with this many seconds left. Only left_s reaches a text checked
// here.
engine::Dict held(std::int64_t left_s)
{
    return frame_of("match", engine::Dict { { "left_s", left_s }, { "failed_dials", 2 } });
}

// A dressing that logs what it is told.
class LoggingDressing : public tavik::net::Dressing {
public:
    // Keeps a reference to the log, so what the overlay calls later lands in the vector the test
    // reads.
    explicit LoggingDressing(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    // Adds its own two labels under the veil; the tree owns them and the dressing keeps bare
    // pointers.
    void wear(engine::CanvasItem& veil) override
    {
        m_log.push_back("wear");
        m_title = &veil.add_child(std::make_unique<engine::Label>("DressedTitle"));
        m_left = &veil.add_child(std::make_unique<engine::Label>("DressedLeft"));
    }
    // Hands the overlay the labels to write its texts into. Both are null until wear has run.
    Lines lines() override { return { m_title, m_left }; }
    void take_off() override { m_log.push_back("take_off"); }
    // Logs the seconds label's text as it stands at the call, so the entry also proves that the
    // overlay wrote the new text before asking for a relay.
    void relay() override { m_log.push_back("relay " + m_left->text()); }
    // std::to_string writes six decimals, so 90 ms appears as 0.090000 in the expected log.
    void breathe(double seconds, double) override { m_log.push_back("breathe " + std::to_string(seconds)); }

private:
    std::vector<std::string>& m_log;
    engine::Label* m_title { nullptr };
    engine::Label* m_left { nullptr };
};

TEST(Reconnecting, ShowsOnlyOnTheMatchScreenWithARecord)
{
    struct Case {
        std::string_view name;
        engine::Dict frame;
        bool visible;
    };
    // Both conditions are needed: the match screen and a record with something in it. An empty
    // dictionary counts as no record, and so does a value of another type, such as the text
    // "soon".
    std::vector<Case> const cases = {
        { "match with a record", held(12), true },
        { "match with an empty record", frame_of("match", engine::Dict {}), false },
        { "match without a record", frame_of("match", {}), false },
        { "match with a record that is not one", frame_of("match", engine::Value("soon")), false },
        { "another screen with a record", frame_of("home", engine::Dict { { "left_s", 3 } }), false },
        { "an empty frame", engine::Dict {}, false },
    };
    Reconnecting overlay(real_theme());
    EXPECT_EQ(overlay.name(), "Reconnecting");
    EXPECT_EQ(overlay.layer(), 110);
    EXPECT_TRUE(overlay.is_in_group("reconnecting"));
    EXPECT_FALSE(overlay.visible());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        overlay.show_frame(c.frame, 1000.0);
        EXPECT_EQ(overlay.visible(), c.visible);
        // A negative first_shown_ms means that no spell is running, so it has to change together
        // with visibility.
        EXPECT_EQ(overlay.first_shown_ms() >= 0.0, c.visible);
        // An empty frame ends the spell, so each case starts from a hidden overlay and cannot pass
        // on what the one before left showing.
        overlay.show_frame({}, 1000.0);
    }
}

TEST(Reconnecting, FadesInOverEachSpell)
{
    Reconnecting overlay(real_theme());
    struct Step {
        double wall_ms;
        bool shown;
        double opacity;
    };
    // The fade is linear over 180 ms from the first shown frame: 5090 - 5000 = 90 ms gives 0.5,
    // and from 5180 it stays at 1. The hidden frame at 9016 ends the spell, so the next counts
    // from 9100, and 45 / 180 gives 0.25 at 9145.
    Step const steps[] = {
        { 5000.0, true, 0.0 },
        { 5090.0, true, 0.5 },
        { 5180.0, true, 1.0 },
        { 9000.0, true, 1.0 },
        { 9016.0, false, 1.0 },
        // A new spell fades in again.
        { 9100.0, true, 0.0 },
        { 9145.0, true, 0.25 },
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.wall_ms);
        overlay.show_frame(step.shown ? held(10) : frame_of("match", {}), step.wall_ms);
        EXPECT_EQ(overlay.visible(), step.shown);
        // Opacity is compared only while the overlay shows; the value in the hidden step is not
        // checked.
        if (step.shown) {
            EXPECT_NEAR(overlay.opacity(), step.opacity, 1e-9);
        }
    }
}

TEST(Reconnecting, SecondsLineInThePluralFormOfItsCount)
{
    Czech czech;
    EXPECT_EQ(Reconnecting::line(), "Znovu se připojuji");
    struct Case {
        std::int64_t seconds;
        std::string_view text;
    };
    // The table's rule sends 1 to form 0, 2 to 4 to form 1 and the rest to form 2. Zero is neither
    // 1 nor within 2 to 4, so it takes the same form as 5.
    Case const cases[] = {
        { 1, "Zbývá 1 sekunda" },
        { 3, "Zbývají 3 sekundy" },
        { 5, "Zbývá 5 sekund" },
        { 0, "Zbývá 0 sekund" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Reconnecting::left(c.seconds), c.text);
    }

    Reconnecting overlay(real_theme());
    // The same texts through the overlay: the labels must follow the count from frame to frame,
    // changing plural form on the way from 4 to 1.
    overlay.show_frame(held(4), 0.0);
    EXPECT_EQ(overlay.title_label().text(), "Znovu se připojuji");
    EXPECT_EQ(overlay.left_label().text(), "Zbývají 4 sekundy");
    overlay.show_frame(held(1), 1000.0);
    EXPECT_EQ(overlay.left_label().text(), "Zbývá 1 sekunda");
    // A frame read from JSON holds its numbers as reals.
    overlay.show_frame(frame_of("match", engine::Dict { { "left_s", 2.0 } }), 2000.0);
    EXPECT_EQ(overlay.left_label().text(), "Zbývají 2 sekundy");
}

TEST(Reconnecting, LabelsAreRewrittenOnlyWhenATextChanges)
{
    Czech czech;
    std::vector<std::string> log;
    Reconnecting overlay(real_theme());
    // Shown before it is dressed, so the new labels have a current text to take over.
    overlay.show_frame(held(9), 0.0);
    overlay.dress(std::make_unique<LoggingDressing>(log));
    EXPECT_EQ(log, std::vector<std::string> { "wear" });
    EXPECT_EQ(overlay.left_label().name(), "DressedLeft");
    EXPECT_EQ(overlay.left_label().text(), "Zbývá 9 sekund");
    // Dressing forgets when the spell began. The next shown frame starts the fade afresh, which is
    // why breathe counts from 100 ms below and not from 0.
    EXPECT_LT(overlay.first_shown_ms(), 0.0);
    log.clear();

    overlay.show_frame(held(9), 100.0);
    overlay.show_frame(held(9), 190.0);
    overlay.show_frame(held(8), 280.0);
    // The first frame after dressing relays although the count is still 9, since the new labels
    // have not been laid out yet. The frame at 190 ms changes no text and only breathes. At 280 ms
    // the count drops to 8, so a relay comes first and then breathe with 280 - 100 = 180 ms.
    EXPECT_EQ(log,
        (std::vector<std::string> { "relay Zbývá 9 sekund", "breathe 0.000000", "breathe 0.090000",
            "relay Zbývá 8 sekund", "breathe 0.180000" }));

    // A second dressing takes the first's place and the current texts.
    log.clear();
    std::vector<std::string> second;
    // The old dressing hears take_off and nothing more, and the new labels hold the last count
    // without waiting for another frame.
    overlay.dress(std::make_unique<LoggingDressing>(second));
    EXPECT_EQ(log, std::vector<std::string> { "take_off" });
    EXPECT_EQ(overlay.left_label().text(), "Zbývá 8 sekund");
}

TEST(Reconnecting, NoPointerInputReachesTheGameWhileItShows)
{
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    engine::Renderer renderer(tree, std::make_unique<engine::RecordingCanvas>(320, 200));
    // The game covers the whole canvas and stops the pointer, so it would hear a press anywhere if
    // nothing lay over it. The overlay is added after it and so lies on top.
    auto& game = tree.root().add_child(std::make_unique<engine::ColorRect>("Game"));
    game.set_fills_canvas(true);
    game.set_mouse_filter(engine::MouseFilter::Stop);
    int game_heard = 0;
    auto game_listener = game.gui_input.connect([&](engine::InputEvent const&) { ++game_heard; });
    int unhandled = 0;
    auto unhandled_listener = renderer.unhandled_input.connect([&](engine::InputEvent const&) { ++unhandled; });
    auto& overlay = tree.root().add_child(std::make_unique<Reconnecting>(real_theme()));

    engine::InputEvent press;
    press.kind = engine::InputEvent::Kind::MouseButton;
    press.position = { 160, 100 };
    press.button = 1;
    press.pressed = true;
    engine::InputEvent touch;
    touch.kind = engine::InputEvent::Kind::Touch;
    // Near a corner, well away from the texts: the whole veil has to take input, not just the
    // labels in the middle.
    touch.position = { 5, 195 };
    touch.pressed = true;

    overlay.show_frame(held(5), 0.0);
    tree.step();
    renderer.push_input(press);
    renderer.push_input(touch);
    EXPECT_EQ(game_heard, 0);
    // The overlay has to consume the input. Letting it pass the game by and come out as unhandled
    // would still let other listeners act on it.
    EXPECT_EQ(unhandled, 0);

    // Once hidden, the overlay must let the pointer through again; the same press now reaches the
    // game.
    overlay.show_frame(frame_of("home", {}), 16.0);
    tree.step();
    renderer.push_input(press);
    EXPECT_EQ(game_heard, 1);
}

// A tree drawn on a canvas of this kind, 320 by 200 pixels, with the table above in force.
template<typename CanvasKind>
struct Drawn {
    Czech czech;
    engine::ManualClock clock;
    engine::SceneTree tree { clock };
    // Members are built in the order they are declared. The reference below is bound while this
    // pointer still holds the canvas, and it goes on reaching the canvas after the renderer has
    // taken ownership; moving either line after the renderer would dereference an empty pointer.
    std::unique_ptr<CanvasKind> made { std::make_unique<CanvasKind>(320, 200) };
    CanvasKind& canvas { *made };
    engine::Renderer renderer { tree, std::move(made) };
};

// The overlay's pixels: the dim over the whole screen, then the title over the seconds line, centred across and
// as a block down the screen, in the theme's sizes and colours, every one of them faded by the veil.
TEST(Reconnecting, DrawsTheDimAndTheCentredTextsFadedByTheVeil)
{
    Drawn<engine::RecordingCanvas> screen;
    engine::SceneTree& tree = screen.tree;
    engine::RecordingCanvas const& canvas = screen.canvas;
    auto& overlay = tree.root().add_child(std::make_unique<Reconnecting>(real_theme()));
    tavik::net::ThemePort const theme = real_theme();

    // While hidden, the overlay must add no commands at all, not even a fully transparent dim.
    tree.step();
    EXPECT_TRUE(canvas.commands().empty());

    overlay.show_frame(held(5), 1000.0);
    // 90 ms into the 180 ms fade, so each command should carry half strength.
    overlay.show_frame(held(5), 1090.0);
    tree.step();
    auto const& drawn = canvas.commands();
    // One rectangle and two texts. This has to be an ASSERT, since the lines below index into the
    // list.
    ASSERT_EQ(drawn.size(), 3u);
    for (auto const& command : drawn)
        EXPECT_DOUBLE_EQ(command.modulate.a, 0.5) << engine::op_name(command.op);

    EXPECT_EQ(drawn[0].op, engine::DrawOp::Rect);
    // A command's rectangle is in its item's own coordinates; the transform takes it to canvas
    // pixels.
    EXPECT_EQ(drawn[0].transform.apply(drawn[0].rect.position), (engine::Vec2 { 0, 0 }));
    EXPECT_EQ(drawn[0].rect.size, (engine::Vec2 { 320, 200 }));
    EXPECT_EQ(drawn[0].color, theme.color("veil"));

    struct Line {
        std::string text;
        double size;
        engine::Color color;
    };
    // A rem counts 16 pixels. The title's size is cut to a whole pixel while the seconds line
    // keeps its fraction: 1.35 rem would give 21 for the title but 21.6 for the seconds.
    Line const lines[] = {
        { "Znovu se připojuji", std::trunc(theme.rem("dialog_title") * 16.0), theme.color("ink") },
        { "Zbývá 5 sekund", theme.rem("dialog_body") * 16.0, theme.color("ink_dim") },
    };
    engine::Rect placed[2];
    for (int i = 0; i < 2; ++i) {
        auto const& text = drawn[i + 1];
        ASSERT_EQ(text.op, engine::DrawOp::Text);
        EXPECT_EQ(text.text, lines[i].text);
        EXPECT_EQ(text.text_style.size, lines[i].size);
        EXPECT_EQ(text.text_style.color, lines[i].color);
        placed[i] = { text.transform.apply(text.rect.position), text.rect.size };
        EXPECT_NEAR(placed[i].center().x, 160.0, 1.0) << lines[i].text;
    }
    EXPECT_LE(placed[0].bottom(), placed[1].top() + 1.0);
    // The two lines are centred as one block, so the midpoint between the title's top and the
    // seconds' bottom lies at half of the 200 pixel height. Neither line is centred by itself.
    EXPECT_NEAR((placed[0].top() + placed[1].bottom()) / 2.0, 100.0, 1.0);

    // Faded in, it draws the same at full strength.
    overlay.show_frame(held(5), 1180.0);
    tree.step();
    ASSERT_EQ(canvas.commands().size(), 3u);
    EXPECT_DOUBLE_EQ(canvas.commands()[2].modulate.a, 1.0);
}

// The overlay over a game, faded in, on the raster canvas.
TEST(Reconnecting, DimsTheGameUnderItsTexts)
{
    Drawn<engine::RasterCanvas> screen;
    engine::SceneTree& tree = screen.tree;
    auto& game = tree.root().add_child(std::make_unique<engine::ColorRect>("Game", engine::Color::rgb8(200, 120, 40)));
    game.set_fills_canvas(true);
    auto& overlay = tree.root().add_child(std::make_unique<Reconnecting>(real_theme()));
    overlay.show_frame(held(12), 0.0);
    // 200 ms is past the end of the fade, so the veil's own alpha is the only one in the mix
    // checked below.
    overlay.show_frame(held(12), 200.0);
    tree.step();

    engine::Image const image = screen.canvas.image();
    // A corner holds no text: the game under the theme's veil, mixed by the veil's alpha.
    engine::Color const veil = real_theme().color("veil");
    engine::Color const corner = image.pixel(4, 4);
    // Plain alpha mixing per channel: a black veil with alpha 0.5 would turn the game's red of 200
    // into 100. The tolerance of two steps in 255 leaves room for rounding to whole pixel values.
    EXPECT_NEAR(corner.r, 200.0 / 255.0 * (1.0 - veil.a) + veil.r * veil.a, 2.0 / 255.0);
    EXPECT_NEAR(corner.g, 120.0 / 255.0 * (1.0 - veil.a) + veil.g * veil.a, 2.0 / 255.0);
    EXPECT_NEAR(corner.b, 40.0 / 255.0 * (1.0 - veil.a) + veil.b * veil.a, 2.0 / 255.0);
    EXPECT_EQ(tavik::test::golden_mismatch(image, "reconnecting_overlay", 8, 40), "");
}

}
