/*
 * Checks how a monster or platform responds when it touches something. The first tests run whole
 * rooms step by step and let the resolver produce the touches; the others call bumpResponse
 * directly with a hand-made TouchEvent, so that the side, direction and duration of one touch can
 * be chosen exactly. The movement pattern decides how walking and facing turn. Contact time is
 * carried between touches in durationOfTouch: it is unset before the first bump, which turns at
 * once, and zero after a turn, from where 150 ms must build up before the next.
 */
#include "core/error.hpp"
#include "monster_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::expectNear;

using testing::stepMs;

using testing::block;
using testing::MonsterSetup;
using testing::MonsterWorld;
using testing::moverOf;
using world::Direction;
using world::Item;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

// ---- in play, through the resolver

TEST(MonsterBump, ABackForthSkiHeadTurnsAtOnceFirstAndAfter150msOfContactLater) {
  MonsterWorld w;
  w.addQuibAside();
  Item& ski = w.addMonster("ski", {30, 70, 0},
                           MonsterSetup{MonsterKind::skiHead, "back-forth", "on", Direction::left});
  w.add(block("east", {80, 0, 0, 16, 160, 12}));
  w.add(block("west", {0, 0, 0, 16, 160, 12}));
  w.settle();

  std::vector<double> reachedEast, turnedWest, reachedWest, turnedEast;
  for (double t = 0; t < 6000; t += stepMs) {
    const double before = ski.state.vels.walking.x;
    w.step(stepMs);
    const double x = ski.state.box.x;
    const double now = ski.state.vels.walking.x;
    // The east wall begins at 80 and the ski head is 12 wide, so contact is at exactly x = 68.
    // Equal list sizes mean that the last visit has already ended in a turn, so only the first
    // step of each contact is recorded. This check comes before the turn checks below, which lets
    // the arrival and the turn of the first bump share one time.
    if (x == 68 && reachedEast.size() == turnedWest.size()) {
      reachedEast.push_back(w.room.roomTime);
    }
    if (x == 16 && reachedWest.size() == turnedEast.size()) {
      reachedWest.push_back(w.room.roomTime);
    }
    // A change of sign within one step marks the turn. Comparing with the velocity from before the
    // step is what catches a turn made in the same step as the arrival.
    if (before > 0 && now < 0) {
      turnedWest.push_back(w.room.roomTime);
    }
    if (before < 0 && now > 0) {
      turnedEast.push_back(w.room.roomTime);
    }
  }
  ASSERT_GE(turnedWest.size(), 2u);
  ASSERT_GE(turnedEast.size(), 1u);
  // The very first bump: turned in the step that reached the wall.
  EXPECT_EQ(turnedWest[0], reachedEast[0]);
  // Later bumps wait for 150 ms of contact (counted one step per contact).
  for (std::size_t i = 0; i < turnedEast.size(); ++i) {
    // Contact is counted in whole steps, so the wait can differ from 150 ms by up to one step.
    EXPECT_NEAR(turnedEast[i] - reachedWest[i], 150, stepMs);
  }
  EXPECT_NEAR(turnedWest[1] - reachedEast[1], 150, stepMs);
}

TEST(MonsterBump, AClockwiseTurtleMeetingAWallWalkingLeftGoesOnAway) {
  MonsterWorld w;
  w.addQuibAside();
  Item& turtle = w.addMonster(
      "turtle", {30, 30, 0}, MonsterSetup{MonsterKind::turtle, "clockwise", "on", Direction::left});
  w.add(block("wall", {80, 0, 0, 16, 160, 12}));
  w.settle();
  // From x = 30 to the contact at 68 is 38 units, about 1267 ms at 0.03 units per ms. That leaves
  // some 130 ms for walking along the wall, enough to see y grow.
  w.run(1400, stepMs);
  expectNear(w.walkingOf("turtle"), {0, 0.03, 0});
  EXPECT_EQ(moverOf(turtle).facing, (Xyz{0, 1, 0}));
  EXPECT_EQ(turtle.state.box.x, 68);
  EXPECT_GT(turtle.state.box.y, 30);
}

