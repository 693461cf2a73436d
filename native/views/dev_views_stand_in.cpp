/*
 * Draws simple developer views from plain shapes: a schematic map, a grid of named tiles and a
 * small checkerboard panel. Each view is a node whose constructor hangs a layer under itself, and
 * the painter in that layer calls back into the view's own paint. The open and ask methods draw
 * nothing themselves: they change members and caption text, and a later paint shows the result.
 * Layout is worked out anew in each paint from the canvas size passed in.
 */
#include "native/views/dev_views_stand_in.h"

#include "engine/value/json.h"

#include <algorithm>
#include <array>
#include <memory>

namespace native::views {

namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;

constexpr Color BACKDROP { 14 / 255.0, 18 / 255.0, 16 / 255.0, 1.0 };
constexpr Color GROUND { 34 / 255.0, 52 / 255.0, 38 / 255.0, 1.0 };
constexpr Color LANE { 78 / 255.0, 98 / 255.0, 70 / 255.0, 1.0 };
constexpr Color EDGE { 200 / 255.0, 200 / 255.0, 180 / 255.0, 1.0 };
constexpr Color BLUE { 70 / 255.0, 130 / 255.0, 230 / 255.0, 1.0 };
constexpr Color RED { 220 / 255.0, 80 / 255.0, 70 / 255.0, 1.0 };
constexpr Color TEXT { 1.0, 1.0, 0.75, 1.0 };
constexpr Color PANEL { 0.1, 0.12, 0.1, 0.85 };
constexpr double MARGIN_PX = 32.0;
constexpr int LAYER = 1;
constexpr int PROBE_LAYER = 90;

// A layer holding one painter that fills the canvas and paints with `paint`.
engine::CanvasLayer& painted_layer(
    engine::Node& owner, std::string name, int layer, std::function<void(engine::Canvas&, Vec2)> paint)
{
    // The owner's tree takes the layer, and the layer takes the painter, so the returned reference
    // is borrowed. Callers pass a callback that captures their own `this`; that holds because the
    // layer is a child of the same node.
    auto& made = owner.add_child(std::make_unique<engine::CanvasLayer>(std::move(name), layer));
    auto painter = std::make_unique<engine::Painter>(
        "Painter", [paint = std::move(paint)](engine::Canvas& canvas, engine::Painter& self) {
            // The size is read at paint time, not captured, so a resized canvas reaches the view's
            // layout.
            paint(canvas, self.size());
        });
    painter->set_fills_canvas(true);
    made.add_child(std::move(painter));
    return made;
}

engine::Label& caption(engine::Node& parent, std::string text, Vec2 at, double size)
{
    auto label = std::make_unique<engine::Label>("Caption", std::move(text));
    label->style().size = size;
    label->style().color = TEXT;
    label->style().outline_size = 3.0;
    label->set_position(at);
    // The parent owns the label; a view that keeps its address, as m_caption does, must not use it
    // once the label has left the tree.
    return parent.add_child(std::move(label));
}

void square(engine::Canvas& canvas, Vec2 center, double side, Color const& fill)
{
    // The box is placed by its middle: side 20 around (100, 100) spans (90, 90) to (110, 110).
    canvas.draw_box(Rect { center - Vec2 { side, side } * 0.5, { side, side } },
        engine::BoxStyle { .fill = fill, .edge = EDGE, .edge_width = 1.5 });
}

}

void register_classes(engine::ClassRegistry& registry)
{
    registry.add<ArenaPreviewStandIn>(std::string(ArenaPreviewStandIn::CLASS));
    registry.add<GalleryStandIn>(std::string(GalleryStandIn::CLASS));
    registry.add<TileProbeStandIn>(std::string(TileProbeStandIn::CLASS));
}

ArenaPreviewStandIn::ArenaPreviewStandIn()
    : ArenaPreview("Preview")
{
    auto& layer = painted_layer(*this, "PreviewLayer", LAYER, [this](engine::Canvas& canvas, Vec2 size) {
        paint(canvas, size);
    });
    m_caption = &caption(layer, "Arena preview", { 16.0, 12.0 }, 18.0);
}

void ArenaPreviewStandIn::open(engine::Dict const& query)
{
    m_open = true;
    // Restarts the count, so "drawn" in state() tells the paints since the latest open.
    m_drawn = 0;
    std::string_view const map = query.get("map").string_or();
    // A missing or empty "map" falls back to DEFAULT_MAP. The text is copied because the view may
    // point into the caller's query. The drawing is the same for every map; only the caption and
    // state() carry the name.
    m_map = map.empty() ? std::string(DEFAULT_MAP) : std::string(map);
    m_caption->set_text("Arena preview: " + m_map);
}

