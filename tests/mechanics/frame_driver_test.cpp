/*
 * Checks how advanceFrame turns elapsed real time into game time and room steps. Each test builds
 * a FrameWorld, runs one or more frames through frame(), and reads the outcome, the clocks and
 * what the hooks recorded. The open menu decides whether play runs, slows down or stops. Recording
 * goes through variables outside the world because the hooks capture nothing.
 */
#include "mechanics/frame_driver.hpp"

#include "core/error.hpp"
#include "mechanics_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::TestWorld;
using world::Item;
using world::ItemType;

// Points at the steps of the most recently built FrameWorld, and is valid only while that world
// exists.
std::vector<double>* stepLengths = nullptr;
int cameraTurns = 0;

struct FrameWorld : TestWorld {
  std::vector<double> steps;
  Item& quib = addPlayable(ItemType::quib, {20, 20, 0});

  FrameWorld() {
    // Runs before the hook is installed, so the steps spent settling are not recorded.
    settle();
    stepLengths = &steps;
    cameraTurns = 0;
    physics.table().hooks.trailParticles = [](StepContext& ctx) {
      stepLengths->push_back(ctx.deltaMS);
    };
  }

  FrameOutcome frame(double elapsedMs, MenuState menus = MenuState::none, double speed = 1.2) {
    FrameHooks hooks;
    hooks.advanceCameraTurn = [](world::GameState&, double) { ++cameraTurns; };
    return advanceFrame(physics, gameState, {elapsedMs, speed, menus}, hooks);
  }

  // Puts the player in the state of a death that has just begun, with its full duration still to
  // run.
  void startDying() {
    world::playableState(quib)->action = world::PlayableAction::death;
    quib.state.expires = room.roomTime + deathDurationMs;
  }
};

// 16.7 ms at speed 1.2 gives 20.04 ms of play, split into three steps of 6.68. The camera turn
// advances once for the frame, not once per step.
TEST(FrameDriver, AFrameAtDefaultSpeedRunsThreeEqualSteps) {
  FrameWorld w;
  const FrameOutcome outcome = w.frame(16.7);
  EXPECT_DOUBLE_EQ(outcome.speedCoefficient, 1.2);
  EXPECT_NEAR(outcome.frameMs, 20.04, 1e-9);
  ASSERT_EQ(w.steps.size(), 3u);
  EXPECT_NEAR(w.steps[0], 6.68, 1e-9);
  EXPECT_NEAR(w.room.roomTime, 20.04, 1e-9);
  EXPECT_EQ(cameraTurns, 1);
}

// The limit applies to real time before the speed: 500 ms is cut to 100, and 100 * 1.2 gives 120.
// A negative elapsed time counts as 0 and moves no clock back.
TEST(FrameDriver, ALongFrameStandsForAHundredMillisecondsAtMost) {
  struct Case {
    double elapsed;
    double gameSpeed;
    double advanced;
  };
  for (const Case c : {Case{500, 1.2, 120}, Case{500, 1, 100}, Case{-30, 1.2, 0}}) {
    SCOPED_TRACE(c.elapsed);
    FrameWorld w;
    EXPECT_NEAR(w.frame(c.elapsed, MenuState::none, c.gameSpeed).frameMs, c.advanced, 1e-9);
    EXPECT_NEAR(w.room.roomTime, c.advanced, 1e-9);
    EXPECT_NEAR(w.gameState.gameTime, c.advanced, 1e-9);
  }
}

TEST(FrameDriver, AnOpenMenuPausesPlayAndTheCamera) {
  FrameWorld w;
  const FrameOutcome outcome = w.frame(16.7, MenuState::otherMenu);
  EXPECT_TRUE(outcome.paused);
  EXPECT_DOUBLE_EQ(outcome.speedCoefficient, 0);
  EXPECT_DOUBLE_EQ(w.room.roomTime, 0);
  EXPECT_DOUBLE_EQ(w.gameState.gameTime, 0);
  EXPECT_TRUE(w.steps.empty());
  EXPECT_EQ(cameraTurns, 0);
}

int swopsRead = 0;

// The map pauses play like other dialogs, but still reads the swop input every frame.
TEST(FrameDriver, TheMapPausesPlayButNotTheSwop) {
  for (MenuState menus : {MenuState::map, MenuState::otherMenu}) {
    FrameWorld w;
    swopsRead = 0;
    w.physics.table().hooks.swopInput = [](world::GameState&, state::InputStateTracker*) {
      ++swopsRead;
    };
    const FrameOutcome outcome = w.frame(16.7, menus);
    EXPECT_TRUE(outcome.paused);
    EXPECT_DOUBLE_EQ(w.room.roomTime, 0);
    EXPECT_TRUE(w.steps.empty());
    EXPECT_EQ(swopsRead, menus == MenuState::map ? 1 : 0);
  }
}

// The speed falls with the time left: 720 ms gives 1.2 * 0.2 = 0.24 and 360 ms gives half of that,
// 0.12. At 72 ms it is already 0, where plain scaling would still give 0.024.
TEST(FrameDriver, TheDeathMenuSlowsPlayUntilTheDeathIsNearlyOver) {
  struct Case {
    double msLeft;
    double coefficient;
  };
  for (const Case c :
       {Case{720, 1.2 * 0.2}, Case{360, 1.2 * 0.2 * 0.5}, Case{72, 0}, Case{50, 0}}) {
    SCOPED_TRACE(c.msLeft);
    FrameWorld w;
    w.startDying();
    w.quib.state.expires = w.room.roomTime + c.msLeft;
    EXPECT_NEAR(w.frame(10, MenuState::deathMenu).speedCoefficient, c.coefficient, 1e-12);
    // Even at speed 0, the death menu does not report the frame as paused, unlike the other menus.
    EXPECT_FALSE(w.frame(0, MenuState::deathMenu).paused);
  }
  FrameWorld nobodyDying;
  EXPECT_DOUBLE_EQ(nobodyDying.frame(10, MenuState::deathMenu).speedCoefficient, 0);
}

TEST(FrameDriver, ClosingTheDeathMenuEarlyCompletesTheDeath) {
  FrameWorld w;
  static std::vector<std::string> lost;
  // The list is static so the hook can reach it without a capture, and it therefore has to be
  // emptied at the start.
  lost.clear();
  w.physics.table().hooks.loseLife = [](world::GameState&, Item& removed) {
    lost.push_back(removed.id);
  };
  w.startDying();
  w.frame(16.7, MenuState::deathMenu);
  ASSERT_TRUE(w.room.items.contains("quib"));
  w.frame(16.7, MenuState::none);
  EXPECT_FALSE(w.room.items.contains("quib"));
  EXPECT_EQ(lost, (std::vector<std::string>{"quib"}));
}

TEST(FrameDriver, AFailureInsideAFrameIsWrappedForTheGameMain) {
  FrameWorld w;
  w.physics.table().hooks.swopInput = [](world::GameState&, state::InputStateTracker*) {
    throw core::Error("swop went wrong");
  };
  try {
    w.frame(16.7);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    // The chain lists the innermost error first, so the original message must survive ahead of the
    // text added by the frame.
    EXPECT_EQ(core::errorChain(e),
              (std::vector<std::string>{"swop went wrong", "Error caught in main loop tick"}));
  }
}

} // namespace
} // namespace vrw::mechanics
