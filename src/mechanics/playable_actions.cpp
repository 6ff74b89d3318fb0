/*
 * Lets the current character put down or pick up a carried item and fire doughnuts, and scatters
 * short-lived particles behind fast steps and big jumps. The three input mechanics check the
 * ability, the current character and the button, change the room, then mark the button handled
 * with a lockout. Putting down and picking up share the carry button and the bag's single slot.
 * The trail code reads no input: it goes by the state that walking and jumping leave on the
 * characters, and draws its chances from hashes of the room time.
 */
#include "mechanics/playable_control.hpp"

#include "mechanics/move_item.hpp"
#include "mechanics/playable_support.hpp"
#include "mechanics/standing.hpp"
#include "world/collision.hpp"
#include "world/hashes.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"
#include "world/room_loading.hpp"
#include "world/room_structure.hpp"

#include <cmath>
#include <string>

namespace vrw::mechanics {

using state::InputAction;
using world::Box;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr double roomAboveHeight = 12;
// Stacks are a few items high; the guard only stops a malformed room from recursing forever.
constexpr int maxStackDepth = 64;

// Every solid thing within a block above must be free to rise, and have room itself.
bool hasRoomAbove(Room& room, const Item& item, int depth = 0) {
  // The probe is the item's own box shifted up by 12, not a thin slab on top: a box from z 0 to 24
  // is tested from 12 to 36. The item itself is left out of the search.
  Box raised = item.state.box;
  raised.z += roomAboveHeight;
  const bool blocked =
      world::spatialIndexOf(room).forEachCandidate(raised, &item, [&](const Item& other) {
        if (!world::boxesOverlap(raised, other.state.box) || !world::isSolid(other, item)) {
          return false;
        }
        // Returning true ends the search and means blocked. A free item blocks when something
        // above it is stuck in turn, so a whole stack is followed upwards; reaching the depth
        // limit counts as blocked, which leaves the item in the bag.
        return !world::isFreeItem(other) || depth >= maxStackDepth ||
               !hasRoomAbove(room, other, depth + 1);
      });
  return !blocked;
}

// A shield makes deadly portable items carryable too, so the answer for the same item can change
// when the shield runs out.
bool carryable(const Item& candidate, bool shielded) {
  return world::isPortable(candidate) && (shielded || !world::isDeadly(candidate));
}

// Among the carryable items, the one the character stands on by the usual support rule.
Item* carryableSupport(Room& room, const Item& character, bool shielded) {
  Item* best = nullptr;
  int bestPriority = 0;
  double bestArea = 0;
  world::spatialIndexOf(room).forEachCandidate(character.state.box, &character, [&](Item& c) {
    if (!carryable(c, shielded) || !world::isStandingOn(character, c)) {
      return false;
    }
    const int priority = world::typePriority(c.type);
    const double area = world::footprintOverlapArea(character.state.box, c.state.box);
    // The lower priority number wins, then the larger overlap, then the earlier place in the
    // room's order. Priority 1 with area 60 beats priority 1 with area 40, but priority 0 with
    // area 5 beats both. The last tie-break keeps the choice independent of the order in which the
    // index offers candidates.
    if (!best || priority < bestPriority ||
        (priority == bestPriority &&
         (area > bestArea || (area == bestArea && room.items.insertedBefore(c, *best))))) {
      best = &c;
      bestPriority = priority;
      bestArea = area;
    }
    return false;
  });
  return best;
}

Xyz footprintCentre(const Box& b) { return {b.x + b.xd / 2, b.y + b.yd / 2, b.z}; }

// Unique within the room: the room's change counter only grows, and each particle added
// moves it on.
void makeTrailParticle(Room& room, const Item& maker, double stepMs, double ratePerSecond) {
  // The hash stands in for a random draw, so equal maker hash and room time give an equal result.
  // The chance grows with the step: 10 ms at 20 per second gives 0.2. The two offsets below are
  // hashed on from this draw.
  const double h = world::numberHash(maker.hash + room.roomTime);
  if (!(h < stepMs / 1000 * ratePerSecond)) {
    return;
  }
  const double a = world::numberHash(h);
  const double b = world::numberHash(a);
  const Xyz position = footprintCentre(maker.state.box) + Xyz{8 * a - 4, 8 * b - 4, 0};
  addParticle(room, maker, std::string(world::itemTypeName(maker.type)), position);
}

} // namespace

