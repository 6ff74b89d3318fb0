/*
 * Runs the room step on small hand-built rooms and checks timing, the order in which items act,
 * how their movements combine, and what riders take over from their supports. Most tests add items
 * to a TestWorld, settle it so that standing links exist, then call step or run with a fixed
 * length in milliseconds. Where the step's inner working matters, a test puts its own function
 * into a slot or hook of the mechanic table. The last two tests call refreshStanding directly to
 * check the links between stander and support.
 */
#include "mechanics/room_step.hpp"

#include "core/error.hpp"
#include "mechanics/riders.hpp"
#include "mechanics/standing.hpp"
#include "mechanics_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::cube;
using testing::makeItem;
using testing::TestWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

TEST(StepFrame, SplitsAFrameIntoEqualStepsOfAtMostOneHundredAndTenthOfASecond) {
  struct Case {
    double frameMs;
    int steps;
  };
  // The count is the frame length times 0.11, rounded up, and at least 1. So 30 ms gives 3.3 and 4
  // steps, 100 ms gives exactly 11, and an empty frame still takes one step.
  for (const Case c : {Case{30, 4}, Case{5, 1}, Case{16.7 * 1.2, 3}, Case{1000.0 / 110, 1},
                       Case{0, 1}, Case{100, 11}}) {
    SCOPED_TRACE(c.frameMs);
    EXPECT_EQ(stepsForFrame(c.frameMs), c.steps);

    TestWorld w;
    w.addPlayable(ItemType::quib, {20, 20, 0});
    w.settle();
    // The hook lambdas capture nothing, so they reach the results through statics. These outlive a
    // pass of the loop and must be pointed at the new vector and zeroed for each case.
    static std::vector<double>* stepLengths;
    std::vector<double> lengths;
    stepLengths = &lengths;
    static int swops;
    swops = 0;
    w.physics.table().hooks.trailParticles = [](StepContext& ctx) {
      stepLengths->push_back(ctx.deltaMS);
    };
    w.physics.table().hooks.swopInput = [](world::GameState&, state::InputStateTracker*) {
      ++swops;
    };
    stepFrame(w.physics, w.gameState, c.frameMs);
    // However many steps the frame is cut into, the swop is checked once, while the particle hook
    // runs in each step.
    EXPECT_EQ(swops, 1);
    ASSERT_EQ(static_cast<int>(lengths.size()), c.steps);
    for (double length : lengths) {
      EXPECT_DOUBLE_EQ(length, c.frameMs / c.steps);
    }
    EXPECT_NEAR(w.room.roomTime, c.frameMs, 1e-9);
    EXPECT_NEAR(w.gameState.gameTime, c.frameMs, 1e-9);
  }
}

// Records which items act, in order, through a mechanic in every slot it is put in.
std::vector<std::string>* actors = nullptr;
// `actors` points at a local vector of the running test, so a test must set it before its first
// step.
void recordActor(Item& item, StepContext&, MechanicResults&) { actors->push_back(item.id); }

TEST(RoomStep, ItemsActInTickOrderKeepingRoomOrderWithinAPriority) {
  TestWorld w(false);
  std::vector<std::string> order;
  actors = &order;
  MechanicTable& table = w.physics.table();
  for (ItemType t : {ItemType::block, ItemType::floor, ItemType::lift, ItemType::quib,
                     ItemType::dorl, ItemType::monster, ItemType::pushableBlock, ItemType::wall,
                     ItemType::quibdorl, ItemType::spring}) {
    table.set(t, MechanicSlot::button, recordActor);
  }
  w.add(testing::block("block", cube(0, 0, 300)));
  w.add(testing::standableFloor("floor", {0, 0, -12, 400, 400, 12}));
  w.add(makeItem("spring", ItemType::spring, cube(100, 0, 0)));
  w.addPlayable(ItemType::dorl, {0, 100, 0});
  w.add(makeItem("monster", ItemType::monster, cube(200, 0, 0), world::MonsterConfig{}));
  w.add(testing::pushable("pushable", cube(300, 0, 0)));
  w.add(testing::lift("lift", cube(300, 300, 0), 0, 1));
  w.addPlayable(ItemType::quib, {100, 100, 0});
  w.add(testing::block("block2", cube(300, 200, 0)));
  w.settle();
  w.step(5);
  // Lifts go first, then playables, then the monster, although the spring was added before it.
  // Dorl precedes Quib only because he was added earlier. Plain blocks and the floor come last,
  // even though "block" was the first item in the room.
  EXPECT_EQ(order, (std::vector<std::string>{"lift", "dorl", "quib", "monster", "spring",
                                             "pushable", "block", "floor", "block2"}));
}

