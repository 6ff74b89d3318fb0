#pragma once

// Riders follow the horizontal motion of what they stand on, 80 ms later and at the same rate,
// through latent movements consumed slice by slice in their own steps.
#include "world/geometry.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics {

inline constexpr double riderDelayMs = 80;

// Appends a displacement to be applied evenly from `delayMs` to `delayMs + durationMs` from now,
// for as long as the item keeps its current support.
void addLatentMovement(world::Item& item, const world::Room& room, const world::Xyz& displacement,
                       double durationMs, double delayMs = riderDelayMs);

struct LatentSlice {
  world::Xyz displacement;
  std::optional<std::string> mover; // the support the movement came from
};

// The slices due in the step that ended at the room's current time and lasted `stepMs`; spent
// and orphaned entries are dropped. Clears and fills `out`.
void takeLatentSlices(world::Item& item, const world::Room& room, double stepMs,
                      std::vector<LatentSlice>& out);

// After an item's share of the tidy passes: a support that was in the room when the step began,
// moved in it and has standers passes its horizontal displacement on to them as latent
// movements.
void carryRidersOf(world::Room& room, const world::RoomItems::Active& support, double stepMs,
                   double progressionAtStart);

} // namespace vrw::mechanics