TEST(MonsterBump, AMovingPlatformGoesBackAndForthBetweenTwoWalls) {
  MonsterWorld w;
  w.addQuibAside();
  Item& platform =
      w.add(testing::movingPlatform("platform", {40, 40, 0}, "back-forth", "on", Direction::away));
  w.add(block("north", {0, 100, 0, 160, 16, 12}));
  w.add(block("south", {0, 0, 0, 160, 16, 12}));
  w.settle();
  // Both start values lie outside the range the platform can reach, so the first step replaces
  // them.
  double highest = 0, lowest = 1000;
  for (double t = 0; t < 8000; t += stepMs) {
    w.step(stepMs);
    highest = std::max(highest, platform.state.box.y);
    lowest = std::min(lowest, platform.state.box.y);
  }
  // The platform is 16 deep: the north wall at 100 stops it at 84, and the south wall ends at 16.
  // Exact equality also shows that it neither sinks into a wall nor turns short of one.
  EXPECT_EQ(highest, 84);
  EXPECT_EQ(lowest, 16);
  EXPECT_EQ(platform.state.box.x, 40);
}

// ---- the turn rules, one touch at a time

enum class Side { east, north, below };

// The overlap stands in for the contact that the resolver would otherwise bring about. For the
// east side, the mover's y range of 50 to 62 lies wholly within the obstacle's 44 to 68, so only x
// has the thin overlap, from 61 to 62. For below, the top is at -11 + 12 = 1, just inside the
// mover's feet.
Item obstacleOn(Side side, std::string id = "obstacle") {
  // Each overlaps a 12-unit mover at (50, 50, 0) by one unit on its side.
  switch (side) {
  case Side::east: return block(std::move(id), {61, 44, 0, 16, 24, 12});
  case Side::north: return block(std::move(id), {44, 61, 0, 24, 16, 12});
  case Side::below: return block(std::move(id), {44, 44, -11, 24, 24, 12});
  }
  // Needed because an enum can hold a value outside its enumerators, and running off the end of a
  // function that returns a value is undefined behaviour.
  return block(std::move(id), {});
}

// Sets up one mover and one obstacle for a direct call of bumpResponse. The world owns both items
// and the pointers only refer to them, so they depend on the items staying where they are when a
// test adds more. No step is run, which keeps walking, facing and the activated flag as the
// constructor set them.
struct Bumped {
  MonsterWorld w;
  Item* mover = nullptr;
  Item* obstacle = nullptr;

  Bumped(const std::string& movement, Side side, const Xyz& walking, const Xyz& facing,
         bool activated = true) {
    w.addQuibAside();
    mover = &w.addMonster("m", {50, 50, 0}, MonsterSetup{MonsterKind::turtle, movement});
    obstacle = &w.add(obstacleOn(side));
    // Written after the monster has been added, so that these values replace whatever the set-up
    // gave it.
    mover->state.vels.walking = walking;
    moverOf(*mover).facing = facing;
    moverOf(*mover).activated = activated;
  }
  void bump(const Xyz& movementVector = {0.3, 0, 0}, double deltaMS = stepMs) {
    // The mover is not moved here, so the same overlap can be bumped again and again with
    // different times.
    bumpResponse(TouchEvent{*mover, *obstacle, movementVector, w.gameState, deltaMS, w.room});
  }
};

