#pragma once

#include "world/item.hpp"

#include <nlohmann/json_fwd.hpp>

// The JSON form of in-play items: the saved-game form, also used for debug dumps. Field names
// are the item model's own. Counts that are unlimited are written as "infinite"; a time that
// has never happened and is kept as -infinity is written as null.
namespace vrw::world {

nlohmann::json inPlayItemToJson(const Item& item);
// Fails with a message naming the field at fault. Direction names are accepted wherever a
// direction vector is expected (older saves wrote names).
Item inPlayItemFromJson(const nlohmann::json& json);

// A type's config from the room format (or from a save): the keys the type lists, direction
// names turned into vectors, other keys ignored.
ItemConfig configFromJson(ItemType type, const nlohmann::json& config);
nlohmann::json configToJson(const ItemConfig& config);

// Just the state object of an item, as saved.
nlohmann::json stateToJson(const Item& item);

// Merges a partial state (a modification's leftState or rightState) into the item's state,
// key by key at the top level.
void mergeIntoState(Item& item, const nlohmann::json& partialState);

nlohmann::json entryStateToJson(const PlayableEntryState& entry);
PlayableEntryState entryStateFromJson(const nlohmann::json& json);

} // namespace vrw::world
