/*
 * Drives camera turns through a GameState and checks the angle, the timing and what is drawn on
 * the way. startCameraTurn sets the new target and a transition, advanceCameraTurn moves that
 * transition on by some milliseconds and returns true while it is still running, and
 * geometryCameraAngle gives the angle at that moment. Once a turn ends the transition is gone and
 * the angle equals the target exactly. The last test feeds the turning angle, snapped to a
 * quarter, into the draw order code.
 */
#include "draw_order_support.hpp"

#include "render/draw_order.hpp"
#include "world/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vrw::world {
namespace {

using render::testing::wall;

constexpr double quarter = std::numbers::pi / 2;

// The result lies between -π and π and jumps at the ends. The differences taken below stay near
// 0.25 radians, well away from that jump.
double angleOf(const CameraAngle& a) { return std::atan2(a.y, a.x); }

// Comparing cosine and sine avoids any wrap at a full turn, and also fails if the angle is no
// longer a unit vector.
void expectAngle(const CameraAngle& got, double radians) {
  EXPECT_NEAR(got.x, std::cos(radians), 1e-9);
  EXPECT_NEAR(got.y, std::sin(radians), 1e-9);
}

TEST(CameraTurn, AQuarterTurnEasesFromRestToTheNewTarget) {
  struct Case {
    TurnDirection direction;
    CameraAngle target;
    double sign;
  };
  for (const Case& c : {Case{TurnDirection::anticlockwise, {0, 1}, 1},
                        Case{TurnDirection::clockwise, {0, -1}, -1}}) {
    GameState gameState;
    // With no turn under way there is nothing to advance, and the call returns false.
    EXPECT_FALSE(advanceCameraTurn(gameState, 16));
    startCameraTurn(gameState, c.direction);
    EXPECT_EQ(gameState.targetCameraAngle, c.target);
    ASSERT_TRUE(gameState.cameraTransition);
    EXPECT_EQ(gameState.cameraTransition->durationMs, 600);
    EXPECT_EQ(gameState.cameraTransition->startSlope, 0);
    expectAngle(geometryCameraAngle(gameState), 0);
    EXPECT_TRUE(advanceCameraTurn(gameState, 150));
    // ease(¼) = 3/16 − 2/64 with a flat start.
    expectAngle(geometryCameraAngle(gameState), c.sign * quarter * (3.0 / 16 - 2.0 / 64));
    // Now at 300 of 600 ms: ease(½) = 3/4 − 2/8 = 1/2, so half of the quarter turn is done.
    EXPECT_TRUE(advanceCameraTurn(gameState, 150));
    expectAngle(geometryCameraAngle(gameState), c.sign * quarter / 2);
    // This reaches 599 ms, still inside the turn. The next 2 ms pass the end, which must land on
    // the target and not beyond it.
    EXPECT_TRUE(advanceCameraTurn(gameState, 299));
    EXPECT_FALSE(advanceCameraTurn(gameState, 2));
    EXPECT_FALSE(gameState.cameraTransition);
    EXPECT_EQ(geometryCameraAngle(gameState), c.target);
  }
}

// The second tap comes at 150 ms, when 0.15625 of a quarter turn is covered. Going back takes 600
// × 0.15625 = 93.75 ms; going on takes 600 ms although about 1.84 quarters remain.
TEST(CameraTurn, ATurnStartedDuringAnotherContinuesWithoutAJumpAndEndsAtTheNewTarget) {
  struct Case {
    const char* what;
    TurnDirection second;
    CameraAngle target;
    double durationMs;
  };
  const double easedQuarter = 3.0 / 16 - 2.0 / 64; // ease(¼, 0)
  const Case cases[] = {
      {"on in the same direction", TurnDirection::anticlockwise, {-1, 0}, 600},
      // Back the way it came: only the arc covered so far remains.
      {"back again", TurnDirection::clockwise, {1, 0}, 600 * easedQuarter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameState gameState;
    startCameraTurn(gameState, TurnDirection::anticlockwise);
    advanceCameraTurn(gameState, 150);
    const double before = angleOf(geometryCameraAngle(gameState));
    // The angular speed just before the second tap, from a copy stepped on a little.
    GameState probe = gameState;
    advanceCameraTurn(probe, 0.01);
    const double speedBefore = (angleOf(geometryCameraAngle(probe)) - before) / 0.01;

    startCameraTurn(gameState, c.second);
    EXPECT_EQ(gameState.targetCameraAngle, c.target);
    ASSERT_TRUE(gameState.cameraTransition);
    EXPECT_NEAR(gameState.cameraTransition->durationMs, c.durationMs, 1e-9);
    EXPECT_NEAR(angleOf(geometryCameraAngle(gameState)), before, 1e-12);
    probe = gameState;
    advanceCameraTurn(probe, 0.01);
    // The speed keeps its sign as well as its size, so a camera told to turn back first drifts on
    // a little before it reverses.
    EXPECT_NEAR((angleOf(geometryCameraAngle(probe)) - before) / 0.01, speedBefore, 1e-5);

    double elapsed = 0;
    // The step that ends the turn returns false and is not counted. For 93.75 ms the count stops
    // at 93, hence the tolerance of one step.
    while (advanceCameraTurn(gameState, 1)) {
      elapsed += 1;
    }
    EXPECT_NEAR(elapsed, c.durationMs, 1.0);
    EXPECT_EQ(geometryCameraAngle(gameState), c.target);
  }
}

// No arc has been covered between the two taps, so the way back has no length and no transition
// may remain.
TEST(CameraTurn, TappingBackAtOnceLeavesNothingToTurn) {
  GameState gameState;
  startCameraTurn(gameState, TurnDirection::clockwise);
  startCameraTurn(gameState, TurnDirection::anticlockwise);
  EXPECT_FALSE(gameState.cameraTransition);
  EXPECT_EQ(gameState.targetCameraAngle, (CameraAngle{1, 0}));
}

// The comparison is exact: targets must not gather rounding errors from one quarter turn to the
// next.
TEST(CameraTurn, FourTurnsComeBackExactly) {
  GameState gameState;
  for (int i = 0; i < 4; ++i) {
    startCameraTurn(gameState, TurnDirection::clockwise);
    while (advanceCameraTurn(gameState, 16)) {
    }
  }
  EXPECT_EQ(gameState.targetCameraAngle, (CameraAngle{1, 0}));
}

// The wall on the +x side of the room faces the viewer once x turns round: it stops being drawn
// half-way through the turn that brings that about, and starts again half-way back.
TEST(CameraTurn, WallsThatComeToFaceTheViewerSwitchHalfWay) {
  const Item leftWall = wall("w", {1, 0, 0}, {128, 0, 0, 16, 48, 9999}, 3);
  struct Case {
    CameraAngle from;
    TurnDirection direction;
    bool drawnBefore;
  };
  for (const Case& c : {Case{{0, 1}, TurnDirection::anticlockwise, true},
                        Case{{-1, 0}, TurnDirection::clockwise, false}}) {
    GameState gameState;
    // Setting the target with no transition puts the camera at rest there, so the turn starts from
    // this angle.
    gameState.targetCameraAngle = c.from;
    startCameraTurn(gameState, c.direction);
    int switches = 0;
    bool drawn = c.drawnBefore;
    // The body runs before the first advance so that the starting angle is checked too. It also
    // never runs after the turn has ended, which keeps the dereference of cameraTransition valid.
    do {
      const CameraAngle q = cameraQuarter(geometryCameraAngle(gameState));
      const bool now = render::isSortable(leftWall, q);
      EXPECT_EQ(render::renderBoxOf(leftWall, q, render::tessarelMeta()).has_value(), now);
      const double eased = easedProgress(*gameState.cameraTransition);
      // Steps of 5 ms land on 300 ms, where the camera points exactly between two quarters and
      // either answer is accepted.
      if (std::abs(eased - 0.5) > 1e-9) {
        EXPECT_EQ(now, eased < 0.5 ? c.drawnBefore : !c.drawnBefore) << eased;
      }
      switches += now != drawn;
      drawn = now;
    } while (advanceCameraTurn(gameState, 5));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(render::isSortable(leftWall, gameState.targetCameraAngle), !c.drawnBefore);
  }
}

} // namespace
} // namespace vrw::world
