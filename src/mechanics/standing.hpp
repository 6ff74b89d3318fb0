#pragma once

// Who stands on whom, with a short grace after stepping off an edge. `standOn` and
// `stopStanding` (room.hpp) and `isStandingOn` and `findSupport` (room_loading.hpp) live with
// the room; this adds what play needs on top.
#include "mechanics/item_watch.hpp"
#include "mechanics/mechanic_table.hpp"
#include "world/item.hpp"
#include "world/room.hpp"
#include "world/room_loading.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vrw::mechanics {

// How long after stepping off an edge the old support still counts for jumping and walking.
inline constexpr double standingGraceMs = 1000.0 / 12.0;

// The support that counts for jumping and walking: the current one, else for an item that has
// not jumped the one it left less than 83⅓ ms ago, if still in the room. Null for neither.
world::Item* supportWithGrace(world::Room& room, const world::Item& item);
// The current support (no grace), or null.
world::Item* standingOn(world::Room& room, const world::Item& item);
// The same inside a step: the several mechanics of one item share one lookup.
world::Item* supportOf(StepContext& ctx, const world::Item& item);

// Which item each stander stood on when its room was last tidied, so that a step finds
// supports without a search by id. Its entries hold while nothing has left the room.
class SupportCache {
public:
  // Keeps what it knows when `owner` holds the room it knows and nothing has left that room
  // since; otherwise starts empty for it.
  void prepare(const std::shared_ptr<world::Room>& owner);
  void record(const world::Item& stander, world::Item& support);
  // The stander's support if recorded and still the one it names; null: look it up.
  world::Item* find(const world::Room& room, const world::Item& stander) const;

private:
  struct Slot {
    const world::Item* stander = nullptr;
    world::Item* support = nullptr;
    std::uint32_t generation = 0;
  };
  std::size_t slotOf(const world::Item* stander) const;
  void grow();

  RoomSince room_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::uint32_t generation_ = 0; // slots of other generations are empty
};

// After a step: every stander that no longer rests on its support stops standing and takes the
// best support it now has, if any. Fails with "could not update standing on for item "
// followed by the support's id in double quotes, with the cause. With a prepared cache, the
// supports are looked up in it and recorded in it.
struct StandingBuffers {
  struct Link {
    world::Item* stander;
    world::Item* support; // null: not in the room
  };
  std::vector<world::Item*> candidates;
  std::vector<Link> links;
};
void refreshStanding(world::Room& room, StandingBuffers& buffers, SupportCache* cache = nullptr);
void refreshStanding(world::Room& room);

} // namespace vrw::mechanics
