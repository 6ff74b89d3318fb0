#include "mechanics/room_step.hpp"

#include "core/error.hpp"
#include "mechanics/item_watch.hpp"
#include "mechanics/riders.hpp"
#include "mechanics/speeds.hpp"
#include "mechanics/standing.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vrw::mechanics {

using world::Box;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

// The room step's reusable buffers.
struct StepBuffers {
  struct Actor {
    Item* item = nullptr;
    std::string id; // the address alone could be reused by an item added in the step
  };
  std::array<std::vector<Actor>, 5> byPriority;
  std::vector<std::string> expired;
  MechanicResults results;
  std::vector<LatentSlice> slices;
  StandingBuffers standing;
  SupportCache supports;
  RoomSince actorsTaken; // the room of the actors' ids
};

struct Physics::Scratch {
  MoveScratch move;
  StepBuffers buffers;
};

Physics::Physics(MechanicTable table)
    : table_(std::move(table)), scratch_(std::make_unique<Scratch>()) {}
Physics::~Physics() = default;

MoveScratch& Physics::moveScratch() { return scratch_->move; }

int tickPriority(ItemType type) {
  switch (type) {
  case ItemType::lift: return -4;
  case ItemType::quib:
  case ItemType::dorl: return -3;
  case ItemType::monster: return -2;
  case ItemType::block:
  case ItemType::deadlyBlock:
  case ItemType::wall:
  case ItemType::floor: return 1;
  default: return 0;
  }
}

namespace {

std::size_t priorityBucket(ItemType type) {
  switch (tickPriority(type)) {
  case -4: return 0;
  case -3: return 1;
  case -2: return 2;
  case 0: return 3;
  default: return 4;
  }
}

bool movesByVelocity(const Item& item) {
  return world::isFreeItem(item) || item.type == ItemType::lift ||
         item.type == ItemType::firedDoughnut;
}

// Items of other kinds do nothing in a step: no mechanics, no velocities, nothing to stand on.
bool mayAct(ItemType type, const MechanicTable& table) {
  return world::isFreeItemType(type) || type == ItemType::lift || type == ItemType::firedDoughnut ||
         !table.mechanicsOf(type).empty();
}

static_assert(world::itemTypeCount <= 64);
using TypeMask = std::uint64_t;

TypeMask actingTypes(const MechanicTable& table) {
  TypeMask mask = 0;
  for (std::size_t t = 0; t < world::itemTypeCount; ++t) {
    if (mayAct(static_cast<ItemType>(t), table)) {
      mask |= TypeMask{1} << t;
    }
  }
  return mask;
}

bool inMask(TypeMask mask, ItemType type) { return (mask >> static_cast<std::size_t>(type)) & 1; }

bool byTypeAllows(const world::Disappearing& rule, ItemType type) {
  return !rule.byType ||
         std::find(rule.byType->begin(), rule.byType->end(), type) != rule.byType->end();
}

void advancePlayableClocks(world::GameState& gameState, Room& room, double stepMs) {
  const ItemType current = gameState.currentCharacterName;
  Item* playable = room.items.find(world::itemTypeName(current));
  if (!playable) {
    return;
  }
  if (current == ItemType::quibdorl) {
    for (ItemType part : {ItemType::quib, ItemType::dorl}) {
      if (auto* record = world::characterRecord(*playable, part)) {
        record->gameTime += stepMs;
      }
    }
    return;
  }
  if (auto* record = world::characterRecord(*playable, current)) {
    record->gameTime += stepMs;
  }
  const ItemType other = world::otherCharacter(current);
  if (world::roomOf(gameState, other) == &room) {
    if (Item* otherItem = room.items.find(world::itemTypeName(other))) {
      if (auto* record = world::characterRecord(*otherItem, other)) {
        record->gameTime += stepMs;
      }
    }
  }
}

// Only active items can expire: an item goes to sleep only without an expiry, and the items
// given one later (the dying playables) never sleep. Notes the start of the step as it looks.
std::size_t findExpired(Room& room, StepBuffers& buffers) {
  room.items.noteStepStart();
  std::size_t n = 0;
  for (const world::RoomItems::Active& a : room.items.active()) {
    const Item& item = *a.item;
    if (item.state.expires && *item.state.expires < room.roomTime) {
      if (n == buffers.expired.size()) {
        buffers.expired.emplace_back();
      }
      buffers.expired[n++].assign(item.id);
    }
  }
  return n;
}

void removeExpired(world::GameState& gameState, Room& room, const MechanicTable& table,
                   StepBuffers& buffers, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!room.items.contains(buffers.expired[i])) {
      continue;
    }
    Item removed = world::removeItemFromRoom(room, buffers.expired[i]);
    if (world::isPlayable(removed) && table.hooks.loseLife) {
      table.hooks.loseLife(gameState, removed);
    }
  }
}

