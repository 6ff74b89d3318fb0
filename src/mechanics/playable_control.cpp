/*
 * Turns the player's input into velocities, facing and actions for the playable characters, and
 * enters these mechanics in the table along with carrying, firing and trails. Walking finds the
 * support, the wanted direction and the top speed, then pushes a walking velocity; jumping pushes
 * a gravity velocity at take-off. They meet in the playable state: jumping sets the flag that lets
 * Dorl keep momentum in the air, and walking sets the facing that the visible facing turns
 * towards. Shield and fast steps are not counted down but worked out from their stored starting
 * points.
 */
#include "mechanics/playable_control.hpp"

#include "mechanics/touch_handlers.hpp"

#include "mechanics/playable_support.hpp"
#include "mechanics/speeds.hpp"
#include "mechanics/standing.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrw::mechanics {

using state::InputAction;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

double xyLength(const Xyz& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
bool isZeroXy(const Xyz& v) { return v.x == 0 && v.y == 0; }

Xyz horizontalUnit(const Xyz& v) { return world::unitVector({v.x, v.y, 0}); }

// Which character's speeds apply: quibdorl falls like Quib and otherwise runs like Dorl; Quib
// with fast steps runs like Dorl on the ground.
ItemType speedKey(const Item& item, bool onGround, bool falling) {
  if (item.type == ItemType::quibdorl) {
    return falling ? ItemType::quib : ItemType::dorl;
  }
  if (const auto* q = item.stateIf<world::QuibState>();
      q && onGround && fastStepsRemaining(*q) > 0) {
    return ItemType::dorl;
  }
  return item.type;
}

// The direction the player asks for, in world terms.
Xyz wantedDirection(const Item& item, const world::PlayableState& p,
                    const world::GameState& gameState, const state::InputStateTracker* tracker) {
  // An automatic walk follows the facing and ignores input, even for a character that is not the
  // current one.
  if (p.autoWalk) {
    return p.facing;
  }
  if (!playable::isCurrentCharacter(item, gameState) || !tracker) {
    return {};
  }
  Xyz d = world::rotateByInverseCameraAngle(tracker->directionVector(),
                                            cameraAngleForControls(gameState));
  d.z = 0;
  return d;
}

// A working teleporter pad takes the jump input for itself.
bool canBeJumpedFrom(const Item& support, const world::GameState& gameState) {
  if (isActiveTeleporter(support, gameState)) {
    return false;
  }
  if (const auto* pickup = support.configIf<world::PickupConfig>();
      support.type == ItemType::pickup && pickup && pickup->gives == "scroll") {
    return false;
  }
  // The other character gives no footing while it stands on nothing itself, so one cannot jump off
  // a partner in mid-air.
  return !(world::isPlayable(support) && !support.state.standingOnItemId);
}

// Whether the character still rests over something it could jump from, though it has not
// risen: a ceiling just above holds the jump back.
bool stillOverJumpableSupport(const Item& item, Room& room, const world::GameState& gameState) {
  // A slab 0.1 thick directly under the feet. It asks what lies below now, without relying on the
  // recorded support, which a started jump may already have lost.
  const world::Box& b = item.state.box;
  const world::Box probe{b.x, b.y, b.z - 0.1, 12, 12, 0.1};
  const bool shielded = hasShield(item);
  return world::spatialIndexOf(room).forEachCandidate(probe, &item, [&](const Item& other) {
    return world::boxesOverlap(probe, other.state.box) && canBeJumpedFrom(other, gameState) &&
           world::isSolid(other, item) && (shielded || !world::isDeadly(other));
  });
}

} // namespace

// Any type but Dorl gets Quib's height, quibdorl included. Dorl's 14.1 gives about 0.076 units per
// ms and Quib's 32.3 about 0.112; a spring adds 12 to the height before the speed is worked out,
// not to the speed.
double jumpSpeedFor(ItemType type, bool fromSpring) {
  const bool quibLike = type != ItemType::dorl;
  const double height =
      (quibLike ? quibJumpHeight : dorlJumpHeight) + (fromSpring ? springExtraHeight : 0);
  return takeOffSpeed(height);
}