TEST(RoomStep, TheRestOfTheRoomStandsStillOnceTheCurrentCharacterIsGone) {
  TestWorld w(false);
  std::vector<std::string> order;
  actors = &order;
  w.physics.table().set(ItemType::quib, MechanicSlot::button,
                        [](Item& item, StepContext& ctx, MechanicResults&) {
                          // Quib acts before pushable blocks, so by the time the pushable's turn
                          // comes the current character is gone and its recorder must stay silent.
                          actors->push_back(item.id);
                          world::removeItemFromRoom(ctx.room, "quib");
                        });
  w.physics.table().set(ItemType::pushableBlock, MechanicSlot::button, recordActor);
  w.add(testing::standableFloor("floor", {0, 0, -12, 400, 400, 12}));
  w.addPlayable(ItemType::quib, {100, 100, 0});
  w.add(testing::pushable("pushable", cube(300, 0, 0)));
  w.settle();
  w.step(5);
  EXPECT_EQ(order, (std::vector<std::string>{"quib"}));
}

TEST(RoomStep, OnlyTheCurrentCharactersRoomAdvances) {
  TestWorld quibWorld;
  Item& quib = quibWorld.addPlayable(ItemType::quib, {20, 20, 0});
  TestWorld dorlWorld;
  Item& dorl = dorlWorld.addPlayable(ItemType::dorl, {20, 20, 0});
  Item& lift = dorlWorld.add(testing::lift("lift", cube(100, 100, 0), 0, 4));
  quibWorld.settle();
  dorlWorld.settle();
  // Puts Dorl in a second room of the same game. The lift there would rise if that room were
  // stepped, so its z of 0 is a further sign that it was not.
  quibWorld.gameState.characterRooms.dorl = dorlWorld.roomPtr;

  quibWorld.run(100, 5);
  EXPECT_DOUBLE_EQ(quibWorld.room.roomTime, 100);
  EXPECT_DOUBLE_EQ(dorlWorld.room.roomTime, 0);
  EXPECT_DOUBLE_EQ(lift.state.box.z, 0);
  EXPECT_DOUBLE_EQ(world::characterRecord(quib, ItemType::quib)->gameTime, 100);
  EXPECT_DOUBLE_EQ(world::characterRecord(dorl, ItemType::dorl)->gameTime, 0);
  EXPECT_DOUBLE_EQ(quibWorld.gameState.gameTime, 100);
}

TEST(RoomStep, BothCharactersClocksRunWhenTheyShareTheRoom) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  Item& dorl = w.addPlayable(ItemType::dorl, {60, 20, 0});
  w.gameState.characterRooms.dorl = w.roomPtr;
  w.settle();
  w.run(50, 5);
  EXPECT_DOUBLE_EQ(world::characterRecord(quib, ItemType::quib)->gameTime, 50);
  EXPECT_DOUBLE_EQ(world::characterRecord(dorl, ItemType::dorl)->gameTime, 50);
}

