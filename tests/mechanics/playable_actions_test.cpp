/*
 * Plays characters frame by frame with held keys and checks carrying, firing and the particles
 * they leave. A test with Dorl or Quibdorl first calls play to take control of that character;
 * without that call the keys go to Quib. Abilities such as the bag, the hooter or big jumps are
 * written straight into the character's state, then the room is settled and frames are run.
 * Results are read from that state and from the items that appear in or vanish from the room.
 */
#include "mechanics/playable_control.hpp"
#include "playable_test_support.hpp"

#include <gtest/gtest.h>
#include <set>

namespace vrw::mechanics {
namespace {

using testing::PlayWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

// Placed at (40, 40) on the ground and 12 high, to serve as the support in dorlOn. Whether it is
// switched on decides if it is deadly.
Item dalek(bool activated) {
  world::MonsterConfig c;
  c.which = world::MonsterKind::dalek;
  c.movement = "patrol-randomly-diagonal";
  c.activated = activated ? "on" : "off";
  return testing::makeItem("dalek", ItemType::monster, {40, 40, 0, 12, 12, 12}, c);
}

// Dorl with the bag, on the given item at (40, 40).
Item& dorlOn(PlayWorld& w, Item under) {
  w.play(ItemType::dorl);
  Item& placed = w.add(std::move(under));
  // zd is the support's height, not its top, so this puts Dorl on top only because the supports
  // given here start at z 0.
  Item& dorl = w.addPlayable(ItemType::dorl, {40, 40, placed.state.box.zd});
  dorl.stateAs<world::DorlState>().hasBag = true;
  w.settle();
  return dorl;
}

TEST(PlayableCarry, PicksUpWhatHeStandsOnUnlessItIsDeadly) {
  struct Case {
    const char* name;
    bool activated, shielded, picksUp;
  };
  for (const Case& c :
       {Case{"sleeping dalek", false, false, true}, Case{"active dalek", true, false, false},
        Case{"active dalek, shielded", true, true, true}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w;
    Item& dorl = dorlOn(w, dalek(c.activated));
    if (c.shielded) {
      // Marks a shield as collected at time 0, so it still protects him during the few frames of
      // this test. An active dalek then no longer counts as deadly and can be picked up.
      dorl.stateAs<world::DorlState>().shieldCollectedAt = 0;
    }
    // A frame without keys comes first, so that the item is seen marked as the next pick-up while
    // it is still in the room.
    w.frame();
    EXPECT_EQ(w.item("dalek").state.wouldPickUpNext, c.picksUp);
    w.frame({.keys = {testing::carryKey}});
    const auto& bag = dorl.stateAs<world::DorlState>().carrying;
    EXPECT_EQ(static_cast<bool>(bag), c.picksUp);
    EXPECT_EQ(w.room.items.contains("dalek"), !c.picksUp);
    if (bag) {
      // The mark must not travel into the bag with the item.
      EXPECT_FALSE(bag->state.wouldPickUpNext);
    }
  }
}

TEST(PlayableCarry, HoldingCarryPicksUpAndPutsDownEvery350Ms) {
  PlayWorld w;
  Item& dorl = dorlOn(w, testing::makeItem("box", ItemType::portableBlock, {40, 40, 0, 12, 12, 12},
                                           world::StyleConfig{"cube"}));
  // A reference to the holder in Dorl's state, so it shows the current content after every frame.
  const auto& bag = dorl.stateAs<world::DorlState>().carrying;
  std::vector<int> changes; // frames at which the bag filled or emptied
  bool had = false;
  // 90 frames are 1.5 seconds, long enough for the bag to fill, empty and fill again.
  for (int frame = 0; frame < 90; ++frame) {
    w.frame({.keys = {testing::carryKey}});
    if (static_cast<bool>(bag) != had) {
      had = !had;
      changes.push_back(frame);
      if (!had) {
        // Put down where he stood, with him on top.
        EXPECT_EQ(dorl.state.box.z, 12);
        EXPECT_EQ(dorl.state.standingOnItemId, "box");
        EXPECT_EQ(w.item("box").state.box, (world::Box{40, 40, 0, 12, 12, 12}));
      }
    }
  }
  ASSERT_GE(changes.size(), 3u);
  EXPECT_EQ(changes[0], 0);
  // 350 ms is 21 frames; putting down also waits until he has landed on the floor.
  for (std::size_t i = 1; i < changes.size(); ++i) {
    // The lower bound is the repeat time itself; the two frames above it allow for the landing.
    EXPECT_GE(changes[i] - changes[i - 1], 21);
    EXPECT_LE(changes[i] - changes[i - 1], 23);
  }
}

TEST(PlayableCarry, PuttingDownNeedsRoomAboveAndRaisesAStack) {
  struct Case {
    const char* name;
    bool ceiling, stack;
    bool putDown;
  };
  for (const Case& c :
       {Case{"open sky", false, false, true}, Case{"low ceiling", true, false, false},
        Case{"a stack on his head", false, true, true},
        Case{"a stack under a ceiling", true, true, false}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w;
    w.play(ItemType::dorl);
    Item& dorl = w.addPlayable(ItemType::dorl, {40, 40, 0});
    auto& d = dorl.stateAs<world::DorlState>();
    d.hasBag = true;
    // The position stored with a carried item does not matter: it is put down where the carrier
    // stands.
    d.carrying = world::ValuePtr<Item>(testing::makeItem(
        "box", ItemType::portableBlock, {0, 0, 0, 12, 12, 12}, world::StyleConfig{"cube"}));
    const double stackTop = c.stack ? 36 : 12;
    if (c.stack) {
      w.add(testing::pushable("stack1", {40, 40, 12, 12, 12, 12}));
      w.add(testing::pushable("stack2", {40, 40, 24, 12, 12, 12}));
    }
    if (c.ceiling) {
      // Putting down raises Dorl and anything on his head by the box's 12 units. The ceiling
      // leaves only 6, so his top would need to reach 24 under a ceiling at 18, or the stack's top
      // 48 under one at 42, and he keeps the box.
      w.add(testing::block("ceiling", {30, 30, stackTop + 6, 40, 40, 12}));
    }
    w.settle();
    w.frame({.keys = {testing::carryKey}});
    EXPECT_EQ(!d.carrying, c.putDown);
    EXPECT_EQ(dorl.state.box.z, c.putDown ? 12 : 0);
    if (c.putDown) {
      EXPECT_EQ(w.item("box").state.box, (world::Box{40, 40, 0, 12, 12, 12}));
      EXPECT_EQ(dorl.state.standingOnItemId, "box");
    }
    if (c.stack) {
      // Both stacked blocks move up with him, so the upper one goes from 24 to 36.
      EXPECT_EQ(w.item("stack2").state.box.z, c.putDown ? 36 : 24);
    }
  }
}

TEST(PlayableFire, FiresAlongTheFacingEvery500MsWhileHeld) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  auto& q = quib.stateAs<world::QuibState>();
  q.hasHooter = true;
  q.doughnuts = 10;
  q.facing = {1, 0, 0};
  w.settle();
  w.frame({.keys = {testing::fireKey}});
  // The doughnut's id contains the room time of the step that fired it. A frame runs two steps, so
  // that time is half a frame before the present one, and it must be formatted in the same way for
  // the lookup to succeed.
  const double firedAt = w.room.roomTime - testing::frameMs / 2; // the frame's first step
  const Item& d = w.item("firedDoughnut/quib/" + world::formatNumber(firedAt));
  EXPECT_EQ(d.state.vels.fired, (Xyz{0.05, 0, 0}));
  EXPECT_EQ(d.state.box.xd, 12);
  EXPECT_EQ(d.state.disappearing->on, "touch");
  EXPECT_EQ(d.shadowCastTexture->textureId, "shadow.smallRound");
  EXPECT_EQ(q.doughnuts, 9);
  w.playFor(1200, {.keys = {testing::fireKey}});
  // The first shot is already counted in the 9 above; the next after these three would be due at
  // 1500 ms.
  EXPECT_EQ(q.doughnuts, 7); // at 0, 500 and 1000 ms
}

TEST(PlayableFire, NothingToFireLocksNothing) {
  struct Case {
    const char* name;
    bool hooter;
    double doughnuts;
  };
  for (const Case& c : {Case{"no hooter", false, 5}, Case{"no doughnuts", true, 0}}) {
    SCOPED_TRACE(c.name);
    PlayWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
    auto& q = quib.stateAs<world::QuibState>();
    q.hasHooter = c.hooter;
    q.doughnuts = c.doughnuts;
    w.settle();
    w.frames(3, {.keys = {testing::fireKey}});
    // The two items are the floor and Quib, so no doughnut was made.
    EXPECT_EQ(w.room.items.size(), 2u);
    // Given what was missing, the held key fires at once: it was never marked handled.
    q.hasHooter = true;
    q.doughnuts = 5;
    w.frame({.keys = {testing::fireKey}});
    EXPECT_EQ(q.doughnuts, 4);
  }
}

TEST(PlayableFire, InfiniteDoughnutsStayInfiniteAndQuibdorlFiresFromQuibsHeight) {
  PlayWorld w;
  w.play(ItemType::quibdorl);
  Item& joined = w.addPlayable(ItemType::quibdorl, {40, 40, 0});
  auto& j = joined.stateAs<world::QuibdorlState>();
  j.quib.hasHooter = true;
  // An infinite count must not be reduced by a shot, unlike the ordinary count above. The joined
  // character keeps the hooter and doughnuts in its Quib part, while the facing belongs to the
  // whole.
  j.quib.doughnuts = world::infiniteCount;
  j.facing = {0, 1, 0};
  w.settle();
  w.frame({.keys = {testing::fireKey}});
  EXPECT_EQ(j.quib.doughnuts, world::infiniteCount);
  const Item* doughnut = nullptr;
  // The doughnut is found by its type, which spares working out the time in its id.
  for (const Item& i : w.room.items) {
    if (i.type == ItemType::firedDoughnut) {
      doughnut = &i;
    }
  }
  ASSERT_TRUE(doughnut);
  // Spawned 12 ahead and 12 up, then one step of flight.
  EXPECT_NEAR(doughnut->state.box.y, 52 + 0.05 * testing::frameMs / 2, 1e-9);
  EXPECT_EQ(doughnut->state.box.z, 12);
}

TEST(PlayableTrails, FastStepsAndBigJumpsLeaveShortLivedParticles) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {10, 80, 0});
  // Starts the fast steps at distance 0, so walking leaves a trail from the beginning.
  quib.stateAs<world::QuibState>().fastStepsStartedAtDistance = 0;
  w.settle();
  std::set<std::string> seen;
  for (int i = 0; i < 120; ++i) {
    w.frame({.direction = {1, 0, 0}});
    for (const Item& item : w.room.items) {
      if (item.type == ItemType::particle) {
        // insert reports true only for a new id, so each particle is checked once, in the frame
        // where it first appears. Up to a frame of its life may be gone by then, hence the lower
        // limit of 300 less one frame.
        if (seen.insert(item.id).second) {
          EXPECT_EQ(item.configAs<world::ParticleConfig>().forCharacter, "quib");
          EXPECT_EQ(item.state.box.xd, 0);
          EXPECT_EQ(item.state.box.z, 0);
          const double life = *item.state.expires - w.room.roomTime;
          EXPECT_GE(life, 300 - testing::frameMs);
          EXPECT_LE(life, 600);
        }
      }
    }
  }
  // 20 a second on average over two seconds.
  EXPECT_GT(seen.size(), 20u);
  // About 40 are expected, and the wide limits allow for chance in how many are made.
  EXPECT_LT(seen.size(), 60u);

  // Standing still makes none.
  const auto before = seen.size();
  std::size_t now = 0;
  // One second outlasts the longest life of 600 ms, so the walking particles are gone by the end.
  w.frames(60);
  for (const Item& item : w.room.items) {
    // Adds 1 for a particle whose id was not seen during the walk.
    now += item.type == ItemType::particle && !seen.contains(item.id);
  }
  EXPECT_EQ(now, 0u);
  EXPECT_EQ(seen.size(), before);
}

TEST(PlayableTrails, ABigJumpSparksWhileRising) {
  PlayWorld w;
  w.play(ItemType::dorl);
  Item& dorl = w.addPlayable(ItemType::dorl, {40, 80, 0});
  dorl.stateAs<world::DorlState>().bigJumps = 1;
  w.settle();
  w.frame({.keys = {testing::jumpKey}});
  int made = 0;
  for (int i = 0; i < 30; ++i) {
    w.frame();
    for (const Item& item : w.room.items) {
      // A particle is counted again in each frame it survives, so the total only tells some from
      // none.
      made += item.type == ItemType::particle &&
              item.configAs<world::ParticleConfig>().forCharacter == "dorl";
    }
  }
  EXPECT_GT(made, 0);
}

} // namespace
} // namespace vrw::mechanics
