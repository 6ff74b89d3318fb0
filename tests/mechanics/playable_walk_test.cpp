/*
 * Steers characters with a scripted joystick and checks their walking speed, facing and position
 * after whole frames. Each test places its characters in a PlayWorld, usually lets them settle,
 * then holds a direction for some frames or milliseconds. A 60 Hz frame runs as two room steps of
 * about 8.33 ms, which is why several expected values contain `frameMs / 2`. Exact comparisons are
 * deliberate where walking must stop dead or land on a whole unit.
 */
#include "mechanics/playable_control.hpp"
#include "mechanics/speeds.hpp"
#include "playable_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace vrw::mechanics {
namespace {

using testing::PlayWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

// On-screen left is +x in the world while the camera is at (1, 0).
const Xyz left{1, 0, 0};
const Xyz right{-1, 0, 0};
const Xyz away{0, 1, 0};

// Reads the walking channel alone, so falling does not count.
double horizontalSpeed(const Item& item) {
  const Xyz& w = item.state.vels.walking;
  return std::sqrt(w.x * w.x + w.y * w.y);
}

TEST(PlayableWalk, GroundSpeedsAndTimeToReachThem) {
  struct Case {
    const char* name;
    ItemType character;
    bool fastSteps;
    double speed, msToTopSpeed;
  };
  for (const Case& c : {Case{"Quib", ItemType::quib, false, 0.03, 200},
                        Case{"Dorl", ItemType::dorl, false, 0.05, 333.3},
                        Case{"Quib with fast steps", ItemType::quib, true, 0.05, 333.3},
                        Case{"quibdorl", ItemType::quibdorl, false, 0.05, 333.3}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w;
    w.play(c.character);
    Item& who = w.addPlayable(c.character, {10, 10, 0});
    if (c.fastSteps) {
      who.stateAs<world::QuibState>().fastStepsStartedAtDistance = 0;
    }
    w.settle();
    // playFor cuts to whole frames: for Quib 175 ms becomes 10 frames, about 167 ms and short of
    // his 200. The next 50 ms carry him past it. Both rows of the table imply the same
    // acceleration, 0.03 / 200 = 0.05 / 333.3 = 0.00015 per ms.
    w.playFor(c.msToTopSpeed - 25, {.direction = left});
    EXPECT_LT(horizontalSpeed(who), c.speed);
    w.playFor(50, {.direction = left});
    EXPECT_DOUBLE_EQ(horizontalSpeed(who), c.speed);
    const double x = who.state.box.x;
    w.frames(30, {.direction = left});
    // The walk really covers that much ground: the room step's speed cap is above it.
    EXPECT_NEAR(who.state.box.x - x, c.speed * 30 * testing::frameMs, 1e-6);
    EXPECT_EQ(world::playableState(who)->action, world::PlayableAction::moving);
  }
}

TEST(PlayableWalk, AirSpeedsWhileFalling) {
  struct Case {
    const char* name;
    ItemType character;
    bool fastSteps;
    double speed, fallLimit;
  };
  for (const Case& c : {Case{"Quib", ItemType::quib, false, 0.025, 0.024},
                        Case{"Quib with fast steps", ItemType::quib, true, 0.025, 0.024},
                        Case{"quibdorl", ItemType::quibdorl, false, 0.025, 0.024}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w(false);
    w.play(c.character);
    // High enough never to land: 300 ms at the fall limit of 0.024 is at most 7.2 units. Fast
    // steps leave the air speed at 0.025.
    Item& who = w.addPlayable(c.character, {10, 10, 1000});
    if (c.fastSteps) {
      who.stateAs<world::QuibState>().fastStepsStartedAtDistance = 0;
    }
    w.playFor(300, {.direction = away});
    EXPECT_DOUBLE_EQ(horizontalSpeed(who), c.speed);
    EXPECT_DOUBLE_EQ(who.state.vels.gravity.z, -c.fallLimit);
    EXPECT_EQ(world::playableState(who)->action, world::PlayableAction::falling);
  }
}

TEST(PlayableWalk, OneFrameTapCompletesAUnitStepOrOnlyTurns) {
  struct Case {
    const char* name;
    Xyz facing, tap;
    double movedX;
    Xyz facingAfter;
  };
  // Even at Quib's top speed of 0.03 one frame covers only half a unit, so reaching exactly 41
  // means the step was finished after the release. Facing the other way, the same tap is used up
  // by the turn.
  for (const Case& c :
       {Case{"same way", left, left, 1, left}, Case{"opposite way", left, right, 0, right}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
    world::playableState(quib)->facing = c.facing;
    w.settle();
    w.frame({.direction = c.tap});
    w.frames(10);
    EXPECT_EQ(quib.state.box.x, 40 + c.movedX);
    EXPECT_EQ(quib.state.box.y, 40);
    EXPECT_EQ(world::playableState(quib)->facing, c.facingAfter);
    EXPECT_EQ(world::playableState(quib)->action, world::PlayableAction::idle);
  }
}

TEST(PlayableWalk, ReleaseStopsAtOnceAndAQuickRestartKeepsTheSpeed) {
  struct Case {
    int pauseFrames;
    bool keepsSpeed;
  };
  // 6 frames are 100 ms, inside the 120 ms window; 9 frames are 150 ms.
  for (const Case& c : {Case{6, true}, Case{9, false}}) {
    SCOPED_TRACE(c.pauseFrames);
    PlayWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {10, 10, 0});
    w.settle();
    w.playFor(400, {.direction = left});
    // This is the first frame of the pause, hence `pauseFrames - 1` below.
    w.frame();
    EXPECT_EQ(horizontalSpeed(quib), 0);
    w.frames(c.pauseFrames - 1);
    w.frame({.direction = away});
    // The restart goes in a new direction, yet a short pause keeps the full 0.03. After a long one
    // the speed is that of two half-frame steps of acceleration from rest.
    EXPECT_DOUBLE_EQ(horizontalSpeed(quib),
                     c.keepsSpeed ? 0.03 : 2 * walkingAcceleration * testing::frameMs / 2);
  }
}

TEST(PlayableWalk, TheCameraTurnsTheControls) {
  struct Case {
    world::CameraAngle angle;
    Xyz expected;
  };
  // Input "left" on screen, with the camera turned each quarter.
  for (const Case& c :
       {Case{{1, 0}, left}, Case{{0, 1}, {0, -1, 0}}, Case{{-1, 0}, right}, Case{{0, -1}, away}}) {
    PlayWorld w;
    w.gameState.targetCameraAngle = c.angle;
    Item& quib = w.addPlayable(ItemType::quib, {80, 80, 0});
    w.settle();
    w.frames(3, {.direction = left});
    EXPECT_EQ(world::playableState(quib)->facing, c.expected);
  }
  // During a turn the nearest quarter counts: a third of the way from (1, 0) anticlockwise.
  world::GameState turning;
  turning.targetCameraAngle = {0, 1};
  // 0.3 of a quarter turn is 27 degrees, short of the 45 degree midpoint, so the old angle holds;
  // 0.7 is 63 degrees, so the new one does.
  turning.cameraTransition = world::CameraTransition{{1, 0}, std::numbers::pi / 2, 0.3, 600, 0};
  EXPECT_EQ(cameraAngleForControls(turning), (world::Xy{1, 0}));
  turning.cameraTransition->progress = 0.7;
  EXPECT_EQ(cameraAngleForControls(turning), (world::Xy{0, 1}));
}

TEST(PlayableWalk, OnlyThePlayedCharacterListensButAutoWalkAlwaysWalks) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {10, 10, 0});
  Item& dorl = w.addPlayable(ItemType::dorl, {10, 80, 0});
  w.gameState.characterRooms.dorl = w.roomPtr;
  w.settle();
  world::playableState(dorl)->autoWalk = true;
  world::playableState(dorl)->facing = left;
  // The held direction moves Quib along y. Dorl walks along x, the way he faces, and his y must
  // not change at all.
  w.playFor(500, {.direction = away});
  EXPECT_GT(quib.state.box.y, 20);
  EXPECT_EQ(dorl.state.box.y, 80);
  EXPECT_GT(dorl.state.box.x, 20);
}

TEST(PlayableWalk, DorlDropsStraightOffAnEdgeButKeepsAJumpsMomentum) {
  // Walking off: after the grace of a twelfth of a second he falls without moving on.
  {
    PlayWorld w(false);
    w.play(ItemType::dorl);
    w.add(testing::standableFloor("ledge", {0, 0, 88, 40, 40, 12}));
    Item& dorl = w.addPlayable(ItemType::dorl, {20, 20, 100});
    w.settle();
    // The ledge ends at x 40 and there is no floor below, so he keeps falling after the loop. The
    // limit of 200 frames ends the loop even if he never drops.
    for (int i = 0; i < 200 && dorl.state.box.z >= 100; ++i) {
      w.frame({.direction = left});
    }
    w.playFor(100, {.direction = left});
    const double x = dorl.state.box.x;
    w.playFor(300, {.direction = left});
    EXPECT_EQ(dorl.state.box.x, x);
    EXPECT_EQ(horizontalSpeed(dorl), 0);
  }
  // Jumping: 0.8 of his ground speed, fading by 0.1 % a millisecond, whatever the input.
  {
    PlayWorld w;
    w.play(ItemType::dorl);
    Item& dorl = w.addPlayable(ItemType::dorl, {10, 80, 0});
    world::playableState(dorl)->facing = left;
    w.settle();
    w.frame({.keys = {testing::jumpKey}});
    // The frame has two steps: the first takes off at 0.8 * 0.05 = 0.04 and the second already
    // fades it once, to about 0.0397. Ten more frames make the 20 fades below.
    const double atTakeOff = 0.04 * (1 - 0.001 * testing::frameMs / 2);
    EXPECT_DOUBLE_EQ(horizontalSpeed(dorl), atTakeOff);
    w.frames(10, {.direction = right});
    EXPECT_NEAR(horizontalSpeed(dorl), atTakeOff * std::pow(1 - 0.001 * testing::frameMs / 2, 20),
                1e-12);
    EXPECT_EQ(world::playableState(dorl)->facing, left);
  }
}

TEST(PlayableWalk, DeathAndTeleportingFreezeWalking) {
  for (const bool dying : {true, false}) {
    PlayWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {10, 10, 0});
    w.settle();
    w.playFor(200, {.direction = left});
    auto& p = *world::playableState(quib);
    if (dying) {
      p.action = world::PlayableAction::death;
    } else {
      p.teleporting = world::Teleporting{"out", std::nullopt, 0};
    }
    // The direction is still held, so only the death or the teleport can bring the speed to 0.
    w.frame({.direction = left});
    EXPECT_EQ(horizontalSpeed(quib), 0);
    const double x = quib.state.box.x;
    w.frames(5, {.direction = left});
    EXPECT_EQ(quib.state.box.x, x);
  }
}

TEST(PlayableWalk, TheSpriteTurnsSmoothlyAndHalfTurnsGoAnticlockwise) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {80, 80, 0});
  auto& p = *world::playableState(quib);
  p.facing = p.visualFacingVector = left;
  w.settle();
  w.frame({.direction = right}); // turns round on the spot
  w.frames(1);
  // Anticlockwise from +x passes through +y.
  EXPECT_GT(p.visualFacingVector.y, 0);
  // Two frames have already run. The limit of 100 ends the loop if the sprite never reaches the
  // exact vector.
  int frames = 2;
  while (p.visualFacingVector != right && frames < 100) {
    w.frame();
    ++frames;
  }
  // π ÷ 0.009 per ms is 349 ms, in the 21st frame; the last sliver snaps on the next.
  EXPECT_GE(frames, 21);
  EXPECT_LE(frames, 22);
  EXPECT_EQ(quib.state.box.x, 80);
}

} // namespace
} // namespace vrw::mechanics
