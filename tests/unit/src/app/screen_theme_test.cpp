// The screen theme's roles and faults, and the kit's builders over them.

#include "src/app/kit.h"
#include "src/app/screen_theme.h"

#include "engine/os/log.h"
#include "tests/fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using tavik::app::Kit;
using tavik::app::ScreenTheme;

namespace {

// Takes over the one log sink for its lifetime and hands back an empty one at the end. The sink
// holds this object's address, so it must not be moved or copied, and two must not overlap: the
// first to end would cut off the other.
struct Faults {
    std::vector<std::string> lines;
    Faults()
    {
        engine::set_log_sink([this](engine::Channel channel, std::string_view line) {
            // Lines on other channels are dropped, so a test's count covers errors alone.
            if (channel == engine::Channel::Error)
                lines.emplace_back(line);
        });
    }
    ~Faults() { engine::set_log_sink({}); }
};

class Theme : public ::testing::Test {
protected:
    tavik::test::TempDir dir;

    // The stream is a temporary, closed before the theme reads the file. Each call writes over the
    // same theme.json, so a theme made earlier no longer matches the file on disk.
    std::unique_ptr<ScreenTheme> made(std::string const& text)
    {
        std::ofstream(dir / "theme.json") << text;
        return std::make_unique<ScreenTheme>((dir / "theme.json").string());
    }
};

bool near(engine::Color a, engine::Color b)
{
    // Channels come from divisions by 255, so they are compared with a small tolerance, not for
    // equality.
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9
        && std::abs(a.a - b.a) < 1e-9;
}

}

TEST_F(Theme, Colours)
{
    struct Case {
        engine::Value value;
        std::optional<engine::Color> color;
    };
    // In an array red, green and blue run to 255 but alpha runs to 1, and all four must be
    // numbers. In hex the hash may be left out and alpha is a byte: 80 is 128 / 255. A short digit
    // is doubled, so the 8 in #0f08 becomes 88, which is 136 / 255.
    Case const cases[] = {
        { engine::Array { 255, 0, 0, 0.5 }, engine::Color { 1, 0, 0, 0.5 } },
        { "#ff000080", engine::Color { 1, 0, 0, 128.0 / 255.0 } },
        { "ff0000", engine::Color { 1, 0, 0, 1 } },
        { "#0f08", engine::Color { 0, 1, 0, 136.0 / 255.0 } },
        { "#12345", std::nullopt },
        { "#gg0000", std::nullopt },
        { engine::Array { 255, 0, 0 }, std::nullopt },
        { engine::Array { 255, "0", 0, 1 }, std::nullopt },
        { 7, std::nullopt },
    };
    for (auto const& c : cases) {
        auto const got = ScreenTheme::color_of(c.value);
        // An assert, not an expect, because the comparison below reads both optionals when got has
        // a value.
        ASSERT_EQ(got.has_value(), c.color.has_value());
        if (got) {
            EXPECT_TRUE(near(*got, *c.color));
        }
    }
}

TEST_F(Theme, RolesAndTheirFallbacks)
{
    auto const owned = made(R"({"colors": {"ink": "#102030", "bad": "nope"}, "rem": {"body": 1.25}, "px": {"edge": 2.7,
        "neg": -2.7}, "extra": {"a": 1}})");
    ScreenTheme& theme = *owned;
    Faults faults;
    EXPECT_TRUE(near(theme.color("ink"), engine::Color::rgb8(0x10, 0x20, 0x30)));
    EXPECT_EQ(theme.rem("body"), 1.25);
    // Pixels are cut towards zero, not rounded or floored: 2.7 gives 2 and -2.7 gives -2.
    EXPECT_EQ(theme.px("edge"), 2);
    EXPECT_EQ(theme.px("neg"), -2);
    EXPECT_EQ(theme.section("extra").get("a").number_or(), 1.0);
    EXPECT_TRUE(theme.section("none").empty());
    // Checked before the failing lookups, so the three lines expected further down can come only
    // from those. It also shows that asking for an absent section is no fault.
    EXPECT_TRUE(faults.lines.empty());
    // This role exists but cannot be read as a colour. It falls back to magenta like an absent
    // one, yet adds no line to the list below.
    EXPECT_EQ(theme.color("bad"), ScreenTheme::MAGENTA);
    EXPECT_EQ(theme.color("plate"), ScreenTheme::MAGENTA);
    EXPECT_EQ(theme.rem("notice"), 0.0);
    EXPECT_EQ(theme.px("outline"), 0);
    std::string const path = (dir / "theme.json").string();
    EXPECT_EQ(faults.lines, (std::vector<std::string> { "ScreenTheme: no colors role \"plate\" in " + path,
                                "ScreenTheme: no rem role \"notice\" in " + path,
                                "ScreenTheme: no px role \"outline\" in " + path }));
    EXPECT_TRUE(theme.font().is_empty()) << "no font_bold";
}

