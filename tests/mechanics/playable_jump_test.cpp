/*
 * Checks when a character may jump, how fast he leaves the ground and how high he gets. Tests put
 * a character on some support, or in the air, give frames with the jump key and follow his height,
 * his vertical speed in vels.gravity.z and the jumped flag. The speed turns positive when a jump
 * starts, which is also how repeated jumps are told apart. As in the other played rooms, keys
 * reach Quib unless play names someone else.
 */
#include "mechanics/playable_control.hpp"
#include "playable_test_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace vrw::mechanics {
namespace {

using testing::PlayWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

// Taps jump once and follows the flight until the character stands again.
double peakOfOneJump(PlayWorld& w, Item& who, double frameMs = testing::frameMs) {
  const double start = who.state.box.z;
  double peak = start;
  w.frame({.keys = {testing::jumpKey}}, frameMs);
  // He is still in flight while he is above the start or has no support. The limit on rounds ends
  // a flight that never lands, which the check after the loop then reports.
  for (int i = 0; i < 20000 && (who.state.box.z > start || !who.state.standingOnItemId); ++i) {
    peak = std::max(peak, who.state.box.z);
    w.frame({}, frameMs);
  }
  EXPECT_TRUE(who.state.standingOnItemId) << "never landed";
  return peak - start;
}

TEST(PlayableJump, TakeOffSpeedsAndMeasuredHeights) {
  struct Case {
    ItemType character;
    bool spring;
    double speed, height;
  };
  // The heights fit speed squared divided by 0.0004, the ideal rise under a downward pull of
  // 0.0002 units per ms squared: 0.1 * 0.1 / 0.0004 = 25.
  for (const Case& c :
       {Case{ItemType::quib, false, 0.1124, 31.6}, Case{ItemType::quib, true, 0.1364, 46.5},
        Case{ItemType::dorl, false, 0.076, 14.4}, Case{ItemType::dorl, true, 0.1, 25}}) {
    SCOPED_TRACE(std::string(world::itemTypeName(c.character)) + (c.spring ? " spring" : ""));
    EXPECT_NEAR(jumpSpeedFor(c.character, c.spring), c.speed, 1e-12);
    // Fine steps come close to the ideal rise; a 60 Hz frame's steps of 8.3 ms add half a
    // step's climb on top.
    for (double frame : {1.0, testing::frameMs}) {
      PlayWorld w;
      w.play(c.character);
      if (c.spring) {
        w.add(testing::makeItem("spring", ItemType::spring, {80, 80, 0, 12, 12, 12}));
      }
      Item& who = w.addPlayable(c.character, {80, 80, c.spring ? 12.0 : 0.0});
      w.settle();
      const double peak = peakOfOneJump(w, who, frame);
      EXPECT_GE(peak, c.height - 0.1) << frame;
      // Half a step's climb is largest for Quib on the spring: 0.1364 * 8.33 / 2 is about 0.57,
      // just inside the 0.6 allowed.
      EXPECT_LE(peak, c.height + (frame == 1.0 ? 0.1 : 0.6)) << frame;
    }
  }
}

TEST(PlayableJump, HeldJumpRepeatsAndSpendsBigJumpsDownToZero) {
  PlayWorld w;
  w.play(ItemType::dorl);
  Item& dorl = w.addPlayable(ItemType::dorl, {40, 40, 0});
  dorl.stateAs<world::DorlState>().bigJumps = 3;
  // Dorl leaps the way he faces; a wall keeps him on the spot.
  w.add(testing::block("wall", {0, 0, 0, 160, 40, 200}));
  w.settle();
  // A jump starts when the vertical speed turns upwards; its peak is the highest point before
  // the next start.
  std::vector<double> peaks;
  double before = 0;
  // The loop ends as the sixth jump starts, which proves that the fifth is complete.
  for (int i = 0; i < 800 && peaks.size() < 6; ++i) {
    w.frame({.keys = {testing::jumpKey}});
    const double vz = dorl.state.vels.gravity.z;
    if (before <= 0 && vz > 0) {
      peaks.push_back(0);
    }
    if (!peaks.empty()) {
      peaks.back() = std::max(peaks.back(), dorl.state.box.z);
    }
    before = vz;
  }
  // The last entry belongs to the jump that has only just begun, so its peak is not yet known.
  peaks.pop_back();
  ASSERT_EQ(peaks.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The three big jumps come first and reach more than twice the height; then the count is used
    // up and the same held key gives ordinary jumps.
    EXPECT_NEAR(peaks[i], i < 3 ? 32.05 : 14.76, 0.2) << "jump " << i;
  }
  EXPECT_EQ(dorl.stateAs<world::DorlState>().bigJumps, 0);
}

TEST(PlayableJump, SomeSupportsCannotBeJumpedFrom) {
  struct Case {
    const char* name;
    std::function<Item(void)> support;
    bool jumps;
  };
  auto pickup = [](const char* gives) {
    world::PickupConfig c;
    c.gives = gives;
    return testing::makeItem("under", ItemType::pickup, {40, 40, 0, 12, 12, 12}, c);
  };
  // A teleporter prevents jumping only when it is on. One that waits for a stored value which is
  // not yet set acts like a plain block.
  auto teleporter = [](bool switchedByProgress) {
    world::TeleporterConfig c;
    if (switchedByProgress) {
      c.activatedOnStoreValue = "planetsLiberated.blacktooth";
    }
    return testing::makeItem("under", ItemType::teleporter, {40, 40, 0, 16, 16, 12}, c);
  };
  const std::vector<Case> cases{
      {"block",
       [] {
         return testing::block("under", {40, 40, 0, 16, 16, 12});
       },
       true},
      {"scroll", [&] { return pickup("scroll"); }, false},
      {"shield pickup", [&] { return pickup("shield"); }, true},
      {"teleporter", [&] { return teleporter(false); }, false},
      {"teleporter not yet switched on", [&] { return teleporter(true); }, true},
      {"Quib in the air",
       [] {
         return world::makePlayable(ItemType::quib, {40, 40, 0, 12, 12, 12});
       },
       false},
  };
  // The room has no floor, so Quib as a support is himself unsupported, and that is why Dorl
  // cannot jump from him.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayWorld w(false);
    w.play(ItemType::dorl);
    Item& under = w.add(c.support());
    Item& dorl = w.addPlayable(ItemType::dorl, {40, 40, under.state.box.zd});
    world::standOn(dorl, under); // held there by hand: nothing is under the support
    w.frame({.keys = {testing::jumpKey}});
    EXPECT_EQ(dorl.stateAs<world::DorlState>().jumped, c.jumps);
    EXPECT_EQ(dorl.state.vels.gravity.z > 0, c.jumps);
  }
}

