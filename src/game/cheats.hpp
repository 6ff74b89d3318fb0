#pragma once

// What the cheats panel does to a running game, kept apart from its drawing so that it runs
// headless: the fixed rooms and the room search, summoning items, poking lives and the state
// dumps. Every change goes through the ordinary room and item operations.
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::game {

struct FixedRoom {
  std::string_view label;
  std::string_view roomId;
};

// The buttons under the room select, in order.
const std::vector<FixedRoom>& fixedRooms();
// Those whose rooms the campaign has (a missing room hides its button).
std::vector<FixedRoom> fixedRoomsIn(const world::Campaign& campaign);
// Natural order: runs of digits compare as numbers ("room2" before "room10").
bool naturalLess(std::string_view a, std::string_view b);
// The campaign's room ids containing `text` (any case), in natural order; every room for an
// empty text.
std::vector<std::string> searchRooms(const world::Campaign& campaign, std::string_view text);

struct SummonableItem {
  std::string label;
  world::JsonItem item;
};
// The summon buttons, in order. The ski head's style alternates with the counter, a choice that
// replays the same way.
std::vector<SummonableItem> summonableItems(int counter = 0);

// How far above the character a summoned item is built: two blocks.
inline constexpr double summonHeight = 24;

// Builds the item as room loading would, two blocks above the current character in its room,
// its id "summoned" + the counter; returns the ids of what it became. Fails with "no current
// character to summon an item above" when the current character is in no room.
std::vector<std::string> summonItem(world::GameState& gameState, const world::JsonItem& item,
                                    int counter);

// Makes the character current and, when it is in another room, brings it by level select into
// the room of the character current before. Quibdorl: Quib and Dorl are first brought to
// "finalroom" and joined there. What cannot be done is told to `log` and nothing changes.
void summonCharacter(world::GameState& gameState, world::CharacterName character,
                     const std::function<void(const std::string&)>& log);

// Adds delta to the current character's lives (both parts of quibdorl); unlimited stays
// unlimited. No bounds.
void pokeLives(world::GameState& gameState, double delta);

// The state dumps of "write to console", indented by 2: the text to log and to copy.
std::string gameStateDump(const world::GameState& gameState);
// "no current room" when there is none.
std::string roomJsonDump(const world::GameState& gameState);
std::string roomStateDump(const world::GameState& gameState);
// The spatial index of the current room, or "no current room".
std::string spatialIndexDump(const world::GameState& gameState);
// "no playable item" when there is none.
std::string playableDump(const world::GameState& gameState);

} // namespace vrw::game
