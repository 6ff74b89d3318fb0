/*
 * Drives blocks, Hush Puppies and fired doughnuts until they vanish, then checks what is left in
 * the room. An item that goes leaves a bubbles item, keyed by the old id and a block position,
 * whose `was` names what it used to be. Some tests call the vanishing functions directly; others
 * reach them through pushes or whole frames, so the touch rules decide.
 */
#include "touch_test_support.hpp"

#include "world/hashes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vrw::mechanics {
namespace {

using testing::TouchWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

Xyz centreOf(const world::Box& b) { return {b.x + b.xd / 2, b.y + b.yd / 2, b.z + b.zd / 2}; }

// The dereference needs a bubbles item whose `was` is set, so tests come here only after finding
// the bubbles.
const world::BubblesWas& wasOf(const Item& bubbles) {
  return *bubbles.configAs<world::BubblesConfig>().was;
}

TEST(TouchVanish, TwoBlockCrumblingBlockBurstsOnEachBlock) {
  TouchWorld w;
  w.addQuibAside();
  Item& block = w.add(testing::crumblingBlock("cb", {32, 48, 0, 32, 16, 12}, 2));
  // A start time other than zero shows that `expires` is a room time and not just a duration.
  w.room.roomTime = 1000;
  vanish(block, w.room, w.gameState);

  EXPECT_FALSE(w.room.items.contains("cb"));
  // The block is 32 wide and repeated twice in x, so each part is 16 wide. The centres are at x 32
  // + 8 = 40 and 48 + 8 = 56, with y 48 + 8 = 56 and z 12 / 2 = 6 for both.
  const struct {
    std::string key;
    Xyz centre;
  } parts[] = {{"cb/0,0,0", {40, 56, 6}}, {"cb/1,0,0", {56, 56, 6}}};
  // Counting all bubbles catches an extra burst, which the lookups by key below would miss.
  int bursts = 0;
  for (const Item& item : w.room.items) {
    bursts += item.type == ItemType::bubbles;
  }
  EXPECT_EQ(bursts, 2);
  for (const auto& part : parts) {
    SCOPED_TRACE(part.key);
    const Item* bubbles = w.room.items.find("bubbles/" + part.key);
    ASSERT_NE(bubbles, nullptr);
    EXPECT_EQ(centreOf(bubbles->state.box), part.centre);
    EXPECT_EQ(bubbles->configAs<world::BubblesConfig>().style, "white");
    EXPECT_EQ(wasOf(*bubbles).type, "disappearing");
    const double expires = *bubbles->state.expires;
    // The lifetime is 720 scaled by a factor from the hash of the part's key, so it differs
    // between parts yet repeats from run to run. A hash from 0 to 1 gives 720 * 0.75 = 540 up to
    // 720 * 1.25 = 900, hence the bounds 1540 and 1900.
    EXPECT_DOUBLE_EQ(expires, 1000 + 720 * (0.75 + 0.5 * world::stringHash(part.key)));
    EXPECT_GE(expires, 1540);
    EXPECT_LE(expires, 1900);
  }
}

TEST(TouchVanish, QuibLandingOnACrumblingBlockTakesItAway) {
  for (const bool holdJump : {false, true}) {
    SCOPED_TRACE(holdJump ? "jump held" : "no jump");
    TouchWorld w;
    // The top of the block is at z 12 and Quib starts at 13, so he has one unit to fall before he
    // stands on it.
    w.add(testing::crumblingBlock("cb", {40, 40, 0, 16, 16, 12}));
    Item& quib = w.addPlayable(ItemType::quib, {42, 42, 13});
    const testing::FrameInput input{.keys = holdJump ? std::vector<std::string>{testing::jumpKey}
                                                     : std::vector<std::string>{}};
    // The frame limit makes a block that never goes fail the assertion below instead of looping
    // for ever.
    for (int i = 0; i < 30 && w.room.items.contains("cb"); ++i) {
      w.frame(input);
    }
    ASSERT_FALSE(w.room.items.contains("cb"));
    EXPECT_TRUE(w.room.items.contains("bubbles/cb/0,0,0"));
    if (holdJump) {
      // The jump leaves from the block in the very step the block goes.
      EXPECT_GT(quib.state.vels.gravity.z, 0.1);
      EXPECT_TRUE(quib.stateAs<world::QuibState>().jumped);
    } else {
      EXPECT_LE(quib.state.vels.gravity.z, 0);
    }
  }
}

TEST(TouchVanish, LandingOnACrumblingBlockWalksOnceInTheStep) {
  // Walking while falling onto a block: the landing step must count as it does on a block
  // that stays, not walk a second time when the block goes.
  struct Landing {
    double walkDistance = 0;
    double gameWalkDistance = 0;
    double speed = 0;
  };
  // Runs the same walking fall over either kind of block and returns Quib's counters as they are
  // on landing.
  const auto land = [](bool crumbling) {
    TouchWorld w;
    const world::Box box{40, 40, 0, 16, 16, 12};
    w.add(crumbling ? testing::crumblingBlock("cb", box) : testing::block("cb", box));
    Item& quib = w.addPlayable(ItemType::quib, {42, 42, 13});
    const testing::FrameInput walking{.direction = {1, 0, 0}};
    // Landing shows differently in the two runs: the block that stays can be recorded as stood on,
    // while the crumbling one may be gone already. The height test, just above the block's top at
    // 12, also ends the loop once Quib is down.
    for (int i = 0; i < 30 && !quib.state.standingOnItemId && w.room.items.contains("cb") &&
                    quib.state.box.z > 12.0001;
         ++i) {
      w.frame(walking);
    }
    const auto& q = quib.stateAs<world::QuibState>();
    return Landing{q.walkDistance, q.gameWalkDistance,
                   std::hypot(quib.state.vels.walking.x, quib.state.vels.walking.y)};
  };
  const Landing kept = land(false);
  const Landing crumbled = land(true);
  // Without some walking in the reference run, the comparisons below could pass as zero against
  // zero.
  ASSERT_GT(kept.walkDistance, 0);
  EXPECT_DOUBLE_EQ(crumbled.walkDistance, kept.walkDistance);
  EXPECT_DOUBLE_EQ(crumbled.gameWalkDistance, kept.gameWalkDistance);
  EXPECT_DOUBLE_EQ(crumbled.speed, kept.speed);
}

TEST(TouchVanish, StandRuleIgnoresASideTouch) {
  TouchWorld w;
  w.add(testing::crumblingBlock("cb", {40, 52.5, 0, 16, 16, 12}));
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  // Both stand at z 0 and the push runs along y towards the block's near face at 52.5, so a touch
  // can come only from the side and the "stand" rule must not fire.
  w.push(quib, {0, 1, 0});
  EXPECT_TRUE(w.room.items.contains("cb"));
}

TEST(TouchVanish, HushPuppiesAllBurstAndNothingElse) {
  TouchWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {10, 10, 0});
  for (const char* id : {"h1", "h2", "h3"}) {
    // The digit in the id sets the place: h1 is at x 40, h2 at 56 and h3 at 72, side by side
    // without overlap.
    const double x = 40 + 16 * (id[1] - '1');
    w.add(testing::makeItem(id, ItemType::hushPuppy, {x, 80, 0, 16, 16, 12}));
  }
  w.add(testing::block("b", {120, 120, 0, 16, 16, 12}));
  vanishHushPuppies(w.room, w.gameState);
  for (const char* id : {"h1", "h2", "h3"}) {
    EXPECT_FALSE(w.room.items.contains(id));
    const Item* bubbles = w.room.items.find(std::string("bubbles/") + id + "/0,0,0");
    ASSERT_NE(bubbles, nullptr) << id;
    EXPECT_EQ(wasOf(*bubbles).type, "hushPuppy");
  }
  EXPECT_TRUE(w.room.items.contains("b"));
  // Comparing addresses shows that Quib is still the same object, not one removed and made again.
  EXPECT_EQ(&w.item("quib"), &quib);
}

