#pragma once

#include "world/item.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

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

// The text of inPlayItemToJson's value (members in field order), appended without building the
// value: saves write hundreds of items.
void appendInPlayItemJson(std::string& out, const Item& item);
// A number as items write it: "infinite", null for a time that never happened, whole numbers
// without a fraction, others in their shortest exact form.
void appendJsonNumber(std::string& out, double v);
// A JSON string literal; the text is taken to be UTF-8 already.
void appendJsonString(std::string& out, std::string_view text);
PlayableEntryState entryStateFromJson(const nlohmann::json& json);

} // namespace vrw::world
