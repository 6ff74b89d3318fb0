/*
 * Checks which touches set a ball sliding and what ends the slide. The first test pushes different
 * movers at a resting ball and compares the velocity it takes on; the others give a ball that
 * velocity by hand and play frames until it meets a wall or a second ball. The sliding velocity is
 * both the starting condition and the main result.
 */
#include "touch_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics {
namespace {

using testing::TouchWorld;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

Item ball(std::string id, const Xyz& at) {
  return testing::makeItem(std::move(id), ItemType::ball, {at.x, at.y, at.z, 12, 12, 12});
}

TEST(TouchKick, StraightTouchesKickAndGlancingOnesDoNot) {
  struct Case {
    std::string name;
    ItemType mover;
    Box moverBox;
    Xyz ballAt;
    Xyz movement;
    Xyz sliding;
  };
  // In the straight cases the ball begins half a unit past the mover's side, at 52.5 against 40 +
  // 12 = 52, so a push of 1 closes the gap. The expected speed of 0.0625 follows the direction of
  // the push.
  const Case cases[] = {
      {"quib walks into it",
       ItemType::quib,
       {40, 40, 0, 12, 12, 12},
       {40, 52.5, 0},
       {0, 1, 0},
       {0, 0.0625, 0}},
      {"quib walks into it leftwards",
       ItemType::quib,
       {40, 40, 0, 12, 12, 12},
       {52.5, 42, 0},
       {1, 0, 0},
       {0.0625, 0, 0}},
      // Only half a unit of x overlap, the move along y: the touch only grazes the ball.
      {"quib grazes it",
       ItemType::quib,
       {40, 40, 0, 12, 12, 12},
       {51.5, 52.5, 0},
       {0, 3, 0},
       {0, 0, 0}},
      {"a doughnut kicks too",
       ItemType::firedDoughnut,
       {40, 40, 0, 12, 12, 12},
       {40, 52.5, 0},
       {0, 1, 0},
       {0, 0.0625, 0}},
      {"a bubble does not",
       ItemType::bubbles,
       {40, 40, 0, 12, 12, 12},
       {40, 52.5, 0},
       {0, 1, 0},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TouchWorld w;
    Item& mover = w.add(testing::makeItem("mover", c.mover, c.moverBox));
    Item& kicked = w.add(ball("ball", c.ballAt));
    w.push(mover, c.movement);
    const Xyz& s = kicked.state.vels.sliding;
    EXPECT_NEAR(s.x, c.sliding.x, 1e-12);
    EXPECT_NEAR(s.y, c.sliding.y, 1e-12);
    EXPECT_EQ(s.z, 0);
  }
}

TEST(TouchKick, BallKickedAtAWallStopsAgainstIt) {
  TouchWorld w;
  w.addQuibAside();
  w.add(testing::block("wall", {130, 40, 0, 16, 16, 12}));
  Item& b = w.add(ball("ball", {90, 42, 0}));
  w.settle();
  // The ball's far side is at 102 and the wall at 130: 28 units at 0.0625 per ms take 448 ms, well
  // within the second played. It then rests at exactly 130 - 12 = 118.
  b.state.vels.sliding = {0.0625, 0, 0};
  w.playFor(1000);
  EXPECT_EQ(b.state.vels.sliding, (Xyz{0, 0, 0}));
  EXPECT_EQ(b.state.box.x, 118);
}

TEST(TouchKick, BallKickedAtABallStopsAndSendsItOn) {
  TouchWorld w;
  w.addQuibAside();
  Item& first = w.add(ball("first", {20, 42, 0}));
  Item& second = w.add(ball("second", {60, 42, 0}));
  w.settle();
  first.state.vels.sliding = {0.0625, 0, 0};
  double secondStartedAtX = 0;
  // Stops at the frame in which the second ball starts to slide. The recorded x is that of the
  // first ball, expected near 60 - 12 = 48; the tolerance of 1.5 equals 24 ms of sliding.
  for (int i = 0; i < 120 && second.state.vels.sliding.x == 0; ++i) {
    w.frame();
    secondStartedAtX = first.state.box.x;
  }
  EXPECT_EQ(first.state.vels.sliding, (Xyz{0, 0, 0}));
  EXPECT_NEAR(second.state.vels.sliding.x, 0.0625, 1e-12);
  EXPECT_NEAR(secondStartedAtX, 48, 1.5) << "the first ball stops where it met the second";
  w.playFor(200);
  // 200 ms at 0.0625 is about 12 units from 60, so passing 65 shows that it kept on sliding.
  EXPECT_GT(second.state.box.x, 65);
  EXPECT_NEAR(first.state.box.x, 48, 1.5);
}

} // namespace
} // namespace vrw::mechanics