TEST(RoomStep, ALiftRisingUnderQuibMovesBeforeHeActs) {
  TestWorld w(false);
  Item& lift = w.add(testing::lift("lift", cube(0, 0, 0), 0, 4));
  Item& quib = w.addPlayable(ItemType::quib, {2, 2, 12});
  w.settle();
  ASSERT_EQ(quib.state.standingOnItemId, "lift");
  w.run(200, 5);
  EXPECT_GT(lift.state.box.z, 0);
  // The lift acts first in each step, so Quib's height already includes its latest move and the
  // distance stays at exactly its 12 units of height.
  EXPECT_NEAR(quib.state.box.z, lift.state.box.z + 12, 1e-9);
  EXPECT_DOUBLE_EQ(quib.state.vels.gravity.z, 0);
  EXPECT_EQ(quib.state.standingOnItemId, "lift");
}

TEST(RoomStep, OwnVelocitiesAreCappedAtOneAndAHalfTimesGroundSpeed) {
  struct Case {
    ItemType walker;
    double walking;
    double expectedSpeed;
  };
  // A conveyor behind the walker adds 0.025.
  for (const Case c : {Case{ItemType::dorl, 0.05, 0.075}, Case{ItemType::quib, 0.03, 0.045}}) {
    SCOPED_TRACE(world::itemTypeName(c.walker));
    TestWorld w(false);
    w.add(testing::conveyor("belt", {0, 0, -12, 400, 64, 12}, {1, 0, 0}));
    w.play(c.walker);
    Item& walker = w.addPlayable(c.walker, {20, 20, 0});
    auto& playable = *world::playableState(walker);
    playable.action = world::PlayableAction::moving;
    playable.facing = {1, 0, 0};
    walker.state.vels.walking = {c.walking, 0, 0};
    w.settle();
    w.step(8);
    EXPECT_NEAR(walker.state.box.x - 20, c.expectedSpeed * 8, 1e-9);
  }
}

TEST(RoomStep, DorlWalkingAgainstAHalfSpeedConveyorAdvancesSlowly) {
  TestWorld w(false);
  w.add(testing::conveyor("belt", {0, 0, -12, 400, 64, 12}, {-1, 0, 0}, 0.5));
  w.play(ItemType::dorl);
  Item& dorl = w.addPlayable(ItemType::dorl, {20, 20, 0});
  auto& playable = *world::playableState(dorl);
  playable.action = world::PlayableAction::moving;
  playable.facing = {1, 0, 0};
  dorl.state.vels.walking = {0.05, 0, 0};
  w.settle();
  w.run(40, 8);
  // Half of the belt's 0.025 works against him: 0.05 - 0.0125 = 0.0375, or 1.5 units in 40 ms.
  EXPECT_NEAR(dorl.state.box.x - 20, 0.0375 * 40, 1e-9);
}

TEST(RoomStep, AFiredDoughnutFliesByItsOwnChannel) {
  TestWorld w;
  w.addPlayable(ItemType::quib, {200, 20, 0});
  Item& doughnut = w.add(makeItem("firedDoughnut/quib/0", ItemType::firedDoughnut,
                                  {20, 20, 0, 12, 12, 12}, world::FiredDoughnutConfig{}));
  doughnut.state.vels.fired = {0.05, 0, 0};
  w.settle();
  w.step(8);
  // 0.05 * 8 = 0.4 units.
  EXPECT_NEAR(doughnut.state.box.x, 20.4, 1e-12);
  EXPECT_DOUBLE_EQ(doughnut.state.box.z, 0); // no gravity
}

TEST(RoomStep, ABlockLeftOffTheGridSettlesOnWholeUnitsUnlessThePlaceIsTaken) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    TestWorld w;
    w.addPlayable(ItemType::quib, {120, 120, 0});
    Item& box = w.add(testing::pushable("box", cube(20.5, 30, 0)));
    // The two x positions are 16.1 apart. Rounding 20.5 up to 21 would leave 15.6, too little for
    // the block, so it stays where it is and does not try 20 instead.
    if (taken) {
      w.add(testing::block("neighbour", cube(36.6, 30, 0)));
    }
    w.settle();
    w.step(5);
    EXPECT_DOUBLE_EQ(box.state.box.x, taken ? 20.5 : 21);
    EXPECT_DOUBLE_EQ(box.state.box.y, 30);
  }
}