// 60000 ms divided by 600 makes 100 steps of one percent: 30000 ms after collecting, 50 is left.
// The elapsed part is rounded up, so the result is already 0 during the last 600 ms, and hasShield
// goes by that.
double shieldRemaining(const world::CharacterRecord& r) {
  if (r.shieldCollectedAt + shieldDurationMs > r.gameTime) {
    return 100 - std::ceil((r.gameTime - r.shieldCollectedAt) / 600);
  }
  return 0;
}

// Counts distance walked, not time: 1600 units in steps of 16, so 800 units after the start 50 is
// left. Standing still uses nothing up.
double fastStepsRemaining(const world::QuibAbilities& q) {
  if (q.gameWalkDistance <= q.fastStepsStartedAtDistance + fastStepsDistance) {
    return 100 - std::ceil((q.gameWalkDistance - q.fastStepsStartedAtDistance) / 16);
  }
  return 0;
}

// Quibdorl holds a separate record for each part, so both are asked. An item that is not playable
// has no state here and counts as unshielded.
bool hasShield(const Item& playable) {
  if (const auto* j = playable.stateIf<world::QuibdorlState>()) {
    return shieldRemaining(j->quib) > 0 || shieldRemaining(j->dorl) > 0;
  }
  const auto* p = world::playableState(playable);
  return p && shieldRemaining(*p) > 0;
}

world::CameraAngle cameraAngleForControls(const world::GameState& gameState) {
  const auto& turn = gameState.cameraTransition;
  if (!turn) {
    return gameState.targetCameraAngle;
  }
  const double t = turn->progress;
  const double m = turn->startSlope;
  // A cubic ease that runs from 0 to 1, starting with slope m and ending with slope 0. With m at 0
  // and a quarter-turn arc, progress 0.4 gives 0.352, about 32 degrees, and the controls keep the
  // old angle; progress 0.6 gives 0.648, about 58 degrees, and they snap to the new one.
  const double eased = m * (t * t * t - 2 * t * t + t) + (3 * t * t - 2 * t * t * t);
  const double angle = turn->arc * eased;
  const world::Xy shown =
      world::multiplyComplex(turn->fromAngle, {std::cos(angle), std::sin(angle)});
  return world::snapToAxisUnitVector(shown);
}

// ---- walking

// The opening of the door whose portal this is: 16 wide between the posts, 24 high, and as deep
// as the frames, the portal's two thirds and the third on the room's side.
world::Box doorwayOf(const world::Box& portal, const Xyz& direction) {
  // The direction points out of the room, so the extra 8 units go on the opposite side. A portal
  // starting at x 100 gives a doorway from 92 to 116 when it faces positive x, and from 100 to 124
  // when it faces negative x.
  world::Box d = portal;
  d.zd = 24;
  if (direction.x != 0) {
    d.y -= 1;
    d.yd = 16;
    d.xd = 24;
    d.x -= direction.x > 0 ? 8 : 0;
  } else {
    d.x -= 1;
    d.xd = 16;
    d.yd = 24;
    d.y -= direction.y > 0 ? 8 : 0;
  }
  return d;
}

// The strip of room just inside a doorway, as deep as a step is ever long and then some.
world::Box thresholdOf(const world::Box& doorway, const Xyz& direction) {
  // Continues the doorway on the room's side: a doorway from x 92 to 116 facing positive x has its
  // threshold from 84 to 92.
  constexpr double depth = 8;
  world::Box t = doorway;
  if (direction.x != 0) {
    t.x = direction.x > 0 ? doorway.x - depth : doorway.x + doorway.xd;
    t.xd = depth;
  } else {
    t.y = direction.y > 0 ? doorway.y - depth : doorway.y + doorway.yd;
    t.yd = depth;
  }
  return t;
}

