/*
 * Walks the scene tree to draw it, and walks it the same way to find the items an input event
 * lands on, so in both cases the last item visited is the topmost. Building a Renderer hooks it
 * into the tree: frame_started polls the display and passes its events to push_input, and the
 * tree's draw step runs draw_frame. That fits the canvas to the display, draws the offscreen
 * surfaces, then the main canvas, and presents the result.
 */
#include "engine/draw/renderer.h"

#include "engine/draw/canvas_item.h"
#include "engine/draw/raster_canvas.h"
#include "engine/draw/window_display.h"
#include "engine/os/environment.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Built on first use. The entries own nothing: the constructor adds one for its tree and the
// destructor removes it.
std::map<SceneTree const*, Renderer*>& renderers()
{
    static std::map<SceneTree const*, Renderer*> all;
    return all;
}

struct LayerEntry {
    int layer;
    Node* node;
};

// What a node is to drawing; a class that is more than one is taken as the first of surface, layer, item.
enum class DrawnAs { Other, Item, Layer, Surface };

// Found by dynamic_cast once for each class and then looked up by its type: every walk of the tree (a frame's
// drawing, each pointer event, each hit test) meets the same few classes over and over, and a cast that fails
// down a deep hierarchy costs far more than the look. Types live as long as the program: plug-ins stay open.
DrawnAs drawn_as(Node& node)
{
    // One list for each thread, so no lock is needed. Entries are matched by type_info address; if
    // a class had two such objects, it would just get a second entry with the same answer.
    thread_local std::vector<std::pair<std::type_info const*, DrawnAs>> known;
    std::type_info const* const type = &typeid(node);
    for (auto const& [seen, as] : known) {
        if (seen == type)
            return as;
    }
    DrawnAs const as = dynamic_cast<Offscreen*>(&node) ? DrawnAs::Surface
        : dynamic_cast<CanvasLayer*>(&node)            ? DrawnAs::Layer
        : dynamic_cast<CanvasItem*>(&node)             ? DrawnAs::Item
                                                       : DrawnAs::Other;
    known.emplace_back(type, as);
    return as;
}

// A surface's subtree is skipped because draw_surfaces draws it on a canvas of its own. The walk
// does go on below a hidden layer, so a visible layer nested in a hidden one is still collected.
void collect_layers(Node& node, std::vector<LayerEntry>& out)
{
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        Node* child = node.child(i);
        DrawnAs const as = drawn_as(*child);
        if (as == DrawnAs::Surface)
            continue;
        if (auto* layer = as == DrawnAs::Layer ? static_cast<CanvasLayer*>(child) : nullptr; layer && layer->visible())
            out.push_back({ layer->layer(), layer });
        collect_layers(*child, out);
    }
}

// The scope's own items (layer 0) and its visible layers, in drawing order.
std::vector<LayerEntry> layers_of(Node& scope)
{
    std::vector<LayerEntry> layers { { 0, &scope } };
    collect_layers(scope, layers);
    // Stability matters: layers with equal numbers keep tree order, and the scope, put in first,
    // stays under any other layer 0. Layers found as 2, 0, -1 are drawn as -1, the scope, 0, 2.
    std::stable_sort(
        layers.begin(), layers.end(), [](LayerEntry const& a, LayerEntry const& b) { return a.layer < b.layer; });
    return layers;
}

// Every visible item drawn with this node's layer, in tree order, with its transform and modulation on the
// canvas. Items that fill the canvas take its size first.
template<typename Visit>
void walk_items(Node& node, Transform2D const& transform, Color const& modulate, Vec2 canvas_size, Visit const& visit)
{
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        Node* child = node.child(i);
        DrawnAs const as = drawn_as(*child);
        if (as == DrawnAs::Layer || as == DrawnAs::Surface)
            continue;
        auto* item = as == DrawnAs::Item ? static_cast<CanvasItem*>(child) : nullptr;
        if (!item) {
            // A node that is no item hands its parent's transform and modulation on unchanged, so
            // items below it still follow the nearest item above.
            walk_items(*child, transform, modulate, canvas_size, visit);
            continue;
        }
        // Skips the children too, so a hidden item hides every item below it in this layer.
        if (!item->visible())
            continue;
        // Done before the visit, so that drawing and hit testing both see the new size; a hit test
        // sets it as well.
        if (item->fills_canvas())
            item->set_size(canvas_size);
        Transform2D t = transform * item->transform();
        Color m = modulate * item->modulate();
        // The parent is visited before its children, which puts the children on top of it.
        visit(*item, t, m);
        walk_items(*item, t, m, canvas_size, visit);
    }
}

template<typename Visit>
void walk_scope(Node& scope, Vec2 canvas_size, Visit const& visit)
{
    // Each layer starts from a fresh transform and white modulation, so nothing set on the items
    // above a layer in the tree carries into it.
    for (auto const& entry : layers_of(scope))
        walk_items(*entry.node, Transform2D {}, colors::WHITE, canvas_size, visit);
}