bool isCrown(const Item& item) {
  const auto* c = item.configIf<world::PickupConfig>();
  return item.type == ItemType::pickup && c && c->gives == "crown";
}

// Step 1 of the item step: hazards underfoot, and deadly things standing on a playable.
void standingHazards(Item& item, StepContext& ctx) {
  if (!ctx.table.hooks.killPlayable) {
    return;
  }
  Item* support = supportOf(ctx, item);
  if (!support) {
    return;
  }
  const Xyz down{0, 0, -1};
  if (world::isPlayable(item) && (world::isDeadly(*support) || support->type == ItemType::spikes)) {
    ctx.table.hooks.killPlayable(
        TouchEvent{item, *support, down, ctx.gameState, ctx.deltaMS, ctx.room, ctx.input});
  } else if (world::isDeadly(item) && world::isPlayable(*support)) {
    ctx.table.hooks.killPlayable(
        TouchEvent{*support, item, down, ctx.gameState, ctx.deltaMS, ctx.room, ctx.input});
  }
}

// Step 3: pickups taken by standing, and disappearing supports. False if the item is gone.
bool standingContacts(Item& item, std::string_view id, StepContext& ctx) {
  Room& room = ctx.room;
  const MechanicHooks& hooks = ctx.table.hooks;
  const ItemWatch watch(room);
  Item* support = supportOf(ctx, item);
  if (!support) {
    return true;
  }
  if (hooks.collectPickup) {
    if (world::isPlayable(item) && support->type == ItemType::pickup) {
      hooks.collectPickup(ctx, item, *support);
    } else if (item.type == ItemType::pickup && world::isPlayable(*support)) {
      hooks.collectPickup(ctx, *support, item);
    }
    if (!watch.present(&item, id)) {
      return false;
    }
    support = supportOf(ctx, item);
    if (!support) {
      return true;
    }
  }
  if (!hooks.vanish) {
    return true;
  }
  const ItemType supportType = support->type;
  if (support->state.disappearing && byTypeAllows(*support->state.disappearing, item.type)) {
    hooks.vanish(ctx, *support);
    if (!watch.present(&item, id)) {
      return false;
    }
  }
  const auto& own = item.state.disappearing;
  if (own && own->on == "touch" && byTypeAllows(*own, supportType)) {
    hooks.vanish(ctx, item);
    return watch.present(&item, id);
  }
  return true;
}

void itemStepImpl(Item& item, std::string_view id, StepContext& ctx, StepBuffers& buffers) {
  Room& room = ctx.room;
  const double stepMs = ctx.deltaMS;
  const ItemWatch watch(room);

  standingHazards(item, ctx);
  if (!watch.present(&item, id)) {
    return;
  }

  MechanicResults& results = buffers.results;
  results.clear();
  for (Mechanic mechanic : ctx.table.mechanicsOf(item.type)) {
    mechanic(item, ctx, results);
    if (!watch.present(&item, id)) {
      return;
    }
  }

  if (!standingContacts(item, id, ctx)) {
    return;
  }

  Xyz movement;
  bool direct = false;
  const bool takesVelocities = world::isFreeItem(item) || item.type == ItemType::lift;
  for (MechanicResult& result : results) {
    if (result.movementType == MovementType::position) {
      movement += result.posDelta;
      direct = true;
    } else if (result.movementType == MovementType::vel && takesVelocities) {
      result.vels.applyTo(item.state.vels);
    }
    if (result.stateDelta) {
      result.stateDelta(item);
    }
  }
  results.clear();
  if (movesByVelocity(item)) {
    movement += item.state.vels.sum() * stepMs;
  }

  if (isCrown(item) && ctx.table.hooks.crownSparkle) {
    ctx.table.hooks.crownSparkle(ctx, item);
    if (!watch.present(&item, id)) {
      return;
    }
  }

  if (!direct) {
    if (const auto cap = speedCapOf(item)) {
      const double v = std::sqrt(movement.x * movement.x + movement.y * movement.y) /
                       std::max(stepMs, world::epsilon);
      if (v > *cap) {
        movement.x *= *cap / v;
        movement.y *= *cap / v;
      }
    }
  }

  const auto move = [&](const Xyz& delta) {
    moveItem({.subjectItem = item,
              .posDelta = delta,
              .gameState = ctx.gameState,
              .room = room,
              .deltaMS = stepMs,
              .onTouch = ctx.onTouch,
              .scratch = &ctx.moveScratch,
              .input = ctx.input});
  };
  if (movement.x != 0 || movement.y != 0 || movement.z != 0) {
    move(movement);
  }

  // The move may have taken the item out of the room (a door, freedom, a reset): look first.
  if (!watch.present(&item, id) || !world::isFreeItem(item) || item.state.latentMovement.empty()) {
    return;
  }
  takeLatentSlices(item, room, stepMs, buffers.slices);
  for (const LatentSlice& slice : buffers.slices) {
    if (!watch.present(&item, id)) {
      return;
    }
    const Xyz& d = slice.displacement;
    markActedOn(item, room,
                slice.mover ? std::optional<std::string_view>(*slice.mover) : std::nullopt,
                d.x != 0 || d.y != 0, d.z != 0);
    move(d);
  }
}