TEST(RoomStep, NearIntegersAreSnappedOnEveryBox) {
  TestWorld w;
  w.addPlayable(ItemType::quib, {120, 120, 0});
  // Off by 0.00005 in x and 0.00002 in z. The block has no movement of its own, so the snapping
  // cannot depend on an item having moved.
  Item& wallPiece = w.add(testing::block("piece", cube(3.99995, 2, 1.00002)));
  w.step(5);
  EXPECT_EQ(world::positionOf(wallPiece.state.box), (Xyz{4, 2, 1}));
}

TEST(RoomStep, ExpiredItemsLeaveTheStepAfterTheirTimeAndPlayablesThenLoseALife) {
  TestWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {20, 20, 0});
  w.add(testing::block("other", cube(100, 100, 0)));
  w.settle();
  static std::vector<std::string> lostLives;
  lostLives.clear();
  w.physics.table().hooks.loseLife = [](world::GameState&, Item& removed) {
    lostLives.push_back(removed.id);
  };
  quib.state.expires = 5;
  w.item("other").state.expires = 5;
  w.step(5); // roomTime 5: expiring at 5 is not yet expired
  EXPECT_TRUE(w.room.items.contains("quib"));
  EXPECT_TRUE(w.room.items.contains("other"));
  w.step(5);
  EXPECT_FALSE(w.room.items.contains("quib"));
  EXPECT_FALSE(w.room.items.contains("other"));
  // Both items expired, but the hook hears only of the playable one.
  EXPECT_EQ(lostLives, (std::vector<std::string>{"quib"}));
}

TEST(RoomStep, ARiderRepeatsItsSupportsMoveEightyMillisecondsLater) {
  for (const bool pushedOff : {false, true}) {
    SCOPED_TRACE(pushedOff);
    TestWorld w;
    w.addPlayable(ItemType::quib, {120, 120, 0});
    Item& platform = w.add(makeItem("platform", ItemType::movingPlatform, cube(0, 0, 0),
                                    world::MovingPlatformConfig{}));
    Item& box = w.add(makeItem("box", ItemType::portableBlock, cube(0, 0, 12, 12, 12),
                               world::StyleConfig{"cube"}));
    w.settle();
    ASSERT_EQ(box.state.standingOnItemId, "platform");

    platform.state.vels.walking = {0.04, 0, 0}; // one unit in a step of 25 ms
    w.step(25);
    // Stopped after a single step, so exactly one movement is queued for the rider.
    platform.state.vels.walking = {};
    EXPECT_DOUBLE_EQ(platform.state.box.x, 1);
    ASSERT_EQ(box.state.latentMovement.size(), 1u);
    // The step ended at room time 25, and 25 + 80 = 105.
    EXPECT_DOUBLE_EQ(box.state.latentMovement[0].startAtRoomTime, 105);
    if (pushedOff) {
      // The box now stands on the floor, so the movement queued from the platform no longer
      // applies to it and must be dropped without moving it.
      world::stopStanding(box, w.room);
      world::moveItemTo(w.room, box, {40, 40, 0});
      world::standOn(box, w.item("floor"));
    }
    const double startX = box.state.box.x;
    w.run(80, 5); // roomTime 105: not begun
    EXPECT_DOUBLE_EQ(box.state.box.x, startX);
    w.step(5);
    // The box repeats the move at the platform's speed: 0.04 * 5 = 0.2 after one step, and the
    // full unit after the 25 ms the original took. Only then is the queue empty.
    EXPECT_NEAR(box.state.box.x, pushedOff ? startX : startX + 0.2, 1e-9);
    w.run(20, 5);
    EXPECT_NEAR(box.state.box.x, pushedOff ? startX : startX + 1, 1e-9);
    EXPECT_TRUE(box.state.latentMovement.empty());
  }
}

