/*
 * Drives monsters and moving platforms: one mechanic switches a mover on, the next picks its
 * walking velocity, and a touch response turns it when it meets something solid. They read their
 * rule and pattern names from the item's config and share its MoverState, which holds the
 * activation, the facing and the touch and turn clocks. Activation has the earlier slot, so a
 * mover woken in a step can walk in that same step. The movement mechanic returns velocities as
 * results, while a bump writes the velocity straight into the item.
 */
#include "mechanics/monsters.hpp"

#include "core/error.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/speeds.hpp"
#include "world/collision.hpp"
#include "world/directions.hpp"
#include "world/hashes.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrw::mechanics {

using world::Direction;
using world::Item;
using world::ItemType;
using world::MoverState;
using world::Room;
using world::Xyz;

namespace {

constexpr double nearDistance = 48;   // three blocks: after-player-near
constexpr double turnContactMs = 150; // contact needed between two turns
constexpr double stalkerTurnMs = 150; // a stalker changes direction at most this often
constexpr double trippedSpeed = 0.05; // the tripwire charge, whatever the kind
constexpr double trippedLineUp = 8;   // how close to a line the character must be
constexpr double stalkerLineUp = 4;   // closer than this on the short axis: close in instead
constexpr double homingBoost = 1.2071067811865475; // (1 + √2) ÷ 2

enum class Pattern {
  patrolDiagonal,
  patrolXy8,
  patrolXy4,
  patrolXy4AndReverse,
  trippedOnAxis,
  shortestAxis,
  backForth,
  forwards,
  clockwise,
  anticlockwise,
  turnToPlayer,
  towardsAnalogue,
  towardsAnalogueUnlessCrowns,
};

// The match is exact, and a name not listed gives nothing. A new pattern needs a row here and a
// case in the switches of both monsterMovementMechanic and bumpResponse.
std::optional<Pattern> patternOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Pattern>, 13> names{{
      {"patrol-randomly-diagonal", Pattern::patrolDiagonal},
      {"patrol-randomly-xy8", Pattern::patrolXy8},
      {"patrol-randomly-xy4", Pattern::patrolXy4},
      {"patrol-randomly-xy4-and-reverse", Pattern::patrolXy4AndReverse},
      {"towards-tripped-on-axis-xy4", Pattern::trippedOnAxis},
      {"towards-on-shortest-axis-xy4", Pattern::shortestAxis},
      {"back-forth", Pattern::backForth},
      {"forwards", Pattern::forwards},
      {"clockwise", Pattern::clockwise},
      {"anticlockwise", Pattern::anticlockwise},
      {"turn-to-player", Pattern::turnToPlayer},
      {"towards-analogue", Pattern::towardsAnalogue},
      {"towards-analogue-unless-planet-crowns", Pattern::towardsAnalogueUnlessCrowns},
  }};
  for (const auto& [n, p] : names) {
    if (n == name) {
      return p;
    }
  }
  return std::nullopt;
}

[[noreturn]] void unreachableMovement(std::string_view movement) {
  throw core::Error("this should be unreachable; movement= " + std::string(movement));
}

// A misspelt pattern throws instead of leaving the mover idle, but not before the mover is active
// or bumps into something solid, since the name is not looked up earlier.
Pattern patternOrFail(std::string_view movement) {
  if (const auto p = patternOf(movement)) {
    return *p;
  }
  unreachableMovement(movement);
}

// The config fields monsters and moving platforms share; null for anything else.
struct MoverConfig {
  const std::string* movement = nullptr;
  const std::string* activated = nullptr;
};

// The pointers lead into the item's own config, so use them at once and do not keep them beyond
// it.
MoverConfig moverConfigOf(const Item& item) {
  if (const auto* m = item.configIf<world::MonsterConfig>()) {
    return {&m->movement, &m->activated};
  }
  if (const auto* p = item.configIf<world::MovingPlatformConfig>()) {
    return {&p->movement, &p->activated};
  }
  return {};
}

