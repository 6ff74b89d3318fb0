/*
 * Taps swop keys in a PlayWorld and reads the outcome from the game state, the items in the room
 * and the save counter. Pair builds the scene: stacked characters can join into a quibdorl,
 * separated ones only change places as the current character. Because frame() runs swopInput
 * before the room steps, whatever a test sets just before a tap is what the swop sees. The last
 * test skips the room and passes hand-made items through makeJoined and makeSeparate.
 */
#include "mechanics/playable_control.hpp"
#include "playable_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics {
namespace {

using testing::PlayWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

// Quib and Dorl apart in one room, Quib on Dorl's head (offset by `quibOffset`) or beside him.
struct Pair : PlayWorld {
  // Dorl is 12 high, so a z of 12 puts Quib exactly on top of him. `quibOffset` has no effect when
  // `stacked` is false.
  explicit Pair(bool stacked = true, Xyz quibOffset = {}) {
    gameState.characterRooms.dorl = roomPtr;
    addPlayable(ItemType::dorl, {40, 40, 0});
    addPlayable(ItemType::quib, stacked ? Xyz{40, 40, 12} + quibOffset : Xyz{100, 100, 0});
    settle();
  }
  Item& quib() { return item("quib"); }
  Item& dorl() { return item("dorl"); }
  // The second frame holds nothing, which empties `held`. A later tap of the same key therefore
  // gets a new serial from keysHeld instead of looking like the old press continued.
  void tap(const std::string& key) {
    frame({.keys = {key}});
    frame();
  }
};

TEST(PlayableSwop, SwopWithQuibIdleOnDorlJoinsThem) {
  Pair w(true, {3, -2, 0});
  auto& q = w.quib().stateAs<world::QuibState>();
  q.hasHooter = true;
  q.doughnuts = 6;
  q.lives = 4;
  q.facing = {0, 1, 0};
  auto& d = w.dorl().stateAs<world::DorlState>();
  d.hasBag = true;
  d.bigJumps = 2;
  w.frames(3);
  // Read before the tap: the swop comes ahead of the frame's room steps, which then move the clock
  // on.
  const double swoppedAt = q.gameTime;
  w.tap(testing::swopKey);

  ASSERT_FALSE(w.room.items.contains("quib"));
  ASSERT_FALSE(w.room.items.contains("dorl"));
  const Item& joined = w.item("quibdorl");
  EXPECT_EQ(w.gameState.currentCharacterName, ItemType::quibdorl);
  EXPECT_EQ(w.gameState.previousPlayable, ItemType::quib);
  EXPECT_EQ(w.gameState.characterRooms.quibdorl, w.roomPtr);
  EXPECT_FALSE(w.gameState.characterRooms.quib);
  // They met half way.
  EXPECT_GT(joined.state.box.x, 40);
  // Quib began at x 43 and Dorl at 40, so a place strictly between them means that both moved.
  EXPECT_LT(joined.state.box.x, 43);
  EXPECT_EQ(joined.state.box.xd, 12);
  EXPECT_EQ(joined.state.box.zd, 24);
  const auto& j = joined.stateAs<world::QuibdorlState>();
  EXPECT_EQ(j.facing, (Xyz{0, 1, 0}));
  EXPECT_TRUE(j.quib.hasHooter);
  EXPECT_EQ(j.quib.doughnuts, 6);
  EXPECT_EQ(j.quib.lives, 4);
  EXPECT_TRUE(j.dorl.hasBag);
  EXPECT_EQ(j.dorl.bigJumps, 2);
  EXPECT_EQ(j.quib.switchedToAt, swoppedAt);
  EXPECT_EQ(j.dorl.switchedToAt, swoppedAt);
  EXPECT_EQ(w.saves, 1);
}

TEST(PlayableSwop, JoinedCharactersSplitTowardsTheRightOne) {
  struct Case {
    const char* name;
    ItemType currentBeforeJoining;
    std::string key;
    ItemType expected;
  };
  // The general key brings out the character who was not current before joining. The named keys
  // ignore that history: in the third row Quib was current and Quib comes out again.
  for (const Case& c :
       {Case{"swop after Quib joined", ItemType::quib, testing::swopKey, ItemType::dorl},
        Case{"swop after Dorl joined", ItemType::dorl, testing::swopKey, ItemType::quib},
        Case{"swop.quib", ItemType::quib, testing::swopQuibKey, ItemType::quib},
        Case{"swop.dorl", ItemType::dorl, testing::swopDorlKey, ItemType::dorl}}) {
    SCOPED_TRACE(c.name);
    Pair w;
    w.gameState.currentCharacterName = c.currentBeforeJoining;
    w.tap(testing::swopKey);
    ASSERT_EQ(w.gameState.currentCharacterName, ItemType::quibdorl);
    auto& j = w.item("quibdorl").stateAs<world::QuibdorlState>();
    j.facing = {1, 0, 0};
    // Changed on the joined item, so a 5 on Dorl after the split must have come from there.
    j.dorl.bigJumps = 5;
    w.tap(c.key);
    EXPECT_EQ(w.gameState.currentCharacterName, c.expected);
    EXPECT_FALSE(w.gameState.previousPlayable);
    EXPECT_FALSE(w.room.items.contains("quibdorl"));
    EXPECT_EQ(w.quib().state.standingOnItemId, "dorl");
    EXPECT_EQ(w.quib().state.box.z, w.dorl().state.box.z + 12);
    EXPECT_EQ(world::playableState(w.quib())->facing, (Xyz{1, 0, 0}));
    EXPECT_EQ(w.dorl().stateAs<world::DorlState>().bigJumps, 5);
    EXPECT_EQ(w.gameState.characterRooms.quib, w.roomPtr);
    EXPECT_EQ(w.gameState.characterRooms.dorl, w.roomPtr);
    EXPECT_EQ(w.saves, 2);
  }
}

TEST(PlayableSwop, ApartTheSwopChangesCharacterOrWaitsWhenTheOtherIsGone) {
  Pair w(false);
  w.frames(3);
  const auto& d = w.dorl().stateAs<world::DorlState>();
  const double swoppedAt = d.gameTime;
  w.tap(testing::swopKey);
  EXPECT_EQ(w.gameState.currentCharacterName, ItemType::dorl);
  EXPECT_EQ(d.switchedToAt, swoppedAt);
  w.tap(testing::swopDorlKey); // already Dorl
  EXPECT_EQ(w.gameState.currentCharacterName, ItemType::dorl);
  w.tap(testing::swopQuibKey);
  EXPECT_EQ(w.gameState.currentCharacterName, ItemType::quib);
  // Three taps, three saves: asking for Dorl while he was already current changed nobody but still
  // saved.
  EXPECT_EQ(w.saves, 3);

  // Dorl out of lives: no one to change to, but the game is still saved.
  world::removeItemFromRoom(w.room, "dorl");
  w.gameState.characterRooms.dorl.reset();
  w.tap(testing::swopKey);
  EXPECT_EQ(w.gameState.currentCharacterName, ItemType::quib);
  EXPECT_EQ(w.saves, 4);
}

TEST(PlayableSwop, NoJoinWhenBusyOrBlockedAndNoSwopWhileDying) {
  // Walking Quib: not idle, so the swop changes character instead of joining.
  {
    Pair w;
    // Set right before the tap, so the swop check reads it before any room step can choose another
    // action.
    world::playableState(w.quib())->action = world::PlayableAction::moving;
    w.tap(testing::swopKey);
    EXPECT_EQ(w.gameState.currentCharacterName, ItemType::dorl);
    EXPECT_TRUE(w.room.items.contains("quib"));
  }
  // Posts in their ways: 50 half-unit moves cannot line them up, nothing changes hands.
  {
    // Quib spans x 34 to 46 and his post begins at 46; Dorl spans 40 to 52 and his post ends at
    // 40. To line up, Quib must go towards +x or Dorl towards -x, and the posts stop both.
    Pair w(true, {-6, 0, 0});
    w.add(testing::block("quibsPost", {46, 30, 12, 2, 30, 40}));
    w.add(testing::block("dorlsPost", {38, 30, 0, 2, 30, 12}));
    w.tap(testing::swopKey);
    EXPECT_EQ(w.gameState.currentCharacterName, ItemType::quib);
    EXPECT_TRUE(w.room.items.contains("quib"));
    EXPECT_FALSE(w.room.items.contains("quibdorl"));
    // A join that fails still saves, unlike the press while dying below, which leaves the count at
    // 0.
    EXPECT_EQ(w.saves, 1);
  }
  {
    Pair w(false);
    world::playableState(w.quib())->action = world::PlayableAction::death;
    w.tap(testing::swopKey);
    EXPECT_EQ(w.gameState.currentCharacterName, ItemType::quib);
    EXPECT_EQ(w.saves, 0);
  }
}

TEST(PlayableSwop, JoiningAndSplittingKeepEveryAbility) {
  // Lives, clocks and facings differ between the two, so a value handed to the wrong half shows
  // up.
  Item quib = world::makePlayable(ItemType::quib, {10, 20, 42, 12, 12, 12});
  Item dorl = world::makePlayable(ItemType::dorl, {10, 20, 30, 12, 12, 12});
  auto& q = quib.stateAs<world::QuibState>();
  q.hasHooter = true;
  q.doughnuts = world::infiniteCount;
  q.gameWalkDistance = 300;
  q.fastStepsStartedAtDistance = 250;
  q.lives = 3;
  q.gameTime = 5000;
  q.shieldCollectedAt = 4000;
  q.lastDiedAt = 1000;
  q.switchedToAt = 4500;
  q.facing = {1, 0, 0};
  quib.state.actedOnAt.roomTime = 70;
  auto& d = dorl.stateAs<world::DorlState>();
  d.hasBag = true;
  d.bigJumps = 2;
  d.carrying = world::ValuePtr<Item>(world::makePlayable(ItemType::quib, {}));
  d.lives = 6;
  d.gameTime = 7000;
  d.facing = {0, -1, 0};
  d.isBigJump = true;
  dorl.state.actedOnAt.roomTime = 90;
  dorl.state.stoodOnUntilRoomTime = 33;

  const Item joined = makeJoined(quib, dorl, ItemType::dorl);
  EXPECT_EQ(joined.state.box, (world::Box{10, 20, 30, 12, 12, 24}));
  EXPECT_EQ(joined.stateAs<world::QuibdorlState>().facing, d.facing);
  EXPECT_EQ(joined.state.actedOnAt.roomTime, 90);
  EXPECT_EQ(joined.state.stoodOnUntilRoomTime, 33);

  const auto [q2, d2] = makeSeparate(joined);
  const auto& qs = q2.stateAs<world::QuibState>();
  const auto& ds = d2.stateAs<world::DorlState>();
  // The casts compare the ability parts alone, because the full states must differ: Quib now faces
  // Dorl's way and his switchedToAt of 4500 is reset.
  EXPECT_EQ(static_cast<const world::QuibAbilities&>(qs),
            static_cast<const world::QuibAbilities&>(q));
  EXPECT_EQ(static_cast<const world::DorlAbilities&>(ds),
            static_cast<const world::DorlAbilities&>(d));
  EXPECT_EQ(qs.lives, 3);
  EXPECT_EQ(qs.gameTime, 5000);
  EXPECT_EQ(qs.shieldCollectedAt, 4000);
  EXPECT_EQ(qs.lastDiedAt, 1000);
  EXPECT_EQ(qs.switchedToAt, world::neverTime);
  EXPECT_EQ(ds.lives, 6);
  EXPECT_EQ(ds.gameTime, 7000);
  EXPECT_FALSE(ds.isBigJump);
  EXPECT_EQ(qs.facing, d.facing);
  EXPECT_EQ(ds.facing, d.facing);
  EXPECT_EQ(q2.state.box, (world::Box{10, 20, 42, 12, 12, 12}));
  EXPECT_EQ(d2.state.box, (world::Box{10, 20, 30, 12, 12, 12}));
  EXPECT_EQ(q2.state.actedOnAt.roomTime, 90);
}

} // namespace
} // namespace vrw::mechanics