TEST_F(Theme, AMissingOrBrokenFileGivesOneErrorAndAnEmptyTheme)
{
    // The first text is valid JSON but not an object, the second is not JSON at all; both end in
    // the same message and an empty theme. The catcher is made inside the loop so that each text
    // starts with an empty list.
    for (char const* text : { "[1, 2]", "{broken" }) {
        Faults faults;
        auto const theme = made(text);
        EXPECT_TRUE(theme->data().empty());
        ASSERT_EQ(faults.lines.size(), 1u);
        EXPECT_EQ(faults.lines[0], "ScreenTheme: " + (dir / "theme.json").string() + " is missing or not a JSON object");
    }
    Faults faults;
    ScreenTheme absent((dir / "absent.json").string());
    EXPECT_EQ(absent.color("ink"), ScreenTheme::MAGENTA);
    // One line is for the file and one for the role then asked of the empty theme.
    EXPECT_EQ(faults.lines.size(), 2u);
}

TEST_F(Theme, MissingListsTheWantedRolesThatAreNotThere)
{
    // Three ways to be missing: veil is not in its section, px has no section, and rem is a number
    // where a section should be. The answer keeps the order of the wanted list.
    engine::Dict const d { { "colors", engine::Dict { { "ink", "#fff" } } }, { "rem", 3 } };
    EXPECT_EQ(ScreenTheme::missing(d, { "colors.ink", "colors.veil", "px.edge", "rem.body" }),
        (std::vector<std::string> { "colors.veil", "px.edge", "rem.body" }));
}

TEST_F(Theme, TheAppsOwnThemeHasEveryRoleTheScreensReadAndItsFont)
{
    ScreenTheme theme;
    // Only the names listed here are checked, so a role that a screen newly reads has to be added
    // by hand.
    EXPECT_EQ(ScreenTheme::missing(theme.data(),
                  { "colors.accent_play_bottom", "colors.accent_play_edge", "colors.accent_play_hover_bottom",
                      "colors.accent_play_hover_top", "colors.accent_play_shadow", "colors.accent_play_top",
                      "colors.glow_edge", "colors.ink", "colors.ink_dim", "colors.outline", "colors.plate",
                      "colors.plate_edge", "colors.plate_hover", "colors.scrim", "colors.veil", "rem.body",
                      "rem.button", "rem.corner", "rem.dialog_body", "rem.dialog_title", "rem.notice", "px.edge",
                      "px.outline" }),
        std::vector<std::string> {});
    EXPECT_FALSE(theme.font().is_empty());
    // Comparing addresses shows that both calls return the same font object.
    EXPECT_EQ(&theme.font(), &theme.font()) << "loaded once";
}