double groundSpeedOfMover(const Item& item) {
  return groundSpeedOfFactor(speedFactorOf(item).value_or(1));
}

bool isZeroXy(const Xyz& v) { return v.x == 0 && v.y == 0; }

Xyz xyOnly(const Xyz& v) { return {v.x, v.y, 0}; }

// Goes from 0 at `a` to 1 at `b`, level at both ends. With `a` above `b` it falls as x grows: for
// (48, 40, 44) r is 0.5 and so is the result.
double smoothstep(double a, double b, double x) {
  const double r = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return r * r * (3 - 2 * r);
}

// A zero vector is an explicit stop. Appending nothing is different: it leaves the walking
// velocity as it was.
void setWalking(MechanicResults& out, const Xyz& walking) {
  appendVel(out, VelChannel::walking, walking);
}

// Used for the single characters in nearestPlayable, so that a mover loses interest as soon as the
// death action starts.
bool recentlyDeadOrDying(const Item& playable) {
  if (isRecentlyDead(playable)) {
    return true;
  }
  const auto* p = world::playableState(playable);
  return p && p->action == world::PlayableAction::death;
}

// Nothing here clears `everActivated`, which is what makes after-player-near a one-time rule. A
// monster also switches off the toaster it stands on as it wakes; a platform does not.
void activate(Item& item, MoverState& state, Room& room) {
  state.activated = true;
  state.everActivated = true;
  if (item.type == ItemType::monster) {
    disableToasterUnder(item, room);
  }
}

// ---- the patterns

constexpr std::array<Direction, 4> diagonalPatrol{Direction::awayRight, Direction::towardsRight,
                                                  Direction::towardsLeft, Direction::awayLeft};
constexpr std::array<Direction, 8> xy8Patrol{
    Direction::away,      Direction::towards,      Direction::left,        Direction::right,
    Direction::awayRight, Direction::towardsRight, Direction::towardsLeft, Direction::awayLeft};
constexpr std::array<Direction, 4> xy4Patrol{Direction::away, Direction::towards, Direction::left,
                                             Direction::right};

// Picks a new direction when the item is at rest, and otherwise by a chance of deltaMS / 1000 per
// step, about once a second: 0.016 for a 16 ms step. The draw comes from the item's hash and the
// room time, so the same moment gives the same choice.
void randomPatrol(Item& item, MoverState& state, StepContext& ctx, std::span<const Direction> list,
                  MechanicResults& out) {
  if (!item.state.standingOnItemId) {
    setWalking(out, {});
    return;
  }
  const double step = ctx.deltaMS;
  const double c = world::numberHash(item.hash + ctx.room.roomTime);
  const bool stopped = isZeroXy(item.state.vels.walking) && item.state.vels.walking.z == 0;
  // A step of no length must not choose a direction, even for an item at rest.
  if (!(stopped && step != 0) && !(c < step / 1000)) {
    return;
  }
  // `c` is hashed again because on the chance branch it is tiny: 0.016 times 8 directions would
  // give index 0 every time. The min below guards the end of the list.
  const auto index = static_cast<std::size_t>(world::numberHash(c) * list.size());
  const Xyz direction = world::directionVector(list[std::min(index, list.size() - 1)]);
  setWalking(out, direction * groundSpeedOfMover(item));
  state.facing = direction;
}

// Once started, the charge holds its course, since a nonzero walking velocity returns at once;
// bumpResponse ends it. The characters are tried in a fixed order, so the first one lined up wins,
// not the nearest.
void trippedCharge(Item& item, StepContext& ctx, MechanicResults& out) {
  if (!isZeroXy(item.state.vels.walking)) {
    return;
  }
  const world::Box& own = item.state.box;
  for (ItemType character : {ItemType::quib, ItemType::dorl, ItemType::quibdorl}) {
    const Item* playable = ctx.room.items.find(world::itemTypeName(character));
    if (!playable) {
      continue;
    }
    const double dx = playable->state.box.x - own.x;
    const double dy = playable->state.box.y - own.y;
    // Level in y means charging along x: dx = -40 and dy = 5 gives a velocity of -0.05 in x.
    if (std::abs(dy) < trippedLineUp) {
      setWalking(out, {dx > 0 ? trippedSpeed : -trippedSpeed, 0, 0});
      return;
    }
    if (std::abs(dx) < trippedLineUp) {
      setWalking(out, {0, dy > 0 ? trippedSpeed : -trippedSpeed, 0});
      return;
    }
  }
}

