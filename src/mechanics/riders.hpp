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

// The box of every item at the start of a step, kept for the rider pass.
struct BoxSnapshotEntry {
  world::Item* item = nullptr;
  std::string id; // the address alone could be reused by an item added in the step
  world::Box box;
  world::ItemType type = world::ItemType::block;
};
using BoxSnapshot = std::vector<BoxSnapshotEntry>;

// Fills the snapshot in room order, reusing its storage. With `idsKnown` (the room has lost no
// item since the last snapshot), an entry that still points at the same item keeps its id.
void snapshotBoxes(world::Room& room, BoxSnapshot& out, bool idsKnown = false);

// After a step: every support that existed at the start, moved in the step and has standers
// passes its horizontal displacement on to them as latent movements.
void carryRiders(world::Room& room, const BoxSnapshot& start, double stepMs,
                 double progressionAtStart);

} // namespace vrw::mechanics
