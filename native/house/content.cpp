/*
 * Holds the constant tables of heroes and maps together with the small formulas that depend on
 * rank, level and ability form. Lookups search the tables by id and hand out pointers into them,
 * and the match keeps those pointers for as long as it runs. It also compares ability addresses to
 * tell which cast a record belongs to, so a row has to stay one object at one address. The
 * formulas work from their arguments alone and read no table.
 */
#include "native/house/content.h"

#include <algorithm>

namespace native::house {

namespace {

using enum Form;

// slot, id, name, effect, form, cooldown, cost, reach, size, damage, per rank, stun, speed, recasts
constexpr Hero HEROES[] = {
    { "cirdtan", "Cirdtan",
        { { { "cirdtan_stock", "Cirdtan", true }, { "cirdtan_dusk", "Dusk Cirdtan", false },
            { "cirdtan_ember", "Ember Cirdtan", false } } },
        1800, 3400, 1600, 62, 900, 500,
        { { { "q", "cirdtan_sling", "Sling", "spark_bolt", Bolt, 4000, 40, 9000, 700, 90, 30, 0, 18000, 0 },
            { "w", "cirdtan_jab", "Jab", "blunt_hit", Strike, 7000, 50, 2200, 0, 70, 25, 600, 0, 0 },
            { "e", "cirdtan_hop", "Hop", "dust_leap", Dash, 9000, 60, 4500, 1400, 40, 15, 0, 22000, 1 },
            { "r", "cirdtan_quake", "Quake", "ground_ring", Burst, 40000, 100, 7000, 3200, 220, 90, 900, 0, 0 } } },
        "cirdtan_grit" },
    { "ildirim", "Ildirim",
        { { { "ildirim_stock", "Ildirim", true }, { "ildirim_storm", "Storm Ildirim", false },
            { "ildirim_frost", "Frost Ildirim", false } } },
        1650, 3300, 5200, 55, 1000, 450,
        { { { "q", "ildirim_arc", "Arc", "spark_bolt", Bolt, 3500, 45, 10000, 600, 95, 30, 0, 24000, 0 },
            { "w", "ildirim_crash", "Crash", "sky_strike", Burst, 9000, 70, 8000, 2200, 120, 40, 1000, 0, 0 },
            { "e", "ildirim_omen", "Omen", "omen_cards", Choice, 12000, 50, 0, 0, 0, 0, 0, 0, 0 },
            { "r", "ildirim_beam", "Beam", "storm_beam", Channel, 45000, 120, 11000, 900, 60, 25, 0, 0, 0 } } },
        "ildirim_charge" },
    { "qaya", "Qaya",
        { { { "qaya_stock", "Qaya", true }, { "qaya_moss", "Moss Qaya", false },
            { "qaya_marble", "Marble Qaya", false } } },
        2200, 3100, 1700, 70, 1100, 650,
        { { { "q", "qaya_smash", "Smash", "rock_hit", Strike, 6000, 40, 2400, 0, 110, 35, 1200, 0, 0 },
            { "w", "qaya_slide", "Slide", "rock_slide", Dash, 10000, 50, 5000, 1600, 60, 20, 500, 20000, 0 },
            { "e", "qaya_toss", "Toss", "rock_bolt", Bolt, 8000, 60, 7500, 900, 100, 30, 0, 15000, 0 },
            { "r", "qaya_fall", "Rockfall", "rock_fall", Burst, 50000, 120, 6500, 3600, 260, 100, 1500, 0, 0 } } },
        "qaya_stone_skin" },
    { "kulek", "Kulek",
        { { { "kulek_stock", "Kulek", true }, { "kulek_dawn", "Dawn Kulek", false },
            { "kulek_gale", "Gale Kulek", false } } },
        1550, 3800, 4800, 58, 800, 420,
        { { { "q", "kulek_gust", "Gust", "wind_bolt", Bolt, 3000, 35, 11000, 800, 80, 25, 0, 26000, 0 },
            { "w", "kulek_drift", "Drift", "wind_step", Dash, 12000, 45, 4000, 1200, 30, 10, 0, 26000, 2 },
            { "e", "kulek_cut", "Cut", "wind_cut", Strike, 7000, 50, 5200, 0, 95, 30, 0, 0, 0 },
            { "r", "kulek_tempest", "Tempest", "wind_beam", Channel, 40000, 110, 9000, 1400, 55, 20, 0, 0, 0 } } },
        "kulek_tailwind" },
    { "dalga", "Dalga",
        { { { "dalga_stock", "Dalga", true }, { "dalga_deep", "Deep Dalga", false },
            { "dalga_coral", "Coral Dalga", false } } },
        1700, 3300, 4600, 52, 950, 460,
        { { { "q", "dalga_swell", "Swell", "wave_ring", Burst, 5000, 45, 8500, 2400, 90, 30, 0, 0, 0 },
            { "w", "dalga_spray", "Spray", "wave_bolt", Bolt, 4500, 40, 9500, 1000, 85, 25, 0, 20000, 0 },
            { "e", "dalga_tides", "Tides", "tide_cards", Choice, 14000, 60, 0, 0, 0, 0, 0, 0, 0 },
            { "r", "dalga_undertow", "Undertow", "undertow", Strike, 35000, 100, 6000, 0, 240, 90, 1400, 0, 0 } } },
        "dalga_flow" },
    { "sahra", "Sahra",
        { { { "sahra_stock", "Sahra", true }, { "sahra_dune", "Dune Sahra", false },
            { "sahra_glass", "Glass Sahra", false } } },
        1750, 3500, 1800, 66, 850, 480,
        { { { "q", "sahra_scour", "Scour", "sand_beam", Channel, 8000, 50, 6000, 1100, 45, 15, 0, 0, 0 },
            { "w", "sahra_grit", "Grit", "sand_bolt", Bolt, 5000, 40, 8000, 800, 90, 30, 0, 19000, 0 },
            { "e", "sahra_pit", "Pit", "sand_pit", Burst, 10000, 60, 7000, 2600, 100, 35, 800, 0, 0 },
            { "r", "sahra_dune_run", "Dune Run", "sand_leap", Dash, 30000, 90, 8000, 2000, 160, 60, 600, 28000, 2 } } },
        "sahra_mirage" },
};

// The short maps end in seconds, for tests that want a match to end.
constexpr Map MAPS[] = {
    { "yinyang", 60000, 15000, 52000, 56000, 6000, 20 * 60 * 1000, -1 },
    { "sprint", 10000, 5000, 6500, 9000, 1500, 12000, -1 },
    { "duel", 10000, 5000, 6500, 9000, 1500, 20 * 60 * 1000, -1 },
    { "sprint_fault", 10000, 5000, 6500, 9000, 1500, 12000, 500 },
};

// Searches the rows in order through their id member, so with two equal ids the first row would
// win. An unknown or empty id gives nullptr, which Match::open turns into an error naming the id.
template<typename T>
T const* by_id(std::span<T const> table, std::string_view id)
{
    auto found = std::ranges::find(table, id, &T::id);
    return found == table.end() ? nullptr : &*found;
}

}

std::span<Hero const> heroes()
{
    return HEROES;
}
Hero const* hero(std::string_view id)
{
    return by_id(heroes(), id);
}
std::span<Map const> maps()
{
    return MAPS;
}
Map const* map(std::string_view id)
{
    return by_id(maps(), id);
}

// Any word other than "r", even one that is no slot, gets the count of q, w and e. The maxima add
// up to 5 + 5 + 5 + 3 = 18, the same as the points a hero holds at MAX_LEVEL.
std::int64_t max_rank(std::string_view slot)
{
    return slot == "r" ? R_RANKS : RANKS;
}

// Rank 2 of r needs 6 + 5 * 1 = 11, and rank 5 of q needs 2 * 5 - 1 = 9. The top steps are 16 for
// r and 9 for the rest, both under MAX_LEVEL, so at the highest level no rank is held back by
// level.
std::int64_t level_for_rank(std::string_view slot, std::int64_t rank)
{
    // R at 6, 11, 16; the others at 1, 3, 5, 7, 9.
    return slot == "r" ? 6 + 5 * (rank - 1) : 2 * rank - 1;
}

// Grows by 40 with each level: level 1 needs 140 and level 17 needs 780. The amount is for that
// one step, and the match takes it off the hero's total when the level is gained.
std::int64_t xp_to_next(std::int64_t level)
{
    return 100 + 40 * level;
}

std::string_view aim_of(Form form)
{
    switch (form) {
    case Form::Strike:
        return "target";
    case Form::Burst:
    case Form::Choice:
        return "point";
    case Form::Bolt:
    case Form::Dash:
    case Form::Channel:
        return "direction";
    }
    // Reached only by a value that is none of the enumerators. Without a default label the
    // compiler can warn when a new form gets no case.
    return "point";
}

}