// Closes the shorter of the two distances first, to get in line with the target, then comes
// straight at it along the other axis. It moves along one axis at a time.
void stalk(Item& item, MoverState& state, StepContext& ctx, MechanicResults& out) {
  if (!item.state.standingOnItemId) {
    setWalking(out, {});
    return;
  }
  Room& room = ctx.room;
  const Item* target = nearestPlayable(item.state.box, room);
  // Returning without a result keeps the present course until the turn delay is over.
  if (!target || state.timeOfLastDirectionChange + stalkerTurnMs > room.roomTime) {
    return;
  }
  const Xyz d = world::positionOf(target->state.box) - world::positionOf(item.state.box);
  const world::Axis shortAxis = std::abs(d.x) < std::abs(d.y) ? world::Axis::x : world::Axis::y;
  // For d = (10, 30) it walks along x; for d = (3, 30) x is close enough, so it walks along y.
  // Without the margin it would keep correcting tiny offsets and never advance.
  const world::Axis axis = std::abs(world::component(d, shortAxis)) > stalkerLineUp
                               ? shortAxis
                               : world::otherAxis(shortAxis);
  const double along = world::component(d, axis);
  const double speed = groundSpeedOfMover(item);
  Xyz walking;
  world::component(walking, axis) = along > 0 ? speed : -speed;
  setWalking(out, walking);
  const Xyz facing = world::unitVector(walking);
  // The clock restarts on a real change of direction alone, so a stalker holding its course is not
  // delayed by it.
  if (!(facing == state.facing)) {
    state.facing = facing;
    state.timeOfLastDirectionChange = room.roomTime;
  }
}

// Facing is the memory of the course: the item stops while it has no support and sets off again
// along its facing once it lands. A bump changes velocity and facing together, so the new course
// passes the test below and is left alone.
void walkStraight(Item& item, const MoverState& state, MechanicResults& out) {
  if (!item.state.standingOnItemId) {
    setWalking(out, {});
    return;
  }
  const Xyz& walking = item.state.vels.walking;
  if (isZeroXy(walking) || !world::parallelAndSameDirection(walking, state.facing)) {
    setWalking(out, xyOnly(state.facing) * groundSpeedOfMover(item));
  }
}

// Changes the facing and nothing else; no velocity is returned, so this pattern does not walk.
void turnToPlayer(const Item& item, MoverState& state, StepContext& ctx) {
  const Item* target = nearestPlayable(item.state.box, ctx.room);
  if (!target) {
    return;
  }
  const Xyz d = world::positionOf(target->state.box) - world::positionOf(item.state.box);
  // An offset that gives no direction leaves the facing as it was.
  const auto index = world::fourWayIndex(d);
  if (!index) {
    return;
  }
  state.facing = world::directionVector(world::directionsByAngle[static_cast<std::size_t>(*index)]);
}

bool allOtherPlanetsLiberated(const world::GameState& gameState) {
  // With no host to ask, the answer is no, and the mover homes in instead of fleeing.
  const PlayHost* host = playHostOf(gameState);
  if (!host) {
    return false;
  }
  for (std::string_view planet : {"zazudev", "viduradez", "penitentiary", "safari"}) {
    if (!host->planetLiberated(planet)) {
      return false;
    }
  }
  return true;
}