void draw_scope(Canvas& canvas, Node& scope)
{
    walk_scope(scope, canvas.size(), [&canvas](CanvasItem& item, Transform2D const& t, Color const& m) {
        // All three are set for every item, so none is drawn with the state left by the one
        // before.
        canvas.set_transform(t);
        canvas.set_modulate(m);
        canvas.set_blend(item.blend());
        item.draw(canvas);
    });
}

void collect_surfaces(Node& node, int depth, std::vector<std::pair<int, Offscreen*>>& out)
{
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        Node* child = node.child(i);
        if (auto* surface = drawn_as(*child) == DrawnAs::Surface ? static_cast<Offscreen*>(child) : nullptr)
            out.emplace_back(depth, surface);
        // Goes on into surfaces as well, with depth counting every node on the way down, so a
        // nested surface always gets a greater depth than the one holding it.
        collect_surfaces(*child, depth + 1, out);
    }
}

// A transform with determinant 0, such as a scale of 0, has no inverse, so callers test this
// before they call inverse().
bool usable_for_hits(Transform2D const& t)
{
    return t.determinant() != 0.0;
}

void add_stats(DrawStats& into, DrawStats const& more)
{
    into.draw_calls += more.draw_calls;
    into.primitives += more.primitives;
}

}

Renderer::Renderer(SceneTree& tree, std::unique_ptr<Canvas> canvas, std::unique_ptr<Display> display)
    : m_tree(tree)
    , m_canvas(std::move(canvas))
    , m_display(std::move(display))
{
    // Without a canvas it starts at 0 by 0; a display, if there is one, gives it a size in the
    // first draw_frame.
    if (!m_canvas)
        m_canvas = std::make_unique<RasterCanvas>(0, 0);
    renderers()[&m_tree] = this;
    m_tree.draw = [this] { draw_frame(); };
    m_tree.viewport_saver = [this](std::filesystem::path const& path) { return save_viewport_png(path); };
    m_frame_started = m_tree.frame_started.connect([this] { poll_display(); });
    // Read before the rate is replaced below, so that the destructor can put it back.
    m_uncapped_before = m_tree.uncapped_rate();
    double const panel = refresh_rate();
    // A panel at 59.94 gives 60. A rate below 1, including the -1 that stands for no display,
    // falls back to PANEL_RATE.
    m_tree.set_uncapped_rate(panel >= 1.0 ? static_cast<int>(std::lround(panel)) : PANEL_RATE);
}

Renderer::~Renderer()
{
    // Both hooks capture `this`, so they are emptied before the members they use are destroyed.
    m_tree.draw = nullptr;
    m_tree.viewport_saver = nullptr;
    m_tree.set_uncapped_rate(m_uncapped_before);
    renderers().erase(&m_tree);
}

Renderer* Renderer::of(SceneTree const& tree)
{
    auto it = renderers().find(&tree);
    return it == renderers().end() ? nullptr : it->second;
}

void Renderer::follow_display_size()
{
    if (!m_display)
        return;
    int w = m_display->width();
    int h = m_display->height();
    // A display reporting no area leaves the canvas at its last size, and an unchanged size
    // returns early, so size_changed is emitted only for a real change.
    if (w <= 0 || h <= 0 || (w == m_canvas->width() && h == m_canvas->height()))
        return;
    m_canvas->resize(w, h);
    size_changed.emit(m_canvas->size());
}

