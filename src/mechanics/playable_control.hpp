#pragma once

// The player's control of Quib, Dorl and the two joined as quibdorl: walking with its
// acceleration and step completion, the visible turning, jumps, carrying, firing doughnuts, the
// swop with joining and splitting, and the trail particles of fast steps and big jumps.
#include "mechanics/mechanic_table.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vrw::mechanics {

inline constexpr double walkingAcceleration = 0.00015; // units per ms²
inline constexpr double quickRestartMs = 120;
inline constexpr double visualTurnSpeed = 0.009; // radians per ms
inline constexpr double carryLockoutMs = 350;
inline constexpr double fireLockoutMs = 500;
inline constexpr double doughnutSpawnDistance = 12;
inline constexpr double shieldDurationMs = 60000;
inline constexpr double fastStepsDistance = 1600; // 100 blocks of walking

// Take-off speed that peaks near `targetHeight` under gravity (units per ms).
constexpr double takeOffSpeed(double targetHeight) {
  const double h = targetHeight - 1.1;
  const double n = 20 * h;
  return (h + 0.0001 * n * n) / n;
}
inline constexpr double quibJumpHeight = 12 * 2.6 + 1.1;
inline constexpr double dorlJumpHeight = 12 + 1 + 1.1;
inline constexpr double springExtraHeight = 12;

// Quib's speeds serve quibdorl and big jumps.
double jumpSpeedFor(world::ItemType type, bool fromSpring);

// Percent left, 0 when none.
double shieldRemaining(const world::CharacterRecord& record);
double fastStepsRemaining(const world::QuibAbilities& quib);
// Quibdorl is shielded when either part is.
bool hasShield(const world::Item& playable);

// The camera angle the controls follow: the resting angle, or during a turn the quarter
// angle nearest to the one shown.
world::CameraAngle cameraAngleForControls(const world::GameState& gameState);

// ---- mechanics of the item step

void walkingMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void visualFacingMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void jumpingMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void putDownMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void pickUpMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void fireMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);

// After every item has acted: dust behind fast steps, sparks under big jumps.
void trailParticles(StepContext& ctx);
// A short-lived particle at a point, made by `maker`, for whose trail or sparkle it is.
void addParticle(world::Room& room, const world::Item& maker, std::string forCharacter,
                 const world::Xyz& position);

// Fills the playable slots of the table and its swop and particle hooks.
void addPlayableMechanics(MechanicTable& table);

// ---- the swop, joining and splitting

// What the swop needs from the running game besides the world. Unset members do nothing.
struct SwopServices {
  TouchHandler onTouch{};                                  // for the moves of joining
  std::function<void(const world::GameState&)> saveGame{}; // every swop saves
  state::InputStateTracker* input = nullptr;               // the frame's input
};

// Once per frame, before the steps: reads the swop actions and swops.
void swopInput(world::GameState& gameState, const SwopServices& services = {});
// Target absent: cycle (joining when Quib stands idle on an idle Dorl, splitting when joined).
void swopPlayables(world::GameState& gameState, std::optional<world::CharacterName> target,
                   const SwopServices& services = {});
// Lines Quib up on Dorl and joins them; false when they could not be lined up.
bool joinPlayables(world::GameState& gameState, const SwopServices& services = {});
void splitPlayables(world::GameState& gameState, std::optional<world::CharacterName> target);

world::Item makeJoined(const world::Item& quib, const world::Item& dorl,
                       world::CharacterName previous);
// Quib first, then Dorl.
std::pair<world::Item, world::Item> makeSeparate(const world::Item& quibdorl);

} // namespace vrw::mechanics