// Heads for the target at any angle, at a speed that depends on the distance. It stops when it has
// no support, no target, or a target outside the band worked out below.
void home(Item& item, MoverState& state, StepContext& ctx, bool mayFlee, MechanicResults& out) {
  const Item* target =
      item.state.standingOnItemId ? nearestPlayable(item.state.box, ctx.room) : nullptr;
  if (!target) {
    setWalking(out, {});
    return;
  }
  const world::Box& own = item.state.box;
  const world::Box& their = target->state.box;
  const double h = std::abs((their.x + their.xd / 2) - (own.x + own.xd / 2)) +
                   std::abs((their.y + their.yd / 2) - (own.y + own.yd / 2));
  // The product is a band: 0 up to 2, full speed from 10 to 40, and 0 again from 48. At h = 6 the
  // first factor is 0.5 and the second 1, so it moves at half speed.
  const double k = smoothstep(2, 10, h) * smoothstep(48, 40, h);
  if (k == 0) {
    setWalking(out, {});
    return;
  }
  const Xyz v{their.x - own.x, their.y - own.y, 0};
  const double speed = groundSpeedOfMover(item) * homingBoost * k;
  // The nudge avoids a division by zero: boxes of different sizes can share a corner while their
  // centres are apart.
  Xyz walking = v * (speed / world::nudgeAwayFromZero(world::length(v)));
  // Fleeing reverses the direction but keeps the band, so the mover stops running once the target
  // is 48 away.
  if (mayFlee && allOtherPlanetsLiberated(ctx.gameState)) {
    walking = -walking;
  }
  setWalking(out, walking);
  // Here the facing has the length of the speed; stalk and turn store unit vectors.
  state.facing = walking;
}

// ---- turning on a bump

enum class TurnMode { opposite, clockwise, anticlockwise, perpendicular, perpendicularOrReverse };

// `w` is the vector to turn, `u` the separation from the obstacle and `r` a draw that picks the
// side.
Xyz turned(const Xyz& w, const Xyz& u, TurnMode mode, double r) {
  switch (mode) {
  // Reverses just the axes that are blocked: w = (3, 3) with u = (5, 0) becomes (-3, 3), a bounce
  // off a wall.
  case TurnMode::opposite: return {u.x != 0 ? -w.x : w.x, u.y != 0 ? -w.y : w.y, 0};
  case TurnMode::clockwise: return {-w.y, w.x, 0};
  case TurnMode::anticlockwise: return {w.y, -w.x, 0};
  case TurnMode::perpendicular:
  case TurnMode::perpendicularOrReverse: {
    const double n = r < 0.5 ? -1 : 1;
    // Turns onto the axis that is free: w = (1, 0) with u = (5, 0) becomes (0, -1) for r = 0.3 and
    // (0, 1) for r = 0.7.
    return {u.x == 0 ? n * w.y : 0, u.y == 0 ? n * w.x : 0, 0};
  }
  }
  return {};
}

// Turns the mover away from what it hit, at most once per spell of contact, so that it does not
// flip back and forth while still touching. A sleeping mover is left alone.
void turn(Item& mover, MoverState& state, const Item& obstacle, double deltaMS, double roomTime,
          TurnMode mode) {
  if (!state.activated) {
    return;
  }
  // The first touch finds no duration and turns at once. After that the time adds up from 0: with
  // 16 ms steps nine touches make 144, and the tenth, at 160, allows the next turn.
  if (state.durationOfTouch) {
    *state.durationOfTouch += deltaMS;
    if (*state.durationOfTouch < turnContactMs) {
      return;
    }
  }
  const Xyz u = world::separationVector(mover.state.box, obstacle.state.box);
  // A separation without an x or y part gives no side to turn from.
  if (u.x == 0 && u.y == 0) {
    return;
  }
  const double r = world::numberHash(mover.hash + roomTime);
  const Xyz result = turned(mover.state.vels.walking, u, mode, r);
  mover.state.vels.walking = result;
  // A mover at rest has no velocity to take a direction from, so its facing is turned by the same
  // rule and the same draw; walkStraight then sets off along it.
  state.facing = isZeroXy(result) ? turned(state.facing, u, mode, r) : world::unitVector(result);
  if (mode == TurnMode::perpendicularOrReverse && world::numberHash(r) > 0.66) {
    state.facing = -state.facing;
  }
  state.durationOfTouch = 0;
}

} // namespace

