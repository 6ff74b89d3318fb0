#pragma once

// What happens when a moving item overlaps another: playables die on deadly things, pass
// through portals, take pickups and stop walking in; sliding items are kicked and stopped;
// controls respond; the out-of-bounds slab resets or deletes; disappearing items burst into
// bubbles. Also the teleporter pads and the bursting of hush puppies when Quib arrives.
#include "mechanics/mechanic_table.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <string>
#include <vector>

namespace vrw::mechanics {

// The touch dispatcher: every move of play passes it to the resolver.
void dispatchTouch(const TouchEvent& event);

// The item leaves the room and every block of it becomes a burst of bubbles.
void vanish(world::Item& item, world::Room& room, world::GameState& gameState);
// Every hush puppy of the room bursts; called whenever Quib or quibdorl is placed in a room.
void vanishHushPuppies(world::Room& room, world::GameState& gameState);

// A playable takes a pickup (touching it, standing on it, or the pickup landing on it).
void collectPickup(const TouchEvent& event);
// The rising text a pickup leaves: id "floatingText-" and the source's id, over its centre,
// for 3000 ms. A text of the same id is replaced.
world::Item& addFloatingText(world::Room& room, const world::Item& source,
                             std::vector<std::string> lines);

// Every playable, every step: stepping on an active teleporter with jump, the 720 ms out and
// in phases, the room change between them.
void teleportingMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
// Whether the item is a teleporter that works now (its store value, if it names one, is true).
bool isActiveTeleporter(const world::Item& item, const world::GameState& gameState);

// A crown pickup's sparkles, from its item step.
void crownSparkle(StepContext& ctx, world::Item& crown);

// Fills the dispatcher, pickup, vanish and sparkle hooks and the teleporting slot.
void addTouchMechanics(MechanicTable& table);

} // namespace vrw::mechanics