engine::Dict ArenaPreviewStandIn::state() const
{
    return engine::Dict { { "scene", "arena_preview" }, { "open", m_open }, { "map", m_map }, { "drawn", m_drawn } };
}

void ArenaPreviewStandIn::paint(engine::Canvas& canvas, Vec2 size)
{
    // Counted before the size check below, so a paint that ends with just the backdrop counts too.
    ++m_drawn;
    canvas.fill_rect(Rect { {}, size }, BACKDROP);
    // The map is the largest centred square that keeps the margin on the shorter side. A 1280 by
    // 720 canvas gives side 656 and origin (312, 32); a shorter side of 64 or less leaves no room
    // and stops after the backdrop.
    double const side = std::min(size.x, size.y) - 2.0 * MARGIN_PX;
    if (side <= 0.0)
        return;
    Vec2 const origin { (size.x - side) / 2.0, (size.y - side) / 2.0 };
    // Turns map fractions into canvas pixels, with y growing downwards, so (0.1, 0.9) lies at the
    // bottom left.
    auto at = [&](double x, double y) { return origin + Vec2 { x, y } * side; };
    canvas.draw_box(Rect { origin, { side, side } }, engine::BoxStyle { .fill = GROUND, .edge = EDGE, .edge_width = 2.0 });
    // Top, middle and bottom lanes from the blue base (bottom left) to the red one (top right).
    double const lane = std::max(3.0, side * 0.03);
    std::array<Vec2, 3> const top { at(0.1, 0.9), at(0.1, 0.1), at(0.9, 0.1) };
    std::array<Vec2, 2> const mid { at(0.1, 0.9), at(0.9, 0.1) };
    std::array<Vec2, 3> const bottom { at(0.1, 0.9), at(0.9, 0.9), at(0.9, 0.1) };
    canvas.draw_polyline(top, LANE, lane);
    canvas.draw_polyline(mid, LANE, lane);
    canvas.draw_polyline(bottom, LANE, lane);
    // Two towers on each lane of each side, then the bases.
    for (double t : { 0.35, 0.45 }) {
        // `t` is the way from a team's base towards the enemy's. A leg of an outer lane is 0.8
        // long, hence that factor; the middle lane uses 0.4, half its diagonal, so the teams stay
        // on their own halves. With t = 0.35 the blue towers stand at (0.1, 0.62), (0.38, 0.9) and
        // (0.24, 0.76).
        square(canvas, at(0.1, 0.9 - (0.8 * t)), side * 0.025, BLUE);
        square(canvas, at(0.1 + 0.8 * t, 0.9), side * 0.025, BLUE);
        square(canvas, at(0.1 + 0.4 * t, 0.9 - 0.4 * t), side * 0.025, BLUE);
        square(canvas, at(0.9 - 0.8 * t, 0.1), side * 0.025, RED);
        square(canvas, at(0.9, 0.1 + 0.8 * t), side * 0.025, RED);
        square(canvas, at(0.9 - 0.4 * t, 0.1 + 0.4 * t), side * 0.025, RED);
    }
    square(canvas, at(0.1, 0.9), side * 0.08, BLUE);
    square(canvas, at(0.9, 0.1), side * 0.08, RED);
}

GalleryStandIn::GalleryStandIn()
    : Gallery("Gallery")
{
    auto& layer = painted_layer(
        *this, "GalleryLayer", LAYER, [this](engine::Canvas& canvas, Vec2 size) { paint(canvas, size); });
    caption(layer, "Effects gallery", { 16.0, 12.0 }, 18.0);
}

std::string GalleryStandIn::ask(std::string const& message)
{
    // Input is capped at 64 KiB, and a message that fails to parse changes nothing but still gets
    // an answer with the tile count. A non-empty "show" wins over "clear" when both are present;
    // an empty one falls through to it.
    auto asked = engine::json::parse_dict(message, { .max_bytes = 64 << 10 });
    engine::Dict answer;
    if (!asked.ok()) {
        answer.set("error", "not_json");
    } else if (auto const* name = asked->get("show").if_string(); name && !name->empty()) {
        // Caps the list, and with it the work of each paint. The same name may be added again and
        // then gets another tile.
        if (m_shown.size() < MOST_TILES)
            m_shown.push_back(*name);
        answer.set("shown", *name);
    } else if (asked->get("clear").bool_or(false)) {
        m_shown.clear();
        answer.set("cleared", true);
    } else {
        answer.set("error", "unknown");
    }
    // Taken after the change, so it is the count the next paint will draw.
    answer.set("tiles", static_cast<std::int64_t>(m_shown.size()));
    return engine::json::write(answer);
}

