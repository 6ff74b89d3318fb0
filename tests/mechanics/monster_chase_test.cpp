/*
 * Checks the three patterns that steer by where a character is: the charge along a tripwire axis,
 * the stalker that lines up one axis at a time, and the head that turns without walking. Each
 * compares the monster's position with the character's and turns the offset on x and y into one of
 * four directions. The table tests run a fresh room per offset and read walking or facing, while
 * the longer ones move the character during play to show when a direction is kept, changed or
 * dropped.
 */
#include "monster_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vrw::mechanics {
namespace {

using testing::expectNear;

using testing::stepMs;

using testing::block;
using testing::MonsterSetup;
using testing::MonsterWorld;
using testing::position;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

// ---- the tripwire charge

TEST(MonsterCharge, ChargesAlongTheAxisOnWhichACharacterLinesUpAtTheSameSpeedForAnyKind) {
  // Lined up means less than 8 units off on the other axis: an offset of 7 still sets off the
  // charge, 8 does not. The turtle row shows that the charge runs at 0.05 rather than at the 0.03
  // a turtle otherwise walks.
  struct Case {
    MonsterKind which;
    Xyz dorlOffset;
    Xyz walking;
  };
  for (const Case& c : {
           Case{MonsterKind::homingBot, {40, 3, 0}, {0.05, 0, 0}},
           Case{MonsterKind::homingBot, {-40, -7, 0}, {-0.05, 0, 0}},
           Case{MonsterKind::homingBot, {5, 40, 0}, {0, 0.05, 0}},
           Case{MonsterKind::homingBot, {-3, -40, 0}, {0, -0.05, 0}},
           Case{MonsterKind::homingBot, {40, 40, 0}, {0, 0, 0}},
           Case{MonsterKind::homingBot, {40, 8, 0}, {0, 0, 0}},
           Case{MonsterKind::turtle, {-40, 0, 0}, {-0.05, 0, 0}},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.dorlOffset));
    MonsterWorld w;
    w.addMonster("bot", {70, 70, 0}, MonsterSetup{c.which, "towards-tripped-on-axis-xy4"});
    w.addPlayable(ItemType::dorl, Xyz{70, 70, 0} + c.dorlOffset);
    w.play(ItemType::dorl);
    w.settle();
    w.step(stepMs);
    expectNear(w.walkingOf("bot"), c.walking);
  }
}

TEST(MonsterCharge, AHomingBotChargesAtAWallStopsThereAndChargesAgainWhenNextLinedUp) {
  MonsterWorld w;
  world::Item& bot = w.addMonster(
      "bot", {20, 20, 0}, MonsterSetup{MonsterKind::homingBot, "towards-tripped-on-axis-xy4"});
  w.add(block("wall", {60, 0, 0, 16, 160, 12}));
  world::Item& dorl = w.addPlayable(ItemType::dorl, {120, 23, 0});
  w.play(ItemType::dorl);
  w.settle();

  w.run(200, stepMs);
  expectNear(w.walkingOf("bot"), {0.05, 0, 0});
  // 200 ms at 0.05 units per ms is 10 units, from 20 to 30. Dorl is 3 units off on y, yet the bot
  // stays on its own line and does not close that gap.
  EXPECT_NEAR(bot.state.box.x, 30, 0.5);
  EXPECT_EQ(bot.state.box.y, 20);

  w.run(1000, stepMs);
  // The wall at 60 less the bot's width of 12 gives 48. The whole run of 28 units takes about 560
  // ms, so the bot has long been stopped.
  EXPECT_EQ(position(bot), (Xyz{48, 20, 0}));

  // Nobody lined up: it stays where the wall stopped it.
  world::moveItemTo(w.room, dorl, {120, 100, 0});
  w.run(300, stepMs);
  EXPECT_EQ(w.walkingOf("bot"), Xyz{});
  EXPECT_EQ(position(bot), (Xyz{48, 20, 0}));

  // Now only 2 units off on x, Dorl sets off a charge along y: 100 ms at 0.05 takes the bot from
  // 20 to about 25.
  world::moveItemTo(w.room, dorl, {50, 120, 0});
  w.run(100, stepMs);
  expectNear(w.walkingOf("bot"), {0, 0.05, 0});
  EXPECT_NEAR(bot.state.box.y, 25, 0.5);
}

// ---- the stalker