// Most boxes sit on whole units; this answers that without the rounding library calls.
bool isWhole(double v) {
  return !(std::abs(v) < 4.0e15) || v == static_cast<double>(static_cast<std::int64_t>(v));
}

bool wholePosition(const Box& b) { return isWhole(b.x) && isWhole(b.y) && isWhole(b.z); }

// Near-integer snapping and the riders in one walk: an item's snap changes nothing another
// item's riders depend on. Sleeping items were snapped before they fell asleep and have not
// moved since.
void snapAndCarryRiders(Room& room, double stepMs, double progressionAtStart) {
  const auto& active = room.items.active();
  for (std::size_t i = 0; i < active.size(); ++i) {
    Item& item = *active[i].item;
    Box box = item.state.box;
    if (!wholePosition(box) && world::snapNearIntegers(box)) {
      world::moveItemTo(room, item, world::positionOf(box));
    }
    carryRidersOf(room, active[i], stepMs, progressionAtStart);
  }
}

// What a quiet item does in a step: nothing, until something moves it, stands on it or
// changes its state through the room. What emitters made stays awake for them to count.
bool restsAsleep(const Item& item, TypeMask acting) {
  return !inMask(acting, item.type) && !item.state.expires && !item.state.standingOnItemId &&
         item.state.stoodOnBy.empty() && !item.state.createdByEmitter;
}

// Items that nothing pushed, carried or drove this step settle on whole units, unless the
// rounded place is taken.
void snapToWholeUnits(Room& room) {
  const world::SpatialIndex& index = world::spatialIndexOf(room);
  const auto& active = room.items.active();
  for (std::size_t i = 0; i < active.size(); ++i) {
    Item& item = *active[i].item;
    if (!world::isFreeItem(item)) {
      continue;
    }
    const auto& acted = item.state.actedOnAt;
    const bool actedNow = acted.roomTime == room.roomTime;
    if (actedNow && acted.actedInXY) {
      continue;
    }
    const bool zFree = !(actedNow && acted.actedInZ);
    const Box& box = item.state.box;
    if (isWhole(box.x) && isWhole(box.y) && (!zFree || isWhole(box.z))) {
      continue;
    }
    const Xyz target{world::roundHalfUp(box.x), world::roundHalfUp(box.y),
                     zFree ? world::roundHalfUp(box.z) : box.z};
    if (target.x == box.x && target.y == box.y && target.z == box.z) {
      continue;
    }
    const Box moved =
        world::boxWithPositionAndSizeOf(world::boxFromPositionAndSize(target, {}), box);
    const bool blocked = index.forEachCandidate(moved, &item, [&](const Item& other) {
      return world::boxesOverlap(moved, other.state.box) && world::isSolid(other, item);
    });
    if (!blocked) {
      world::moveItemTo(room, item, target);
    }
  }
}