// While the two are joined the single characters are not considered. Returns null when nobody is a
// fit target, so callers must check.
Item* nearestPlayable(const world::Box& box, Room& room) {
  if (Item* joined = room.items.find(world::itemTypeName(ItemType::quibdorl))) {
    return isRecentlyDead(*joined) ? nullptr : joined;
  }
  Item* best = nullptr;
  double bestDistance = 0;
  // Dorl second, so that he wins a tie.
  for (ItemType character : {ItemType::quib, ItemType::dorl}) {
    Item* playable = room.items.find(world::itemTypeName(character));
    if (!playable || recentlyDeadOrDying(*playable)) {
      continue;
    }
    const double dx = playable->state.box.x - box.x;
    const double dy = playable->state.box.y - box.y;
    // The squared distance orders the candidates just as well, without a root. Height is ignored.
    const double distance = dx * dx + dy * dy;
    if (!best || distance <= bestDistance) {
      best = playable;
      bestDistance = distance;
    }
  }
  return best;
}

// Wakes a mover according to its rule by writing its state directly; it appends no result and puts
// nothing back to sleep that was awake.
void activationMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  const MoverConfig config = moverConfigOf(item);
  auto* state = item.stateIf<MoverState>();
  if (!config.activated || !state) {
    return;
  }
  const std::string& rule = *config.activated;
  Room& room = ctx.room;
  // These rules have no event to wait for here, so `activated` keeps the value it already has.
  if (rule == "on" || rule == "off" || rule == "while-player-near") {
    return;
  }
  if (rule == "after-player-near") {
    if (state->activated || state->everActivated) {
      return;
    }
    const Item* target = nearestPlayable(item.state.box, room);
    if (!target) {
      return;
    }
    const double dx = target->state.box.x - item.state.box.x;
    const double dy = target->state.box.y - item.state.box.y;
    // Each axis is tested alone, so the zone is a square: offsets of 47 and 47 wake the mover
    // although the straight distance is about 66, while 48 on either axis does not.
    if (std::abs(dx) < nearDistance && std::abs(dy) < nearDistance) {
      activate(item, *state, room);
    } else {
      state->activated = false;
    }
    return;
  }
  if (rule == "on-stand") {
    // Unlike the rule above, this one ignores `everActivated`, so it can fire again if `activated`
    // is cleared.
    if (state->activated) {
      return;
    }
    for (const std::string& id : item.state.stoodOnBy) {
      // An id the room does not hold is passed over, and so is a stander that is not a playable.
      const Item* stander = room.items.find(id);
      if (stander && world::isPlayable(*stander)) {
        activate(item, *state, room);
        return;
      }
    }
    return;
  }
  throw core::Error("unrecognised item.config.activated " + rule);
}

void monsterMovementMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  const MoverConfig config = moverConfigOf(item);
  auto* state = item.stateIf<MoverState>();
  if (!config.movement || !state) {
    return;
  }
  // The stop is sent on each such step, so a mover put out of action does not coast on its old
  // velocity.
  if (!state->activated || (item.type == ItemType::monster && state->busyLickingDoughnutsOffFace)) {
    setWalking(out, {});
    return;
  }
  switch (patternOrFail(*config.movement)) {
  case Pattern::patrolDiagonal: randomPatrol(item, *state, ctx, diagonalPatrol, out); return;
  case Pattern::patrolXy8: randomPatrol(item, *state, ctx, xy8Patrol, out); return;
  case Pattern::patrolXy4:
  case Pattern::patrolXy4AndReverse: randomPatrol(item, *state, ctx, xy4Patrol, out); return;
  case Pattern::trippedOnAxis: trippedCharge(item, ctx, out); return;
  case Pattern::shortestAxis: stalk(item, *state, ctx, out); return;
  case Pattern::backForth:
  case Pattern::forwards:
  case Pattern::clockwise:
  case Pattern::anticlockwise: walkStraight(item, *state, out); return;
  case Pattern::turnToPlayer: turnToPlayer(item, *state, ctx); return;
  case Pattern::towardsAnalogue: home(item, *state, ctx, false, out); return;
  case Pattern::towardsAnalogueUnlessCrowns: home(item, *state, ctx, true, out); return;
  }
}

