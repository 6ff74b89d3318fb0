#pragma once

// The camera: where it rests, the animated quarter turn between rests, and the angle a frame
// is drawn at. Pure game-state arithmetic; the frame loop calls it.
#include "world/directions.hpp"
#include "world/game_state.hpp"

namespace vrw::world {

enum class TurnDirection { clockwise, anticlockwise };

inline constexpr double cameraTurnMs = 600;

// A cubic whose slope is m at 0 and 0 at 1, from 0 to 1.
constexpr double easeCameraTurn(double t, double m) {
  return m * (t * t * t - 2 * t * t + t) + (3 * t * t - 2 * t * t * t);
}
constexpr double easeCameraTurnSlope(double t, double m) {
  return m * (3 * t * t - 4 * t + 1) + (6 * t - 6 * t * t);
}

// The eased progress of a turn (0 at its start, 1 at its end).
double easedProgress(const CameraTransition& turn);
// The continuous angle the frame is drawn at: the resting angle, or the in-between angle.
CameraAngle geometryCameraAngle(const GameState& gameState);
// The nearest of the four quarter angles.
inline CameraAngle cameraQuarter(const CameraAngle& angle) { return snapToAxisUnitVector(angle); }

// A tap of a turn action: the resting angle moves a quarter, and the turn continues smoothly
// from wherever a turn under way had got to.
void startCameraTurn(GameState& gameState, TurnDirection direction);
// Returns whether a turn is still running.
bool advanceCameraTurn(GameState& gameState, double frameMs);

} // namespace vrw::world
