#include "native/core/records.h"

#include "native/house/content.h"

#include <fmt/format.h>

namespace native::core {

namespace {

using engine::Array;
using engine::Dict;
using house::Hero;

Array position(std::int64_t x, std::int64_t y)
{
    return Array { x, y };
}

std::string icon_of(std::string_view ability)
{
    return fmt::format("icons/{}.png", ability);
}

}

engine::Array picks()
{
    Array list;
    for (Hero const& h : house::heroes()) {
        Array skins;
        for (auto const& s : h.skins) {
            skins.push_back(Dict { { "id", s.id }, { "name", s.name }, { "stock", s.stock },
                { "art", fmt::format("skins/{}.png", s.id) } });
        }
        list.push_back(Dict { { "id", h.id }, { "name", h.name }, { "building", false }, { "skins", std::move(skins) },
            { "face_art", fmt::format("faces/{}.png", h.id) }, { "card", fmt::format("cards/{}.png", h.id) } });
    }
    return list;
}

engine::Array kit_of(std::string_view hero)
{
    Array kit;
    if (Hero const* h = house::hero(hero)) {
        for (auto const& a : h->abilities) {
            kit.push_back(Dict { { "slot", a.slot }, { "ability", a.id }, { "name", a.name },
                { "description", fmt::format("{} ({}).", a.name, house::aim_of(a.form)) }, { "icon", icon_of(a.id) },
                { "not_ready", false } });
        }
    }
    return kit;
}

engine::Dict passive_of(std::string_view hero)
{
    Hero const* h = house::hero(hero);
    if (!h)
        return {};
    return Dict { { "ability", h->passive }, { "name", h->name }, { "description", "Stands firm." }, { "cooldown", 0 },
        { "ready_at", 0 }, { "evolutions", 0 }, { "evolved_count", 0 }, { "not_ready", false } };
}

engine::Dict looks()
{
    Dict champions;
    Dict abilities;
    for (Hero const& h : house::heroes()) {
        Dict own;
        for (auto const& a : h.abilities) {
            bool flies = a.form == house::Form::Bolt;
            Dict look { { "effect", a.effect }, { "icon", icon_of(a.id) } };
            Dict entry { { "character", h.id }, { "effect", a.effect }, { "icon", icon_of(a.id) },
                { "flight_bound", flies }, { "own_shield", false }, { "own_wake", false } };
            if (flies) {
                look.set("flight", a.effect);
                entry.set("flight", a.effect);
            }
            own.set(a.id, std::move(look));
            abilities.set(a.id, std::move(entry));
        }
        champions.set(h.id,
            Dict { { "basic", Dict { { "swing", "swing" }, { "composition", h.id } } }, { "feather", false },
                { "abilities", std::move(own) }, { "palette", Dict {} }, { "objects", Dict {} },
                { "counters", Array {} } });
    }
    return Dict { { "looks", std::move(champions) }, { "abilities", std::move(abilities) }, { "issues", Array {} } };
}

engine::Dict map_record(std::string_view id)
{
    house::Map const* m = house::map(id);
    if (!m)
        return Dict { { "id", id }, { "issues", Array { fmt::format("no map '{}'", id) } } };
    Array bases;
    for (int team : { 1, 2 }) {
        std::int64_t side = team == 1 ? -1 : 1;
        bases.push_back(Dict { { "spawn", position(side * m->spawn_x, 0) }, { "regen", Array {} },
            { "tents",
                Array { Dict { { "at", position(side * m->nexus_x, 0) }, { "spawn", position(side * m->spawn_x, 0) },
                    { "allow", Array {} }, { "hearth_turn", 0 } } } } });
    }
    std::int64_t w = m->half_width;
    std::int64_t h = m->half_height;
    Array outline { position(-w, -h), position(w, -h), position(w, h), position(-w, h) };
    return Dict {
        { "id", m->id },
        { "issues", Array {} },
        { "walkable", Array { outline.deep_copy() } },
        { "outline", outline },
        { "bases", std::move(bases) },
        { "bounds", Dict { { "min_x", -w }, { "min_y", -h }, { "max_x", w }, { "max_y", h } } },
        { "relief", Dict { { "points", Array {} }, { "triangles", Array {} } } },
    };
}

}
