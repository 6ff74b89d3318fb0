#pragma once

// Deaths and lives (shared between the two characters), the world put back after a death,
// moving from room to room (doors, floor and ceiling openings, teleporters, level select),
// reaching freedom and the end of the game.
#include "mechanics/frame_driver.hpp" // deathDurationMs
#include "mechanics/mechanic_table.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <string>
#include <string_view>

namespace vrw::mechanics {

inline constexpr double recentDeathMs = 1500;

enum class RoomChangeType { portal, teleport, levelSelect };

// Whether the character died less than 1500 ms ago by its own game time (quibdorl: its quib
// part's).
bool isRecentlyDead(const world::Item& playable);

// A playable touched something deadly or stands on a hazard: its death starts.
void killPlayable(const TouchEvent& event);
// The end of a death: the playable (already out of its room) loses a life.
void loseLife(world::GameState& gameState, world::Item& playable);
// Out of bounds: put back at its entry state without losing a life. The playable may still
// be in its room; it is then taken out and a new item put back, so references to it go stale.
void resetPlayable(world::GameState& gameState, world::Item& playable);

// Moves the playable (the current character when null) to another room, or within the same
// room for a teleport; returns the room it is now in. Going to another room, the playable
// becomes a new item there (look it up again); within the room it stays the same object.
world::Room& changeCharacterRoom(world::GameState& gameState, std::string_view toRoomId,
                                 RoomChangeType changeType, const world::Item* source,
                                 world::Item* playable = nullptr);

// The playable walked into a portal to "$$final".
void reachFreedom(world::GameState& gameState, world::Room& room, world::Item& playable);

// Rebuilds the game from the stored reincarnation point after all lives were lost; raises
// reincarnationAccepted. Fails when there is no point.
void acceptReincarnation(world::GameState& gameState);

// A cheat start: the character goes to the room as by level select (nothing when it is there
// already). Fits world::GameStartOptions::levelSelect.
void levelSelectStart(world::GameState& gameState, world::CharacterName c,
                      const std::string& roomId);

// Fills the killPlayable and loseLife hooks.
void addLivesAndRoomsMechanics(MechanicTable& table);

} // namespace vrw::mechanics
