/*
 * Pins the rules of the item model on its own: which names exist, which ids get handed out, how
 * large an item is, what shadow it casts and how it treats another item. Test items follow one
 * path: JSON config is parsed into a typed config, the initial state is derived from type, id and
 * config, and the shadow fields are filled in last. Playable characters come from makePlayable
 * instead. Several tests run a table of cases through one query and print the case on failure. No
 * room is involved, so pairwise queries see just the two items handed to them.
 */
#include "world/item_ids.hpp"
#include "world/item_json.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace vrw::world;
using nlohmann::json;

namespace {

// The order matters: the state is derived from the id and the parsed config, so both must be set
// first. The state call reads item.id because the parameter has been moved from by then. The
// shadow fields go last, when type, config and state are all in place. The id is a parameter
// because the initial state of some types depends on it.
Item makeItem(ItemType type, json config = json::object(), std::string id = "i") {
  Item item;
  item.id = std::move(id);
  item.type = type;
  item.config = configFromJson(type, config);
  item.state = initialState(type, item.id, item.config, {});
  applyShadowFields(item);
  return item;
}

// Gives no movement, so it suits tests that look at the kind of monster and its activation alone.
// Those that need an inactive one pass "off".
Item monster(const char* which, const char* activated = "on") {
  return makeItem(ItemType::monster, {{"which", which}, {"activated", activated}});
}

} // namespace

// Walks the enum as a dense range from 0 to itemTypeCount - 1, so a new type is covered as soon as
// the count includes it. Each name must convert back to the same enumerator.
TEST(ItemTypes, TheTwoVocabularies) {
  // A vector here and a set below: the room format names are checked by position, the in-play
  // names just by size and membership.
  std::vector<std::string> roomFormat;
  std::set<std::string> inPlay;
  for (std::size_t i = 0; i < itemTypeCount; ++i) {
    const auto t = static_cast<ItemType>(i);
    EXPECT_EQ(itemTypeFromName(itemTypeName(t)), t);
    if (isRoomFormatType(t))
      roomFormat.emplace_back(itemTypeName(t));
    if (isInPlayType(t))
      inPlay.emplace(itemTypeName(t));
  }
  EXPECT_EQ(roomFormat.size(), 36u);
  EXPECT_EQ(roomFormat.front(), "ball");
  // Pins enum order as well as content. With 36 names, index 32 is "switch" and index 35 is
  // "timer", so inserting a room format type ahead of either moves them and fails here.
  EXPECT_EQ(roomFormat[32], "switch");
  EXPECT_EQ(roomFormat.back(), "timer");
  EXPECT_EQ(inPlay.size(), 46u);
  // These two exist in room files only as instructions for loading; a player, for one, is turned
  // into its character.
  EXPECT_FALSE(inPlay.contains("door"));
  EXPECT_FALSE(inPlay.contains("player"));
  // Lookup by name is case-sensitive: "switch" is a type name, and the capitalised form throws
  // instead of falling back to some default.
  EXPECT_THROW(itemTypeOfName("Switch"), vrw::core::Error);
}

TEST(ItemIds, NewIdsTakeTheTypesPrefix) {
  // The transparent comparator std::less<> lets contains() take a string_view directly, without
  // building a std::string for each probe.
  std::set<std::string, std::less<>> used{"lb", "lb1", "bl"};
  const auto isUsed = [&](std::string_view id) { return used.contains(id); };
  // The bare prefix is tried first, then numbered forms from 1 up. Here "lb" and "lb1" are taken,
  // which leaves "lb2".
  EXPECT_EQ(newItemId(ItemType::lightBeam, isUsed), "lb2");
  // Ids are compared whole: "bl" being in use does not block "b".
  EXPECT_EQ(newItemId(ItemType::block, isUsed), "b");
  // A ball and a blocker share their prefix.
  EXPECT_EQ(newItemId(ItemType::ball, isUsed), "bl1");
  // Gives "bl1" a second time because newItemId only asks the predicate and reserves nothing. A
  // caller creating several items must record each id before asking for the next.
  EXPECT_EQ(newItemId(ItemType::blocker, isUsed), "bl1");
  EXPECT_EQ(idPrefix(ItemType::switch_), "sw");
  EXPECT_EQ(idPrefix(ItemType::outOfBounds), "oo");
}