TEST(MonsterBump, TurnsByItsPatternsModeFromTheWayItWasWalking) {
  // Speed on each axis: the whole vector is d times √2, about 0.0383 long. The facing uses r
  // instead, which makes its length 1.
  const double d = 0.0270711; // a diagonal at the dalek's speed
  const double r = 1 / std::sqrt(2.0);
  struct Case {
    const char* movement;
    Side side;
    Xyz walking, facing;
    Xyz walkingAfter, facingAfter;
  };
  // Back-forth reverses the whole vector, while the diagonal and eight-way patterns flip only the
  // axis that was hit: {d, d} becomes {-d, d} on the east side and {d, -d} on the north. Clockwise
  // takes +x to +y and +y to -x; anticlockwise takes +x to -y. In these rows the speed survives
  // the turn.
  for (const Case& c : {
           Case{"back-forth", Side::east, {0.03, 0, 0}, {1, 0, 0}, {-0.03, 0, 0}, {-1, 0, 0}},
           Case{"patrol-randomly-diagonal",
                Side::east,
                {d, d, 0},
                {r, r, 0},
                {-d, d, 0},
                {-r, r, 0}},
           Case{"patrol-randomly-xy8", Side::north, {d, d, 0}, {r, r, 0}, {d, -d, 0}, {r, -r, 0}},
           Case{"clockwise", Side::east, {0.03, 0, 0}, {1, 0, 0}, {0, 0.03, 0}, {0, 1, 0}},
           Case{"clockwise", Side::north, {0, 0.03, 0}, {0, 1, 0}, {-0.03, 0, 0}, {-1, 0, 0}},
           Case{"anticlockwise", Side::east, {0.03, 0, 0}, {1, 0, 0}, {0, -0.03, 0}, {0, -1, 0}},
           // Standing still against the wall: the facing turns by the same rule.
           Case{"back-forth", Side::east, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
           Case{"clockwise", Side::east, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
           // Touching from above or below never turns.
           Case{"back-forth", Side::below, {0.03, 0, 0}, {1, 0, 0}, {0.03, 0, 0}, {1, 0, 0}},
           Case{"clockwise", Side::below, {0.03, 0, 0}, {1, 0, 0}, {0.03, 0, 0}, {1, 0, 0}},
           // Patterns that do not respond.
           Case{"forwards", Side::east, {0.03, 0, 0}, {1, 0, 0}, {0.03, 0, 0}, {1, 0, 0}},
           Case{"towards-on-shortest-axis-xy4",
                Side::east,
                {0.03, 0, 0},
                {1, 0, 0},
                {0.03, 0, 0},
                {1, 0, 0}},
           Case{"towards-analogue", Side::east, {0.03, 0, 0}, {1, 0, 0}, {0.03, 0, 0}, {1, 0, 0}},
           Case{"turn-to-player", Side::east, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}},
       }) {
    SCOPED_TRACE(std::string(c.movement) + " " + ::testing::PrintToString(c.walking));
    // A new mover for each case means that every touch is a first bump and no row has to wait for
    // contact time.
    Bumped b(c.movement, c.side, c.walking, c.facing);
    b.bump();
    expectNear(b.mover->state.vels.walking, c.walkingAfter);
    expectNear(moverOf(*b.mover).facing, c.facingAfter, 1e-6);
  }
}

TEST(MonsterBump, PerpendicularTurnsPickASideByHashAndMayFaceBackwards) {
  for (const char* movement : {"patrol-randomly-xy4", "patrol-randomly-xy4-and-reverse"}) {
    SCOPED_TRACE(movement);
    const bool mayReverse = std::string(movement) == "patrol-randomly-xy4-and-reverse";
    std::set<double> sides;
    bool facedBackwards = false;
    for (int i = 0; i < 40; ++i) {
      Bumped b(movement, Side::east, {0.03, 0, 0}, {1, 0, 0});
      // The setups are otherwise identical; the room time, from 100 to 1543, is what gives the
      // hash something different to work on.
      b.w.room.roomTime = 100 + 37 * i;
      b.bump();
      const Xyz walking = b.mover->state.vels.walking;
      EXPECT_EQ(walking.x, 0);
      ASSERT_EQ(std::abs(walking.y), 0.03);
      sides.insert(walking.y);
      const Xyz facing = moverOf(*b.mover).facing;
      // Walking towards +y while facing -y, or the other way round, counts as backwards. Any other
      // facing has to match the walking direction exactly.
      if (facing == Xyz{0, walking.y > 0 ? -1.0 : 1.0, 0}) {
        facedBackwards = true;
      } else {
        EXPECT_EQ(facing, (Xyz{0, walking.y > 0 ? 1.0 : -1.0, 0}));
      }
    }
    EXPECT_EQ(sides.size(), 2u);
    // The reversing pattern must show at least one backwards facing in the forty tries, and the
    // plain one none.
    EXPECT_EQ(facedBackwards, mayReverse);
  }
}

TEST(MonsterBump, ContactTimeAccumulatesOverEveryTouchIncludingLandings) {
  Bumped b("back-forth", Side::east, {0.03, 0, 0}, {1, 0, 0});
  Item& wall = *b.obstacle;
  Item& floorBelow = b.w.add(obstacleOn(Side::below, "below"));
  b.bump();
  ASSERT_EQ(b.mover->state.vels.walking.x, -0.03);
  EXPECT_EQ(moverOf(*b.mover).durationOfTouch, 0);

  // 140 ms of landings, then the wall again: not enough yet.
  b.mover->state.vels.walking = {0.03, 0, 0};
  for (int i = 0; i < 14; ++i) {
    bumpResponse(TouchEvent{*b.mover, floorBelow, {0, 0, -1}, b.w.gameState, 10, b.w.room});
  }
  EXPECT_EQ(b.mover->state.vels.walking.x, 0.03);
  // The landings left 14 × 10 = 140 ms and this touch makes 145, still short. The next 5 ms reach
  // exactly 150, which is enough to turn, and the count goes back to zero.
  bumpResponse(TouchEvent{*b.mover, wall, {0.3, 0, 0}, b.w.gameState, 5, b.w.room});
  EXPECT_EQ(b.mover->state.vels.walking.x, 0.03);
  EXPECT_EQ(moverOf(*b.mover).durationOfTouch, 145);
  bumpResponse(TouchEvent{*b.mover, wall, {0.3, 0, 0}, b.w.gameState, 5, b.w.room});
  EXPECT_EQ(b.mover->state.vels.walking.x, -0.03);
  EXPECT_EQ(moverOf(*b.mover).durationOfTouch, 0);
}

TEST(MonsterBump, AnInactiveMonsterDoesNotTurnNorCountContact) {
  Bumped b("back-forth", Side::east, {0.03, 0, 0}, {1, 0, 0}, false);
  b.bump();
  EXPECT_EQ(b.mover->state.vels.walking, (Xyz{0.03, 0, 0}));
  // Unset is not the same as zero: zero would mean that a turn has been made and the 150 ms wait
  // applies.
  EXPECT_EQ(moverOf(*b.mover).durationOfTouch, std::nullopt);
}

// A landing is told by the downward part of the movement, not by the side touched. The north row
// moves by -0.1 on z and keeps its charge although the obstacle is beside it; the last row touches
// from below without moving down and stops.
TEST(MonsterBump, ATripwireChargeStopsOnAnyBumpButALanding) {
  struct Case {
    Side side;
    Xyz movementVector;
    Xyz walkingAfter;
  };
  for (const Case& c :
       {Case{Side::east, {0.4, 0, 0}, {0, 0, 0}}, Case{Side::north, {0, 0.4, -0.1}, {0.05, 0, 0}},
        Case{Side::below, {0, 0, -1}, {0.05, 0, 0}}, Case{Side::below, {0, 0, 0}, {0, 0, 0}}}) {
    SCOPED_TRACE(::testing::PrintToString(c.movementVector));
    Bumped b("towards-tripped-on-axis-xy4", c.side, {0.05, 0, 0}, {1, 0, 0});
    b.bump(c.movementVector);
    EXPECT_EQ(b.mover->state.vels.walking, c.walkingAfter);
  }
}

TEST(MonsterBump, SomethingThatIsNotSolidForTheMoverIsNoBump) {
  Bumped b("back-forth", Side::east, {0.03, 0, 0}, {1, 0, 0});
  // The bubbles overlap the mover by 2 units on x, from 60 to 62, so the missing turn is due to
  // solidity and not to a gap.
  world::Item& bubbles =
      b.w.add(testing::makeItem("bubbles", ItemType::bubbles, {60, 50, 0, 12, 12, 12}));
  ASSERT_FALSE(world::isSolid(bubbles, *b.mover));
  bumpResponse(TouchEvent{*b.mover, bubbles, {0.3, 0, 0}, b.w.gameState, stepMs, b.w.room});
  EXPECT_EQ(b.mover->state.vels.walking, (Xyz{0.03, 0, 0}));
}

TEST(MonsterBump, AnUnknownPatternFailsOnABump) {
  // Building the mover accepts the unknown pattern; it is only the bump that looks it up and
  // throws. Called directly, the error comes without the layer that names the ticked item.
  Bumped b("sideways", Side::east, {0.03, 0, 0}, {1, 0, 0});
  try {
    b.bump();
    FAIL() << "no failure";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "this should be unreachable; movement= sideways");
  }
}

} // namespace
} // namespace vrw::mechanics