// ---- carrying

void putDownMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  // The character must be standing on something, because the carried item takes its place there
  // and the character is lifted on top.
  auto* bag = world::dorlAbilities(item);
  if (!bag || !bag->carrying || !playable::isCurrentCharacter(item, ctx.gameState) ||
      !playable::isDown(ctx.input, InputAction::carry) || !item.state.standingOnItemId) {
    return;
  }
  Room& room = ctx.room;
  if (!hasRoomAbove(room, item)) {
    return; // a low ceiling keeps the item in the bag
  }
  Item carried = std::move(*bag->carrying);
  bag->carrying = {};
  // Read before the item is moved into the room, as the lift below needs it.
  const double height = carried.state.box.zd;
  // The item goes in exactly where the character is, so the two overlap until the move below
  // raises the character by the item's height; an item 12 high takes it from z 0 to 12.
  Item& placed = world::addItemToRoom(room, std::move(carried), world::positionOf(item.state.box));
  world::stopStanding(item, room);
  const std::string carrier[] = {item.id};
  moveItem({.subjectItem = item,
            .posDelta = {0, 0, height},
            .gameState = ctx.gameState,
            .room = room,
            .deltaMS = ctx.deltaMS,
            .onTouch = ctx.onTouch,
            .visited = carrier,
            .forceful = true,
            .scratch = &ctx.moveScratch,
            .input = ctx.input});
  // The move is given the touch handler, so both items are looked up again by id, and the
  // addresses compared, before they are linked as standing on one another.
  if (room.items.find(item.id) == &item && room.items.find(placed.id) == &placed) {
    world::stopStanding(item, room);
    world::standOn(item, placed);
  }
  // The character now stands on a carryable item with an empty bag, which is just what picking up
  // looks for; the lockout keeps the same press from taking the item back.
  playable::markHandled(ctx.input, InputAction::carry, carryLockoutMs);
}

// Runs its search whether or not carry is pressed, since it also keeps the wouldPickUpNext marks
// up to date. With a full bag there is no target, so the marks are cleared.
void pickUpMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* bag = world::dorlAbilities(item);
  if (!bag || !bag->hasBag || !playable::isCurrentCharacter(item, ctx.gameState)) {
    return;
  }
  Room& room = ctx.room;
  const bool shielded = hasShield(item);
  Item* target = nullptr;
  if (!bag->carrying) {
    target = carryableSupport(room, item, shielded);
    // Direct support is tried first; the grace support is a fallback and must pass the same
    // carryable test.
    if (!target) {
      Item* grace = supportWithGrace(room, item);
      target = grace && carryable(*grace, shielded) ? grace : nullptr;
    }
  }
  for (Item& other : room.items) {
    if (world::isPortable(other)) {
      other.state.wouldPickUpNext = &other == target;
    }
  }
  if (!target || !playable::isDown(ctx.input, InputAction::carry)) {
    return;
  }
  // Cleared before the item leaves the room, or it would take the mark into the bag and still have
  // it when put down.
  target->state.wouldPickUpNext = false;
  bag->carrying = world::ValuePtr<Item>(world::removeItemFromRoom(room, *target));
  playable::markHandled(ctx.input, InputAction::carry, carryLockoutMs);
}

// ---- firing

void fireMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* hooter = world::quibAbilities(item);
  if (!hooter || !hooter->hasHooter || !(hooter->doughnuts > 0) ||
      !playable::isCurrentCharacter(item, ctx.gameState) ||
      !playable::isDown(ctx.input, InputAction::fire)) {
    return;
  }
  const auto* p = world::playableState(item);
  Room& room = ctx.room;
  // Facing is reduced to unit length, so the doughnut starts at the same distance and gets the
  // same direction however long the facing vector is.
  const Xyz direction = world::unitVector(p->facing);
  Xyz position = world::positionOf(item.state.box) + direction * doughnutSpawnDistance;
  if (item.type == ItemType::quibdorl) {
    position.z += 12; // it leaves at Quib's height
  }
  Item doughnut;
  // The room time in the id tells one shot from the next; the lockout at the end keeps the shots
  // apart in time.
  doughnut.id = "firedDoughnut/" + item.id + "/" + world::formatNumber(room.roomTime);
  doughnut.type = ItemType::firedDoughnut;
  doughnut.config = world::FiredDoughnutConfig{direction};
  // The initial state is built from the type, id and config, so those are filled in first.
  doughnut.state = world::initialState(doughnut.type, doughnut.id, doughnut.config,
                                       world::boxFromPositionAndSize(position, {12, 12, 12}));
  doughnut.hash = world::positionHash(position, {room.roomTime});
  world::applyShadowFields(doughnut);
  world::addItemToRoom(room, std::move(doughnut));
  hooter->doughnuts -= 1; // an infinite supply stays infinite
  playable::markHandled(ctx.input, InputAction::fire, fireLockoutMs);
}

// ---- trail particles

void trailParticles(StepContext& ctx) {
  Room& room = ctx.room;
  // Only the two characters make trails; visit them in the room's order.
  Item* makers[] = {room.items.find("quib"), room.items.find("dorl")};
  // A character that is not in the room has a null entry and is passed over below; the swap needs
  // both.
  if (makers[0] && makers[1] && room.items.insertedBefore(*makers[1], *makers[0])) {
    std::swap(makers[0], makers[1]);
  }
  for (Item* maker : makers) {
    if (!maker) {
      continue;
    }
    if (const auto* q = maker->stateIf<world::QuibState>()) {
      const Xyz& w = maker->state.vels.walking;
      if (fastStepsRemaining(*q) > 0 && maker->state.standingOnItemId &&
          std::sqrt(w.x * w.x + w.y * w.y) >= 0.0001) {
        makeTrailParticle(room, *maker, ctx.deltaMS, 20);
      }
    } else if (const auto* d = maker->stateIf<world::DorlState>()) {
      // Sparks come while Dorl is still rising in a big jump and stop once the vertical speed is
      // no longer positive.
      if (d->isBigJump && !maker->state.standingOnItemId && maker->state.vels.gravity.z > 0) {
        makeTrailParticle(room, *maker, ctx.deltaMS, 38);
      }
    }
  }
}

void addParticle(Room& room, const Item& maker, std::string forCharacter, const Xyz& position) {
  auto n = static_cast<long long>(room.progression);
  Item particle;
  // Numbers are tried upwards from the room's change counter until one is free: at 41 the first
  // try for quib is particle.quib.41, then particle.quib.42.
  do {
    particle.id = "particle." + maker.id + "." + std::to_string(n++);
  } while (room.items.contains(particle.id));
  particle.type = ItemType::particle;
  particle.config = world::ParticleConfig{std::move(forCharacter)};
  particle.state = world::initialState(particle.type, particle.id, particle.config,
                                       world::boxFromPositionAndSize(position, {}));
  particle.hash = world::positionHash(position, {room.roomTime});
  // A lifetime of 300 ms plus a hashed share of another 300, so particles made together do not
  // vanish together; a hash of 0.5 gives 450 ms.
  particle.state.expires = room.roomTime + 300 + world::numberHash(particle.hash) * 300;
  world::addItemToRoom(room, std::move(particle));
}

} // namespace vrw::mechanics