// The counterpart of the movement mechanic for touches: obstacles that are not solid to the mover
// are ignored, and the pattern decides which way to turn.
void bumpResponse(const TouchEvent& event) {
  Item& mover = event.movingItem;
  const Item& obstacle = event.touchedItem;
  const MoverConfig config = moverConfigOf(mover);
  auto* state = mover.stateIf<MoverState>();
  if (!config.movement || !state || !world::isSolid(obstacle, mover)) {
    return;
  }
  const auto turnWith = [&](TurnMode mode) {
    turn(mover, *state, obstacle, event.deltaMS, event.room.roomTime, mode);
  };
  switch (patternOrFail(*config.movement)) {
  case Pattern::patrolXy4: turnWith(TurnMode::perpendicular); return;
  case Pattern::patrolXy4AndReverse: turnWith(TurnMode::perpendicularOrReverse); return;
  case Pattern::backForth:
  case Pattern::patrolDiagonal:
  case Pattern::patrolXy8: turnWith(TurnMode::opposite); return;
  case Pattern::clockwise: turnWith(TurnMode::clockwise); return;
  case Pattern::anticlockwise: turnWith(TurnMode::anticlockwise); return;
  case Pattern::trippedOnAxis:
    // Landing on something does not end the charge; anything else in the way does.
    if (!(event.movementVector.z < 0)) {
      mover.state.vels.walking = {};
    }
    return;
  // The homing and stalking patterns aim afresh from the target's position, turn-to-player does
  // not walk, and forwards keeps pushing, so a bump changes nothing for them.
  case Pattern::shortestAxis:
  case Pattern::towardsAnalogue:
  case Pattern::towardsAnalogueUnlessCrowns:
  case Pattern::turnToPlayer:
  case Pattern::forwards: return;
  }
}

void doughnutHit(const TouchEvent& event) {
  // Either side may have moved into the other. If the mover is not the monster, the touched item
  // is taken to be, and the checks below drop it if its config says otherwise.
  Item& monster = event.movingItem.type == ItemType::monster ? event.movingItem : event.touchedItem;
  const auto* config = monster.configIf<world::MonsterConfig>();
  auto* state = monster.stateIf<MoverState>();
  if (!config || !state || config->which == world::MonsterKind::emperorsGuardian) {
    return;
  }
  // From then on the movement mechanic holds the monster still, though it stays activated. Nothing
  // here clears the flag.
  state->busyLickingDoughnutsOffFace = true;
}

// Acts on the direct support alone and needs both the deadly block type and the toaster style;
// other deadly blocks stay as they are.
void disableToasterUnder(Item& monster, Room& room) {
  const auto& supportId = monster.state.standingOnItemId;
  if (!supportId) {
    return;
  }
  Item* support = room.items.find(*supportId);
  if (!support || support->type != ItemType::deadlyBlock) {
    return;
  }
  const auto* config = support->configIf<world::DeadlyBlockConfig>();
  auto* state = support->stateIf<world::DeadlyBlockState>();
  if (config && state && config->style == "toaster") {
    state->disabled = true;
  }
}

// Both types share the same two functions because moverConfigOf hides which config they carry. The
// touch responses are not slots of the table, so they are not registered here.
void addMonsterMechanics(MechanicTable& table) {
  for (ItemType type : {ItemType::monster, ItemType::movingPlatform}) {
    table.set(type, MechanicSlot::activation, &activationMechanic);
    table.set(type, MechanicSlot::movement, &monsterMovementMechanic);
  }
}

} // namespace vrw::mechanics
