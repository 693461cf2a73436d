/*
 * Builds styled buttons, labels and pictures whose colours and sizes come from a theme the caller
 * passes in. The box makers return plain StyleBox values; the button stylers copy one such value,
 * change a few fields for the hovered or disabled look, and hand the results to the button. The
 * item makers give the new item to the parent and return a reference, so that reference lasts only
 * as long as the parent keeps the child. No state is held between calls.
 */
#include "src/app/kit.h"

#include "engine/draw/image.h"
#include "engine/draw/texture.h"
#include "engine/io/resources.h"
#include "engine/os/log.h"

#include <algorithm>
#include <cmath>

namespace tavik::app {

engine::StyleBox Kit::box(engine::Color fill, engine::Color edge, double width, double radius)
{
    engine::StyleBox made;
    made.box.fill = fill;
    made.box.edge = edge;
    made.box.edge_width = width;
    made.box.corner_radius = radius;
    return made;
}

int Kit::corner(ScreenTheme const& theme, double r)
{
    // A theme from outside may say any size: held to the range px() holds pixels to.
    double const radius = theme.rem("corner") * r;
    // Casting NaN, infinity or a value beyond int's range is undefined, so the finite check and
    // the clamp come before the cast. trunc cuts toward zero: 7.9 gives 7.
    return std::isfinite(radius) ? static_cast<int>(std::trunc(std::clamp(radius, -1e9, 1e9))) : 0;
}

void Kit::style(engine::Button& button, engine::StyleBox const& plain, engine::StyleBox const& hover)
{
    using State = engine::Button::State;
    // Disabled and Focus are not touched here; primary() sets its own Disabled look after calling
    // this.
    button.set_look(State::Normal, plain);
    for (State const state : { State::Hover, State::Pressed, State::HoverPressed })
        button.set_look(state, hover);
}

void Kit::plate(engine::Button& button, ScreenTheme const& theme, engine::Color fill, engine::Color edge, double width,
    double r, double left)
{
    engine::StyleBox plain = box(fill, edge, width, corner(theme, r));
    plain.margin_left = left;
    // With r = 10 and left = 24 the right margin is 16; with left = 0 both are 0.
    plain.margin_right = left > 0.0 ? 1.6 * r : 0.0;
    // Copied once the margins are in, so the content does not shift when the pointer enters; only
    // the fill differs.
    engine::StyleBox hover = plain;
    hover.box.fill = theme.color("plate_hover");
    style(button, plain, hover);
}

engine::StyleBox Kit::red(ScreenTheme const& theme, double r)
{
    engine::StyleBox made
        = box(theme.color("accent_play_bottom"), theme.color("accent_play_edge"), theme.px("edge"), corner(theme, r));
    // Replaces the fill just passed to box(). A channel of 0.2 at the bottom and 0.6 at the top
    // comes out as 0.42.
    made.box.fill = engine::Color::lerp(theme.color("accent_play_bottom"), theme.color("accent_play_top"), 0.55);
    made.box.shadow_color = theme.color("accent_play_shadow");
    made.box.shadow_size = static_cast<int>(0.6 * r);
    made.box.shadow_offset = { 0.0, 0.3 * r };
    return made;
}

void Kit::primary(engine::Button& button, ScreenTheme const& theme, double r, double left)
{
    engine::StyleBox plain = red(theme, r);
    plain.margin_left = left;
    engine::StyleBox hover = plain;
    hover.box.fill
        = engine::Color::lerp(theme.color("accent_play_hover_top"), theme.color("accent_play_hover_bottom"), 0.45);
    style(button, plain, hover);
    // Starting from plain keeps the margin, radius and edge width equal, so disabling the button
    // changes colours and shadow but not its shape.
    engine::StyleBox disabled = plain;
    disabled.box.fill = theme.color("plate");
    disabled.box.edge = theme.color("plate_edge");
    disabled.box.shadow_color = engine::colors::TRANSPARENT;
    disabled.box.shadow_size = 0.0;
    disabled.box.shadow_offset = {};
    button.set_look(engine::Button::State::Disabled, disabled);
}

engine::Button& Kit::button(engine::Node& parent, ScreenTheme const& theme, std::string text)
{
    using State = engine::Button::State;
    auto& made = parent.add_child(std::make_unique<engine::Button>("Button", std::move(text)));
    engine::StyleBox none;
    none.empty = true;
    made.set_look(State::Focus, none);
    engine::Color const ink = theme.color("ink");
    for (State const state : { State::Normal, State::Hover, State::Pressed, State::Focus, State::HoverPressed })
        made.set_font_color(state, ink);
    made.set_font_color(State::Disabled, theme.color("ink_dim"));
    return made;
}

engine::Label& Kit::label(engine::Node& parent, ScreenTheme const& theme, std::string text, std::string_view tint)
{
    auto& made = parent.add_child(std::make_unique<engine::Label>("Label", std::move(text)));
    made.style().color = theme.color(tint);
    made.set_mouse_filter(engine::MouseFilter::Ignore);
    return made;
}

engine::Picture& Kit::picture(engine::Node& parent, std::string_view path, std::string name)
{
    auto& made = parent.add_child(std::make_unique<engine::Picture>(std::move(name)));
    made.set_fit(engine::Picture::Fit::Cover);
    made.set_mouse_filter(engine::MouseFilter::Ignore);
    if (path.empty())
        return made;
    // A failed read becomes a failed image, so one branch below reports both an unreadable file
    // and an undecodable one. In either case the item stays in the parent without a texture.
    auto bytes = engine::resources().read_bytes(path);
    auto image = bytes.ok() ? engine::decode_image(bytes.value()) : engine::Result<engine::Image>::failure(bytes.why());
    if (image.ok())
        made.set_texture(engine::Texture::from_image(image.value(), std::string(path)));
    else
        engine::fault("kit: the picture " + engine::outside_text(path) + " cannot be shown (" + image.why() + ")");
    return made;
}

engine::Picture& Kit::backdrop(engine::Node& parent, ScreenTheme const& theme)
{
    auto& shown = picture(parent, BACKDROP, "Background");
    shown.set_fills_canvas(true);
    auto& veil = parent.add_child(std::make_unique<engine::ColorRect>("Veil", theme.color("veil")));
    veil.set_fills_canvas(true);
    veil.set_mouse_filter(engine::MouseFilter::Ignore);
    // Picture first, veil second: the veil ends up directly after the picture, and children the
    // parent already had move behind both in the order.
    parent.move_child(shown, 0);
    parent.move_child(veil, 1);
    return shown;
}

void Kit::cover(engine::Picture& picture, double w, double h)
{
    engine::Texture const& texture = picture.texture();
    if (!texture || texture.width() <= 0 || texture.height() <= 0)
        return;
    // The larger ratio leaves no gap on either axis. A 1000 × 1000 texture over 1280 × 720 gives k
    // = 1.28, a size of 1280 × 1280 and a position of (0, -280).
    double const k = std::max(w / texture.width(), h / texture.height());
    engine::Vec2 const size { texture.width() * k, texture.height() * k };
    // The size already has the texture's aspect, so stretching to it does not distort.
    picture.set_fit(engine::Picture::Fit::Stretch);
    picture.set_size(size);
    picture.set_position({ (w - size.x) / 2.0, (h - size.y) / 2.0 });
}

}
