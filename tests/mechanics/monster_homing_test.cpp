/*
 * Checks the monsters that move straight at a character, or straight away from one, at a speed
 * that depends on distance. The emperor tests place Quib at chosen offsets and compare walking
 * with a fade at both ends of the range, then let a whole chase run. The guardian follows the same
 * kind of path, but its direction turns on the crowns in the progress record, which it reaches
 * through a play host attached to the game state. That host is a separate game, built only to hold
 * the crowns.
 */
#include "hosted_test_support.hpp"
#include "monster_test_support.hpp"
#include "state/game_slices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::stepMs;

using testing::MonsterSetup;
using testing::MonsterWorld;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

// The mean of 0.03 and 0.03 × √2, that is of 0.03 and about 0.0424.
constexpr double emperorTopSpeed = 0.03 * (1 + 1.4142135623730951) / 2; // ≈ 0.0362

double xyLength(const Xyz& v) { return std::hypot(v.x, v.y); }

TEST(MonsterHoming, TheEmperorHomesOnlyWithin48ManhattanUnitsFadingAtBothEnds) {
  struct Case {
    Xyz quibOffset; // from the emperor, both 12 × 12, so centre to centre
    double speed;
  };
  // The distance is |x| + |y|, without height. The far fade runs from 40 to 48: at 46 a quarter of
  // it is left, and 3 × 0.25² - 2 × 0.25³ = 0.15625. The near rows fit the same curve between 2
  // and 10, where 6 gives a half and 4 a quarter.
  for (const Case& c : {
           Case{{30, 0, 0}, emperorTopSpeed},
           Case{{-20, 20, 0}, emperorTopSpeed},         // 40: still full strength
           Case{{0, -44, 0}, emperorTopSpeed / 2},      // half way through the fade
           Case{{46, 0, 0}, emperorTopSpeed * 0.15625}, // a quarter: smoothly, not linearly
           Case{{30, 20, 0}, 0},                        // 36 as the crow flies, 50 Manhattan
           Case{{48, 0, 0}, 0},
           Case{{6, 12, 0}, emperorTopSpeed},
           Case{{0, 0, 12}, 0},                   // standing on its head: touching
           Case{{2, 4, 12}, emperorTopSpeed / 2}, // 6: half way through the near fade
           Case{{-1, 3, 12}, emperorTopSpeed * 0.15625},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.quibOffset));
    MonsterWorld w;
    w.addMonster("emperor", {60, 60, 0}, MonsterSetup{MonsterKind::emperor, "towards-analogue"});
    w.addPlayable(ItemType::quib, Xyz{60, 60, 0} + c.quibOffset);
    w.settle();
    w.step(stepMs);
    const Xyz walking = w.walkingOf("emperor");
    EXPECT_NEAR(xyLength(walking), c.speed, 1e-6);
    EXPECT_EQ(walking.z, 0);
    if (c.speed > 0) {
      // Straight at Quib.
      const Xyz along = Xyz{c.quibOffset.x, c.quibOffset.y, 0} * (1 / xyLength(c.quibOffset));
      EXPECT_NEAR(walking.x / c.speed, along.x, 1e-6);
      EXPECT_NEAR(walking.y / c.speed, along.y, 1e-6);
      // The facing here is the walking vector itself, speed included, and not a vector of length
      // 1.
      EXPECT_EQ(testing::moverOf(w.item("emperor")).facing, walking);
    }
  }
}

TEST(MonsterHoming, TheEmperorCatchesUpWithQuibNeverFasterThanItsTopSpeed) {
  MonsterWorld w;
  world::Item& emperor =
      w.addMonster("emperor", {20, 60, 0}, MonsterSetup{MonsterKind::emperor, "towards-analogue"});
  // The distance is 36 + 6 = 42, where the speed is about 0.84 of the top. Quib's far side at 56 +
  // 12 = 68 already touches the wall.
  world::Item& quib = w.addPlayable(ItemType::quib, {56, 66, 0}); // 42 away: inside the fade
  w.add(testing::block("wall", {68, 0, 0, 16, 160, 12}));         // so it cannot shove him
  w.settle();
  double fastest = 0;
  for (int i = 0; i < 400; ++i) {
    const Xyz before = testing::position(emperor);
    w.step(stepMs);
    // Measured from the change of position, so it would also catch movement that does not come
    // from the walking velocity.
    fastest = std::max(fastest, xyLength(testing::position(emperor) - before) / stepMs);
  }
  EXPECT_NEAR(fastest, emperorTopSpeed, 1e-4);
  EXPECT_LE(fastest, emperorTopSpeed + 1e-9);
  // Caught up: side by side with Quib, from 42 units away.
  const double gap = std::abs(quib.state.box.x - emperor.state.box.x) +
                     std::abs(quib.state.box.y - emperor.state.box.y);
  // On a straight line the emperor covers 24 of the 36 units on x before touching, and with them 4
  // of the 6 on y. That leaves 12 + 2 = 14.
  EXPECT_LT(gap, 14.5);
}

// A host whose progress record has the given crowns; the monster room itself is built in code.
struct CrownHost {
  testing::HostedGame game{{testing::roomSource("start", R"(room start
planet roduvidodi
color yellow basic
asks Which crowns does the host hold?
plan
#####
#.Q.#
#...#
#####
)")}};
  explicit CrownHost(const std::vector<std::string>& planets) {
    for (const std::string& planet : planets) {
      game.store->dispatch(state::crownCollected(planet));
    }
  }
};

TEST(MonsterHoming, TheGuardianRunsFromTheNearestCharacterOnceTheFourOtherPlanetsAreFree) {
  struct Case {
    std::vector<std::string> crowns;
    bool withHost;
    double direction; // +1 towards Quib, −1 away
  };
  // Which crowns are held matters, not how many: four that include roduvidodi instead of safari
  // leave the guardian homing. Without a host there is no record to read, and it homes as well.
  const std::vector<Case> cases{
      {{"zazudev", "viduradez", "penitentiary", "safari"}, true, -1},
      {{"zazudev", "viduradez", "penitentiary", "roduvidodi"}, true, 1},
      {{"zazudev", "viduradez", "safari"}, true, 1},
      {{}, true, 1},
      {{}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.crowns));
    // Declared before the world, so it is destroyed after it: the game state keeps a pointer into
    // this host.
    CrownHost host(c.crowns);
    MonsterWorld w;
    if (c.withHost) {
      attachPlayHost(w.gameState, &host.game.host);
    }
    w.addMonster(
        "guardian", {60, 60, 0},
        MonsterSetup{MonsterKind::emperorsGuardian, "towards-analogue-unless-planet-crowns"});
    w.addPlayable(ItemType::quib, {90, 60, 0});
    w.settle();
    w.step(stepMs);
    // Quib is 30 units away along x, where the fade is at full strength, so the speed is the top
    // one, about 0.0462, and only its sign differs between the cases.
    const double top = 0.0382843 * (1 + 1.4142135623730951) / 2;
    EXPECT_NEAR(w.walkingOf("guardian").x, c.direction * top, 1e-6);
    EXPECT_EQ(w.walkingOf("guardian").y, 0);
  }
}

} // namespace
} // namespace vrw::mechanics