// Sizes depend on the config as well as the type, for instance a sliding book is 16 wide and a
// puck 12. Emitters and floating text have no extent at all.
TEST(ItemTables, SingleBlockSizes) {
  struct Case {
    ItemType type;
    json config;
    Xyz size;
  };
  const Case cases[] = {
      {ItemType::moveableDeadly, {{"style", "deadFish"}}, {12, 12, 12}},
      {ItemType::moveableDeadly, {{"style", "other"}}, {14, 14, 12}},
      {ItemType::slidingBlock, {{"style", "book"}}, {16, 16, 12}},
      {ItemType::slidingBlock, {{"style", "puck"}}, {12, 12, 12}},
      {ItemType::monster, {{"which", "skiHead"}}, {12, 12, 21}},
      {ItemType::monster, {{"which", "emperorsGuardian"}}, {12, 12, 24}},
      {ItemType::monster, {{"which", "elephantHead"}}, {12, 12, 12}},
      {ItemType::sceneryPlayer, {{"which", "quibdorl"}}, {12, 12, 24}},
      {ItemType::sceneryPlayer, {{"which", "dorl"}}, {12, 12, 12}},
      {ItemType::pickup, {{"gives", "crown"}}, {12, 12, 12}},
      {ItemType::block, {{"style", "book"}}, {16, 16, 12}},
      {ItemType::emitter, json::object(), {0, 0, 0}},
      {ItemType::charles, json::object(), {12, 12, 24}},
      {ItemType::quibdorl, json::object(), {12, 12, 24}},
      {ItemType::sceneryCrown, json::object(), {14, 14, 12}},
      {ItemType::portableTeleporter, json::object(), {14, 14, 12}},
      {ItemType::floatingText, json::object(), {0, 0, 0}},
  };
  // The config goes through configFromJson first, since singleBlockSize works on the typed form.
  // The raw JSON is printed on failure to tell apart rows of the same type.
  for (const auto& c : cases) {
    EXPECT_EQ(singleBlockSize(c.type, configFromJson(c.type, c.config)), c.size)
        << itemTypeName(c.type) << " " << c.config.dump();
  }
  // Each further block adds a full grid step of 16 in x and y or 12 in z, while the first keeps
  // its own size: 12 + (2 - 1) * 16 = 28. An axis without a value counts as one block.
  EXPECT_EQ(stretchedSize({12, 12, 12}, {2, std::nullopt, std::nullopt}), (Xyz{28, 12, 12}));
  // With full-size blocks the same sum is a plain multiple: 16 + 2 * 16 = 48 in x and 12 + 12 = 24
  // in z.
  EXPECT_EQ(stretchedSize({16, 16, 12}, {3, 1, 2}), (Xyz{48, 16, 24}));
}