// Whether the character has just walked out of a doorway into the room: on a threshold, clear
// of every doorway. The walk-in after coming through a door ends there.
bool justInsideADoorway(const Item& item, const Room& room) {
  const world::Box& b = item.state.box;
  // A character touching a threshold is less than 16 from the portal's own box, so a margin of 24
  // is enough to find it.
  const world::Box near{b.x - 24, b.y - 24, b.z, b.xd + 48, b.yd + 48, b.zd};
  bool inDoorway = false;
  bool onThreshold = false;
  world::spatialIndexOf(room).forEachCandidate(near, &item, [&](const Item& other) {
    const auto* portal = other.configIf<world::PortalConfig>();
    if (other.type != ItemType::portal || !portal || portal->direction.z != 0) {
      return false;
    }
    const world::Box doorway = doorwayOf(other.state.box, portal->direction);
    inDoorway = inDoorway || world::boxesOverlap(b, doorway);
    onThreshold = onThreshold || world::boxesOverlap(b, thresholdOf(doorway, portal->direction));
    // Being in one doorway settles the answer as false, so the search can stop; a threshold alone
    // cannot, since a later portal may still have the character in its doorway.
    return inDoorway;
  });
  return onThreshold && !inDoorway;
}

void walkingMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  auto* p = world::playableState(item);
  if (!p) {
    return;
  }
  // Ended before the wanted direction is read, so the player has control within this same step.
  if (p->autoWalk && justInsideADoorway(item, ctx.room)) {
    p->autoWalk = false;
  }
  const world::GameState& gameState = ctx.gameState;
  const double step = ctx.deltaMS;
  const Item* support = supportWithGrace(ctx.room, item);
  const bool onGround = support != nullptr;
  const bool falling = !onGround && item.state.vels.gravity.z < 0;
  const Xyz d = wantedDirection(item, *p, gameState, ctx.input);
  const ItemType key = speedKey(item, onGround, falling);
  const double topSpeed = onGround ? groundSpeedOf(key).value_or(0) : airSpeedOf(key).value_or(0);

  // Teleporting and dying stop the walk here, before facing, action and the walk distances are
  // touched.
  if (p->teleporting || p->action == world::PlayableAction::death) {
    out.push_back(MechanicResult::vel(VelChannel::walking, {}));
    return;
  }

  // Speed, facing and idleness are kept from before the branches below, which overwrite the facing
  // and action; the bookkeeping after them needs the old values.
  const Xyz previous = item.state.vels.walking;
  const double previousSpeed = xyLength(previous);
  const Xyz previousFacing = p->facing;
  const bool wasIdle = p->action == world::PlayableAction::idle;
  const world::PlayableAction standingAction =
      falling ? world::PlayableAction::falling : world::PlayableAction::idle;
  Xyz walking;

  if (item.type == ItemType::dorl && !onGround) {
    // Dorl has no control in the air: a jump keeps its fading momentum, a step off an edge
    // drops straight down.
    if (p->jumped) {
      // Loses a thousandth of the speed per ms: a 10 ms step keeps 99 percent.
      walking = previous * (1 - 0.001 * step);
      p->action = falling ? world::PlayableAction::falling : world::PlayableAction::jumping;
    } else {
      p->action = world::PlayableAction::falling;
    }
  } else if (item.type == ItemType::dorl && playable::isCurrentCharacter(item, gameState) &&
             playable::isDown(ctx.input, InputAction::jump)) {
    // Dorl's take-off run. Without a wanted direction the facing is used, so a jump from standing
    // still travels forward. The support cannot be null here, because Dorl without one was handled
    // by the first branch. An ordinary take-off gets 0.8 of the top speed, a spring the whole of
    // it.
    const Xyz u = horizontalUnit(isZeroXy(d) ? p->facing : d);
    walking = u * topSpeed * (support->type == ItemType::spring ? 1 : 0.8);
    p->facing = u;
  } else if (isZeroXy(d)) {
    p->action = standingAction;
    if (p->walkDistance > 0 && p->walkDistance < 1) {
      // A short tap completes a one-unit step, or takes back a step that only turned.
      const double along = (p->walkStartFacing == p->facing ? 1 : 0) - p->walkDistance;
      // After 0.3 units, a walk that began with the same facing moves 0.7 further, and one that
      // began by turning moves 0.3 back. Clearing the distance makes the correction happen once.
      p->walkDistance = 0;
      out.push_back(MechanicResult::position(p->facing * along));
      return;
    }
  } else if (falling) {
    walking = d * topSpeed;
    p->facing = d;
    p->action = world::PlayableAction::falling;
  } else {
    // Resuming within 120 ms of a stop takes up the speed held before it instead of accelerating
    // from nothing, so a brief gap between key presses does not break the walk. Otherwise the
    // speed grows by 0.0015 in a 10 ms step, up to the top speed.
    const bool quickRestart = previousSpeed < 0.0001 && p->stoppedWalkingAtGameTime &&
                              gameState.gameTime - *p->stoppedWalkingAtGameTime < quickRestartMs &&
                              p->stoppedWalkingSpeed.value_or(0) > 0.0001;
    const double speed =
        quickRestart
            ? *p->stoppedWalkingSpeed
            : std::min(topSpeed, std::max(0.0, previousSpeed + walkingAcceleration * step));
    walking = d * speed;
    p->facing = d;
    p->action = world::PlayableAction::moving;
  }
  walking.z = 0;

  const double speed = xyLength(walking);
  // Length of the present walk, which the short tap rule above reads; it goes back to 0 when the
  // speed does.
  p->walkDistance = speed == 0 ? 0 : p->walkDistance + speed * step;
  // This total is what uses up fast steps. It needs a recorded support, so distance covered in the
  // air or on grace alone is not counted.
  if (auto* q = item.stateIf<world::QuibState>(); q && item.state.standingOnItemId) {
    q->gameWalkDistance += speed * step;
  }
  // Remembers the facing from before this step turned the character, so that a tap which only
  // turned can be told from a real step.
  if (wasIdle && speed != 0) {
    p->walkStartFacing = previousFacing;
  }
  // Recorded at the change from moving to still, for the quick restart to read.
  if (speed == 0 && previousSpeed != 0) {
    p->stoppedWalkingAtGameTime = gameState.gameTime;
    p->stoppedWalkingSpeed = previousSpeed;
  }
  out.push_back(MechanicResult::vel(VelChannel::walking, walking));
}

