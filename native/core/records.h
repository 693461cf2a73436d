#pragma once

// The records the stand-in core hands out of the game's content (native/house/content.h): the heroes on
// offer, a hero's kit and passive, the looks and the maps. Each call builds a new record.

#include "engine/value/value.h"

#include <string_view>

namespace native::core {

// Every hero with its skins, the stock look first (PickChoice records).
engine::Array picks();
// The hero's four abilities (KitSlot records); empty for a hero not offered.
engine::Array kit_of(std::string_view hero);
// The hero's passive (a Passive record); empty for a hero not offered.
engine::Dict passive_of(std::string_view hero);
// The looks of every hero and ability (a Looks record).
engine::Dict looks();
// The map's record (MapData); an unknown id gives a record holding only the id and an issue.
engine::Dict map_record(std::string_view id);

}