TEST(ItemTables, Shadows) {
  // An empty texture stands both for an item with no shadow record and for a record without a
  // texture id; the loop below folds the two together.
  struct Case {
    Item item;
    std::optional<std::string> texture;
    bool flipX;
    bool whileStoodOn;
  };
  // Rows of one type differ in the config field that selects the shadow: style, direction, axis,
  // part or kind of monster. The expected flip is false where the record leaves flipX unset.
  const Case cases[] = {
      {makeItem(ItemType::portableBlock, {{"style", "drum"}}), "shadow.smallRound", false, false},
      {makeItem(ItemType::portableBlock, {{"style", "cube"}}), "shadow.smallBlock", false, false},
      {makeItem(ItemType::block, {{"style", "tower"}}), "shadow.smallRound", false, false},
      {makeItem(ItemType::block, {{"style", "artificial"}}), "shadow.fullBlock", false, false},
      {makeItem(ItemType::conveyor, {{"direction", "right"}}), "shadow.fullBlock", true, false},
      {makeItem(ItemType::conveyor, {{"direction", "away"}}), "shadow.fullBlock", false, false},
      {makeItem(ItemType::pickup, {{"gives", "scroll"}}), "shadow.scroll", false, true},
      {makeItem(ItemType::barrier, {{"axis", "x"}}), "shadow.barrier.d2", true, false},
      {makeItem(ItemType::wall, {{"direction", "left"}}), "shadow.wall.d2", false, false},
      {makeItem(ItemType::wall, {{"direction", "towards"}}), "shadow.wall.d2", true, false},
      {makeItem(ItemType::doorFrame, {{"direction", "away"}, {"part", "top"}}),
       "shadow.doorFrame.top.d2", true, true},
      {makeItem(ItemType::doorFrame, {{"direction", "away"}, {"part", "near"}}), std::nullopt,
       false, false},
      {makeItem(ItemType::doorLegs, {{"direction", "left"}}),
       "shadow.door.floatingThreshold.double.d2", false, false},
      {monster("turtle"), "shadow.smallRound", false, true},
      {monster("dalek"), "shadow.smallRound", false, false},
      {makeItem(ItemType::sceneryPlayer, {{"which", "quib"}}), std::nullopt, false, true},
      {makeItem(ItemType::slidingDeadly), "shadow.smallRound", false, true},
      {makePlayable(ItemType::quibdorl, {}), "shadow.playable", false, true},
      {makeItem(ItemType::bubbles), std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const auto& t = c.item.shadowCastTexture;
    const std::string what(itemTypeName(c.item.type));
    EXPECT_EQ(t ? t->textureId : std::nullopt, c.texture) << what;
    EXPECT_EQ(t && t->flipX.value_or(false), c.flipX) << what;
    EXPECT_EQ(c.item.castsShadowWhileStoodOn, c.whileStoodOn) << what;
    // Whole shadows are tied to the full block texture, so this flag needs no column of its own.
    // An empty texture compares unequal and expects false.
    EXPECT_EQ(c.item.castsWholeShadows, c.texture == "shadow.fullBlock") << what;
  }
  // Kept out of the table because a lift's shadow is an animation, found under animationId instead
  // of textureId.
  const Item lift = makeItem(ItemType::lift);
  EXPECT_EQ(lift.shadowCastTexture->animationId, "shadow.lift");
  EXPECT_TRUE(lift.castsShadowWhileStoodOn);
  EXPECT_TRUE(makeItem(ItemType::wall, {{"direction", "left"}})
                  .shadowCastTexture->flipsOnOddQuarterCameraTurns.value_or(false));
}

// Solidity is asked of an ordered pair: the first item is the one that may block, the second the
// one running into it. The same door portal lets a playable through and stops a block.
TEST(ItemSets, SolidityDependsOnTheOtherItem) {
  const Item quib = makePlayable(ItemType::quib, {});
  const Item dalek = monster("dalek");
  const Item block = makeItem(ItemType::pushableBlock);
  const Item beam = makeItem(ItemType::lightBeam);
  const Item doorPortal = makeItem(ItemType::portal, {{"direction", "away"}});
  const Item exitBelow = makeItem(ItemType::portal, {{"direction", "down"}});
  struct Case {
    const char* what;
    // References avoid copying items, so the named items above must outlive the table.
    const Item& item;
    const Item& other;
    bool solid;
  };
  const Case cases[] = {
      {"beam to monster", beam, dalek, true},
      {"beam to playable", beam, quib, false},
      {"beam to block", beam, block, false},
      {"door portal to playable", doorPortal, quib, false},
      {"door portal to block", doorPortal, block, true},
      {"floor exit to block", exitBelow, block, false},
      {"block to anything", block, quib, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSolid(c.item, c.other), c.solid) << c.what;
  }
  // These types are neither solid to a playable nor fit to stand on, with their default config.
  for (ItemType t : {ItemType::bubbles, ItemType::stopAutowalk, ItemType::firedDoughnut,
                     ItemType::floatingText, ItemType::emitter, ItemType::timer, ItemType::particle,
                     ItemType::soundEffect, ItemType::outOfBounds}) {
    const Item e = makeItem(t);
    EXPECT_FALSE(isSolid(e, quib)) << itemTypeName(t);
    EXPECT_FALSE(canBeStoodOn(e)) << itemTypeName(t);
  }
  // For a floor the type alone does not decide: "none" lets things fall through, while a deadly
  // floor still holds them up.
  EXPECT_FALSE(isSolid(makeItem(ItemType::floor, {{"floorType", "none"}}), block));
  EXPECT_TRUE(isSolid(makeItem(ItemType::floor, {{"floorType", "deadly"}}), block));
  // Being solid and being a support are separate questions: this portal stops a block, the beam
  // stops a monster, and neither can be stood on.
  EXPECT_FALSE(canBeStoodOn(doorPortal));
  EXPECT_FALSE(canBeStoodOn(beam));
  EXPECT_TRUE(canBeStoodOn(makeItem(ItemType::doorLegs)));
}

// Each query is tried with configs on both sides of the line, as the answer often turns on a field
// such as activated, disabled or style.
TEST(ItemSets, DeadlyPortableAndSwitchable) {
  EXPECT_TRUE(isDeadly(monster("dalek", "on")));
  EXPECT_FALSE(isDeadly(monster("dalek", "off")));
  EXPECT_TRUE(isDeadly(makeItem(ItemType::deadlyBlock, {{"style", "toaster"}})));
  EXPECT_FALSE(
      isDeadly(makeItem(ItemType::deadlyBlock, {{"style", "toaster"}, {"disabled", true}})));
  EXPECT_TRUE(isDeadly(makeItem(ItemType::floor, {{"floorType", "deadly"}})));
  EXPECT_FALSE(isDeadly(makeItem(ItemType::floor, {{"floorType", "standable"}})));
  EXPECT_TRUE(isDeadly(makeItem(ItemType::slidingDeadly)));

  EXPECT_TRUE(isPortable(makeItem(ItemType::slidingBlock, {{"style", "puck"}})));
  EXPECT_FALSE(isPortable(makeItem(ItemType::slidingBlock, {{"style", "book"}})));
  EXPECT_TRUE(isPortable(monster("helicopterBug")));
  EXPECT_FALSE(isPortable(monster("emperor")));
  EXPECT_TRUE(isPortable(makeItem(ItemType::sceneryCrown)));
  EXPECT_FALSE(isPortable(makeItem(ItemType::pushableBlock)));

  EXPECT_TRUE(isSwitchableInRoom(makeItem(ItemType::switch_, {{"type", "in-room"}})));
  EXPECT_FALSE(isSwitchableInRoom(makeItem(ItemType::button, {{"type", "in-store"}})));
  // A timer can be switched although it is left out of the spatial index, so code looking for
  // switchable items can't rely on the index to find them.
  EXPECT_TRUE(isSwitchableInRoom(makeItem(ItemType::timer)));
  EXPECT_FALSE(isIndexed(makeItem(ItemType::timer)));
  EXPECT_TRUE(isIndexed(makeItem(ItemType::emitter)));
}

TEST(ItemSets, WhoCanPushWhom) {
  const Item lift = makeItem(ItemType::lift);
  const Item quib = makePlayable(ItemType::quib, {});
  Item walkingIn = makePlayable(ItemType::dorl, {});
  // Set on the finished state, since autowalking is something a character does in play and not
  // part of what makePlayable is given here.
  walkingIn.stateAs<DorlState>().autoWalk = true;
  Item cyberman = monster("cyberman", "off");
  // The copy has its own state, so waking it leaves the first one untouched. The two differ in
  // everActivated alone, which shows that the past activation decides and not the current one.
  Item woken = cyberman;
  woken.stateAs<MoverState>().everActivated = true;
  struct Case {
    const char* what;
    // Some rows bind these references to temporaries. Brace initialisation of an aggregate extends
    // their life to that of the array; giving Case a constructor would leave them dangling.
    const Item& pusher;
    const Item& pushed;
    bool forceful;
    bool canPushIt;
  };
  const Case cases[] = {
      {"a free item", quib, makeItem(ItemType::ball), false, true},
      {"not a free item", quib, makeItem(ItemType::block, {{"style", "organic"}}), false, false},
      {"autowalking playable", quib, walkingIn, false, false},
      {"autowalking playable, forcefully", quib, walkingIn, true, true},
      {"lift and platform", lift, makeItem(ItemType::movingPlatform), false, false},
      {"lift and pushable block", lift, makeItem(ItemType::pushableBlock), false, false},
      {"lift and ball", lift, makeItem(ItemType::ball), false, true},
      {"cyberman never activated", quib, cyberman, false, false},
      {"cyberman once activated", quib, woken, false, true},
  };
  for (const auto& c : cases) {
    // The forceful flag lifts the refusal for an autowalking playable, as the two rows with the
    // same pair show.
    EXPECT_EQ(canPush(c.pusher, c.pushed, c.forceful), c.canPushIt) << c.what;
  }
}

// The ability and record accessors return pointers into the item's own state, so a write through
// one is seen through stateAs. A quibdorl holds a record for each of its two halves.
TEST(ItemRecords, AccessorsNameTheItemOnAMismatch) {
  Item quibdorl = makePlayable(ItemType::quibdorl, {});
  EXPECT_EQ(quibdorl.id, "quibdorl");
  EXPECT_NE(playableState(quibdorl), nullptr);
  quibAbilities(quibdorl)->doughnuts = 4;
  EXPECT_EQ(quibdorl.stateAs<QuibdorlState>().quib.doughnuts, 4);
  characterRecord(quibdorl, ItemType::dorl)->lives = 2;
  EXPECT_EQ(quibdorl.stateAs<QuibdorlState>().dorl.lives, 2);
  Item quib = makePlayable(ItemType::quib, {});
  // Asking a character for a half it lacks gives null, not an error, so callers must test the
  // pointer.
  EXPECT_EQ(dorlAbilities(quib), nullptr);
  EXPECT_EQ(characterRecord(quib, ItemType::dorl), nullptr);
  EXPECT_EQ(characterRecord(quib, ItemType::quib), playableState(quib));

  // The braces make a null JSON value, not the empty object of the default argument;
  // configFromJson has to accept both.
  Item ball = makeItem(ItemType::ball, {}, "bl3");
  // stateIf is the probing form and returns null on a mismatch, while stateAs throws and names the
  // item by id and type.
  EXPECT_EQ(ball.stateIf<SwitchState>(), nullptr);
  try {
    ball.stateAs<SwitchState>();
    FAIL() << "no error";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "item bl3 (ball) does not hold that state record");
  }
}