TEST(RoomStep, AFailingItemIsNamedInTheError) {
  TestWorld w;
  w.addPlayable(ItemType::quib, {20, 20, 0});
  w.add(testing::pushable("troublemaker", cube(60, 60, 0)));
  w.settle();
  w.physics.table().set(
      ItemType::pushableBlock, MechanicSlot::button,
      [](Item&, StepContext&, MechanicResults&) { throw core::Error("something broke"); });
  try {
    w.step(5);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    // The chain runs from the innermost message outwards, so the cause comes before the item that
    // was being ticked.
    EXPECT_EQ(core::errorChain(e),
              (std::vector<std::string>{"something broke",
                                        "error caught while ticking item \"troublemaker\""}));
  }
}

TEST(RoomStep, ResultsApplyInOrderWithTheirStateDeltas) {
  TestWorld w;
  Item& box = w.add(testing::pushable("box", cube(20, 20, 0)));
  w.addPlayable(ItemType::quib, {120, 120, 0});
  w.settle();
  w.physics.table().set(
      ItemType::pushableBlock, MechanicSlot::movement,
      [](Item& item, StepContext&, MechanicResults& out) {
        // Mechanics see the state before any result of the step is applied.
        const double seen = item.state.vels.sliding.x;
        out.push_back(MechanicResult::position({1, 0, 0}));
        // The function given with the velocity stores what the mechanic saw in a field that is
        // easy to read back. It must be the old 0.5, not the 0.1 being applied.
        out.push_back(MechanicResult::vel(VelChannel::sliding, {0.1, 0, 0},
                                          [seen](Item& i) { i.state.switchedAtRoomTime = seen; }));
        out.push_back(MechanicResult::position({0, 2, 0}));
      });
  box.state.vels.sliding = {0.5, 0, 0};
  w.step(10);
  // 1 + 0.1 × 10 in x, 2 in y.
  EXPECT_NEAR(box.state.box.x, 22, 1e-9);
  // If the old velocity of 0.5 were still used, x would end at 26 instead of 22.
  EXPECT_NEAR(box.state.box.y, 22, 1e-9);
  EXPECT_DOUBLE_EQ(box.state.switchedAtRoomTime, 0.5);
}

TEST(RoomStep, ASupportReplacedBetweenStepsIsFoundAfresh) {
  TestWorld w;
  w.addPlayable(ItemType::quib, {100, 100, 0});
  w.add(testing::block("shelf", cube(0, 0, 24)));
  Item& box = w.add(
      makeItem("box", ItemType::portableBlock, cube(0, 0, 36, 12, 12), world::StyleConfig{"cube"}));
  w.settle();
  w.step(5);
  ASSERT_EQ(box.state.standingOnItemId, "shelf");
  ASSERT_DOUBLE_EQ(box.state.vels.gravity.z, 0);

  // Same id, same place, now a lift on its way down: the box must feel that.
  world::removeItemFromRoom(w.room, "shelf");
  Item& lift = w.add(testing::lift("shelf", cube(0, 0, 24), 0, 4));
  lift.stateAs<world::LiftState>().direction = "down";
  // The id is unchanged, so the box's `standingOnItemId` alone cannot tell the lift from the block
  // it replaced; the step has to look the support up again.
  world::standOn(box, lift);
  w.step(5);
  EXPECT_LT(lift.state.vels.lift.z, 0);
  // It goes down with the lift at once, rather than starting to fall from rest.
  EXPECT_NEAR(box.state.vels.gravity.z, lift.state.vels.lift.z, 1e-3);
  EXPECT_LT(box.state.vels.gravity.z, -0.0002 * 5);
}

