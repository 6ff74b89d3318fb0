/*
 * Pins down what a single move of one item does to it and to whatever it meets: stopping flush,
 * pushing, lifting, sliding round corners, landing and reporting touches. A test builds a small
 * room, often settles it so that the supports are known, makes one or more moves, and compares
 * positions and contact marks with worked-out numbers. The marks are stamped with the room time,
 * so some tests set roomTime by hand before a move to tell a new contact from an old one. Touch
 * handlers are passed in as lambdas that record or interfere.
 */
#include "mechanics/move_item.hpp"

#include "mechanics_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::block;
using testing::cube;
using testing::makeItem;
using testing::position;
using testing::pushable;
using testing::TestWorld;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

TEST(MoveItem, ZeroDeltaCallsNoHandlerAndMarksNothing) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  // A time that nothing else in the test uses: if the move marked Quib, the mark would carry 50.
  w.room.roomTime = 50;
  int touches = 0;
  auto onTouch = [&](const TouchEvent&) { ++touches; };
  // Quib overlaps nothing here, so a handler call would only come from a zero move itself.
  EXPECT_FALSE(w.moveBy(quib, {0, 0, 0}, 8, onTouch));
  EXPECT_EQ(touches, 0);
  EXPECT_NE(quib.state.actedOnAt.roomTime, 50);
}

TEST(MoveItem, WalkingIntoAWallStopsFlushAndRecordsOneNewContact) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  w.add(block("wall", {36, 0, 0, 16, 160, 48}));
  w.settle();
  std::vector<std::string> touched;
  auto onTouch = [&](const TouchEvent& e) { touched.push_back(e.touchedItem.id); };

  w.room.roomTime = 10;
  // The gap to the wall is 4 units, from Quib's far side at 32 to 36. Moves of 1.5 would reach
  // 21.5, 23 and then 24.5, so the third is cut back to 24 and the fourth presses from flush.
  for (int i = 0; i < 4; ++i) {
    w.moveBy(quib, {1.5, 0, 0}, 8, onTouch);
  }
  EXPECT_DOUBLE_EQ(quib.state.box.x, 24);
  EXPECT_EQ(quib.state.collidedWith.roomTime, 10);
  EXPECT_TRUE(quib.state.collidedWith.by.contains("wall"));
  EXPECT_TRUE(quib.state.actedOnAt.actedInXY);

  // Pressing on from flush is no new contact.
  w.room.roomTime = 20;
  // The room time is now 20, so a collision mark still reading 10 shows that the old contact was
  // kept.
  w.moveBy(quib, {1.5, 0, 0}, 8, onTouch);
  EXPECT_DOUBLE_EQ(quib.state.box.x, 24);
  EXPECT_EQ(quib.state.collidedWith.roomTime, 10);
  EXPECT_FALSE(touched.empty());
  EXPECT_EQ(touched.back(), "wall");
}

TEST(MoveItem, WalkerPushesABlockAtSixTenthsOfItsSpeed) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  Item& box = w.add(pushable("box", cube(32, 18, 0)));
  w.settle();
  for (int i = 0; i < 10; ++i) {
    w.moveBy(quib, {0.3, 0, 0});
  }
  // Each step of 0.3 shrinks to 0.3 * 0.6 = 0.18 while the box is pushed, so ten steps bring Quib
  // to 21.8 and the box, still flush, to 33.8.
  EXPECT_NEAR(quib.state.box.x, 20 + 10 * 0.18, 1e-9);
  EXPECT_NEAR(box.state.box.x, quib.state.box.x + 12, 1e-9);
  EXPECT_TRUE(box.state.actedOnAt.by.contains("quib"));
}

TEST(MoveItem, BallTakesTheFullOverlapFromAnOrdinaryPusher) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  Item& ball = w.add(makeItem("ball", ItemType::ball, cube(32, 20, 0, 12, 12)));
  w.settle();
  // The ball starts flush at 32 and is carried the whole unit, and Quib is not slowed as he is
  // behind a pushable block.
  w.moveBy(quib, {1, 0, 0});
  EXPECT_NEAR(ball.state.box.x, 33, 1e-9);
  EXPECT_NEAR(quib.state.box.x, 21, 1e-9);
}

