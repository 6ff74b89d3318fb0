/*
 * Checks when a monster or moving platform goes from standing still to moving, and what that start
 * brings with it. The tests build a small room in code, settle it, step time, and then read the
 * mover's activated and everActivated flags, its position or walking, or the error that ended the
 * step. A start can come from a character coming near, from one standing on the item, or from the
 * flags being set by hand in place of a switch. Items are placed before settling, so that the
 * steps afterwards are what trigger the start.
 */
#include "core/error.hpp"
#include "monster_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::stepMs;

using testing::MonsterSetup;
using testing::MonsterWorld;
using testing::moverOf;
using testing::position;
using world::Direction;
using world::Item;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

const MonsterSetup nearCyberman{MonsterKind::cyberman, "towards-on-shortest-axis-xy4",
                                "after-player-near"};

// The limit is strict and taken per axis: {47, 47} starts the monster although it is more than 66
// units away in a straight line, while {47, -48} fails on y alone. Height does not count against
// {12, 0, 24}, which starts it from 24 units up.
TEST(MonsterActivation, AfterPlayerNearStartsWithinFortyEightUnitsOnBothAxes) {
  struct Case {
    Xyz quibOffset;
    bool activated;
  };
  for (const Case& c : {Case{{47, 47, 0}, true}, Case{{-47, -47, 0}, true}, Case{{0, -47, 0}, true},
                        Case{{48, 0, 0}, false}, Case{{47, -48, 0}, false},
                        Case{{-50, 10, 0}, false}, Case{{12, 0, 24}, true}}) {
    SCOPED_TRACE(::testing::PrintToString(c.quibOffset));
    MonsterWorld w;
    Item& cyberman = w.addMonster("cyberman", {70, 70, 0}, nearCyberman);
    w.addPlayable(ItemType::quib, Xyz{70, 70, 0} + c.quibOffset);
    w.settle();
    // Guards the set-up: the start has to come from the single step below, not from settling.
    ASSERT_FALSE(moverOf(cyberman).activated);
    w.step(stepMs);
    EXPECT_EQ(moverOf(cyberman).activated, c.activated);
    EXPECT_EQ(moverOf(cyberman).everActivated, c.activated);
    EXPECT_EQ(world::isDeadly(cyberman), c.activated);
  }
}

TEST(MonsterActivation, AfterPlayerNearIsOneWayButASwitchMayStillStopIt) {
  MonsterWorld w;
  Item& cyberman = w.addMonster("cyberman", {70, 70, 0}, nearCyberman);
  Item& quib = w.addPlayable(ItemType::quib, {100, 70, 0});
  w.settle();
  w.step(stepMs);
  ASSERT_TRUE(moverOf(cyberman).activated);

  // Quib lands 80 units off on both axes. In 200 ms the cyberman walks only about 6 units, so he
  // is still out of range at the end and nearness cannot be what keeps it active.
  world::moveItemTo(w.room, quib, {150, 150, 0});
  w.run(200, stepMs);
  EXPECT_TRUE(moverOf(cyberman).activated);

  // A switch turned it off; Quib coming near again does not restart it.
  moverOf(cyberman).activated = false;
  // Only activated was cleared, so everActivated still holds the true it got at the first start.
  // Quib is back within about 20 units, which rules out distance as the reason for staying off.
  world::moveItemTo(w.room, quib, {90, 70, 0});
  w.run(200, stepMs);
  EXPECT_FALSE(moverOf(cyberman).activated);
  EXPECT_EQ(w.walkingOf("cyberman"), Xyz{});
}