TEST_F(Theme, KitBoxesAndButtons)
{
    ScreenTheme theme;
    engine::Button plain("Plate");
    // The last argument is the side margin: 0 here, and 16 on both left and right for the next
    // button.
    Kit::plate(plain, theme, theme.color("plate"), theme.color("plate_edge"), 2, 10, 0);
    EXPECT_EQ(plain.look(engine::Button::State::Normal)->margin_right, 0.0);
    engine::Button left("Plate");
    Kit::plate(left, theme, theme.color("plate"), theme.color("plate_edge"), 2, 10, 16);
    auto const& normal = *left.look(engine::Button::State::Normal);
    EXPECT_EQ(normal.margin_left, 16.0);
    EXPECT_EQ(normal.margin_right, 16.0);
    EXPECT_EQ(normal.box.corner_radius, Kit::corner(theme, 10));
    EXPECT_EQ(left.look(engine::Button::State::HoverPressed)->box.fill, theme.color("plate_hover"));

    engine::StyleBox const red = Kit::red(theme, 10);
    // The fill is one flat colour, 0.55 of the way from the gradient's bottom colour to its top.
    EXPECT_TRUE(near(red.box.fill,
        engine::Color::lerp(theme.color("accent_play_bottom"), theme.color("accent_play_top"), 0.55)));
    EXPECT_EQ(red.box.edge_width, theme.px("edge"));
    EXPECT_EQ(red.box.shadow_size, 6.0);
    EXPECT_EQ(red.box.shadow_offset, (engine::Vec2 { 0, 3 }));
    engine::Button play("Play");
    Kit::primary(play, theme, 10, 12);
    // A disabled primary button drops the red look for the plain plate and loses its shadow.
    EXPECT_EQ(play.look(engine::Button::State::Disabled)->box.shadow_size, 0.0);
    EXPECT_EQ(play.look(engine::Button::State::Disabled)->box.fill, theme.color("plate"));

    engine::Node parent;
    auto& button = Kit::button(parent, theme, "Go");
    EXPECT_EQ(button.font_color(engine::Button::State::Hover), theme.color("ink"));
    EXPECT_EQ(button.font_color(engine::Button::State::Disabled), theme.color("ink_dim"));
    EXPECT_TRUE(button.look(engine::Button::State::Focus)->empty);
    auto& label = Kit::label(parent, theme, "Hi", "ink_dim");
    EXPECT_EQ(label.style().color, theme.color("ink_dim"));
    // The label lets the pointer by, so it does not take presses meant for what lies under it.
    EXPECT_EQ(label.mouse_filter(), engine::MouseFilter::Ignore);
}

TEST_F(Theme, AKitCornerOfAHugeSizeIsHeldToWholePixels)
{
    struct Case {
        char const* rem;
        double r;
        int corner;
    };
    // The corner is rem times r, held to a thousand million either way: 0.5 * 10 gives 5, and
    // 1e300 * 10 is cut to the limit. In the last case the product overflows to infinity, which
    // gives 0 instead of the limit.
    Case const cases[] = {
        { "0.5", 10.0, 5 },
        { "1e300", 10.0, 1'000'000'000 },
        { "-1e300", 10.0, -1'000'000'000 },
        { "1e300", 1e300, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rem);
        auto const theme = made(std::string(R"({"rem": {"corner": )") + c.rem + "}}");
        EXPECT_EQ(Kit::corner(*theme, c.r), c.corner);
    }
}

TEST_F(Theme, CoverFillsTheAreaCentred)
{
    struct Case {
        int w, h;
        double area_w, area_h;
        engine::Vec2 size, position;
    };
    // The larger of the two ratios sets the scale, so no part of the area stays bare. For 100 x 50
    // in 300 x 300 they are 3 and 6; 6 gives 600 x 300, and (300 - 600) / 2 puts the left edge at
    // -150.
    Case const cases[] = {
        { 100, 50, 300, 300, { 600, 300 }, { -150, 0 } },
        { 50, 100, 300, 300, { 300, 600 }, { 0, -150 } },
        { 200, 100, 100, 50, { 100, 50 }, { 0, 0 } },
    };
    for (auto const& c : cases) {
        engine::Picture picture("P", engine::Texture::make(c.w, c.h, "p"));
        Kit::cover(picture, c.area_w, c.area_h);
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.position(), c.position);
    }
    // Without a texture there are no proportions to scale by, so the picture keeps its zero size.
    engine::Picture none("None");
    Kit::cover(none, 300, 300);
    EXPECT_EQ(none.size(), (engine::Vec2 {}));
}