// Moves the block "belt" four units along x whenever it acts.
void shoveTheBelt(Item&, StepContext& ctx, MechanicResults&) {
  // Moves the belt directly, without a velocity or a result, so the step can learn of the move
  // only by comparing positions.
  if (Item* belt = ctx.room.items.find("belt")) {
    world::moveItemTo(ctx.room, *belt, world::positionOf(belt->state.box) + Xyz{4, 0, 0});
  }
}

// Walls, floors and blocks nobody touches sleep through the steps; one that wakes in a step
// still counts from where it was when the step began.
TEST(RoomStep, ASleepingSupportMovedInAStepCarriesWhatStandsOnIt) {
  TestWorld w;
  w.addPlayable(ItemType::quib, {120, 120, 0});
  Item& belt = w.add(testing::block("belt", cube(0, 0, 0)));
  // This step lets the untouched belt fall asleep before anything stands on it.
  w.step(5);
  const auto isActive = [&](const Item& item) {
    for (const auto& a : w.room.items.active()) {
      // Compares addresses, so it asks about this very item and not one with the same id.
      if (a.item == &item) {
        return true;
      }
    }
    return false;
  };
  ASSERT_FALSE(isActive(belt));

  Item& box = w.add(
      makeItem("box", ItemType::portableBlock, cube(2, 0, 12, 12, 12), world::StyleConfig{"cube"}));
  world::standOn(box, belt);
  w.add(makeItem("shover", ItemType::monster, cube(60, 60, 0), world::MonsterConfig{}));
  w.physics.table().set(ItemType::monster, MechanicSlot::movement, shoveTheBelt);
  w.step(5);
  EXPECT_DOUBLE_EQ(belt.state.box.x, 4);
  EXPECT_TRUE(isActive(belt));
  ASSERT_EQ(box.state.standingOnItemId, "belt");
  ASSERT_EQ(box.state.latentMovement.size(), 1u);
  // Four units within a 5 ms step are queued as a velocity of 0.8. Measured from a position taken
  // after the belt woke, the move would be lost.
  EXPECT_DOUBLE_EQ(box.state.latentMovement[0].velocity.x, 4.0 / 5);
}

TEST(Standing, RefreshFindsANewSupportWhenTheOldOneIsGoneFromUnderneath) {
  TestWorld w(false);
  w.add(testing::standableFloor("low", {0, 0, -12, 64, 64, 12}));
  Item& shelf = w.add(testing::block("shelf", cube(0, 0, 0)));
  Item& box = w.add(
      makeItem("box", ItemType::portableBlock, cube(0, 0, 12, 12, 12), world::StyleConfig{"cube"}));
  w.settle();
  ASSERT_EQ(box.state.standingOnItemId, "shelf");
  // Both items are moved behind the standing links: the box rests at z 0, the top of "low", while
  // still recorded as standing on the shelf. The refresh must mend both ends, `standingOnItemId`
  // and the two `stoodOnBy` lists.
  world::moveItemTo(w.room, shelf, {40, 40, 0});
  world::moveItemTo(w.room, box, {0, 0, 0});
  refreshStanding(w.room);
  EXPECT_EQ(box.state.standingOnItemId, "low");
  EXPECT_FALSE(shelf.state.stoodOnBy.contains("box"));
  EXPECT_TRUE(w.item("low").state.stoodOnBy.contains("box"));
}

TEST(Standing, ABrokenStanderListIsReportedWithTheSupport) {
  TestWorld w;
  // A stander's id without an item breaks the rule that `stoodOnBy` names only items in the room.
  // The refresh must throw, naming both the id and the support.
  w.item("floor").state.stoodOnBy.insert("ghost");
  try {
    refreshStanding(w.room);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(core::errorChain(e),
              (std::vector<std::string>{"item ghost in stoodOnBy is not in the room",
                                        "could not update standing on for item \"floor\""}));
  }
}

} // namespace
} // namespace vrw::mechanics