// ---- the visible facing

void visualFacingMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* p = world::playableState(item);
  if (!p) {
    return;
  }
  Xyz& shown = p->visualFacingVector;
  const Xyz& wanted = p->facing;
  // A vector with almost no length has no angle to turn from or to, so the shown facing stays as
  // it is.
  if (world::lengthSquared(world::toXy(shown)) < 0.0001 ||
      world::lengthSquared(world::toXy(wanted)) < 0.0001) {
    return;
  }
  // Cross and dot product together give the signed angle, so the turn takes the shorter way round.
  const double cross = shown.x * wanted.y - shown.y * wanted.x;
  const double dot = shown.x * wanted.x + shown.y * wanted.y;
  double angle = std::atan2(cross, dot);
  // Close enough to finish: the wanted facing is copied, so no tiny remainder is left to turn
  // through in later steps.
  if (std::abs(angle) < 0.0001) {
    shown = {wanted.x, wanted.y, shown.z};
    return;
  }
  // A half turn goes anticlockwise, whichever way rounding put it.
  if (std::abs(std::abs(angle) - std::numbers::pi) < 0.0001) {
    angle = std::numbers::pi;
  }
  // At most 0.09 radians in a 10 ms step, which makes a half turn last about 350 ms. The clamp
  // also prevents turning past the wanted facing.
  const double limit = visualTurnSpeed * ctx.deltaMS;
  const double turn = std::clamp(angle, -limit, limit);
  const double c = std::cos(turn);
  const double s = std::sin(turn);
  shown = {shown.x * c - shown.y * s, shown.x * s + shown.y * c, shown.z};
}

