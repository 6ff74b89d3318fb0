#include "mechanics/riders.hpp"

#include "world/item_sets.hpp"

#include <algorithm>

namespace vrw::mechanics {

using world::Item;
using world::Room;
using world::Xyz;

void addLatentMovement(Item& item, const Room& room, const Xyz& displacement, double durationMs,
                       double delayMs) {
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
      const double active = std::min(e.endAtRoomTime, now) - std::max(e.startAtRoomTime, stepStart);
      if (active > 0) {
        out.push_back(LatentSlice{e.velocity * active, e.fromStandingOn});
      }
      remove = e.endAtRoomTime <= now;
    }
    if (!remove) {
      if (kept != i) {
        entries[kept] = std::move(e);
      }
      ++kept;
    }
  }
  entries.resize(kept);
}

void snapshotBoxes(Room& room, BoxSnapshot& out, bool idsKnown) {
  std::size_t n = 0;
  for (Item& item : room.items) {
    if (n == out.size()) {
      out.emplace_back();
    }
    BoxSnapshotEntry& e = out[n++];
    if (!idsKnown || e.item != &item) {
      e.item = &item;
      e.id.assign(item.id);
    }
    e.box = item.state.box;
    e.type = item.type;
  }
  out.resize(n);
}

void carryRiders(Room& room, const BoxSnapshot& start, double stepMs, double progressionAtStart) {
  // Items that existed at the start keep their relative order, and new ones come after them, so
  // one forward walk over the snapshot finds every start box.
  std::size_t cursor = 0;
  for (Item& support : room.items) {
    if (support.state.movedOrResizedOnProgression <= progressionAtStart ||
        support.state.stoodOnBy.empty()) {
      continue;
    }
    std::size_t found = cursor;
    while (found < start.size() && start[found].item != &support) {
      ++found;
    }
    if (found == start.size() || start[found].id != support.id) {
      continue; // added during the step
    }
    cursor = found + 1;
    Xyz displacement = world::positionOf(support.state.box) - world::positionOf(start[found].box);
    displacement.z = 0;
    if (displacement.x == 0 && displacement.y == 0) {
      continue;
    }
    for (const std::string& standerId : support.state.stoodOnBy) {
      if (Item* stander = room.items.find(standerId)) {
        addLatentMovement(*stander, room, displacement, stepMs);
      }
    }
  }
}

} // namespace vrw::mechanics
