/*
 * Follows a teleport from the jump on a pad through its out and in phases, and checks what keeps
 * it from starting or cancels it. Quib's optional teleporting state holds the phase, the other
 * room and the start time, and its age is measured against the room's clock. PadWorld puts him on
 * a settled pad, from where a frame with the jump key begins the teleport. A hosted game is used
 * where a pad depends on stored progress, as that needs a real store behind the game state.
 */
#include "hosted_test_support.hpp"
#include "touch_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::ItemType;

// Without a store value the pad is active from the start; with one, it waits until that progress
// is true.
Item pad(std::optional<std::string> storeValue = std::nullopt) {
  world::TeleporterConfig config;
  config.activatedOnStoreValue = std::move(storeValue);
  return makeItem("pad", ItemType::teleporter, {40, 40, 0, 16, 16, 12}, config);
}

// Returns a reference into the item's state, so it shows later changes; copy the value to keep an
// earlier one.
const std::optional<world::Teleporting>& teleportingOf(const Item& quib) {
  return quib.stateAs<world::QuibState>().teleporting;
}

// The room change at the end of the out phase is not this test's business: where it fails
// for want of a campaign, the step it fails in is simply abandoned.
void frameAllowingTheRoomChange(TouchWorld& w, const FrameInput& in = {}) {
  // Swallows every std::exception, whatever its cause, so the checks after the call have to show
  // that the frame got far enough.
  try {
    w.frame(in);
  } catch (const std::exception&) {
  }
}

struct PadWorld : TouchWorld {
  Item& quib;
  // The comma expression adds the pad before Quib, so it is there for him to settle on; his z of
  // 12 is the pad's top. The base class is built before the quib member, which is why add can
  // already be used here.
  explicit PadWorld(Item teleporter = pad())
      : quib((add(std::move(teleporter)), addPlayable(ItemType::quib, {42, 42, 12}))) {
    settle();
  }
};

TEST(TouchTeleport, JumpOnThePadStartsTheOutPhaseAndItEndsAfter720ms) {
  PadWorld w;
  ASSERT_EQ(w.quib.state.standingOnItemId, "pad");
  w.frame();
  EXPECT_FALSE(teleportingOf(w.quib));
  w.frame({.keys = {jumpKey}});
  ASSERT_TRUE(teleportingOf(w.quib));
  // A copy, because the state itself changes to the in phase while the start time is still needed.
  const world::Teleporting started = *teleportingOf(w.quib);
  EXPECT_EQ(started.phase, "out");
  // A pad that names no room leads back to the room it is in.
  EXPECT_EQ(started.otherRoom, "testRoom");
  // The key is held in the second frame, so the start must fall after the first frame's end and by
  // the second's; the tiny margin allows for rounding.
  EXPECT_GT(started.startRoomTime, frameMs);
  EXPECT_LE(started.startRoomTime, 2 * frameMs + 1e-9);
  EXPECT_EQ(w.quib.state.standingOnItemId, "pad") << "no jump from an active pad";

  // Up to 700 ms the phase must still be out. The three frames that follow carry the clock past
  // 720.
  while (w.room.roomTime < started.startRoomTime + 700) {
    w.frame();
    ASSERT_TRUE(teleportingOf(w.quib));
    ASSERT_EQ(teleportingOf(w.quib)->phase, "out");
  }
  for (int i = 0; i < 3; ++i) {
    frameAllowingTheRoomChange(w);
  }
  ASSERT_TRUE(teleportingOf(w.quib));
  EXPECT_EQ(teleportingOf(w.quib)->phase, "in");
  EXPECT_EQ(teleportingOf(w.quib)->otherRoom, "testRoom");
}

TEST(TouchTeleport, PadNamesItsDestinationRoom) {
  Item p = pad();
  p.stateAs<world::TeleporterState>().toRoom = "roduvidodi7";
  PadWorld w(std::move(p));
  w.frame({.keys = {jumpKey}});
  ASSERT_TRUE(teleportingOf(w.quib));
  EXPECT_EQ(teleportingOf(w.quib)->otherRoom, "roduvidodi7");
}

TEST(TouchTeleport, InPhaseEndsAfter720ms) {
  PadWorld w;
  w.room.roomTime = 5000;
  // Starts the in phase by hand at the present room time, without a real room change. It must
  // still be there after 700 ms and gone after 750.
  w.quib.stateAs<world::QuibState>().teleporting = world::Teleporting{"in", "testRoom", 5000};
  w.playFor(700);
  ASSERT_TRUE(teleportingOf(w.quib));
  w.playFor(50);
  EXPECT_FALSE(teleportingOf(w.quib));
}

TEST(TouchTeleport, SteppingOffDuringTheOutPhaseCancels) {
  PadWorld w;
  w.frame({.keys = {jumpKey}});
  ASSERT_TRUE(teleportingOf(w.quib));
  // 300 ms is well short of 720, so the end of the teleport can only come from his leaving the
  // pad.
  w.playFor(300);
  world::stopStanding(w.quib, w.room);
  world::moveItemTo(w.room, w.quib, {100, 100, 0});
  w.settle();
  w.frame();
  EXPECT_FALSE(teleportingOf(w.quib));
}

TEST(TouchTeleport, PadWaitingForProgressDoesNothingUntilThen) {
  PadWorld w(pad("planetsLiberated.safari"));
  EXPECT_FALSE(isActiveTeleporter(w.item("pad"), w.gameState)) << "no host, no progress";
  w.frame({.keys = {jumpKey}});
  EXPECT_FALSE(teleportingOf(w.quib));
}

TEST(TouchTeleport, StoreValueSwitchesThePadOn) {
  HostedGame game({roomSource("start", R"(room start
planet roduvidodi
color yellow basic
asks Does the pad wait for the crown?
plan
#####
#.Q.#
#...#
#####
)")});
  // Neither pad is placed in a room: activity is worked out from the item and the game state on
  // each call, so the same const pad answers differently after the dispatch.
  const Item waiting = pad("planetsLiberated.safari");
  const Item plain = pad();
  EXPECT_TRUE(isActiveTeleporter(plain, game.gameState));
  EXPECT_FALSE(isActiveTeleporter(waiting, game.gameState));
  game.store->dispatch(state::crownCollected("safari"));
  EXPECT_TRUE(isActiveTeleporter(waiting, game.gameState));
  // An item that is no teleporter counts as inactive instead of failing.
  EXPECT_FALSE(isActiveTeleporter(block("b", cube(0, 0, 0)), game.gameState));
}

TEST(TouchTeleport, OnlyTheCurrentCharacterJumpsIntoATeleport) {
  PadWorld w;
  w.addPlayable(ItemType::dorl, {100, 100, 0});
  w.play(ItemType::dorl);
  // Keeps Quib's room set while Dorl is the one being played, so that not being the current
  // character is what holds him back.
  w.gameState.characterRooms.quib = w.roomPtr;
  w.frame({.keys = {jumpKey}});
  EXPECT_FALSE(teleportingOf(w.quib));
}

} // namespace
} // namespace vrw::mechanics::testing
