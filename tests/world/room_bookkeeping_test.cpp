/*
 * Checks the bookkeeping that keeps a room consistent while items are added, moved, stood on and
 * removed. A change has to reach several places at once: the ordered item list, the spatial index,
 * the progression counter and the standing links, which are stored as ids on both items. The tests
 * work on small rooms of bare items and look at each of these after a change. Later tests cover
 * the set of active items, copies and moves of a room, and the trip through JSON, where the index
 * is left out.
 */
#include "room_test_support.hpp"

#include "core/error.hpp"
#include "support/errors.hpp"
#include "world/collision.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::world {
namespace {

using testing::bareItem;
using ::testing::ElementsAre;
using testing::indexedRoom;
using ::testing::IsEmpty;

// For query results; the overload below lists a whole room in its insertion order.
std::vector<std::string> idsOf(const std::vector<Item*>& items) {
  std::vector<std::string> ids;
  for (const Item* item : items) {
    ids.push_back(item->id);
  }
  return ids;
}

std::vector<std::string> idsOf(const Room& room) {
  std::vector<std::string> ids;
  for (const Item& item : room.items) {
    ids.push_back(item.id);
  }
  return ids;
}

using vrw::testing::errorOf;

// Each add raises the room's progression by one and stamps the item with the new value, timers
// included. Timers are still kept out of the index.
TEST(RoomBookkeeping, AddingCountsProgressionAndIndexesAllButTimers) {
  Room room = indexedRoom();
  // The position argument replaces that of the item's own box and leaves its size alone.
  Item& block =
      addItemToRoom(room, bareItem("b", ItemType::block, {0, 0, 0, 16, 16, 12}), Xyz{40, 8, 0});
  Item& timer = addItemToRoom(room, bareItem("t", ItemType::timer, {}));
  EXPECT_EQ(block.state.box, (Box{40, 8, 0, 16, 16, 12}));
  EXPECT_EQ(block.state.movedOrResizedOnProgression, 1);
  EXPECT_EQ(timer.state.movedOrResizedOnProgression, 2);
  EXPECT_EQ(room.progression, 2);
  EXPECT_TRUE(room.index->containsItem(block));
  EXPECT_FALSE(room.index->containsItem(timer));
  // The returned reference is the stored item itself, and it is still valid after a second item
  // was added.
  EXPECT_EQ(&room.items.at("b"), &block);

  // A second item with a taken id is refused before the list or index changes, as the two counts
  // below confirm.
  EXPECT_EQ(errorOf([&] { addItemToRoom(room, bareItem("b", ItemType::block, {})); }),
            "Item b is already in the room");
  EXPECT_EQ(room.items.size(), 2u);
  EXPECT_EQ(room.index->itemCount(), 1u);
}

TEST(RoomBookkeeping, MovingUpdatesTheIndexOnlyWhenThePositionChanges) {
  Room room = indexedRoom();
  Item& a = addItemToRoom(room, bareItem("a", ItemType::block, {0, 0, 0, 16, 16, 12}));
  Item& b = addItemToRoom(room, bareItem("b", ItemType::block, {100, 0, 0, 16, 16, 12}));
  // At x 0 to 16 and 100 to 116 the boxes are far apart, which gives the move below something to
  // change.
  EXPECT_THAT(idsOf(overlappingItems(a, *room.index)), IsEmpty());

  // At x 8 the block reaches into 0 to 16, so it must be found. The stamp is 3 after two adds and
  // one move.
  moveItemTo(room, b, {8, 0, 0});
  EXPECT_EQ(b.state.movedOrResizedOnProgression, 3);
  EXPECT_THAT(idsOf(overlappingItems(a, *room.index)), ElementsAre("b"));

  // Moving to the present position is not a change and must not raise the counter, or things that
  // did not move would look as if they had.
  moveItemTo(room, b, {8, 0, 0});
  EXPECT_EQ(room.progression, 3);

  setItemBox(room, a, {0, 0, 20, 16, 16, 12}); // same cells, now above b
  EXPECT_EQ(a.state.movedOrResizedOnProgression, 4);
  EXPECT_THAT(idsOf(overlappingItems(a, *room.index)), IsEmpty());
}

// Removes the middle of a stack of three, so links have to be cut in both directions: to the floor
// below and to the character above.
TEST(RoomBookkeeping, RemovingUnstandsBothWaysAtTheRoomTime) {
  Room room = indexedRoom();
  room.roomTime = 500;
  Item& floor = addItemToRoom(room, bareItem("f", ItemType::floor, {0, 0, -36, 64, 64, 36}));
  Item& box = addItemToRoom(room, bareItem("p", ItemType::portableBlock, {0, 0, 0, 12, 12, 12}));
  Item& quib = addItemToRoom(room, bareItem("quib", ItemType::quib, {0, 0, 12, 12, 12, 12}));
  standOn(box, floor);
  standOn(quib, box);

  Item removed = removeItemFromRoom(room, "p");
  EXPECT_EQ(removed.id, "p");
  EXPECT_FALSE(removed.state.standingOnItemId);
  EXPECT_EQ(removed.state.previousStandingOnItemId, "f");
  // The time an item stopped standing is the room's own time, recorded on the remover's side and
  // on both neighbours.
  EXPECT_EQ(removed.state.standingOnUntilRoomTime, 500);
  EXPECT_TRUE(floor.state.stoodOnBy.empty());
  EXPECT_EQ(floor.state.stoodOnUntilRoomTime, 500);
  EXPECT_FALSE(quib.state.standingOnItemId);
  // Links are ids and not pointers, so the character can still name the item it last stood on
  // after that item has left.
  EXPECT_EQ(quib.state.previousStandingOnItemId, "p");
  EXPECT_EQ(quib.state.standingOnUntilRoomTime, 500);
  EXPECT_THAT(idsOf(room), ElementsAre("f", "quib"));
  EXPECT_EQ(room.index->itemCount(), 2u);

  EXPECT_EQ(errorOf([&] { removeItemFromRoom(room, "p"); }), "item p is not in the room");
}

TEST(RoomBookkeeping, BrokenStandingLinksAndFrozenSupportsFailClearly) {
  Room room = indexedRoom();
  Item& wall = addItemToRoom(room, bareItem("w", ItemType::wall, {0, -16, 0, 128, 16, 9999}));
  Item& quib = addItemToRoom(room, bareItem("quib", ItemType::quib, {0, 0, 0, 12, 12, 12}));
  // A wall's set of standing items is frozen. The failure must not leave a one-sided link, which
  // the next check on the character confirms.
  EXPECT_EQ(errorOf([&] { standOn(quib, wall); }),
            "quib can't stand on w - its standingOn is not extensible");
  EXPECT_FALSE(quib.state.standingOnItemId);

  Item& floor = addItemToRoom(room, bareItem("f", ItemType::floor, {0, 0, -36, 64, 64, 36}));
  // Written straight into the set, past standOn, to create a link to an item the room does not
  // hold. Removal looks up each id and reports the one it can't find instead of skipping it.
  floor.state.stoodOnBy.insert("ghost");
  EXPECT_EQ(errorOf([&] { removeItemFromRoom(room, "f"); }),
            "item ghost in stoodOnBy is not in the room");
}

TEST(RoomBookkeeping, UnindexedRemovalServesSavedCopies) {
  Room room = indexedRoom();
  Item& floor = addItemToRoom(room, bareItem("f", ItemType::floor, {0, 0, -36, 64, 64, 36}));
  Item& fish = addItemToRoom(room, bareItem("fish", ItemType::pickup, {0, 0, 0, 12, 12, 12}));
  standOn(fish, floor);

  Room saved = room; // copies leave the index out
  EXPECT_FALSE(saved.index);
  // Normal removal insists on an index, so a saved copy needs the separate call below. That one
  // cuts the standing links just the same.
  EXPECT_EQ(errorOf([&] { removeItemFromRoom(saved, "fish"); }), "room r has no spatial index");
  removeItemFromUnindexedRoom(saved, "fish");
  EXPECT_THAT(idsOf(saved), ElementsAre("f"));
  EXPECT_TRUE(saved.items.at("f").state.stoodOnBy.empty());
  // The copy owns its items, so removing from it leaves the live room complete.
  EXPECT_THAT(idsOf(room), ElementsAre("f", "fish"));
}

TEST(RoomItems, KeepInsertionOrderAcrossRemovalAndCopy) {
  Room room = indexedRoom();
  // Deliberately not in alphabetical order, so that a container sorting by id would fail.
  for (const char* id : {"z", "a", "m"}) {
    addItemToRoom(room, bareItem(id, ItemType::block, {0, 0, 0, 16, 16, 12}));
  }
  Item removed = removeItemFromRoom(room, "z");
  // Coming back counts as a new insertion: "z" moves from first to last place.
  addItemToRoom(room, std::move(removed));
  EXPECT_THAT(idsOf(room), ElementsAre("a", "m", "z"));
  EXPECT_TRUE(room.items.insertedBefore(room.items.at("m"), room.items.at("z")));
  Room copy = room;
  EXPECT_THAT(idsOf(copy), ElementsAre("a", "m", "z"));
  EXPECT_NE(&copy.items.at("a"), &room.items.at("a"));
}

// Lists the active items in order, checking on the way that the id kept in each entry matches the
// item it points to.
std::vector<std::string> activeIds(const Room& room) {
  std::vector<std::string> ids;
  for (const RoomItems::Active& a : room.items.active()) {
    EXPECT_EQ(a.id, a.item->id);
    ids.push_back(a.id);
  }
  return ids;
}

TEST(RoomItems, SleepersWakeInRoomOrderWithTheBoxTheyHadAndLeaveTheActiveSetWithTheRoom) {
  Room room = indexedRoom();
  for (const char* id : {"a", "b", "c", "d"}) {
    addItemToRoom(room, bareItem(id, ItemType::block, {0, 0, 0, 16, 16, 12}));
  }
  EXPECT_THAT(activeIds(room), ElementsAre("a", "b", "c", "d"));
  // The predicate picks the items to put to sleep, so "d" alone stays active.
  room.items.sleepWhere([](const Item& item) { return item.id != "d"; });
  EXPECT_THAT(activeIds(room), ElementsAre("d"));

  // Moving a sleeper wakes it. Its entry has to hold the box from before the move, which is
  // checked as startBox below.
  moveItemTo(room, room.items.at("b"), {32, 0, 0});
  room.items.wake(room.items.at("c"));
  // Waking an item that is already awake must not list it twice.
  room.items.wake(room.items.at("c"));
  // Woken items go back to their place in room order, ahead of "d", which had been awake all
  // along.
  EXPECT_THAT(activeIds(room), ElementsAre("b", "c", "d"));
  EXPECT_EQ(room.items.active()[0].startBox, (Box{0, 0, 0, 16, 16, 12}));
  EXPECT_TRUE(room.items.active()[0].atStart);

  removeItemFromRoom(room, "c");
  addItemToRoom(room, bareItem("e", ItemType::block, {64, 0, 0, 16, 16, 12}));
  EXPECT_THAT(activeIds(room), ElementsAre("b", "d", "e"));
  EXPECT_FALSE(room.items.active()[2].atStart); // came in after the step began
  Room copy = room;
  // Sleep is not carried into a copy: "a" is active there while it still sleeps in the source.
  EXPECT_THAT(activeIds(copy), ElementsAre("a", "b", "d", "e"));
  room.items.keepSleepersOf(1);
  // After this call "a" is active in the room itself too.
  EXPECT_THAT(activeIds(room), ElementsAre("a", "b", "d", "e"));
}

TEST(RoomItems, TheCharactersAreFoundByIdAsAnyItemIs) {
  Room room = indexedRoom();
  // Begins with a character's name, so a lookup matching just the start of an id would find it by
  // mistake.
  addItemToRoom(room, bareItem("quibdorlish", ItemType::block, {0, 0, 0, 16, 16, 12}));
  Item& quib = addItemToRoom(room, bareItem("quib", ItemType::quib, {20, 0, 0, 12, 12, 12}));
  addItemToRoom(room, bareItem("dorl", ItemType::block, {40, 0, 0, 16, 16, 12}));
  EXPECT_EQ(room.items.find("quib"), &quib);
  // An item with a character's id is found whatever its type, here a block called "dorl".
  EXPECT_EQ(room.items.find("dorl")->type, ItemType::block);
  EXPECT_EQ(room.items.find("quibdorl"), nullptr);
  EXPECT_NE(room.items.find("quibdorlish"), nullptr);
  EXPECT_TRUE(room.items.insertedBefore(room.items.at("quib"), room.items.at("dorl")));

  Item taken = removeItemFromRoom(room, "quib");
  EXPECT_EQ(room.items.find("quib"), nullptr);
  EXPECT_EQ(room.items.findInsertedBefore("quib", room.items.insertions()), nullptr);
  // Taken before the item returns, so the new insertion falls after this mark. The item is then
  // visible only to a query with the later count.
  const std::uint64_t before = room.items.insertions();
  addItemToRoom(room, std::move(taken));
  EXPECT_EQ(room.items.findInsertedBefore("quib", before), nullptr);
  EXPECT_NE(room.items.findInsertedBefore("quib", room.items.insertions()), nullptr);

  Room moved = std::move(room);
  EXPECT_EQ(moved.items.find("quib")->id, "quib");
  Room copy = moved;
  // The copy has to answer with its own item and not with a pointer into the room it was copied
  // from.
  EXPECT_NE(copy.items.find("quib"), moved.items.find("quib"));
  EXPECT_EQ(copy.items.find("quib")->id, "quib");
}

TEST(RoomJson, RoundTripsItemsInOrderWithoutTheIndex) {
  Room room = indexedRoom("roomA");
  room.height = 12;
  room.meta = {{"label", {{"direction", "away"}, {"text", "exit"}}}};
  room.roomTime = 1234.5;
  Item& floor = addItemToRoom(room, bareItem("f1", ItemType::floor, {0, 0, -36, 64, 64, 36}));
  floor.config = FloorConfig{"standable", "jail", {}, {}, {}};
  Item& quib = addItemToRoom(room, bareItem("quib", ItemType::quib, {8, 8, 0, 12, 12, 12}));
  // Sorts ahead of the other ids by name although it was added last, so a JSON form that reorders
  // keys would be noticed.
  addItemToRoom(room, bareItem("a-last", ItemType::block, {30, 30, 0, 16, 16, 12}));
  standOn(quib, floor);

  const auto json = inPlayRoomToJson(room);
  EXPECT_FALSE(json.contains("index"));
  Room back = inPlayRoomFromJson(json);
  EXPECT_FALSE(back.index);
  EXPECT_THAT(idsOf(back), ElementsAre("f1", "quib", "a-last"));
  EXPECT_EQ(back.items, room.items);
  EXPECT_EQ(back.height, 12);
  EXPECT_EQ(back.meta, room.meta);
  EXPECT_EQ(back.roomTime, 1234.5);
  // Three adds make 3; standing on the floor does not count as progression.
  EXPECT_EQ(back.progression, 3);
  EXPECT_EQ(back.roomJson->items.at("f1").type, "floor");
  // Writing the result again must give the same JSON, which catches fields dropped by the reader
  // that the checks above don't name.
  EXPECT_EQ(inPlayRoomToJson(back), json);
}

TEST(RoomJson, ReportsTheRoomAndTheFieldAtFault) {
  nlohmann::ordered_json json = inPlayRoomToJson(indexedRoom("broken"));
  // The entry holds nothing but an id, and one that differs from its key, so it can't be read as
  // an item.
  json["items"] = {{"x", {{"id", "y"}}}};
  try {
    inPlayRoomFromJson(json);
    FAIL();
  } catch (const core::Error& e) {
    // The outer message names the room, and the detail travels in the attached cause, so both have
    // to be there.
    EXPECT_STREQ(e.what(), "could not read room broken");
    EXPECT_TRUE(e.cause());
  }
}

} // namespace
} // namespace vrw::world
