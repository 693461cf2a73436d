#pragma once

// The nodes that draw: canvas layers, canvas items and offscreen surfaces.
//
// The renderer (engine/draw/renderer.h) draws a frame this way:
// 1. every Offscreen in the tree that is updating, the deepest first, each onto its own texture;
// 2. the screen: the canvas items outside any layer (layer 0), and every visible CanvasLayer, ordered by
//    layer number, ties by tree order.
// Within a layer (or a surface) the items are drawn in tree order, a parent before its children. An item's
// transform and modulation apply to its children too; a plain Node between items passes them on. A hidden item
// hides its children. An item under a nested CanvasLayer or Offscreen belongs to that one instead.
//
// Items that take pointer input (mouse_filter other than Ignore) receive, through `gui_input`, the mouse and
// touch events that land in their rectangle, topmost first; an item that stops an event keeps it from the items
// beneath and from the game (Renderer::unhandled_input). Listeners may queue_free items, not free them at once.
// Main thread only.

#include "engine/draw/canvas.h"
#include "engine/draw/input.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class CanvasLayer : public Node {
public:
    explicit CanvasLayer(std::string name = {}, int layer = 1);

    int layer() const { return m_layer; }
    void set_layer(int layer) { m_layer = layer; }
    bool visible() const { return m_visible; }
    void set_visible(bool visible) { m_visible = visible; }

private:
    int m_layer;
    bool m_visible { true };
};

enum class MouseFilter {
    // Pointer events pass through as if the item were not there.
    Ignore,
    // The item hears them, and so do the items beneath it.
    Pass,
    // The item hears them, and nothing beneath it does.
    Stop,
};

class CanvasItem : public Node {
public:
    explicit CanvasItem(std::string name = {});

    Transform2D const& transform() const { return m_transform; }
    void set_transform(Transform2D const& transform) { m_transform = transform; }
    Vec2 position() const { return m_transform.origin(); }
    void set_position(Vec2 position);

    // The item's rectangle is (0, 0) to its size, in its own units.
    Vec2 size() const { return m_size; }
    void set_size(Vec2 size) { m_size = size; }
    Rect rect() const { return { {}, m_size }; }
    // Its size follows the canvas it is drawn on (the screen or its surface), as a full-screen item's does.
    bool fills_canvas() const { return m_fills_canvas; }
    void set_fills_canvas(bool fills) { m_fills_canvas = fills; }

    bool visible() const { return m_visible; }
    void set_visible(bool visible) { m_visible = visible; }
    // Multiplies the colours of the item and its children; its alpha fades them.
    Color const& modulate() const { return m_modulate; }
    void set_modulate(Color const& modulate) { m_modulate = modulate; }
    double alpha() const { return m_modulate.a; }
    void set_alpha(double alpha) { m_modulate.a = alpha; }
    // How the item's own drawing lands on what lies beneath (not passed to children).
    Blend blend() const { return m_blend; }
    void set_blend(Blend blend) { m_blend = blend; }
    // Rectangle items (ColorRect, Picture) are drawn through the material's shader when one is set.
    std::optional<Material> const& material() const { return m_material; }
    void set_material(std::optional<Material> material) { m_material = std::move(material); }

    MouseFilter mouse_filter() const { return m_mouse_filter; }
    void set_mouse_filter(MouseFilter filter) { m_mouse_filter = filter; }
    Signal<InputEvent const&> gui_input;

    // Visible, and so is every item and layer above it.
    bool is_visible_in_tree() const;

    // Draws the item in its own units; the canvas's transform, modulation and blend are already set for it.
    virtual void draw(Canvas& canvas) { (void)canvas; }

private:
    Transform2D m_transform;
    Vec2 m_size;
    bool m_fills_canvas { false };
    bool m_visible { true };
    Color m_modulate { colors::WHITE };
    Blend m_blend { Blend::Mix };
    std::optional<Material> m_material;
    MouseFilter m_mouse_filter { MouseFilter::Ignore };
};

// A rectangle of one colour.
class ColorRect : public CanvasItem {
public:
    explicit ColorRect(std::string name = {}, Color color = colors::WHITE);

    Color const& color() const { return m_color; }
    void set_color(Color const& color) { m_color = color; }