TEST(MoveItem, APushChainMovesAtMostEightItemsBeyondTheMover) {
  struct Case {
    int blocks;
    bool rowMoves;
  };
  // Eight blocks are just within the limit. With ten, b8 is the ninth item beyond the pusher.
  for (const Case c : {Case{8, true}, Case{10, false}}) {
    SCOPED_TRACE(c.blocks);
    TestWorld w(false);
    w.add(testing::standableFloor("floor", {0, 0, -12, 400, 64, 12}));
    Item& pusher = w.add(pushable("pusher", cube(0, 16, 0)));
    for (int i = 0; i < c.blocks; ++i) {
      w.add(pushable("b" + std::to_string(i), cube(16.0 * (i + 1), 16, 0)));
    }
    w.settle();
    w.moveBy(pusher, {2, 0, 0}, 8);
    const double last = w.item("b" + std::to_string(c.blocks - 1)).state.box.x;
    if (c.rowMoves) {
      EXPECT_GT(last, 16.0 * c.blocks);
      EXPECT_GT(pusher.state.box.x, 0);
    } else {
      EXPECT_DOUBLE_EQ(last, 16.0 * c.blocks);
      // b8 exists only in the longer row, so it can be looked up only in this branch. It stays at
      // 144, and the items behind it also end where they began: a row that is too long does not
      // close up or creep forward.
      EXPECT_DOUBLE_EQ(w.item("b8").state.box.x, 16.0 * 9);
      EXPECT_NEAR(w.item("b0").state.box.x, 16, 1e-9);
      EXPECT_NEAR(pusher.state.box.x, 0, 1e-9);
    }
  }
}

TEST(MoveItem, LiftRaisesAStackByItsFullMoveButNeverPushesPlatformsOrPushableBlocks) {
  struct Case {
    ItemType rider;
    bool raised;
  };
  for (const Case c : {Case{ItemType::portableBlock, true}, Case{ItemType::pushableBlock, false},
                       Case{ItemType::movingPlatform, false}}) {
    SCOPED_TRACE(world::itemTypeName(c.rider));
    TestWorld w(false);
    Item& lift = w.add(testing::lift("lift", cube(0, 0, 0), 0, 4));
    world::ItemConfig riderConfig = world::emptyConfigFor(c.rider);
    // Only some item types have a style in their config; the others keep their empty config.
    if (auto* style = std::get_if<world::StyleConfig>(&riderConfig)) {
      style->style = "cube";
    }
    Item& lower = w.add(makeItem("lower", c.rider, cube(0, 0, 12), riderConfig));
    Item& upper = w.add(
        makeItem("upper", ItemType::portableBlock, cube(0, 0, 24), world::StyleConfig{"cube"}));
    w.settle();
    w.moveBy(lift, {0, 0, 2});
    // A rider that cannot be pushed blocks the lift itself, so all three stay at 0, 12 and 24.
    // Otherwise the whole stack rises to 2, 14 and 26. The upper block could be lifted in every
    // case, so the result depends on the one below it.
    const double expectedRise = c.raised ? 2 : 0;
    EXPECT_NEAR(lift.state.box.z, expectedRise, 1e-9);
    EXPECT_NEAR(lower.state.box.z, 12 + expectedRise, 1e-9);
    EXPECT_NEAR(upper.state.box.z, 24 + expectedRise, 1e-9);
  }
}

