#include "mechanics/touch_handlers.hpp"

#include "core/log.hpp"
#include "mechanics/controls.hpp"
#include "mechanics/item_watch.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/monsters.hpp"
#include "mechanics/move_item.hpp"
#include "mechanics/playable_control.hpp"
#include "mechanics/speeds.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

// Below this the kick's exit vector is taken for no movement at all.
constexpr double kickMinExitSquared = 0.0001;
// A touch that backs the mover out mostly sideways to the line of centres is a glancing one.
constexpr double kickMinAlignment = 0.44;

bool byTypeAllows(const world::Disappearing& rule, ItemType type) {
  return !rule.byType ||
         std::find(rule.byType->begin(), rule.byType->end(), type) != rule.byType->end();
}

// Id buffers for the events being dispatched, one pair per level of nesting (handlers move
// items, whose touches dispatch again); reused, so a touch allocates nothing once warm. One
// set per thread, as simulations may run side by side; on one thread dispatches nest strictly,
// so simulations taking turns there never see each other's entries.
struct IdBuffers {
  std::vector<std::string> ids;
  std::size_t top = 0;
};
IdBuffers& idBuffers() {
  thread_local IdBuffers buffers;
  return buffers;
}

// The two items of an event, for telling after each handler whether both are still here.
class EventItems {
public:
  explicit EventItems(const TouchEvent& e)
      : mover_(&e.movingItem), touched_(&e.touchedItem), watch_(e.room), base_(idBuffers().top) {
    IdBuffers& b = idBuffers();
    if (b.ids.size() < base_ + 2) {
      b.ids.resize(base_ + 2);
    }
    b.ids[base_].assign(e.movingItem.id);
    b.ids[base_ + 1].assign(e.touchedItem.id);
    b.top = base_ + 2;
  }
  ~EventItems() { idBuffers().top = base_; }
  EventItems(const EventItems&) = delete;
  EventItems& operator=(const EventItems&) = delete;

  bool bothPresent() const {
    if (watch_.nothingLeft()) {
      return true;
    }
    const IdBuffers& b = idBuffers();
    return watch_.present(mover_, b.ids[base_]) && watch_.present(touched_, b.ids[base_ + 1]);
  }

private:
  const Item* mover_;
  const Item* touched_;
  ItemWatch watch_;
  std::size_t base_;
};

void portalHandler(Item& playable, Item& portal, const TouchEvent& event) {
  const auto& config = portal.configAs<world::PortalConfig>();
  const auto* p = world::playableState(playable);
  if (!(world::dot(config.direction, event.movementVector) > 0) || !p ||
      p->action == world::PlayableAction::death) {
    return;
  }
  if (config.toRoom == "$$final") {
    reachFreedom(event.gameState, event.room, playable);
    return;
  }
  changeCharacterRoom(event.gameState, config.toRoom, RoomChangeType::portal, &portal, &playable);
}

// The marker inside a doorway lies in the doorway itself for away and left doors, so touching it
// would leave the character there: the walk-in ends once it is clear of the doorway instead.
bool keepsAutoWalk(ItemType type) {
  return type == ItemType::floor || type == ItemType::doorLegs || type == ItemType::doorFrame ||
         type == ItemType::portal || type == ItemType::stopAutowalk;
}

void playableHandlers(Item& playable, Item& other, const TouchEvent& event) {
  const TouchEvent asPlayable{playable,        other,         event.movementVector,
                              event.gameState, event.deltaMS, event.room};
  const ItemWatch watch(event.room);
  const std::string playableId = playable.id;
  const ItemType otherType = other.type;
  if (world::isDeadly(other)) {
    killPlayable(asPlayable);
  } else if (other.type == ItemType::portal) {
    portalHandler(playable, other, event);
  } else if (other.type == ItemType::pickup) {
    collectPickup(asPlayable);
  }
  if (!watch.present(&playable, playableId) || keepsAutoWalk(otherType)) {
    return;
  }
  if (auto* p = world::playableState(playable)) {
    p->autoWalk = false;
  }
}

// A sliding item touched by a solid mover (or a doughnut) is sent along the mover's motion,
// unless the mover only grazed it.
void kick(Item& mover, Item& kicked, const Xyz& movementVector) {
  if (!isSolidAlone(mover) && mover.type != ItemType::firedDoughnut) {
    return;
  }
  const Xyz along = world::separationVectorXY(mover.state.box, kicked.state.box);
  Xyz exit = world::sweptExit(mover.state.box, kicked.state.box, movementVector);
  exit.z = 0;
  const double exitSquared = world::lengthSquared(exit);
  if (exitSquared < kickMinExitSquared ||
      world::dot(along, exit) / exitSquared < kickMinAlignment) {
    return;
  }
  kicked.state.vels.sliding = -world::unitVector(exit) * groundSpeedOf(ItemType::ball).value_or(0);
}

void stopSliding(Item& slider, Item& other) {
  Xyz& sliding = slider.state.vels.sliding;
  if (!world::isSolid(other, slider) || (sliding.x == 0 && sliding.y == 0 && sliding.z == 0)) {
    return;
  }
  if (world::dot(world::separationVector(other.state.box, slider.state.box), sliding) > 0) {
    sliding = {};
  }
}

void outOfBounds(Item& item, const TouchEvent& event) {
  const std::string type(world::itemTypeName(item.type));
  if (world::isPlayable(item)) {
    core::logWarn("an item of type " + type + " touched out of bounds and is being reset");
    resetPlayable(event.gameState, item);
    return;
  }
  core::logInfo("an item of type " + type + " touched out of bounds and is being deleted");
  const std::string id = item.id;
  world::removeItemFromRoom(event.room, id);
}