// A doughnut flies through Quib and another doughnut, and bursts on the block beyond.
TEST(TouchVanish, FiredDoughnutPassesThroughQuibAndDoughnuts) {
  TouchWorld w;
  w.add(testing::block("wall", {130, 40, 0, 16, 16, 12}));
  Item& quib = w.addPlayable(ItemType::quib, {60, 40, 0});
  // An empty direction is all zeros, so this doughnut stays in the path of the flying one.
  w.add(testing::firedDoughnut("fd.still", {90, 40, 0}, {}));
  w.add(testing::firedDoughnut("fd.flying", {30, 40, 0}, {1, 0, 0}));
  const Xyz quibAt = testing::position(quib);

  bool passedQuib = false;
  for (int i = 0; i < 200 && w.room.items.contains("fd.flying"); ++i) {
    w.frame();
    if (const Item* fd = w.room.items.find("fd.flying")) {
      // Past x 72 the 12-wide doughnut is clear of the place where Quib was passed, 60 + 12. This
      // has to be remembered during the flight, because the doughnut no longer exists afterwards.
      passedQuib = passedQuib || fd->state.box.x > 72;
    }
  }
  EXPECT_TRUE(passedQuib);
  ASSERT_FALSE(w.room.items.contains("fd.flying"));
  EXPECT_TRUE(w.room.items.contains("fd.still"));
  EXPECT_TRUE(w.room.items.contains("wall"));
  EXPECT_EQ(testing::position(quib), quibAt);
  const Item& bubbles = w.item("bubbles/fd.flying/0,0,0");
  EXPECT_EQ(wasOf(bubbles).type, "firedDoughnut");
  // The doughnut is 12 wide and the wall's near face is at x 130, so it stops at about 130 - 12 =
  // 118.
  EXPECT_NEAR(bubbles.state.box.x, 118, 1) << "it bursts against the block";
}

TEST(TouchVanish, ByTypeKeepsOthersFromTriggering) {
  TouchWorld w;
  w.addQuibAside();
  Item& block = w.add(testing::crumblingBlock("cb", {40, 52, 0, 16, 16, 12}));
  // The item is built with the "stand" rule in its config. Replacing the rule in its state is
  // enough to change what sets it off, here a touch by Dorl only.
  block.state.disappearing = world::Disappearing{"touch", std::vector<ItemType>{ItemType::dorl}};
  // Its far face is at y 36 + 16 = 52, already flush with the block, so the push presses straight
  // against it.
  Item& pusher = w.add(testing::pushable("p", {40, 36, 0, 16, 16, 12}));
  w.push(pusher, {0, 1, 0});
  EXPECT_TRUE(w.room.items.contains("cb"));
  Item& dorl = w.addPlayable(ItemType::dorl, {60, 52.5, 0});
  // The gap from x 60 to the block's face at 56 is 4, so a push of 5 makes contact. It is a side
  // touch, and the block goes because the type matches.
  w.push(dorl, {-5, 0, 0});
  EXPECT_FALSE(w.room.items.contains("cb"));
}

} // namespace
} // namespace vrw::mechanics