TEST(MoveItem, WhoCanBePushedOrdinarilyAndForcefully) {
  struct Case {
    const char* name;
    std::function<Item()> make;
    bool forceful;
    bool moves;
  };
  const auto autoWalkingDorl = [] {
    Item dorl = world::makePlayable(ItemType::dorl, cube(32, 0, 0, 12, 12));
    world::playableState(dorl)->autoWalk = true;
    return dorl;
  };
  // The config says "off" both times, so the two cybermen differ only in whether they were ever
  // active.
  const auto cyberman = [](bool everActivated) {
    world::MonsterConfig config;
    config.which = world::MonsterKind::cyberman;
    config.activated = "off";
    Item m = makeItem("cyberman", ItemType::monster, cube(32, 0, 0, 12, 12), config);
    m.stateAs<world::MoverState>().everActivated = everActivated;
    return m;
  };
  // The table holds functions, not items, so that each round makes a fresh target for its own
  // room. The lambdas that capture by reference are good only while this test's locals live.
  const std::vector<Case> cases{
      {"auto-walking playable, ordinary push", autoWalkingDorl, false, false},
      {"auto-walking playable, forceful push", autoWalkingDorl, true, true},
      {"never-activated cyberman, forceful push", [&] { return cyberman(false); }, true, false},
      {"once-activated cyberman", [&] { return cyberman(true); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    Item& pusher = w.add(pushable("pusher", cube(20, 0, 0, 12, 12)));
    Item& target = w.add(c.make());
    w.settle();
    // The pusher ends at 32, flush with the target, so a push of any size shows as x above 32.
    // moveItem is called directly in order to set forceful.
    moveItem({.subjectItem = pusher,
              .posDelta = {1, 0, 0},
              .gameState = w.gameState,
              .room = w.room,
              .deltaMS = 8,
              .forceful = c.forceful});
    EXPECT_EQ(target.state.box.x > 32, c.moves);
  }
}

// Quib standing at (20, 20) walks along +y into something whose corner reaches 3 units into his
// low (x) side.
TEST(MoveItem, HelpfulNudgeSlidesAWalkerRoundACorner) {
  struct Case {
    const char* name;
    ItemType corner;
    Xyz delta;
    bool groundUnderHighSide;
    double expectedX;
  };
  // The corner spans x 10 to 23 and Quib starts at 20, so he has to slide 3 units towards higher x
  // to get past. A blocked step of 0.24 in y becomes a slide of 0.18 in x. A diagonal walk keeps
  // just its own 0.1, and joysticks, switches and mirrors give no slide.
  const std::vector<Case> cases{
      {"block corner", ItemType::block, {0, 0.24, 0}, true, 20.18},
      {"no ground on the free side", ItemType::block, {0, 0.24, 0}, false, 20},
      {"diagonal walk", ItemType::block, {0.1, 0.24, 0}, true, 20.1},
      {"joystick", ItemType::joystick, {0, 0.24, 0}, true, 20},
      {"switch", ItemType::switch_, {0, 0.24, 0}, true, 20},
      {"mirror", ItemType::mirror, {0, 0.24, 0}, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w(false);
    // A floor ending at x 28 still holds Quib's low side but leaves nothing under x 28 to 32, the
    // side he would slide towards.
    w.add(testing::standableFloor("floor",
                                  {0, 0, -12, c.groundUnderHighSide ? 160.0 : 28.0, 160, 12}));
    Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
    w.add(makeItem("corner", c.corner, {10, 32, 0, 13, 16, 12}));
    w.settle();
    ASSERT_EQ(quib.state.standingOnItemId, "floor");
    const bool nudged = w.moveBy(quib, c.delta);
    EXPECT_NEAR(quib.state.box.x, c.expectedX, 1e-9);
    EXPECT_NEAR(quib.state.box.y, 20, 1e-9);
    // The comparison of doubles is exact on purpose: expectedX holds this very literal in the one
    // row that nudges.
    EXPECT_EQ(nudged, c.expectedX == 20.18);
  }
}

TEST(MoveItem, NudgedWalkerClearsTheCornerAndWalksOn) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  w.add(block("corner", {10, 32, 0, 13, 16, 12}));
  w.settle();
  // At 0.18 a move the 3 units take 17 moves, which ends at 23.06. The remaining moves go forward
  // in y at 0.24 each, which is enough to pass 23.
  for (int i = 0; i < 40; ++i) {
    w.moveBy(quib, {0, 0.24, 0});
  }
  EXPECT_GE(quib.state.box.x, 23);
  EXPECT_LT(quib.state.box.x, 23.2);
  EXPECT_GT(quib.state.box.y, 23);
}

TEST(MoveItem, AJumperIsNudgedOffAWallEdgeOnlyWhileFalling) {
  // Positive gravity speed is rising, negative is falling. Quib is 30 units up with no ground near
  // him, so the demand for ground on the free side does not hold for a faller.
  for (const double gravityZ : {0.05, -0.05}) {
    SCOPED_TRACE(gravityZ);
    TestWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {20, 20, 30});
    quib.state.vels.gravity.z = gravityZ;
    w.add(block("wall", {10, 32, 0, 13, 16, 100}));
    w.moveBy(quib, {0, 0.24, 0});
    EXPECT_NEAR(quib.state.box.x, gravityZ < 0 ? 20.18 : 20, 1e-9);
  }
}

TEST(MoveItem, AFallingItemStandsOnWhatItLandsOn) {
  TestWorld w;
  Item& box = w.add(
      makeItem("box", ItemType::portableBlock, cube(20, 20, 0.5), world::StyleConfig{"cube"}));
  // The move would end at -0.5, half a unit inside the floor. The box is put back on top, and the
  // support is recorded on both sides: in the box and in the floor.
  w.moveBy(box, {0, 0, -1});
  EXPECT_DOUBLE_EQ(box.state.box.z, 0);
  EXPECT_EQ(box.state.standingOnItemId, "floor");
  EXPECT_TRUE(w.item("floor").state.stoodOnBy.contains("box"));
}

TEST(MoveItem, AnItemKeepsASupportItStillTouchesWhenItTouchesAnother) {
  struct Case {
    const char* standingOn; // before the move; null: nothing
    const char* expected;
  };
  // The box starts at x 22 and lies across the seam at 30, so it touches both floors. Without a
  // support it takes a; already standing on b, it stays there.
  for (const Case c : {Case{nullptr, "a"}, Case{"b", "b"}}) {
    SCOPED_TRACE(c.expected);
    TestWorld w(false);
    w.add(testing::standableFloor("a", {0, 0, -12, 30, 64, 12}));
    w.add(testing::standableFloor("b", {30, 0, -12, 30, 64, 12}));
    Item& box = w.add(
        makeItem("box", ItemType::portableBlock, cube(22, 20, 0), world::StyleConfig{"cube"}));
    if (c.standingOn) {
      world::standOn(box, w.item(c.standingOn));
    }
    w.moveBy(box, {0, 0, -0.5});
    EXPECT_EQ(box.state.standingOnItemId, c.expected);
    EXPECT_DOUBLE_EQ(box.state.box.z, 0);
  }
}

TEST(MoveItem, AHandlerThatRemovesTheMoverEndsTheMove) {
  TestWorld w;
  Item& mover = w.add(pushable("mover", cube(20, 20, 0)));
  w.add(block("first", cube(37, 20, 0)));
  world::PickupConfig doughnuts;
  doughnuts.gives = "doughnuts";
  w.add(makeItem("second", ItemType::pickup, cube(37, 20, 0, 4, 4), doughnuts));
  std::vector<std::string> touched;
  auto onTouch = [&](const TouchEvent& e) {
    touched.push_back(e.touchedItem.id);
    world::removeItemFromRoom(e.room, e.movingItem.id);
  };
  // A move of 4 crosses the gap of 1 to both obstacles, so without the removal there would be two
  // touches.
  w.moveBy(mover, {4, 0, 0}, 8, onTouch);
  EXPECT_EQ(touched.size(), 1u);
  // The room is asked by id, because the item behind the mover reference has been removed.
  EXPECT_FALSE(w.room.items.contains("mover"));
}

TEST(MoveItem, TouchEventsCarryTheMovementSoFar) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  w.add(block("wall", {33, 0, 0, 16, 160, 48}));
  w.settle();
  std::vector<Xyz> movements;
  auto onTouch = [&](const TouchEvent& e) { movements.push_back(e.movementVector); };
  w.moveBy(quib, {2, 0, 0}, 8, onTouch);
  ASSERT_EQ(movements.size(), 1u);
  // There is room for only 1 unit, yet the event reports the 2 that were asked for, while Quib
  // himself ends flush at 21.
  EXPECT_EQ(movements[0], (Xyz{2, 0, 0}));
  EXPECT_DOUBLE_EQ(quib.state.box.x, 21);
}

} // namespace
} // namespace vrw::mechanics