std::string GalleryStandIn::ready_text() const
{
    return R"({"gallery":"ready"})";
}

void GalleryStandIn::paint(engine::Canvas& canvas, Vec2 size)
{
    canvas.fill_rect(Rect { {}, size }, BACKDROP);
    constexpr double TILE = 120.0;
    constexpr double GAP = 12.0;
    // Each column takes a tile plus its gap, after one gap at the left edge: width 800 gives (800
    // - 12) / 132, cut to 5. The floor of 1 keeps the division and remainder below valid on a very
    // narrow canvas.
    int const across = std::max(1, static_cast<int>((size.x - GAP) / (TILE + GAP)));
    engine::Font const& font = engine::Font::fallback();
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        int const column = static_cast<int>(i) % across;
        int const row = static_cast<int>(i) / across;
        // Rows start at 48 to clear the caption. With 5 across, index 7 falls in column 2, row 1,
        // at corner (276, 180).
        Vec2 const corner { GAP + column * (TILE + GAP), 48.0 + row * (TILE + GAP) };
        Color const hue = i % 2 ? BLUE : RED;
        canvas.draw_box(Rect { corner, { TILE, TILE } },
            engine::BoxStyle { .fill = GROUND, .edge = hue, .edge_width = 2.0, .corner_radius = 8.0 });
        canvas.fill_circle(corner + Vec2 { TILE / 2.0, TILE / 2.0 - 8.0 }, TILE / 5.0, hue.with_alpha(0.8));
        canvas.draw_text(
            font, corner + Vec2 { 8.0, TILE - 10.0 }, m_shown[i], engine::TextStyle { .size = 12.0, .color = TEXT });
    }
}

TileProbeStandIn::TileProbeStandIn()
    : TileProbe("TileProbe")
{
    auto& layer = painted_layer(
        *this, "TileProbeLayer", PROBE_LAYER, [this](engine::Canvas& canvas, Vec2 size) { paint(canvas, size); });
    m_caption = &caption(layer, "tiles", {}, 13.0);
}

void TileProbeStandIn::open(std::string const& tile_set, bool flag)
{
    m_tile_set = tile_set;
    m_caption->set_text("tiles: " + tile_set);
    // Without a relay nothing is asked, and m_answer keeps what it held before.
    if (relay)
        m_answer = relay(engine::Dict { { "probe", "tiles" }, { "id", tile_set }, { "flag", flag } });
}

void TileProbeStandIn::paint(engine::Canvas& canvas, Vec2 size)
{
    constexpr double CELL = 16.0;
    constexpr int CELLS = 6;
    constexpr double PAD = 8.0;
    // The grid needs 96 pixels each way; padding makes the least width 112, and the 22 kept for
    // the caption makes the height 134. A longer caption widens the panel.
    Vec2 const panel_size { std::max(CELLS * CELL, m_caption->text_size().x) + 2.0 * PAD,
        CELLS * CELL + 2.0 * PAD + 22.0 };
    // Anchored to the bottom right with a 12 pixel margin, so the panel grows leftwards as the
    // caption widens.
    Vec2 const corner = size - panel_size - Vec2 { 12.0, 12.0 };
    canvas.draw_box(Rect { corner, panel_size }, engine::BoxStyle { .fill = PANEL, .corner_radius = 6.0 });
    // Placed here rather than in open, since the corner depends on both the canvas size and the
    // caption's width.
    m_caption->set_position(corner + Vec2 { PAD, 4.0 });
    for (int row = 0; row < CELLS; ++row) {
        for (int column = 0; column < CELLS; ++column) {
            Vec2 const cell = corner + Vec2 { PAD + column * CELL, PAD + 22.0 + row * CELL };
            // Cells are drawn one pixel short, which lets the panel show through as grid lines.
            canvas.fill_rect(Rect { cell, { CELL - 1.0, CELL - 1.0 } }, (row + column) % 2 ? GROUND : LANE);
        }
    }
}

}
