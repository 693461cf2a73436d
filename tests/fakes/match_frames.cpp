/*
 * Builds a match frame by arithmetic alone, so equal arguments give equal frames. The units are
 * laid out first, then placed in a frame with a fixed map, and the optional effects take their
 * positions from those same units.
 */
#include "tests/fakes/match_frames.h"

#include <algorithm>
#include <string>

namespace tavik::test {

namespace {

// The nexuses stand 3000 inside the short edges. Units stay within 14000 of the centre across and
// 7250 up or down, so they fit the box at any count.
constexpr std::int64_t HALF_W = 20000;
constexpr std::int64_t HALF_H = 10000;
constexpr std::int64_t NEXUS_X = 17000;
constexpr int PER_ROW = 10;

engine::Dict point(std::int64_t x, std::int64_t y)
{
    return engine::Dict { { "x", x }, { "y", y } };
}

}

engine::Dict match_frame(int units, bool effects)
{
    engine::Array list;
    // Rounds up, so 11 units make two rows.
    int const rows = (units + PER_ROW - 1) / PER_ROW;
    for (int i = 0; i < units; ++i) {
        std::int64_t const id = i + 1;
        int const col = i % PER_ROW;
        int const row = i / PER_ROW;
        int const across = std::min(units, PER_ROW);
        // Ten columns run from -14000 to 14000, and column 3 lands at -14000 + 84000 / 9 = -4667.
        // A lone unit sits at 0, which also avoids dividing by zero.
        std::int64_t const x = across > 1 ? -14000 + col * 28000 / (across - 1) : 0;
        // Odd columns sit 2500 above even ones, so neighbours don't line up. In the first of two
        // rows, column 3 gets -6000 + 2500 - 1250 = -4750. A single row is centred on 0.
        std::int64_t const y = (rows > 1 ? -6000 + row * 12000 / (rows - 1) : 0) + (col % 2) * 2500 - 1250;
        std::int64_t const max_health = 1000;
        // Health runs from 300 to 1000 in steps of 100: the first three units get 300, 800 and
        // 500. A fallen unit keeps its health, so `alive` alone marks it: unit 5 has 700 and is
        // down.
        list.push_back(engine::Dict {
            { "id", id },
            { "team", id % 2 == 1 ? 1 : 2 },
            { "owner", id },
            { "character", "ayla" },
            { "name", "Hero " + std::to_string(id) },
            { "x", x },
            { "y", y },
            { "radius", 600 },
            { "health", max_health * (3 + (i * 37) % 8) / 10 },
            { "max_health", max_health },
            { "alive", id % 5 != 0 },
        });
    }
    engine::Dict frame {
        { "screen", "match" },
        { "page", "" },
        { "t", 1000 },
        { "me", 1 },
        { "units", list },
        { "lane",
            engine::Dict { { "min_x", -HALF_W }, { "min_y", -HALF_H }, { "max_x", HALF_W }, { "max_y", HALF_H } } },
        { "map", engine::Dict { { "id", "yinyang" }, { "hash", "" }, { "laid", true } } },
        { "base",
            engine::Dict {
                { "lanes",
                    engine::Array { engine::Dict {
                        { "id", "mid" }, { "path", engine::Array { point(-NEXUS_X, 0), point(NEXUS_X, 0) } } } } },
                { "posts", engine::Array {} },
                { "nexus",
                    engine::Array {
                        engine::Dict {
                            { "team", 1 }, { "unit", 900 }, { "at", point(-NEXUS_X, 0) }, { "standing", true } },
                        engine::Dict {
                            { "team", 2 }, { "unit", 901 }, { "at", point(NEXUS_X, 0) }, { "standing", true } },
                    } },
            } },
    };
    // The effects read units 1 to 3, so a smaller frame goes without casts, flights and fallen
    // alike.
    if (effects && units >= 3) {
        auto const& u
            = [&](int id) -> engine::Dict const& { return *list[static_cast<std::size_t>(id - 1)].if_dict(); };
        // The times are set around the frame's `t` of 1000: the first cast is halfway from 800 to
        // 1200, the second landed at 900.
        frame.set("casts",
            engine::Array {
                engine::Dict { { "unit", 1 }, { "ability", "bolt" }, { "began", 800 }, { "lands", 1200 },
                    { "state", "winding" }, { "target", 2 },
                    { "point", engine::Array { u(2).get("x"), u(2).get("y") } }, { "width", 1200 } },
                engine::Dict { { "unit", 3 }, { "ability", "pool" }, { "began", 500 }, { "lands", 900 },
                    { "state", "landed" },
                    { "point", engine::Array { u(3).get("x").int_or() + 2000, u(3).get("y").int_or() + 2500 } },
                    { "width", 3000 } },
            });
        // The flight is halfway between both units in x but 1500 off its target's y. With three
        // units, at x -14000 and 0, it is at -7000, 250.
        frame.set("flights",
            engine::Array { engine::Dict { { "flight", 1 }, { "ability", "dart" }, { "source", 2 },
                { "from_x", u(2).get("x") }, { "from_y", u(2).get("y") },
                { "x", (u(1).get("x").int_or() + u(2).get("x").int_or()) / 2 }, { "y", u(1).get("y").int_or() + 1500 },
                { "to_x", u(1).get("x") }, { "to_y", u(1).get("y") }, { "width", 400 } } });
        frame.set("fallen",
            engine::Array {
                engine::Dict { { "unit", 99 }, { "team", 2 }, { "x", 8000 }, { "y", 7500 }, { "radius", 600 } } });
    }
    return frame;
}

}