// A playable landing on the item it is about to make vanish gets its take-off now, while it
// still has the item underfoot: a jump held on landing leaves from a crumbling block.
void landOnVanishing(Item& playable, Item& support, const TouchEvent& event) {
  static const MechanicTable noMechanics;
  Room& room = event.room;
  world::stopStanding(playable, room);
  world::standOn(playable, support);
  MoveScratch scratch;
  StepContext ctx{event.gameState, room,    event.deltaMS,
                  noMechanics,     scratch, TouchHandler(dispatchTouch)};
  ctx.input = event.input;
  MechanicResults results;
  // Walking already ran in this step: run again for the take-off speed, it must not count the
  // step's distance, fast steps or acceleration a second time.
  world::PlayableState& p = *world::playableState(playable);
  const world::PlayableState walked = p;
  auto* quib = world::quibAbilities(playable);
  const double gameWalkDistance = quib ? quib->gameWalkDistance : 0;
  const Xyz walking = playable.state.vels.walking;
  // In the order the item step runs them.
  walkingMechanic(playable, ctx, results);
  jumpingMechanic(playable, ctx, results);
  for (MechanicResult& result : results) {
    if (result.movementType == MovementType::vel) {
      result.vels.applyTo(playable.state.vels);
    }
    if (result.stateDelta) {
      result.stateDelta(playable);
    }
  }
  p.walkDistance = walked.walkDistance;
  p.walkStartFacing = walked.walkStartFacing;
  p.stoppedWalkingAtGameTime = walked.stoppedWalkingAtGameTime;
  p.stoppedWalkingSpeed = walked.stoppedWalkingSpeed;
  if (quib) {
    quib->gameWalkDistance = gameWalkDistance;
  }
  if (playable.state.vels.gravity.z <= 0) {
    // No take-off: the step stays as walking made it.
    playable.state.vels.walking = walking;
    p.action = walked.action;
  }
}

// `mover` touched `item`, which has a disappearing rule.
void vanishCheck(Item& mover, Item& item, const TouchEvent& event) {
  if (item.type == ItemType::firedDoughnut &&
      (mover.type == ItemType::quib || mover.type == ItemType::quibdorl ||
       mover.type == ItemType::firedDoughnut)) {
    return; // doughnuts pass through their owner and through each other
  }
  const world::Disappearing& rule = *item.state.disappearing;
  const bool standsOn = world::isFreeItem(mover) &&
                        world::isStandingOn(mover, item, std::abs(event.movementVector.z));
  const bool vanishes =
      byTypeAllows(rule, mover.type) && (rule.on == "touch" || (rule.on == "stand" && standsOn));
  if (!vanishes) {
    return;
  }
  if (standsOn && world::isPlayable(mover) && event.movementVector.z < 0) {
    const ItemWatch watch(event.room);
    const std::string itemId = item.id;
    landOnVanishing(mover, item, event);
    if (!watch.present(&item, itemId)) {
      return;
    }
  }
  vanish(item, event.room, event.gameState);
}

} // namespace

void dispatchTouch(const TouchEvent& event) {
  Item& mover = event.movingItem;
  Item& touched = event.touchedItem;
  const EventItems items(event);
  const auto go = [&] { return items.bothPresent(); };

  if (world::isPlayable(mover)) {
    playableHandlers(mover, touched, event);
    if (!go())
      return;
  }
  if (world::isPlayable(touched)) {
    playableHandlers(touched, mover, event);
    if (!go())
      return;
  }
  if (world::isSliding(touched)) {
    kick(mover, touched, event.movementVector);
  }
  if (world::isSliding(mover)) {
    stopSliding(mover, touched);
  }
  if ((mover.type == ItemType::monster && touched.type == ItemType::firedDoughnut) ||
      (mover.type == ItemType::firedDoughnut && touched.type == ItemType::monster)) {
    doughnutHit(event);
    if (!go())
      return;
  }
  if (mover.type == ItemType::monster || mover.type == ItemType::movingPlatform) {
    bumpResponse(event);
    if (!go())
      return;
  }
  switch (touched.type) {
  case ItemType::switch_: toggleSwitch(event); break;
  case ItemType::mirror: flipMirror(event); break;
  case ItemType::joystick: driveJoystick(event); break;
  default: break;
  }
  if (!go())
    return;
  if (touched.type == ItemType::outOfBounds) {
    outOfBounds(mover, event);
    if (!go())
      return;
  }
  if (touched.state.disappearing) {
    vanishCheck(mover, touched, event);
    if (!go())
      return;
  }
  if (mover.state.disappearing && world::isSolid(touched, mover)) {
    vanishCheck(touched, mover, event);
  }
}

void addTouchMechanics(MechanicTable& table) {
  table.hooks.dispatchTouch = dispatchTouch;
  table.hooks.collectPickup = [](StepContext& ctx, Item& playable, Item& pickup) {
    collectPickup(
        TouchEvent{playable, pickup, {0, 0, -1}, ctx.gameState, ctx.deltaMS, ctx.room, ctx.input});
  };
  table.hooks.vanish = [](StepContext& ctx, Item& item) { vanish(item, ctx.room, ctx.gameState); };
  table.hooks.crownSparkle = crownSparkle;
  table.setForPlayables(MechanicSlot::teleporting, teleportingMechanic);
}

} // namespace vrw::mechanics
