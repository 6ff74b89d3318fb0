#pragma once

// Monsters and moving platforms: when they start (activation), how they move (the patterns),
// how they turn when they bump into things, and the doughnut that stops a monster for good.
#include "mechanics/mechanic_table.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

namespace vrw::mechanics {

// The playable a monster goes for; null when none qualifies.
world::Item* nearestPlayable(const world::Box& box, world::Room& room);

// Item mechanics of every monster and moving platform, in this order.
void activationMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void monsterMovementMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);

// Touch handlers the dispatcher calls: a monster or moving platform moved into something; a
// fired doughnut and a monster touched (either moving).
void bumpResponse(const TouchEvent& event);
void doughnutHit(const TouchEvent& event);

// When a monster has just been activated while standing on a toaster, the toaster goes off.
void disableToasterUnder(world::Item& monster, world::Room& room);

// Fills the activation and movement slots of monsters and moving platforms.
void addMonsterMechanics(MechanicTable& table);

} // namespace vrw::mechanics
