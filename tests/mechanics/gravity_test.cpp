/*
 * Drives falling, standing, lifts and moving floors in small hand-built rooms and checks the
 * numbers they leave on the items. The tests share one shape: build a TestWorld, add items, call
 * settle so that they are at rest in a known state, then advance in short fixed steps and read
 * velocities, boxes and the id stood on. Two tests bypass the stepping, the one on grace after
 * leaving an edge and the one on conveyor speed: they set the room's clock by hand and call a
 * single function, so that nothing else can move the item.
 */
#include "mechanics/gravity.hpp"

#include "mechanics/standing.hpp"
#include "mechanics_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vrw::mechanics {
namespace {

using testing::cube;
using testing::makeItem;
using testing::TestWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

TEST(Gravity, FallSpeedIsLimitedPerKind) {
  struct Case {
    ItemType type;
    double limit;
    // Time from rest to the limit. All the pairs give one acceleration, since 0.024 / 120 and
    // 0.072 / 360 are both 0.0002 per ms, so the kinds differ only in their limit.
    double msToLimit;
  };
  for (const Case c : {Case{ItemType::quib, 0.024, 120}, Case{ItemType::dorl, 0.072, 360},
                       Case{ItemType::portableBlock, 0.072, 360}}) {
    SCOPED_TRACE(world::itemTypeName(c.type));
    TestWorld w(false);
    if (world::isPlayableType(c.type)) {
      w.play(c.type);
      // High enough never to land: the longest run is 470 ms, in which a fall at 0.072 covers less
      // than 34 units.
      w.addPlayable(c.type, {0, 0, 10000});
    } else {
      w.addQuibAside();
      w.add(makeItem("faller", c.type, cube(0, 0, 10000), world::StyleConfig{"cube"}));
    }
    w.settle();
    Item& faller =
        world::isPlayableType(c.type) ? w.item(world::itemTypeName(c.type)) : w.item("faller");
    // Stops 10 ms short of the limit, then goes to 10 ms past it, so both a limit reached too
    // early and one reached too late fail.
    w.run(c.msToLimit - 10, 5);
    EXPECT_GT(faller.state.vels.gravity.z, -c.limit);
    w.run(20, 5);
    EXPECT_DOUBLE_EQ(faller.state.vels.gravity.z, -c.limit);
    const double z = faller.state.box.z;
    // From here the speed is constant, so the distance is plain speed times time: 2.4 units for
    // Quib, 7.2 for the others.
    w.run(100, 5);
    EXPECT_NEAR(z - faller.state.box.z, 100 * c.limit, 1e-6);
  }
}

TEST(Gravity, AFallingItemLandsAndStands) {
  TestWorld w;
  // At full speed 30 units take 1250 ms and the 120 ms of speeding up cost about 60 more, so the
  // run below leaves time to land.
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 30});
  w.run(1500, 5); // 30 units at Quib's 0.024 units per ms
  EXPECT_DOUBLE_EQ(quib.state.box.z, 0);
  EXPECT_EQ(quib.state.standingOnItemId, "floor");
  EXPECT_DOUBLE_EQ(quib.state.vels.gravity.z, 0);
}

TEST(Standing, GraceAfterSteppingOffAnEdge) {
  struct Case {
    double msAfterLeaving;
    bool jumped;
    bool supportRemoved;
    bool counts;
  };
  // The grace ends somewhere between 50 and 90 ms. The last two cases stay at 50 ms, so only the
  // jump or the missing support can be what ends it.
  for (const Case c : {Case{50, false, false, true}, Case{90, false, false, false},
                       Case{50, true, false, false}, Case{50, false, true, false}}) {
    SCOPED_TRACE(c.msAfterLeaving);
    TestWorld w;
    Item& dorl = w.addPlayable(ItemType::dorl, {20, 20, 0});
    w.add(testing::block("spare", cube(100, 100, 0)));
    w.settle();
    w.room.roomTime = 1000;
    // Dorl leaves the floor at room time 1000. The clock is then moved by hand without a step, so
    // he does not fall and only the elapsed time differs.
    world::stopStanding(dorl, w.room);
    world::playableState(dorl)->jumped = c.jumped;
    if (c.supportRemoved) {
      world::removeItemFromRoom(w.room, "floor");
    }
    w.room.roomTime = 1000 + c.msAfterLeaving;
    const Item* support = supportWithGrace(w.room, dorl);
    EXPECT_EQ(support != nullptr, c.counts);
  }
}

