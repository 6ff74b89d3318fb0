#pragma once

// The mechanics that move free items by themselves: falling, lifts and conveyors.
#include "mechanics/mechanic_table.hpp"

namespace vrw::mechanics {

inline constexpr double gravityAcceleration = 0.0002; // units per ms²
inline constexpr double quibFallSpeedLimit = 0.024;   // two blocks of height a second
inline constexpr double fallSpeedLimit = 0.072;       // six blocks a second

inline constexpr double liftTopSpeed = 0.85 * 0.072;
inline constexpr double liftAcceleration = 0.13 * 0.0002;
inline constexpr double liftMinimumSpeed = 0.001;
inline constexpr double liftBrakingDistance = liftTopSpeed * liftTopSpeed / (2 * liftAcceleration);

inline constexpr double conveyorSpeed = 0.025;
// Dorl's ground speed: walking against a full-speed conveyor he keeps his place.
inline constexpr double conveyorSpeedAgainstDorl = 0.05;

// Every free item: sets `gravity`.
void gravityMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
// Every free item, after gravity: sets `movingFloor` from the conveyor it stands on.
void movingFloorMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
// Lifts: sets `lift` and turns at the ends. Fails with "velocity is NaN".
void liftMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);

// The conveyor's speed factor (its config `speed`, default 1).
double conveyorSpeedFactor(const world::Item& conveyor);

} // namespace vrw::mechanics
