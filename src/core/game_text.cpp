/*
 * Serves the texts of abilities, items and glossary terms from one process-wide state: a cache of
 * parsed tables, and four flat maps from id to text copied out of one of them. refresh() rebuilds
 * the maps for the catalogue's locale, so the locale must be set before it runs, and the four
 * lookups by id then read just those maps. ability_field(), ability_hint() and glossary_name()
 * walk the cached tables at each call and follow a new locale without a refresh. set_table() and
 * forget_tables() touch the cache alone; the maps keep their texts until the next refresh().
 */
#include "src/core/game_text.h"

#include "engine/io/resources.h"
#include "engine/os/log.h"
#include "engine/text/ascii.h"
#include "engine/text/catalogue.h"
#include "engine/value/json.h"

#include <map>

namespace tavik::core {

namespace {

using TextMap = std::map<std::string, std::string, std::less<>>;

struct State {
    std::map<std::string, engine::Dict, std::less<>> tables;
    TextMap ability_names;
    TextMap ability_texts;
    TextMap item_names;
    TextMap item_texts;
};

State& state()
{
    static State shared;
    return shared;
}

engine::Dict const& dict_at(engine::Dict const& dict, std::string_view key)
{
    // A shared empty dict stands in when the key is absent or holds another type, so calls nest
    // without checks: a break at any level ends in an empty result. The reference may point into
    // `dict`, which must outlive it.
    static engine::Dict const empty;
    auto const* found = dict.get(key).if_dict();
    return found ? *found : empty;
}

std::string_view text_at(engine::Dict const& dict, std::string_view key)
{
    return dict.get(key).string_or();
}

// The language spoken now: the first two letters of the locale.
std::string_view spoken()
{
    return std::string_view(engine::translations().locale()).substr(0, 2);
}

engine::Dict const& ability_fields(engine::Dict const& table, std::string_view id)
{
    return dict_at(dict_at(dict_at(table, "abilities"), id), "fields");
}

void keep_if_any(TextMap& map, std::string const& id, std::string_view text)
{
    // An empty text is left out, so looked_up() finds no entry and gives the caller's fallback
    // instead of a blank name.
    if (!text.empty())
        map[id] = std::string(text);
}

std::string looked_up(TextMap const& map, std::string_view id, std::string_view fallback)
{
    auto const found = map.find(id);
    return std::string(found == map.end() ? fallback : std::string_view(found->second));
}

engine::Dict read_table(std::string_view language)
{
    auto const path = "text/" + std::string(language) + ".json";
    auto text = engine::resources().read_text(path, GameText::MAX_TABLE_BYTES);
    if (!text.ok()) {
        // A language without a file is normal and stays silent; other read failures are reported.
        // Either way table() caches the empty result, so the report is not repeated at each
        // lookup.
        if (text.why() != "missing")
            engine::fault("game text: " + engine::outside_text(text.detail()));
        return {};
    }
    auto table = engine::json::parse_dict(text.value(), { .max_bytes = GameText::MAX_TABLE_BYTES });
    if (!table.ok()) {
        engine::fault("game text: " + path + " is not a JSON object (" + engine::outside_text(table.detail()) + ")");
        return {};
    }
    return std::move(table.value());
}

}

void GameText::refresh()
{
    auto& s = state();
    // Clearing comes before the return for English; otherwise a switch from "ru" to "en" would go
    // on giving Russian texts in place of the fallbacks.
    s.ability_names.clear();
    s.ability_texts.clear();
    s.item_names.clear();
    s.item_texts.clear();
    auto const language = spoken();
    if (language == "en")
        return;
    auto const current = table(language);
    for (auto const& [id, ability] : dict_at(current, "abilities")) {
        auto const* entry = ability.if_dict();
        if (!entry)
            continue;
        auto const& fields = dict_at(*entry, "fields");
        keep_if_any(s.ability_names, id, text_at(dict_at(fields, "name"), "text"));
        keep_if_any(s.ability_texts, id, text_at(dict_at(fields, "tooltip"), "text"));
    }
    for (auto const& [id, item] : dict_at(current, "items")) {
        auto const* entry = item.if_dict();
        if (!entry)
            continue;
        keep_if_any(s.item_names, id, text_at(*entry, "name"));
        keep_if_any(s.item_texts, id, text_at(*entry, "description"));
    }
}

engine::Dict GameText::table(std::string_view language)
{
    auto& tables = state().tables;
    if (auto const found = tables.find(language); found != tables.end())
        return found->second;
    return tables.emplace(std::string(language), read_table(language)).first->second;
}

bool GameText::has_table(std::string_view language)
{
    // Looks in the cache and reads nothing. A language whose file was missing counts too once
    // asked for, since its empty table was stored.
    return state().tables.contains(language);
}

void GameText::set_table(std::string_view language, engine::Dict table)
{
    // Replaces a table that was already read, which emplace() would have left in place.
    state().tables.insert_or_assign(std::string(language), std::move(table));
}

void GameText::forget_tables()
{
    state().tables.clear();
}

std::string GameText::ability_name(std::string_view id, std::string_view fallback)
{
    return looked_up(state().ability_names, id, fallback);
}

std::string GameText::ability_text(std::string_view id, std::string_view fallback)
{
    return looked_up(state().ability_texts, id, fallback);
}

std::string GameText::item_name(std::string_view id, std::string_view fallback)
{
    return looked_up(state().item_names, id, fallback);
}

std::string GameText::item_text(std::string_view id, std::string_view fallback)
{
    return looked_up(state().item_texts, id, fallback);
}

engine::Dict GameText::ability_field(std::string_view id, std::string_view name)
{
    // The fallback is made per field: a spoken table that lacks this one template still gives way
    // to English. Under English both passes read the same cached table.
    for (auto const language : { spoken(), std::string_view("en") }) {
        // table() returns by value, so the result stays in a local while references and views into
        // it are in use.
        auto const held = table(language);
        auto const& field = dict_at(ability_fields(held, id), name);
        auto const template_text = text_at(field, "template");
        if (template_text.empty())
            continue;
        // A copy of the values: the caller may change what it is given without changing the cached table.
        return engine::Dict { { "template", template_text }, { "values", dict_at(field, "values").deep_copy() } };
    }
    return {};
}

std::string GameText::ability_hint(std::string_view id)
{
    auto const field = ability_field(id, "hints");
    std::string_view hints = field.get("template").string_or();
    // Empty pieces are skipped: "|Aim|Fire" first gives an empty piece at bar 0, leaving
    // "Aim|Fire", then bar 3 gives "Aim", which is returned.
    while (!hints.empty()) {
        auto const bar = hints.find('|');
        auto const piece = hints.substr(0, bar);
        hints = bar == std::string_view::npos ? std::string_view {} : hints.substr(bar + 1);
        if (!piece.empty())
            return std::string(engine::ascii::trim(piece));
    }
    return {};
}

std::string GameText::glossary_name(std::string_view term)
{
    for (auto const language : { spoken(), std::string_view("en") }) {
        auto const held = table(language);
        auto const name = text_at(dict_at(dict_at(dict_at(held, "glossary"), term), "name"), "text");
        if (!name.empty())
            return std::string(name);
    }
    return {};
}

}
