#pragma once

// The game's content as the stand-ins know it: heroes with their skins and four abilities, and the maps. The
// house plays by these numbers and the core hands them out (picks, looks, kits, map records). Constant tables;
// any thread may read them.
//
// Units of measure: positions and lengths in millimetres, times in milliseconds, speeds in millimetres a
// second.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace native::house {

// How an ability acts.
enum class Form {
    Bolt, // a flight along the aimed direction that stops at the first foe it meets
    Burst, // an area at the aimed point, after a wind-up
    Strike, // a blow at one foe within reach
    Dash, // a quick move toward the aimed point, with recasts
    Channel, // a beam along the aimed direction while the slot is held down
    Choice, // opens an arc of choices; the one chosen is a lasting boon
};

struct Ability {
    std::string_view slot; // "q", "w", "e", "r"
    std::string_view id;
    std::string_view name;
    std::string_view effect; // the look's effect word
    Form form;
    std::int64_t cooldown_ms;
    std::int64_t cost; // hunar
    std::int64_t reach; // how far it can be aimed
    std::int64_t size; // a bolt's or beam's width, an area's radius
    std::int64_t damage; // at rank 1
    std::int64_t damage_per_rank;
    std::int64_t stun_ms; // 0: none
    std::int64_t speed; // a bolt's flight speed; a dash's speed
    std::int64_t recasts; // a dash's recasts after the first
};

struct Skin {
    std::string_view id;
    std::string_view name;
    bool stock;
};

struct Hero {
    std::string_view id;
    std::string_view name;
    std::array<Skin, 3> skins; // the first is the stock look
    std::int64_t max_health;
    std::int64_t speed;
    std::int64_t attack_range;
    std::int64_t attack_damage;
    std::int64_t attack_period_ms;
    std::int64_t radius;
    std::array<Ability, 4> abilities; // q, w, e, r
    std::string_view passive;
};

struct Map {
    std::string_view id;
    std::int64_t half_width; // the map spans -half_width..half_width in x
    std::int64_t half_height;
    std::int64_t spawn_x; // team 1 spawns at -spawn_x, team 2 at +spawn_x (y 0)
    std::int64_t nexus_x; // likewise for the nexus
    std::int64_t nexus_health;
    std::int64_t length_ms; // the match ends by time after this long
    // A test map that raises a fault at this match time; -1 for none.
    std::int64_t fault_at_ms;
};

// The sparring bot's hero: the bot a queue gets when it names none.
inline constexpr std::string_view SPARRING = "cirdtan";
inline constexpr std::string_view DEFAULT_MAP = "yinyang";
inline constexpr std::string_view MODE = "tavik";

inline constexpr std::int64_t MAX_LEVEL = 18;
inline constexpr std::int64_t HUNAR_MAX = 400;
inline constexpr std::int64_t RANKS = 5; // q, w, e
inline constexpr std::int64_t R_RANKS = 3;
inline constexpr std::int64_t NEXUS_RADIUS = 1800;

std::span<Hero const> heroes();
Hero const* hero(std::string_view id);
std::span<Map const> maps();
Map const* map(std::string_view id);

// The choices a Choice ability offers, in order.
inline constexpr std::array<std::string_view, 3> CHOICES { "swift", "stone", "flame" };

// The highest rank of the ability in the slot.
std::int64_t max_rank(std::string_view slot);
// The hero level the ability in the slot needs to take rank `rank` (counted from 1).
std::int64_t level_for_rank(std::string_view slot, std::int64_t rank);
// The experience a hero needs to go from `level` to the next.
std::int64_t xp_to_next(std::int64_t level);

// The AimKind word of an ability: "target", "point" or "direction".
std::string_view aim_of(Form form);

}