void Renderer::draw_surfaces()
{
    std::vector<std::pair<int, Offscreen*>> surfaces;
    collect_surfaces(m_tree.root(), 0, surfaces);
    // A surface drawn inside another is ready before the one that shows it.
    std::stable_sort(surfaces.begin(), surfaces.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    for (auto const& [depth, surface] : surfaces) {
        // A surface that isn't updating is drawn once and then keeps its picture; while skipped it
        // adds nothing to the frame's stats.
        if (surface->m_drawn && !surface->m_updating)
            continue;
        if (!surface->m_canvas)
            surface->m_canvas = m_canvas->make_offscreen(surface->m_texture);
        // Set before every drawing, so a change of m_banded takes effect the next time. With 3
        // drawing threads a banded surface gets 4 bands, with 15 it gets the limit of 8.
        if (auto* raster = dynamic_cast<RasterCanvas*>(surface->m_canvas.get()))
            raster->set_bands(surface->m_banded ? std::min(RasterCanvas::drawing_threads() + 1, 8) : 1);
        Canvas& canvas = *surface->m_canvas;
        canvas.begin_frame(colors::TRANSPARENT);
        draw_scope(canvas, *surface);
        canvas.end_frame();
        add_stats(m_stats, canvas.stats());
        surface->m_drawn = true;
    }
}

void Renderer::draw_frame()
{
    m_stats = {};
    follow_display_size();
    // Surfaces come before the main canvas, whose items may show their textures.
    draw_surfaces();
    m_canvas->begin_frame(BACKGROUND);
    draw_scope(*m_canvas, m_tree.root());
    m_canvas->end_frame();
    add_stats(m_stats, m_canvas->stats());
    if (m_display) {
        // Only a raster canvas has pixels to show, and they are complete only after end_frame.
        if (auto* raster = dynamic_cast<RasterCanvas*>(m_canvas.get()))
            m_display->present(raster->target());
    }
    ++m_frames;
}

Result<Image> Renderer::viewport_image() const
{
    if (m_frames == 0)
        return Result<Image>::failure("not_drawn", "no frame was drawn yet");
    auto const* raster = dynamic_cast<RasterCanvas const*>(m_canvas.get());
    if (!raster)
        return Result<Image>::failure("no_pixels", "this canvas keeps no pixels");
    return raster->image();
}

Result<void> Renderer::save_viewport_png(std::filesystem::path const& path) const
{
    auto image = viewport_image();
    if (!image.ok())
        return Result<void>::failure(image.why(), image.detail());
    return write_png(image.value(), path);
}

void Renderer::poll_display()
{
    if (!m_display)
        return;
    m_events.clear();
    // The answer is kept until the end, so events that arrive together with the window's closing
    // are still delivered before the tree is told to quit.
    bool open = m_display->poll(m_events);
    for (auto const& event : m_events)
        push_input(event);
    m_app_events.clear();
    m_display->take_app_events(m_app_events);
    for (AppEvent const event : m_app_events)
        app_event.emit(event);
    if (!open)
        m_tree.quit(0);
}

CanvasItem* Renderer::item_at(Vec2 position) const
{
    CanvasItem* top = nullptr;
    walk_scope(m_tree.root(), m_canvas->size(), [&](CanvasItem& item, Transform2D const& t, Color const&) {
        // The point is taken back into the item's own space: under a transform that only moves by
        // (100, 50), the point (110, 60) is tested as (10, 10).
        if (item.mouse_filter() != MouseFilter::Ignore && usable_for_hits(t)
            && item.rect().contains(t.inverse().apply(position)))
            top = &item;
    });
    return top;
}

void Renderer::push_input(InputEvent const& event)
{
    using Kind = InputEvent::Kind;
    if (event.kind == Kind::MouseMotion || event.kind == Kind::MouseButton || event.kind == Kind::MouseWheel)
        m_mouse = event.position;
    input.emit(event);
    if (event.is_pointer()) {
        // Gathered after `input` was emitted, so the walk sees what its handlers changed, and in
        // full before any item is told. The list runs from bottom to top and is therefore read
        // backwards: with B drawn over A, B hears first, and if B's filter is Stop, neither A nor
        // `unhandled_input` gets the event.
        std::vector<CanvasItem*> under;
        walk_scope(m_tree.root(), m_canvas->size(), [&](CanvasItem& item, Transform2D const& t, Color const&) {
            if (item.mouse_filter() != MouseFilter::Ignore && usable_for_hits(t)
                && item.rect().contains(t.inverse().apply(event.position)))
                under.push_back(&item);
        });
        for (auto it = under.rbegin(); it != under.rend(); ++it) {
            (*it)->gui_input.emit(event);
            if ((*it)->mouse_filter() == MouseFilter::Stop)
                return;
        }
    }
    unhandled_input.emit(event);
}

double Renderer::refresh_rate() const
{
    return m_display ? m_display->refresh_rate() : -1.0;
}

void Renderer::set_mouse_visible(bool visible)
{
    if (m_display)
        m_display->set_mouse_visible(visible);
}

void Renderer::set_cursor(Image const* picture, Vec2 hotspot)
{
    if (m_display)
        m_display->set_cursor(picture, hotspot);
}

DisplayKind wanted_display(bool headless, bool display_named)
{
    if (headless)
        return DisplayKind::None;
    return display_named ? DisplayKind::Window : DisplayKind::Offscreen;
}

std::unique_ptr<Renderer> open_drawing(SceneTree& tree, DrawingOptions const& options)
{
    auto named = [](char const* name) {
        auto value = env(name);
        // A variable that is set but empty counts as not set.
        return value && !value->empty();
    };
    DisplayKind kind = wanted_display(platform().headless, named("DISPLAY") || named("WAYLAND_DISPLAY"));
    if (kind == DisplayKind::None)
        return nullptr;
    if (kind == DisplayKind::Window) {
        auto window = WindowDisplay::open(options.title, options.width, options.height);
        if (window.ok()) {
            // The canvas takes the size the window reports, not the one asked for in the options.
            int w = window.value()->width();
            int h = window.value()->height();
            return std::make_unique<Renderer>(tree, std::make_unique<RasterCanvas>(w, h), std::move(window.value()));
        }
        // Failing to open a window doesn't end the run: it goes on below without a display, paced
        // at PANEL_RATE.
        say("draw: no window (" + window.detail() + "); drawing offscreen");
    }
    return std::make_unique<Renderer>(tree, std::make_unique<RasterCanvas>(options.width, options.height));
}

}
