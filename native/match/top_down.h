#pragma once

// The match stand-in's drawing: the match frame seen from straight above. The map's bounds fill the canvas
// (aspect kept, centred, a margin round them) on a darker backdrop; the lanes run across the ground; each base
// is a square in its team's colour (grey once it has fallen), round its own unit's disc; each unit is a disc in its
// team's colour, ringed white when it is the player's own, with its health bar over it and its name under it; the
// fallen are faint rings; a winding cast shows its progress round the caster and a line to where it will land, a landed
// one a pool at its point; a flight is a bright head at the end of its trail.
//
// Drawn by draw_match in canvas pixels, so the same commands go to a recording canvas in tests and to the
// raster canvas on screen. Main thread only.

#include "engine/draw/canvas.h"
#include "engine/draw/canvas_item.h"
#include "engine/value/value.h"
#include "native/match/match_picture.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace native::match {

// Where the map lands on a canvas: its bounds scaled to fit inside the margin, aspect kept, centred.
struct MapFit {
    static constexpr double MARGIN_PX = 16.0;

    // Canvas pixels per map millimetre; 0 when nothing fits (an empty canvas or empty bounds).
    double scale { 0.0 };
    engine::Vec2 offset;

    static MapFit of(engine::Rect const& bounds, engine::Vec2 canvas);

    engine::Vec2 to_canvas(engine::Vec2 map) const { return map * scale + offset; }
    // Back to the map; the canvas point itself when nothing fits.
    engine::Vec2 to_map(engine::Vec2 canvas) const;
    double length(double map) const { return map * scale; }
};

namespace look {
inline constexpr engine::Color BACKDROP { 14 / 255.0, 18 / 255.0, 16 / 255.0, 1.0 };
inline constexpr engine::Color GROUND { 34 / 255.0, 52 / 255.0, 38 / 255.0, 1.0 };
inline constexpr engine::Color EDGE { 200 / 255.0, 200 / 255.0, 180 / 255.0, 1.0 };
inline constexpr engine::Color LANE { 58 / 255.0, 78 / 255.0, 58 / 255.0, 1.0 };
inline constexpr engine::Color FALLEN_BASE { 70 / 255.0, 70 / 255.0, 70 / 255.0, 1.0 };
inline constexpr engine::Color MINE { 1.0, 1.0, 1.0, 1.0 };
inline constexpr engine::Color WIND_UP { 1.0, 230 / 255.0, 120 / 255.0, 1.0 };
inline constexpr engine::Color LABEL { 1.0, 1.0, 191 / 255.0, 1.0 };
inline constexpr engine::Color BAR_BACK { 0.0, 0.0, 0.0, 0.7 };

// Team 1 blue, team 2 red, any other (the wild, the neutral) sand.
engine::Color team_color(std::int64_t team);
// Green above half, amber above a quarter, red below.
engine::Color health_color(double share);

// Sizes in map millimetres, and the least each is drawn at in pixels so a large map stays readable.
inline constexpr double UNIT_RADIUS_MM = 600.0;
inline constexpr double UNIT_MIN_PX = 4.0;
inline constexpr double NEXUS_SIDE_MM = 3000.0;
inline constexpr double POST_SIDE_MM = 1600.0;
inline constexpr double BASE_MIN_PX = 8.0;
inline constexpr double LANE_WIDTH_MM = 1500.0;
inline constexpr double BAR_HEIGHT_PX = 5.0;
inline constexpr double BAR_MIN_WIDTH_PX = 24.0;
inline constexpr double NAME_SIZE_PX = 12.0;
}

// The pixel radius a unit is drawn with.
double unit_radius_px(PictureUnit const& unit, MapFit const& fit);
// A unit's health bar: the back, and the filled share (empty when the unit has no most health).
struct HealthBar {
    engine::Rect back;
    engine::Rect fill;
    double share { 0.0 };
};
std::optional<HealthBar> health_bar(PictureUnit const& unit, MapFit const& fit);

// Draws the picture over the whole canvas of that size.
void draw_match(engine::Canvas& canvas, MatchPicture const& picture, engine::Vec2 size);

// The living unit whose disc covers the canvas point, the topmost when several do; nullptr over none.
PictureUnit const* unit_at(MatchPicture const& picture, MapFit const& fit, engine::Vec2 point);

// The item the stand-in draws with: it fills the canvas beneath every layer and shows the last match frame it
// was handed. The frame is shared, not copied, and read only when drawn, so a run that draws nothing pays
// nothing for it.
class TopDown final : public engine::CanvasItem {
public:
    static constexpr std::string_view NAME = "TopDown";

    TopDown();

    // Shows this frame from now on; a frame off the match screen hides the view.
    void see(engine::Dict const& frame);
    MatchPicture const& picture() const;
    // Whether this is the very frame last seen (the same map, not an equal one).
    bool seen(engine::Dict const& frame) const { return frame.same(m_frame); }
    // Where the map lies on the canvas at the size the item was last drawn at.
    MapFit fit() const { return MapFit::of(picture().bounds, size()); }

    void draw(engine::Canvas& canvas) override;

private:
    engine::Dict m_frame;
    mutable std::optional<MatchPicture> m_picture;
};

}
