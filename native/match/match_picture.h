#pragma once

// What one match frame shows from above, read out of the frame record (through the client contract's views)
// into plain values in map units
// (millimetres, x to the right and y down the screen): the map's bounds and lanes, the bases, each unit with its
// health, the fallen, the casts and the flights. The top-down view (top_down.h) draws it.
//
// Reading never fails: a missing or malformed field reads as its zero, as the views read it, a list item that
// is no record is passed over, and what cannot be placed (a cast whose caster is not in the frame, a flight of
// an unknown source) keeps team 0.

#include "engine/draw/geometry.h"
#include "engine/value/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native::match {

struct PictureUnit {
    std::int64_t id { 0 };
    std::int64_t team { 0 };
    engine::Vec2 at;
    // Millimetres; 0 when the frame gives none.
    double radius { 0.0 };
    std::int64_t health { 0 };
    std::int64_t max_health { 0 };
    bool alive { false };
    // The player's own unit (the frame's `me`).
    bool mine { false };
    std::string name {};
};

struct PictureBase {
    std::int64_t team { 0 };
    engine::Vec2 at;
    bool standing { false };
    // A post of a lane; else a nexus.
    bool post { false };
    // The radius of the base's own unit when the frame holds it, else 0.
    double unit_radius { 0.0 };
};

struct PictureFallen {
    std::int64_t team { 0 };
    engine::Vec2 at;
    double radius { 0.0 };
};

enum class CastState { Winding, Landed, Cancelled };

struct PictureCast {
    std::int64_t team { 0 };
    // Where the caster stands; none when it is not in the frame.
    std::optional<engine::Vec2> caster;
    double caster_radius { 0.0 };
    // The cast's point, else its target unit's place; none when it has neither.
    std::optional<engine::Vec2> point;
    // Millimetres across what the cast lays at its point.
    double width { 0.0 };
    CastState state { CastState::Winding };
    // How far the wind-up has come at the frame's time, 0 to 1.
    double progress { 0.0 };
};

struct PictureFlight {
    std::int64_t team { 0 };
    engine::Vec2 from;
    engine::Vec2 at;
    double width { 0.0 };
};

struct MatchPicture {
    // Map bounds used when a frame names none and nothing in it can be placed.
    static constexpr double DEFAULT_HALF_SIDE_MM = 10000.0;
    // Room left round what a frame without bounds holds.
    static constexpr double PAD_MM = 2000.0;

    engine::Rect bounds;
    std::vector<std::vector<engine::Vec2>> lanes;
    std::vector<PictureBase> bases;
    std::vector<PictureFallen> fallen;
    std::vector<PictureUnit> units;
    std::vector<PictureCast> casts;
    std::vector<PictureFlight> flights;

    // The bounds are the frame's `lane` box; without one, the box round everything placed, padded.
    static MatchPicture of(engine::Dict const& frame);

    // The unit of that id, or nullptr.
    PictureUnit const* unit(std::int64_t id) const;

private:
    // A reference to a unit from another record: 0 (the key left out) names none.
    PictureUnit const* placed(std::int64_t id) const;
};

}
