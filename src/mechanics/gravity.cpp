/*
 * Works out the velocities that falling, conveyors and lifts give an item in one step, and hands
 * each over on its own channel instead of moving the item here. Falling and conveyors both start
 * from what the item stands on. A lift's velocity from its last step feeds its next acceleration
 * and also pulls its rider down with it.
 */
#include "mechanics/gravity.hpp"

#include "core/error.hpp"
#include "mechanics/standing.hpp"
#include "world/directions.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Xyz;

void gravityMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  if (!isSolidAlone(item)) {
    appendVel(out, VelChannel::gravity, {});
    return;
  }
  const bool light = item.type == ItemType::quib || item.type == ItemType::quibdorl;
  const double limit = light ? quibFallSpeedLimit : fallSpeedLimit;
  // Down is negative, so the limit bounds from below. From rest, quib reaches 0.024 after 120 ms
  // and heavier fallers reach 0.072 after 360 ms.
  const double falling =
      std::max(item.state.vels.gravity.z - gravityAcceleration * ctx.deltaMS, -limit);
  double z = falling;
  if (item.state.standingOnItemId) {
    // A rider goes down with its lift at once, however slowly it falls by itself (Quib's limit
    // is below the lift's speed), and keeps gaining speed so it lands on it again whenever the
    // lift pulls ahead.
    const Item* support = supportOf(ctx, item);
    const bool sinkingLift =
        support && support->type == ItemType::lift && support->state.vels.lift.z < 0;
    // The smaller value is the faster descent: quib at -0.024 on a lift at -0.0612 gets -0.0612.
    // On any other support the speed is zero, so a later fall starts from rest.
    z = sinkingLift ? std::min(falling, support->state.vels.lift.z) : 0;
  }
  appendVel(out, VelChannel::gravity, {0, 0, z});
}

double conveyorSpeedFactor(const Item& conveyor) {
  const auto* c = conveyor.configIf<world::ConveyorConfig>();
  return c && c->speed ? *c->speed : 1.0;
}

void movingFloorMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  const auto* playable = world::playableState(item);
  const Item* conveyor = supportOf(ctx, item);
  const auto* state = conveyor && conveyor->type == ItemType::conveyor
                          ? conveyor->stateIf<world::ConveyorState>()
                          : nullptr;
  // A conveyor with no disabled value counts as running, and a playable in the middle of a
  // teleport is not carried.
  if ((playable && playable->teleporting) || !state || state->disabled.value_or(false)) {
    appendVel(out, VelChannel::movingFloor, {});
    return;
  }
  const double f = conveyorSpeedFactor(*conveyor);
  const Xyz& d = state->direction;
  // A Dorl walking against a full-speed conveyor stays on the spot.
  const bool dorlAgainst = f == 1 && item.type == ItemType::dorl && playable &&
                           playable->action == world::PlayableAction::moving &&
                           world::sameQuadrant(world::toXy(playable->facing), world::toXy(-d));
  // The exception needs a factor of exactly 1. At 0.5 a Dorl walking against the belt gets the
  // ordinary 0.0125.
  const double speed = dorlAgainst ? conveyorSpeedAgainstDorl : conveyorSpeed * f;
  appendVel(out, VelChannel::movingFloor, d * speed);
  markActedOn(item, ctx.room, conveyor->id, true, false);
}

void liftMechanic(Item& item, StepContext& ctx, MechanicResults& out) {
  const auto& state = item.stateAs<world::LiftState>();
  const double lowest = state.bottom * world::blockSize.z;
  const double highest = state.top * world::blockSize.z;
  const double z = item.state.box.z;
  const double v = item.state.vels.lift.z;
  // Without this case the minimum speed would keep a lift with equal ends moving about its one
  // height.
  if (lowest == highest && std::abs(z - lowest) < world::epsilon) {
    appendVel(out, VelChannel::lift, {});
    return;
  }
  double next = 0;
  if (state.direction == "up") {
    const double remaining = highest - z;
    // Braking follows v = sqrt(2ad) over about 72 units: at 18 units left the speed is about
    // 0.0306, half the top speed. The minimum speed carries the lift to the end, where the root
    // reaches zero, and the inner maximum keeps the root valid once it has overshot.
    if (remaining <= liftBrakingDistance) {
      next = std::max(liftMinimumSpeed, std::sqrt(2 * liftAcceleration * std::max(0.0, remaining)));
    } else {
      next = v < liftTopSpeed ? std::min(liftTopSpeed, v + liftAcceleration * ctx.deltaMS)
                              : liftTopSpeed;
    }
  } else {
    const double remaining = z - lowest;
    if (remaining <= liftBrakingDistance) {
      next =
          std::min(-liftMinimumSpeed, -std::sqrt(2 * liftAcceleration * std::max(0.0, remaining)));
    } else {
      next = v > -liftTopSpeed ? std::max(-liftTopSpeed, v - liftAcceleration * ctx.deltaMS)
                               : -liftTopSpeed;
    }
  }
  if (std::isnan(next)) {
    throw core::Error("velocity is NaN");
  }
  // Only the ends turn it; in between it keeps going.
  const int turn = z <= lowest ? 1 : z >= highest ? -1 : 0;
  // The velocity above still follows the old direction; the turn travels with the result as a
  // change to the lift's state.
  StateDelta delta;
  if (turn != 0) {
    delta = [up = turn > 0](Item& lift) {
      lift.stateAs<world::LiftState>().direction = up ? "up" : "down";
    };
  }
  appendVel(out, VelChannel::lift, {0, 0, next}).stateDelta = std::move(delta);
}

} // namespace vrw::mechanics