TEST(Lift, RisesAcceleratingBrakesAndTurnsJustAboveItsTop) {
  TestWorld w(false);
  w.addQuibAside();
  Item& lift = w.add(testing::lift("lift", cube(0, 0, 0), 0, 11));
  w.settle();

  // One step from rest shows the bare acceleration, before top speed or braking can matter.
  w.step(5);
  EXPECT_NEAR(lift.state.vels.lift.z, 0.000026 * 5, 1e-12);
  double fastest = 0;
  double highest = 0;
  double turnedAt = -1;
  // The count caps the wait at 10 s of play; if the lift never turns, turnedAt stays -1 and the
  // assertion below fails instead of the loop running on.
  for (int i = 0; i < 2000 && turnedAt < 0; ++i) {
    w.step(5);
    fastest = std::max(fastest, lift.state.vels.lift.z);
    highest = std::max(highest, lift.state.box.z);
    if (lift.stateAs<world::LiftState>().direction == "down") {
      turnedAt = lift.state.box.z;
    }
  }
  // Level 11 at 12 units a level is 132. The lift must reach it before turning and may overshoot
  // by less than 0.1.
  ASSERT_GE(turnedAt, 132);
  EXPECT_LT(highest, 132.1);
  EXPECT_LE(fastest, liftTopSpeed);
  EXPECT_GT(fastest, 0.06); // the braking curve starts at top speed, 72.03 units below the top
  // and back down it goes, turning again just below the bottom
  for (int i = 0; i < 2000 && lift.stateAs<world::LiftState>().direction == "down"; ++i) {
    w.step(5);
  }
  EXPECT_LE(lift.state.box.z, 0);
  EXPECT_GT(lift.state.box.z, -0.1);
}

TEST(Lift, ALiftWithEqualEndsSittingThereNeverMoves) {
  TestWorld w(false);
  w.addQuibAside();
  // Both ends are level 2, which is z 24, where the lift already sits; it must not jitter between
  // turning up and turning down.
  Item& lift = w.add(testing::lift("lift", cube(0, 0, 24), 2, 2));
  w.settle();
  w.run(1000, 5);
  EXPECT_DOUBLE_EQ(lift.state.box.z, 24);
  EXPECT_EQ(lift.state.vels.lift, (Xyz{}));
}

TEST(Lift, AnItemRidesItUpAndFollowsItDown) {
  // Quib and the joined pair fall more slowly than the lift sinks: riding it, they must keep up
  // all the same.
  for (ItemType rider :
       {ItemType::portableBlock, ItemType::quib, ItemType::quibdorl, ItemType::dorl}) {
    SCOPED_TRACE(world::itemTypeName(rider));
    TestWorld w(false);
    Item& lift = w.add(testing::lift("lift", cube(0, 0, 0), 0, 4));
    Item* ridden = nullptr;
    if (rider == ItemType::portableBlock) {
      w.addQuibAside();
      ridden = &w.add(makeItem("box", rider, cube(0, 0, 12), world::StyleConfig{"cube"}));
    } else {
      w.play(rider);
      ridden = &w.addPlayable(rider, {2, 2, 12});
    }
    Item& box = *ridden;
    w.settle();
    // On the way down the lift brakes from its curve speed at once, so the rider drops behind
    // for a moment and then catches up and lands on it again.
    double widestGap = 0;
    bool landedAgain = false;
    bool wentDown = false;
    for (int i = 0; i < 1000; ++i) {
      w.step(5);
      const double top = lift.state.box.z + lift.state.box.zd;
      const double gap = box.state.box.z - top;
      // A rider may lag above the lift but must never sink into it, apart from rounding.
      ASSERT_GE(gap, -1e-9) << "step " << i;
      if (lift.state.vels.lift.z > 0) {
        // While the lift rises the contact is exact after every step, for the slow fallers too.
        ASSERT_NEAR(gap, 0, 1e-9) << "step " << i;
        ASSERT_EQ(box.state.standingOnItemId, "lift");
      } else {
        wentDown = true;
        widestGap = std::max(widestGap, gap);
        // Counts only once a gap has opened, so the contact kept since the ride up is not mistaken
        // for a landing.
        landedAgain = landedAgain || (widestGap > 0 && box.state.standingOnItemId == "lift");
      }
    }
    EXPECT_TRUE(wentDown);
    EXPECT_LT(widestGap, 6);
    EXPECT_TRUE(landedAgain || widestGap == 0);
    EXPECT_EQ(box.state.standingOnItemId, "lift");
  }
}