// ---- jumping

void jumpingMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  auto* p = world::playableState(item);
  if (!p || !playable::isCurrentCharacter(item, ctx.gameState)) {
    return;
  }
  Room& room = ctx.room;
  const Item* support = supportWithGrace(room, item);
  const bool jumpDown = playable::isDown(ctx.input, InputAction::jump);
  auto* dorl = item.stateIf<world::DorlState>();
  const double bottom = item.state.box.z;
  const bool fromSpring = support && support->type == ItemType::spring;

  // A held jump that has not left its starting height gets its take-off speed again, so it goes up
  // once the ceiling clears. The height can be compared exactly because it was copied from the
  // same box. The size of the jump comes from isBigJump, and no further big jump is spent.
  if (jumpDown && p->jumped && bottom == p->jumpStartZ && item.state.vels.gravity.z > 0 &&
      stillOverJumpableSupport(item, room, ctx.gameState)) {
    const bool big = dorl && dorl->isBigJump;
    out.push_back(MechanicResult::vel(
        VelChannel::gravity, {0, 0, jumpSpeedFor(big ? ItemType::quib : item.type, fromSpring)}));
    return;
  }

  if (p->action == world::PlayableAction::death || !jumpDown || !support ||
      !canBeJumpedFrom(*support, ctx.gameState)) {
    // The flags are cleared on a recorded support, not on grace or in mid-air: walking reads
    // jumped to keep Dorl's momentum, and the trail reads isBigJump.
    if (item.state.standingOnItemId) {
      p->jumped = false;
      if (dorl) {
        dorl->isBigJump = false;
      }
    }
    return;
  }

  // Read before the count goes down, so the last big jump still gets Quib's speed. Quibdorl has no
  // Dorl state here and spends none.
  const bool big = dorl && dorl->bigJumps > 0;
  const ItemType speedOf = big ? ItemType::quib : item.type;
  out.push_back(
      MechanicResult::vel(VelChannel::gravity, {0, 0, jumpSpeedFor(speedOf, fromSpring)}));
  p->action = world::PlayableAction::moving;
  p->jumped = true;
  p->jumpStartZ = bottom;
  if (dorl) {
    dorl->isBigJump = big;
    if (big) {
      dorl->bigJumps -= 1;
    }
  }
}

// Quibdorl is in both lists below, so the joined character can carry as well as fire; the
// mechanics themselves still check for the bag and the hooter.
void addPlayableMechanics(MechanicTable& table) {
  table.setForPlayables(MechanicSlot::walking, walkingMechanic);
  table.setForPlayables(MechanicSlot::visualFacing, visualFacingMechanic);
  table.setForPlayables(MechanicSlot::jumping, jumpingMechanic);
  for (ItemType carrier : {ItemType::dorl, ItemType::quibdorl}) {
    table.set(carrier, MechanicSlot::putDown, putDownMechanic);
    table.set(carrier, MechanicSlot::pickUp, pickUpMechanic);
  }
  for (ItemType shooter : {ItemType::quib, ItemType::quibdorl}) {
    table.set(shooter, MechanicSlot::fire, fireMechanic);
  }
  table.hooks.trailParticles = trailParticles;
  // The hook passes on the frame's input alone, leaving the touch handler and the save function
  // unset.
  table.hooks.swopInput = [](world::GameState& gameState, state::InputStateTracker* input) {
    swopInput(gameState, {.input = input});
  };
}

} // namespace vrw::mechanics