TEST(MonsterStalker, LinesUpOnTheCloserAxisFirstUnlessAlreadyWithinFourUnits) {
  // With {10, 30} the smaller gap is on x, so the stalker closes that first. With {30, 4} the gap
  // on y counts as closed, since exactly 4 is still within the limit, and it walks along x. The
  // tie {30, 30} goes to y.
  struct Case {
    Xyz quibOffset;
    Xyz walking;
  };
  for (const Case& c : {
           Case{{20, 3, 0}, {0.03, 0, 0}},
           Case{{-20, 3, 0}, {-0.03, 0, 0}},
           Case{{3, 20, 0}, {0, 0.03, 0}},
           Case{{10, 30, 0}, {0.03, 0, 0}},
           Case{{-30, -10, 0}, {0, -0.03, 0}},
           Case{{30, 30, 0}, {0, 0.03, 0}},
           Case{{30, 4, 0}, {0.03, 0, 0}},
           Case{{0, 40, 0}, {0, 0.03, 0}},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.quibOffset));
    MonsterWorld w;
    w.addMonster("cyberman", {70, 70, 0},
                 MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4"});
    w.addPlayable(ItemType::quib, Xyz{70, 70, 0} + c.quibOffset);
    w.settle();
    w.step(stepMs);
    expectNear(w.walkingOf("cyberman"), c.walking);
    // Dividing by the speed of 0.03 leaves a vector of length 1: the facing holds the direction
    // alone.
    expectNear(testing::moverOf(w.item("cyberman")).facing, c.walking * (1 / 0.03));
  }
}

TEST(MonsterStalker, ChangesDirectionNoSoonerThan150msAfterItsLastChange) {
  MonsterWorld w;
  world::Item& stalker = w.addMonster(
      "monkey", {40, 40, 0}, MonsterSetup{MonsterKind::monkey, "towards-on-shortest-axis-xy4"});
  world::Item& quib = w.addPlayable(ItemType::quib, {100, 40, 0});
  w.settle();
  w.step(stepMs);
  expectNear(w.walkingOf("monkey"), {0.03, 0, 0});
  const double changedAt = w.room.roomTime;
  EXPECT_EQ(testing::moverOf(stalker).timeOfLastDirectionChange, changedAt);

  // Quib is now straight ahead on y, so the stalker wants to turn.
  w.step(stepMs);
  // An offset of 2 on x counts as lined up. The stalker walks on by less than 4.5 units during the
  // wait, so it ends less than 2.5 past Quib, still within 4, and wants to turn to y throughout.
  world::moveItemTo(w.room, quib, {stalker.state.box.x + 2, 100, 0});
  // The condition looks one step ahead, so every step taken in the loop ends before the 150 ms are
  // up. The two steps after it leave room for the limit falling between steps.
  while (w.room.roomTime + stepMs < changedAt + 150) {
    w.step(stepMs);
    expectNear(w.walkingOf("monkey"), {0.03, 0, 0});
  }
  w.step(stepMs);
  w.step(stepMs);
  expectNear(w.walkingOf("monkey"), {0, 0.03, 0});
  EXPECT_GE(testing::moverOf(stalker).timeOfLastDirectionChange, changedAt + 150);
}

TEST(MonsterStalker, StandsStillWithNobodyToFollowAndStopsWalkingInTheAir) {
  MonsterWorld w;
  w.addMonster("alone", {40, 40, 0},
               MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4"});
  w.addMonster("falling", {100, 40, 30},
               MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4"});
  w.addQuibAside();
  w.settle();
  // The one in the air stops; the one on the floor follows Quib.
  w.item("falling").state.vels.walking = {0.03, 0, 0};
  w.step(stepMs);
  EXPECT_EQ(w.walkingOf("falling"), Xyz{});
  EXPECT_NE(w.walkingOf("alone"), Xyz{});

  MonsterWorld empty;
  empty.addMonster("alone", {40, 40, 0},
                   MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4"});
  empty.addPlayable(ItemType::dorl, {100, 100, 0});
  empty.play(ItemType::dorl);
  empty.settle();
  // Dorl is still in the room, but a character whose action is death is not followed. As the only
  // playable here, that leaves the monster without a target.
  world::playableState(empty.item("dorl"))->action = world::PlayableAction::death;
  empty.step(stepMs);
  EXPECT_EQ(empty.walkingOf("alone"), Xyz{});
}

// ---- turning to face the player

TEST(MonsterTurnToPlayer, FacesTheFourWayDirectionOfTheCharacterAndNeverWalks) {
  // The longer axis decides, so {-30, 10} gives -x. Ties do not go to one fixed axis: {20, 20}
  // faces along x, while {-20, -20} faces along y.
  struct Case {
    Xyz quibOffset;
    Xyz facing;
  };
  for (const Case& c : {
           Case{{30, 0, 0}, {1, 0, 0}},
           Case{{-30, 10, 0}, {-1, 0, 0}},
           Case{{10, 30, 0}, {0, 1, 0}},
           Case{{20, 20, 0}, {1, 0, 0}},
           Case{{-20, -20, 0}, {0, -1, 0}},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.quibOffset));
    MonsterWorld w;
    w.addMonster(
        "head", {70, 70, 0},
        MonsterSetup{MonsterKind::elephantHead, "turn-to-player", "on", world::Direction::towards});
    w.addPlayable(ItemType::quib, Xyz{70, 70, 0} + c.quibOffset);
    w.settle();
    w.run(100, stepMs);
    EXPECT_EQ(testing::moverOf(w.item("head")).facing, c.facing);
    EXPECT_EQ(w.walkingOf("head"), Xyz{});
    EXPECT_EQ(position(w.item("head")), (Xyz{70, 70, 0}));
  }
}

} // namespace
} // namespace vrw::mechanics