TEST(MovingFloor, ConveyorSpeedByWhoRidesIt) {
  struct Case {
    const char* name;
    ItemType rider;
    world::PlayableAction action;
    Xyz facing;
    std::optional<double> speed;
    bool disabled;
    bool teleporting;
    double expectedX; // movingFloor.x; the conveyor runs towards -x
  };
  using enum world::PlayableAction;
  const Xyz left{1, 0, 0};
  const Xyz right{-1, 0, 0};
  // The plain speed is 0.025, doubled only when Dorl walks against the belt. A belt with its own
  // speed is not doubled: 0.5 * 0.025 = 0.0125.
  const std::vector<Case> cases{
      {"Dorl walking against it", ItemType::dorl, moving, left, std::nullopt, false, false, -0.05},
      {"Dorl against a half-speed one", ItemType::dorl, moving, left, 0.5, false, false, -0.0125},
      {"Dorl walking with it", ItemType::dorl, moving, right, std::nullopt, false, false, -0.025},
      {"Dorl standing", ItemType::dorl, idle, left, std::nullopt, false, false, -0.025},
      {"Quib walking against it", ItemType::quib, moving, left, std::nullopt, false, false, -0.025},
      {"quibdorl walking against it", ItemType::quibdorl, moving, left, std::nullopt, false, false,
       -0.025},
      {"disabled", ItemType::dorl, moving, left, std::nullopt, true, false, 0},
      {"teleporting", ItemType::quib, idle, left, std::nullopt, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w(false);
    Item& belt = w.add(testing::conveyor("belt", {0, 0, -12, 64, 64, 12}, right, c.speed));
    belt.stateAs<world::ConveyorState>().disabled = c.disabled;
    Item& rider = w.addPlayable(c.rider, {20, 20, 0});
    auto& playable = *world::playableState(rider);
    playable.action = c.action;
    playable.facing = c.facing;
    if (c.teleporting) {
      playable.teleporting = world::Teleporting{"out", std::nullopt, 0};
    }
    w.settle();
    // A recognisable time, so that the stamp checked below can only come from this call.
    w.room.roomTime = 7;
    MechanicResults results;
    StepContext ctx{w.gameState, w.room, 5, w.physics.table(), w.physics.moveScratch(), {}};
    movingFloorMechanic(rider, ctx, results);
    // A result comes back even when the belt does nothing. Its velocity is then zero, and the belt
    // is not noted as having acted on the rider.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].vels.has(VelChannel::movingFloor));
    EXPECT_NEAR(results[0].vels.get(VelChannel::movingFloor).x, c.expectedX, 1e-12);
    EXPECT_EQ(rider.state.actedOnAt.roomTime == 7 && rider.state.actedOnAt.by.contains("belt"),
              c.expectedX != 0);
  }
}

TEST(MovingFloor, ADisabledConveyorCarriesNothingUntilReEnabled) {
  TestWorld w(false);
  Item& belt = w.add(testing::conveyor("belt", {0, 0, -12, 160, 64, 12}, {1, 0, 0}));
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  w.settle();
  belt.stateAs<world::ConveyorState>().disabled = true;
  w.step(8);
  EXPECT_DOUBLE_EQ(quib.state.box.x, 20);
  belt.stateAs<world::ConveyorState>().disabled = false;
  // The flag is read anew on each step and the belt has no run-up: the first 8 ms already carry
  // Quib the full 0.2 units.
  w.step(8);
  EXPECT_NEAR(quib.state.box.x, 20 + 0.025 * 8, 1e-12);
}

} // namespace
} // namespace vrw::mechanics
