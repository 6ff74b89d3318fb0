/*
 * Turns the camera in quarter steps, easing between resting angles. startCameraTurn() moves the
 * target at once and records a transition towards it, advanceCameraTurn() moves that on by each
 * frame's time, and geometryCameraAngle() reads the angle in between. Without a transition the
 * target itself is the angle.
 */
#include "world/camera.hpp"

#include <cmath>
#include <numbers>

namespace vrw::world {

double easedProgress(const CameraTransition& turn) {
  return easeCameraTurn(turn.progress, turn.startSlope);
}

CameraAngle geometryCameraAngle(const GameState& gameState) {
  const auto& turn = gameState.cameraTransition;
  if (!turn) {
    return gameState.targetCameraAngle;
  }
  const double angle = turn->arc * easedProgress(*turn);
  return multiplyComplex(turn->fromAngle, {std::cos(angle), std::sin(angle)});
}

void startCameraTurn(GameState& gameState, TurnDirection direction) {
  constexpr double quarter = std::numbers::pi / 2;
  CameraAngle from = gameState.targetCameraAngle;
  double remainingArc = 0;
  double speed = 0; // radians per ms
  // A turn started during another takes over its current angle, remaining arc and speed, so the
  // view does not jump.
  if (const auto& turn = gameState.cameraTransition) {
    const double t = turn->progress;
    const double m = turn->startSlope;
    from = geometryCameraAngle(gameState);
    remainingArc = turn->arc * (1 - easeCameraTurn(t, m));
    speed = turn->durationMs > 0 ? turn->arc * easeCameraTurnSlope(t, m) / turn->durationMs : 0;
  }
  const bool clockwise = direction == TurnDirection::clockwise;
  gameState.targetCameraAngle = multiplyComplex(
      gameState.targetCameraAngle, clockwise ? clockwiseQuarterTurn : anticlockwiseQuarterTurn);
  // Keep the resting angle exact after many turns.
  gameState.targetCameraAngle = snapToAxisUnitVector(gameState.targetCameraAngle);
  // Clockwise is negative. Halfway through a clockwise turn, another clockwise one leaves -135
  // degrees, while an anticlockwise one leaves +45 and takes half of cameraTurnMs.
  const double arc = remainingArc + (clockwise ? -quarter : quarter);
  // The turns cancel out; this also keeps a near-zero arc out of the division below.
  if (std::abs(arc) < 0.000001) {
    gameState.cameraTransition.reset();
    return;
  }
  const double duration = cameraTurnMs * std::min(1.0, std::abs(arc) / quarter);
  // Converts radians per ms into arc fractions per unit of progress; it is negative when the new
  // arc opposes the current motion.
  double slope = speed * duration / arc;
  if (!std::isfinite(slope)) {
    slope = 0;
  }
  gameState.cameraTransition = CameraTransition{from, arc, 0, duration, slope};
}

bool advanceCameraTurn(GameState& gameState, double frameMs) {
  auto& turn = gameState.cameraTransition;
  if (!turn) {
    return false;
  }
  // A duration of zero finishes the turn in this frame.
  turn->progress += turn->durationMs > 0 ? frameMs / turn->durationMs : 1;
  if (turn->progress >= 1) {
    turn.reset();
    return false;
  }
  return true;
}

} // namespace vrw::world
