/*
 * Passes a support's sideways motion on to the items standing on it, late and spread over time. At
 * the end of a room step carryRidersOf queues an entry for each stander, and in later steps
 * takeLatentSlices turns the entries into displacements that the room step applies as moves.
 */
#include "mechanics/riders.hpp"

#include "world/item_sets.hpp"

#include <algorithm>

namespace vrw::mechanics {

using world::Item;
using world::Room;
using world::Xyz;

void addLatentMovement(Item& item, const Room& room, const Xyz& displacement, double durationMs,
                       double delayMs) {
  // The duration must not be zero, as it divides the displacement: 0.8 units over 8 ms is stored
  // as 0.1 per ms.
  item.state.latentMovement.push_back(world::LatentMovement{
      room.roomTime + delayMs, room.roomTime + durationMs + delayMs,
      Xyz{displacement.x / durationMs, displacement.y / durationMs, displacement.z / durationMs},
      item.state.standingOnItemId});
}

void takeLatentSlices(Item& item, const Room& room, double stepMs, std::vector<LatentSlice>& out) {
  out.clear();
  auto& entries = item.state.latentMovement;
  if (entries.empty()) {
    return;
  }
  const double now = room.roomTime;
  const double stepStart = now - stepMs;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    world::LatentMovement& e = entries[i];
    bool remove = false;
    if (e.startAtRoomTime > now) {
      remove = false; // not begun
    } else if (e.endAtRoomTime <= stepStart || item.state.standingOnItemId != e.fromStandingOn) {
      remove = true; // over, or the rider has left that support
    } else {
      // The overlap of entry and step. An entry from 100 to 108 gives 4 ms to the step from 96 to
      // 104 and its last 4 ms to the step from 104 to 112.
      const double active = std::min(e.endAtRoomTime, now) - std::max(e.startAtRoomTime, stepStart);
      if (active > 0) {
        out.push_back(LatentSlice{e.velocity * active, e.fromStandingOn});
      }
      remove = e.endAtRoomTime <= now;
    }
    // Kept entries slide down in order over removed ones.
    if (!remove) {
      if (kept != i) {
        entries[kept] = std::move(e);
      }
      ++kept;
    }
  }
  entries.resize(kept);
}

void carryRidersOf(Room& room, const world::RoomItems::Active& start, double stepMs,
                   double progressionAtStart) {
  const Item& support = *start.item;
  if (!start.atStart || support.state.movedOrResizedOnProgression <= progressionAtStart ||
      support.state.stoodOnBy.empty()) {
    return;
  }
  Xyz displacement = world::positionOf(support.state.box) - world::positionOf(start.startBox);
  displacement.z = 0;
  if (displacement.x == 0 && displacement.y == 0) {
    return;
  }
  for (const std::string& standerId : support.state.stoodOnBy) {
    if (Item* stander = room.items.find(standerId)) {
      addLatentMovement(*stander, room, displacement, stepMs);
    }
  }
}

} // namespace vrw::mechanics