TEST(ItemRecords, FrozenStoodOnBy) {
  // A frozen set refuses insertion by throwing, so nothing can be recorded as standing on this
  // wall.
  Item wall = makeItem(ItemType::wall, {{"direction", "away"}}, "w1");
  EXPECT_TRUE(wall.state.stoodOnBy.frozen());
  EXPECT_THROW(wall.state.stoodOnBy.insert("quib"), vrw::core::Error);
  // Both blockers have the same type and config, so the id alone decides whether the set is
  // frozen. Renaming such ids changes behaviour.
  EXPECT_TRUE(makeItem(ItemType::blocker, {}, "d1/blockerAbove").state.stoodOnBy.frozen());
  EXPECT_FALSE(makeItem(ItemType::blocker, {}, "extraCornerShadow-0,8").state.stoodOnBy.frozen());
  Item floor = makeItem(ItemType::floor);
  // Insert and erase report whether they changed the set; a second insert of the same id is
  // harmless and returns false.
  EXPECT_TRUE(floor.state.stoodOnBy.insert("quib"));
  EXPECT_FALSE(floor.state.stoodOnBy.insert("quib"));
  EXPECT_TRUE(floor.state.stoodOnBy.erase("quib"));
  EXPECT_TRUE(floor.state.stoodOnBy.empty());
}