TEST(PlayableJump, StepOffGraceStillAllowsAJump) {
  for (const auto& [sinceMs, jumps] : {std::pair{50.0, true}, std::pair{90.0, false}}) {
    SCOPED_TRACE(sinceMs);
    PlayWorld w;
    w.play(ItemType::dorl);
    Item& dorl = w.addPlayable(ItemType::dorl, {40, 40, 4});
    w.room.roomTime = 1000;
    dorl.state.previousStandingOnItemId = "floor";
    // The frame's first step comes half a frame after 1000, so adding that half makes the time
    // since the support was lost exactly sinceMs at that step. The grace period therefore ends
    // somewhere between 50 and 90 ms.
    dorl.state.standingOnUntilRoomTime = 1000 - sinceMs + testing::frameMs / 2;
    w.frame({.keys = {testing::jumpKey}});
    EXPECT_EQ(dorl.stateAs<world::DorlState>().jumped, jumps);
  }
}

TEST(PlayableJump, AJumpHeldUnderACeilingKeepsItsSpeedUntilFree) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  // The underside is at 12, exactly the top of Quib's head, so he cannot rise at all.
  w.add(testing::block("ceiling", {36, 36, 12, 20, 20, 12}));
  w.settle();
  w.frames(20, {.keys = {testing::jumpKey}});
  EXPECT_EQ(quib.state.box.z, 0);
  // After 20 blocked frames the full take-off speed is still there: neither the ceiling nor the
  // downward pull has reduced it. Once the ceiling is gone he rises to nearly the usual 31.6,
  // without the key.
  EXPECT_NEAR(quib.state.vels.gravity.z, jumpSpeedFor(ItemType::quib, false), 1e-12);
  world::removeItemFromRoom(w.room, "ceiling");
  double peak = 0;
  for (int i = 0; i < 60; ++i) {
    w.frame();
    peak = std::max(peak, quib.state.box.z);
  }
  EXPECT_GT(peak, 31);
}

TEST(PlayableJump, NobodyJumpsWhileDyingOrWhenNotPlayed) {
  PlayWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  Item& dorl = w.addPlayable(ItemType::dorl, {80, 80, 0});
  // Dorl is present in the same room and not dying, so he stays down because the keys are not his.
  w.gameState.characterRooms.dorl = w.roomPtr;
  w.settle();
  quib.stateAs<world::QuibState>().action = world::PlayableAction::death;
  w.frames(3, {.keys = {testing::jumpKey}});
  EXPECT_EQ(quib.state.box.z, 0);
  EXPECT_EQ(dorl.state.box.z, 0);
}

} // namespace
} // namespace vrw::mechanics