// Every item that may act, by tick priority and then in room order. With `idsKnown` (the room
// has lost no item since the last step), an actor at the same place keeps its id.
void collectActors(Room& room, TypeMask acting, StepBuffers& buffers, bool idsKnown) {
  std::array<std::size_t, 5> counts{};
  for (const world::RoomItems::Active& a : room.items.active()) {
    const ItemType type = a.item->type;
    if (!inMask(acting, type)) {
      continue;
    }
    const std::size_t b = priorityBucket(type);
    auto& bucket = buffers.byPriority[b];
    if (counts[b] == bucket.size()) {
      bucket.emplace_back();
    }
    StepBuffers::Actor& actor = bucket[counts[b]++];
    if (!idsKnown || actor.item != a.item) {
      actor.item = a.item;
      actor.id.assign(a.id);
    }
  }
  for (std::size_t b = 0; b < counts.size(); ++b) {
    buffers.byPriority[b].resize(counts[b]);
  }
}

void actInTickOrder(StepContext& ctx, StepBuffers& buffers, ItemType current) {
  Room& room = ctx.room;
  const std::string_view currentId = world::itemTypeName(current);
  const ItemWatch watch(room);
  if (!room.items.contains(currentId)) {
    return;
  }
  for (const auto& bucket : buffers.byPriority) {
    for (const StepBuffers::Actor& entry : bucket) {
      // The rest of the room does not act once the current character has died, left or
      // reached freedom; each of those takes an item out of this room first.
      if (!watch.nothingLeft() && (ctx.gameState.characterRooms[current].get() != &room ||
                                   !room.items.contains(currentId))) {
        return;
      }
      if (!watch.present(entry.item, entry.id)) {
        continue;
      }
      try {
        itemStepImpl(*entry.item, entry.id, ctx, buffers);
      } catch (...) {
        core::rethrowWithContext("error caught while ticking item \"" + entry.id + "\"");
      }
    }
  }
}

} // namespace

void itemStep(Item& item, StepContext& ctx) {
  StepBuffers local;
  StepBuffers& buffers = ctx.buffers ? *ctx.buffers : local;
  const std::string id = item.id;
  itemStepImpl(item, id, ctx, buffers);
}

void roomStep(Physics& physics, world::GameState& gameState, double stepMs) {
  const ItemType current = gameState.currentCharacterName;
  // Held for the step: a room change inside it may drop the room from the game state.
  const std::shared_ptr<Room> held = gameState.characterRooms[current];
  if (!held) {
    return;
  }
  Room& room = *held;
  const MechanicTable& table = physics.table();
  StepBuffers& buffers = physics.scratch().buffers;
  const double progressionAtStart = room.progression;

  gameState.gameTime += stepMs;
  room.roomTime += stepMs;
  advancePlayableClocks(gameState, room, stepMs);

  // Expired items leave before the snapshot: the boxes are the same either way, and every item
  // of the snapshot is then in the room when the items start to act.
  const TypeMask acting = actingTypes(table);
  room.items.keepSleepersOf(acting);
  if (const std::size_t expired = findExpired(room, buffers)) {
    removeExpired(gameState, room, table, buffers, expired);
    // A death that ran out may have rebuilt the room or moved play elsewhere.
    if (gameState.characterRooms[gameState.currentCharacterName] != held) {
      return;
    }
    room.items.noteStepStart();
  }
  collectActors(room, acting, buffers, buffers.actorsTaken.unchanged(room));
  buffers.actorsTaken.note(held);

  StepContext ctx{gameState,
                  room,
                  stepMs,
                  table,
                  physics.scratch().move,
                  TouchHandler(table.hooks.dispatchTouch),
                  &buffers,
                  &buffers.supports};
  ctx.input = physics.input();
  actInTickOrder(ctx, buffers, current);
  if (table.hooks.trailParticles) {
    table.hooks.trailParticles(ctx);
  }
  buffers.supports.prepare(held);
  refreshStanding(room, buffers.standing, &buffers.supports);
  snapAndCarryRiders(room, stepMs, progressionAtStart);
  snapToWholeUnits(room);
  room.items.sleepWhere([&](const Item& item) { return restsAsleep(item, acting); });
}

int stepsForFrame(double frameMs) {
  if (!(frameMs > 0) || !std::isfinite(frameMs)) {
    return 1;
  }
  const double steps = std::ceil(frameMs / maxStepMs);
  return steps >= INT_MAX ? INT_MAX : std::max(1, static_cast<int>(steps));
}

void stepFrame(Physics& physics, world::GameState& gameState, double frameMs) {
  if (physics.table().hooks.swopInput) {
    physics.table().hooks.swopInput(gameState, physics.input());
  }
  const int steps = stepsForFrame(frameMs);
  const double stepMs = frameMs / steps;
  for (int i = 0; i < steps; ++i) {
    roomStep(physics, gameState, stepMs);
  }
}

} // namespace vrw::mechanics
