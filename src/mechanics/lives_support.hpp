#pragma once

// What deaths and room changes share: the bag emptied where its carrier stands, the snapshot
// put back, rooms built afresh around the characters, and the events and saves (quietly
// skipped when play runs without a host).
#include "mechanics/play_host.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <memory>
#include <vector>

namespace vrw::mechanics::lives {

// Dorl's (or quibdorl's dorl part's) carried item goes into the room at the carrier's
// position; nothing is carried out of a room or past a death.
void dropCarried(world::Room& room, world::Item& carrier);

// The snapshot of entering the room put back into a playable that is out of any room.
// `keepSize` keeps the item's extents (a joined item taking a single character's snapshot).
void restoreEntryState(world::Item& playable, const world::PlayableEntryState& entry,
                       bool keepSize = false);

// The room built afresh from the campaign (current pickups, scrolls and planets) with the
// characters added; hush puppies burst if Quib is among them. Without a host the old room is
// kept and the characters put back into it.
std::shared_ptr<world::Room> rebuildRoom(world::GameState& gameState,
                                         const std::shared_ptr<world::Room>& room,
                                         std::vector<world::Item> characters);

bool carriesQuib(world::ItemType character);

void raise(const world::GameState& gameState, const state::Action& action);
void save(const world::GameState& gameState);

} // namespace vrw::mechanics::lives