    void draw(Canvas& canvas) override;

private:
    Color m_color;
};

// A picture in the item's rectangle.
class Picture : public CanvasItem {
public:
    enum class Fit {
        // Stretched to the rectangle.
        Stretch,
        // Scaled to cover the rectangle with its aspect ratio kept and centred; what overflows is cut off.
        Cover,
        // At its own size from the rectangle's corner.
        Keep,
    };

    explicit Picture(std::string name = {}, Texture texture = {});

    Texture const& texture() const { return m_texture; }
    void set_texture(Texture texture) { m_texture = std::move(texture); }
    Fit fit() const { return m_fit; }
    void set_fit(Fit fit) { m_fit = fit; }
    Filter filter() const { return m_filter; }
    void set_filter(Filter filter) { m_filter = filter; }

    // Where the picture lands in the item's units, and which part of it is shown there.
    Rect destination() const;
    Rect source() const;

    void draw(Canvas& canvas) override;

private:
    Texture m_texture;
    Fit m_fit { Fit::Stretch };
    Filter m_filter { Filter::Linear };
};

// One line of text placed in the item's rectangle.
class Label : public CanvasItem {
public:
    enum class Align { Start, Center, End };

    explicit Label(std::string name = {}, std::string text = {});

    std::string const& text() const { return m_text; }
    void set_text(std::string text) { m_text = std::move(text); }
    // The empty font draws with Font::fallback().
    Font const& font() const { return m_font; }
    void set_font(Font font) { m_font = std::move(font); }
    TextStyle const& style() const { return m_style; }
    TextStyle& style() { return m_style; }
    void set_style(TextStyle const& style) { m_style = style; }
    void set_align(Align across, Align down)
    {
        m_across = across;
        m_down = down;
    }

    // The text's own box, outline included.
    Vec2 text_size() const;
    // The rectangle becomes the text's box.
    void shrink_to_text() { set_size(text_size()); }
    // The baseline's left end in the item's units.
    Vec2 baseline() const;

    void draw(Canvas& canvas) override;

private:
    Font const& font_in_use() const;

    std::string m_text;
    Font m_font;
    TextStyle m_style;
    Align m_across { Align::Start };
    Align m_down { Align::Start };
};

// An item that draws with a routine of its own, called with the canvas and the painter whenever it is drawn.
class Painter : public CanvasItem {
public:
    using Paint = std::function<void(Canvas&, Painter&)>;

    explicit Painter(std::string name = {}, Paint paint = {});

    void set_paint(Paint paint) { m_paint = std::move(paint); }

    void draw(Canvas& canvas) override;

private:
    Paint m_paint;
};

// A copy of the screen drawn so far, taken where this item is drawn: shaders drawn after it see it as their
// screen, and `texture()` shows it.
class ScreenCopy : public CanvasItem {
public:
    explicit ScreenCopy(std::string name = {});

    Texture const& texture() const { return m_texture; }

    void draw(Canvas& canvas) override;

private:
    Texture m_texture;
};

// An offscreen drawing surface: its canvas items are drawn onto its texture, transparent beneath, before the
// screen is drawn. Its texture is one handle for its whole life, so it can be handed out before the first frame.
class Offscreen : public Node {
public:
    Offscreen(std::string name, int width, int height);

    Texture const& texture() const { return m_texture; }
    int width() const { return m_texture.width(); }
    int height() const { return m_texture.height(); }
    // The texture is cleared and drawn at the next frame at the new size.
    void set_size(int width, int height);
    // While updating (the default) the surface is drawn every frame; stopped, it keeps its last picture.
    bool updating() const { return m_updating; }
    void set_updating(bool updating) { m_updating = updating; }
    // Drawn in bands of rows at once on the drawing threads (engine/draw/raster_canvas.h): for a surface whose
    // items only draw what they were given. Its items' draw() still runs on the main thread.
    bool banded() const { return m_banded; }
    void set_banded(bool banded) { m_banded = banded; }
    // The canvas it was last drawn with (nullptr before its first frame), for tests.
    Canvas* canvas() const { return m_canvas.get(); }

private:
    friend class Renderer;

    Texture m_texture;
    std::unique_ptr<Canvas> m_canvas;
    bool m_updating { true };
    bool m_drawn { false };
    bool m_banded { false };
};

}
