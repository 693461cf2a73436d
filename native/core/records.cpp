/*
 * Turns the game's content tables into the client's records for hero picks, ability slots,
 * passives, looks and maps. Each function looks its subject up in the content and builds a new
 * answer through the contract's views, with no state kept between calls. Picture paths are made
 * from ids, so renaming an id also changes the file it asks for. An unknown hero gives an empty
 * answer, while an unknown map gives a record that names the issue.
 */
#include "native/core/records.h"

#include "native/house/content.h"
#include "views/contract.h"

#include <fmt/format.h>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using house::Hero;
namespace contract = tavik::contract;

std::string icon_of(std::string_view ability)
{
    return fmt::format("icons/{}.png", ability);
}

}

engine::Array picks()
{
    std::vector<contract::PickChoice> list;
    for (Hero const& h : house::heroes()) {
        std::vector<contract::SkinChoice> skins;
        for (auto const& s : h.skins) {
            contract::SkinChoice skin;
            skin.set_id(s.id);
            skin.set_name(s.name);
            skin.set_stock(s.stock);
            skin.set_art(fmt::format("skins/{}.png", s.id));
            skins.push_back(std::move(skin));
        }
        contract::PickChoice pick;
        pick.set_id(h.id);
        pick.set_name(h.name);
        pick.set_skins(skins);
        pick.set_face_art(fmt::format("faces/{}.png", h.id));
        pick.set_card(fmt::format("cards/{}.png", h.id));
        list.push_back(std::move(pick));
    }
    return contract::PickChoice::dicts(list);
}

engine::Array kit_of(std::string_view hero)
{
    std::vector<contract::KitSlot> kit;
    if (Hero const* h = house::hero(hero)) {
        for (auto const& a : h->abilities) {
            contract::KitSlot slot;
            slot.set_slot(a.slot);
            slot.set_ability(a.id);
            slot.set_name(a.name);
            slot.set_description(fmt::format("{} ({}).", a.name, house::aim_of(a.form)));
            slot.set_icon(icon_of(a.id));
            kit.push_back(std::move(slot));
        }
    }
    return contract::KitSlot::dicts(kit);
}

engine::Dict passive_of(std::string_view hero)
{
    Hero const* h = house::hero(hero);
    if (!h)
        return {};
    contract::Passive passive;
    passive.set_ability(h->passive);
    passive.set_name(h->name);
    passive.set_description("Stands firm.");
    return passive.d();
}

engine::Dict looks()
{
    Dict champions;
    Dict abilities;
    for (Hero const& h : house::heroes()) {
        Dict own;
        for (auto const& a : h.abilities) {
            // Only the bolt form flies. For other forms the flight is left unset, and flight_bound
            // tells the client so.
            bool flies = a.form == house::Form::Bolt;
            contract::AbilityLook look;
            contract::AbilityEntry entry;
            look.set_effect(a.effect);
            look.set_icon(icon_of(a.id));
            entry.set_character(h.id);
            entry.set_effect(a.effect);
            entry.set_icon(icon_of(a.id));
            entry.set_flight_bound(flies);
            if (flies) {
                look.set_flight(a.effect);
                entry.set_flight(a.effect);
            }
            // Each ability is stored twice: under its hero, and in one table across all heroes.
            // That second table is keyed by the ability's id alone, so ids must differ between
            // heroes for each to keep its own entry.
            own.set(a.id, look.d());
            abilities.set(a.id, entry.d());
        }
        contract::BasicLook basic;
        basic.set_swing("swing");
        basic.set_composition(h.id);
        contract::ChampionLook champion;
        champion.set_basic(basic);
        champion.set_abilities(std::move(own));
        champions.set(h.id, champion.d());
    }
    contract::Looks looks;
    looks.set_looks(std::move(champions));
    looks.set_abilities(std::move(abilities));
    looks.set_issues({});
    return looks.d();
}

engine::Dict map_record(std::string_view id)
{
    contract::MapData record;
    // Set before the lookup, so a record for an unknown map still says which id was asked for.
    record.set_id(id);
    house::Map const* m = house::map(id);
    if (!m) {
        record.set_issues({ fmt::format("no map '{}'", id) });
        return record.d();
    }
    record.set_issues({});
    std::vector<contract::TeamBase> bases;
    // The two bases mirror each other across x = 0, the negative side first: a nexus_x of 8000
    // puts the tents at -8000 and 8000, both at y 0.
    for (std::int64_t side : { -1, 1 }) {
        contract::BaseTent tent;
        tent.set_at({ side * m->nexus_x, 0 });
        tent.set_spawn({ side * m->spawn_x, 0 });
        contract::TeamBase base;
        base.set_spawn({ side * m->spawn_x, 0 });
        base.set_tents({ tent });
        bases.push_back(std::move(base));
    }
    // Maps are centred on the origin, so half sizes of 10000 and 3000 give bounds from -10000,
    // -3000 to 10000, 3000.
    std::int64_t w = m->half_width;
    std::int64_t h = m->half_height;
    // The outline is its corners; the ground one polygon of them.
    std::vector<Array> corners { Array { -w, -h }, Array { w, -h }, Array { w, h }, Array { -w, h } };
    record.set_outline(corners);
    Array polygon;
    // Copied deep so that the polygon and the outline share no corner, and changing one can't
    // change the other.
    for (auto const& corner : corners)
        polygon.push_back(corner.deep_copy());
    record.set_walkable({ polygon });
    record.set_bases(bases);
    contract::Bounds bounds;
    bounds.set_min_x(-w);
    bounds.set_min_y(-h);
    bounds.set_max_x(w);
    bounds.set_max_y(h);
    record.set_bounds(bounds);
    record.set_relief(contract::Relief {});
    return record.d();
}

}
