/*
 * Replaces items that leave a room with bursts of bubbles, and throws occasional sparkles off a
 * crown. An item is removed first, and the removed copy then says how many blocks it spanned, so
 * that one bubbles item can be placed per block. Burst lengths, sparkle timing and sparkle
 * positions are drawn from hashes of ids and room time rather than from a random generator.
 */
#include "mechanics/touch_handlers.hpp"

#include "mechanics/playable_control.hpp"

#include "world/hashes.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr double burstMs = 720;
constexpr double crownSparklesPerSecond = 0.5;

// How many blocks the item spans on each axis: its times, or for a wall its tiles along its run.
Xyz blockCounts(const Item& item) {
  // A wall with no tiles still counts as one block, so it leaves a burst too. Three tiles with a
  // non-zero direction.y give {3, 1, 1}; otherwise the run is along y.
  if (const auto* wall = item.configIf<world::WallConfig>()) {
    const double tiles = wall->tiles.empty() ? 1 : static_cast<double>(wall->tiles.size());
    const bool alongX = wall->direction.y != 0;
    return alongX ? Xyz{tiles, 1, 1} : Xyz{1, tiles, 1};
  }
  return world::timesOf(item.config).orOne();
}

world::BubblesWas whatVanished(const Item& item) {
  switch (item.type) {
  case ItemType::pickup: {
    const auto* c = item.configIf<world::PickupConfig>();
    return {"pickup", c ? std::optional<std::string>(c->gives) : std::nullopt};
  }
  case ItemType::hushPuppy: return {"hushPuppy", std::nullopt};
  case ItemType::firedDoughnut: return {"firedDoughnut", std::nullopt};
  default: return {"disappearing", std::nullopt};
  }
}

void addBubbles(Room& room, const std::string& partKey, const Xyz& centre,
                const world::BubblesWas& was) {
  Item bubbles;
  bubbles.id = "bubbles/" + partKey;
  bubbles.type = ItemType::bubbles;
  bubbles.config = world::BubblesConfig{"white", was};
  const Xyz size = world::singleBlockSize(bubbles.type, bubbles.config);
  bubbles.state = world::initialState(bubbles.type, bubbles.id, bubbles.config,
                                      world::boxFromPositionAndSize(centre - size * 0.5, size));
  // Varying the lifetime by part key keeps the blocks of one item from popping together: a hash of
  // 0 gives 540 ms, a hash of 1 gives 900 ms.
  bubbles.state.expires = room.roomTime + burstMs * (0.75 + 0.5 * world::stringHash(partKey));
  world::applyShadowFields(bubbles);
  // Ids repeat when an item with the same id vanishes again, so leftover bubbles make way for the
  // new burst.
  if (room.items.contains(bubbles.id)) {
    world::removeItemFromRoom(room, bubbles.id);
  }
  world::addItemToRoom(room, std::move(bubbles));
}

// Unique within the room, as the playables' trail particles are named.
} // namespace

void vanish(Item& item, Room& room, world::GameState&) {
  const std::string id = item.id; // the item goes with its id
  // From here on read gone, not item, whose place in the room has been given up.
  const Item gone = world::removeItemFromRoom(room, id);
  const Xyz counts = blockCounts(gone);
  const Xyz half = world::singleBlockSize(gone.type, gone.config) * 0.5;
  const Xyz origin = world::positionOf(gone.state.box);
  const world::BubblesWas was = whatVanished(gone);
  for (int o = 0; o < counts.x; ++o) {
    for (int s = 0; s < counts.y; ++s) {
      for (int c = 0; c < counts.z; ++c) {
        const std::string partKey =
            gone.id + "/" + std::to_string(o) + "," + std::to_string(s) + "," + std::to_string(c);
        const Xyz offset{16.0 * o, 16.0 * s, 12.0 * c};
        addBubbles(room, partKey, origin + offset + half, was);
      }
    }
  }
}

// Ids are gathered first because vanish removes from and adds to room.items, which must not change
// under the loop.
void vanishHushPuppies(Room& room, world::GameState& gameState) {
  std::vector<std::string> ids;
  for (const Item& item : room.items) {
    if (item.type == ItemType::hushPuppy) {
      ids.push_back(item.id);
    }
  }
  for (const std::string& id : ids) {
    if (Item* puppy = room.items.find(id)) {
      vanish(*puppy, room, gameState);
    }
  }
}

void crownSparkle(StepContext& ctx, Item& crown) {
  Room& room = ctx.room;
  const double h = world::numberHash(crown.hash + room.roomTime);
  // The chance grows with the frame time: a 16 ms step passes for hashes below 0.008.
  if (!(h < ctx.deltaMS / 1000 * crownSparklesPerSecond)) {
    return;
  }
  const double r = world::numberHash(h);
  const double i = world::numberHash(r);
  const double a = world::numberHash(i);
  const double o = world::numberHash(a);
  // One of the block's faces: the chosen axis sits on the face, the other two spread over it.
  const int axis = static_cast<int>(std::floor(r * 3));
  // With r = 0.5 the axis is 1, so y stays at 0 while x and z spread. Axis 2 picks the top face,
  // at z = 12.
  const Xyz position = world::positionOf(crown.state.box) +
                       Xyz{axis == 0 ? 0 : 16 * i, axis == 1 ? 0 : 16 * a, axis == 2 ? 12 : 12 * o};
  addParticle(room, crown, "crown", position);
}

} // namespace vrw::mechanics