TEST(MonsterActivation, ACybermanThatIsOffStandsStillIsHarmlessAndCannotBePushedUntilSwitchedOn) {
  MonsterWorld w;
  Item& cyberman =
      w.addMonster("cyberman", {70, 70, 0},
                   MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4", "off"});
  Item& quib = w.addPlayable(ItemType::quib, {50, 70, 0});
  w.settle();
  w.run(500, stepMs);
  EXPECT_EQ(position(cyberman), (Xyz{70, 70, 0}));
  EXPECT_FALSE(world::isDeadly(cyberman));
  // Quib is 12 wide, so from x = 50 his far side is at 62, 8 short of the cyberman at 70. The move
  // of 10 is cut to 8 and leaves him at 58.
  w.moveBy(quib, {10, 0, 0});
  EXPECT_EQ(position(cyberman), (Xyz{70, 70, 0}));
  EXPECT_EQ(quib.state.box.x, 58);

  // What a switch does to it.
  moverOf(cyberman).activated = moverOf(cyberman).everActivated = true;
  EXPECT_TRUE(world::isDeadly(cyberman));
  w.moveBy(quib, {4, 0, 0});
  EXPECT_GT(cyberman.state.box.x, 70);
  w.step(stepMs);
  EXPECT_NE(w.walkingOf("cyberman"), Xyz{});
}

TEST(MonsterActivation, OnStandStartsWhenAPlayableStandsOnIt) {
  MonsterWorld w;
  Item& platform = w.add(
      testing::movingPlatform("platform", {40, 40, 0}, "back-forth", "on-stand", Direction::away));
  Item& crate = w.add(testing::pushable("crate", {42, 42, 12}));
  Item& quib = w.addPlayable(ItemType::quib, {100, 100, 0});
  w.settle();
  // If the crate were not really standing there, the 300 ms without a start would say nothing
  // about items that are not playable.
  ASSERT_EQ(crate.state.standingOnItemId, "platform");
  w.run(300, stepMs);
  EXPECT_FALSE(moverOf(platform).activated);
  EXPECT_EQ(position(platform), (Xyz{40, 40, 0}));

  world::moveItemTo(w.room, quib, {44, 40, 12});
  // Puts Quib on the platform outright, so one step is enough and no landing has to be simulated
  // first.
  world::standOn(quib, platform);
  w.step(stepMs);
  EXPECT_TRUE(moverOf(platform).activated);
  EXPECT_TRUE(moverOf(platform).everActivated);
  w.run(300, stepMs);
  EXPECT_GT(platform.state.box.y, 40);
}

TEST(MonsterActivation, AMonsterStartingOnAToasterTurnsTheToasterOff) {
  struct Case {
    const char* style;
    bool monster; // or a moving platform
    bool disabled;
  };
  // Two conditions have to hold together: the volcano row has a monster but the wrong style, and
  // the platform row has the right style but no monster.
  for (const Case& c :
       {Case{"toaster", true, true}, Case{"volcano", true, false}, Case{"toaster", false, false}}) {
    SCOPED_TRACE(std::string(c.style) + (c.monster ? " monster" : " platform"));
    MonsterWorld w;
    world::DeadlyBlockConfig config;
    config.style = c.style;
    Item& toaster =
        w.add(testing::makeItem("toaster", ItemType::deadlyBlock, {60, 60, 0, 16, 16, 12}, config));
    Item& mover =
        c.monster ? w.addMonster("m", {62, 62, 12},
                                 MonsterSetup{MonsterKind::homingBot, "towards-tripped-on-axis-xy4",
                                              "after-player-near"})
                  : w.add(testing::movingPlatform("m", {60, 60, 12}, "back-forth", "on-stand",
                                                  Direction::away));
    Item& quib = w.addPlayable(ItemType::quib, {100, 100, 0});
    w.settle();
    // The two movers start in different ways. The monster at {62, 62} has Quib 38 units off on
    // both axes, inside the limit of 48; the platform needs him on its top, at z = 12 + 12 = 24.
    if (!c.monster) {
      world::moveItemTo(w.room, quib, {62, 62, 24});
      world::standOn(quib, mover);
    }
    w.step(stepMs);
    ASSERT_TRUE(moverOf(mover).activated);
    EXPECT_EQ(toaster.stateAs<world::DeadlyBlockState>().disabled, c.disabled);
  }
}

TEST(MonsterActivation, StartsAndPatternsThatAreNotKnownEndTheStep) {
  struct Case {
    const char* activated;
    const char* movement;
    const char* message;
  };
  for (const Case& c :
       {Case{"sometimes", "back-forth", "unrecognised item.config.activated sometimes"},
        Case{"", "back-forth", "unrecognised item.config.activated "},
        Case{"on", "zigzag", "this should be unreachable; movement= zigzag"},
        Case{"off", "zigzag", "this should be unreachable; movement= zigzag"}}) {
    SCOPED_TRACE(c.message);
    MonsterWorld w;
    w.addMonster("m", {70, 70, 0}, MonsterSetup{MonsterKind::skiHead, c.movement, c.activated});
    w.addPlayable(ItemType::quib, {20, 20, 0});
    w.settle();
    // An inactive monster stands still whatever its pattern; switching it on reaches it.
    if (std::string(c.activated) == "off") {
      // This step is outside the try block, so an error thrown while the monster is still off
      // would fail the test.
      w.step(stepMs);
      moverOf(w.item("m")).activated = true;
    }
    try {
      w.step(stepMs);
      FAIL() << "no failure";
    } catch (const std::exception& e) {
      const std::vector<std::string> chain = core::errorChain(e);
      // The chain runs from the cause outwards: first the message of the original error, then the
      // layer that names the item being ticked.
      ASSERT_EQ(chain.size(), 2u);
      EXPECT_EQ(chain[0], c.message);
      EXPECT_EQ(chain[1], "error caught while ticking item \"m\"");
    }
  }
}

TEST(MonsterActivation, WhilePlayerNearWaitsForASwitch) {
  MonsterWorld w;
  Item& m = w.addMonster(
      "m", {70, 70, 0},
      MonsterSetup{MonsterKind::skiHead, "back-forth", "while-player-near", Direction::left});
  // Quib stands 14 units along x, 2 clear of the monster's side. That is near enough for
  // "after-player-near", so staying off is down to the start mode.
  w.addPlayable(ItemType::quib, {84, 70, 0});
  w.settle();
  w.run(300, stepMs);
  EXPECT_FALSE(moverOf(m).activated);
  EXPECT_EQ(position(m), (Xyz{70, 70, 0}));
}

} // namespace
} // namespace vrw::mechanics
