/*
 * Checks monsters that wander at random: which directions a pattern may use, how often it changes,
 * and that walking ends in the air or while switched off. The long test samples walking and facing
 * after every step for a minute of room time and collects the directions seen. The two shorter
 * ones use an ordinary room and look for no walking at all.
 */
#include "mechanics/speeds.hpp"
#include "monster_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::stepMs;

using testing::MonsterSetup;
using testing::MonsterWorld;
using testing::moverOf;
using world::Direction;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

// A floor far wider than a patrol strays in a minute, so no bump turns the patroller.
struct OpenField : MonsterWorld {
  OpenField() : MonsterWorld(false) {
    // The floor's top is at -12 + 12 = 0, the height at which the patroller is placed.
    add(testing::standableFloor("field", {0, 0, -12, 2000, 2000, 12}));
    addPlayable(ItemType::quib, {10, 10, 0});
  }
};

TEST(MonsterPatrol, ChangesDirectionAboutOnceASecondUsingOnlyItsOwnDirections) {
  using D = Direction;
  struct Case {
    MonsterKind which;
    const char* movement;
    std::vector<Direction> allowed;
  };
  const std::vector<Case> cases{
      {MonsterKind::dalek,
       "patrol-randomly-diagonal",
       {D::awayRight, D::towardsRight, D::towardsLeft, D::awayLeft}},
      {MonsterKind::helicopterBug,
       "patrol-randomly-xy8",
       {D::away, D::towards, D::left, D::right, D::awayRight, D::towardsRight, D::towardsLeft,
        D::awayLeft}},
      {MonsterKind::elephant, "patrol-randomly-xy4", {D::away, D::towards, D::left, D::right}},
      {MonsterKind::computerBot,
       "patrol-randomly-xy4-and-reverse",
       {D::away, D::towards, D::left, D::right}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movement);
    OpenField w;
    w.addMonster("m", {1000, 1000, 0}, MonsterSetup{c.which, c.movement});
    w.settle();
    // Taken from the game's own speed table, so the test follows a change of speed. Each kind in
    // the cases has to have a factor there, since the result is dereferenced unchecked.
    const double speed = groundSpeedOfFactor(*speedFactorOf(c.which));

    std::set<Direction> seen;
    int changes = 0;
    Xyz previous;
    const double seconds = 60;
    for (double t = 0; t < seconds * 1000; t += stepMs) {
      w.step(stepMs);
      const Xyz walking = w.walkingOf("m");
      // Holds from the very first step and for diagonals too: these share the speed out over both
      // axes and are not faster.
      ASSERT_NEAR(world::length(walking), speed, 1e-9) << "at " << t;
      // Scaled to length 1 before the lookup, which gives no result for a vector that matches no
      // direction.
      const auto direction = world::directionOfVector(walking * (1 / speed));
      ASSERT_TRUE(direction) << walking;
      ASSERT_NE(std::find(c.allowed.begin(), c.allowed.end(), *direction), c.allowed.end())
          << world::directionName(*direction);
      EXPECT_EQ(moverOf(w.item("m")).facing, world::directionVector(*direction));
      seen.insert(*direction);
      // The first step has no earlier walking to compare with and would otherwise count as a
      // change.
      if (t > 0 && !(walking == previous)) {
        ++changes;
      }
      previous = walking;
    }
    EXPECT_EQ(seen.size(), c.allowed.size());
    // A choice falls on average once a second; some choices repeat the direction it had.
    const double perSecond = changes / seconds;
    // If the directions are equally likely, one choice in four repeats with four of them, giving
    // about 0.75 changes a second, and one in eight with eight, giving about 0.88. The wide
    // bounds, 24 to 78 changes in the minute, leave room for chance.
    EXPECT_GT(perSecond, 0.4);
    EXPECT_LT(perSecond, 1.3);
  }
}

TEST(MonsterPatrol, ADalekInTheAirStopsWalkingAndFallsStraight) {
  MonsterWorld w;
  w.addPlayable(ItemType::quib, {10, 10, 0});
  world::Item& dalek = w.addMonster("dalek", {60, 60, 40},
                                    MonsterSetup{MonsterKind::dalek, "patrol-randomly-diagonal"});
  w.settle();
  // Set after settling, so that the first step has some walking to clear.
  dalek.state.vels.walking = Xyz{0.027, 0.027, 0};
  for (int i = 0; i < 20; ++i) {
    w.step(stepMs);
    EXPECT_EQ(w.walkingOf("dalek"), Xyz{});
  }
  // Exactly 60 means that the walking was cleared before it could move the dalek even once.
  EXPECT_EQ(dalek.state.box.x, 60);
  EXPECT_EQ(dalek.state.box.y, 60);
  EXPECT_LT(dalek.state.box.z, 40);
}

TEST(MonsterPatrol, AMonsterThatIsNotActivatedStandsStill) {
  MonsterWorld w;
  w.addPlayable(ItemType::quib, {10, 10, 0});
  w.addMonster("dalek", {60, 60, 0},
               MonsterSetup{MonsterKind::dalek, "patrol-randomly-diagonal", "off"});
  w.settle();
  // An active patroller walks from its first step, so 500 ms is ample to show one that wrongly
  // started.
  w.run(500, stepMs);
  EXPECT_EQ(w.walkingOf("dalek"), Xyz{});
  EXPECT_EQ(testing::position(w.item("dalek")), (Xyz{60, 60, 0}));
}

} // namespace
} // namespace vrw::mechanics
