/*
 * Tests how a moving item's collisions are found and put in order. overlappingItems and
 * anyOverlappingItem search the room's index for items that truly overlap the mover, optionally
 * narrowed by a filter. collisionOrder then sorts a list of item pointers in place, by type
 * priority, then by place along the movement, then by id, so that the result does not depend on
 * the order of the input.
 */
#include "room_test_support.hpp"

#include "world/collision.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using testing::bareItem;

TEST(CollisionOrder, ByPriorityThenLeadingCornerThenId) {
  struct Case {
    const char* what;
    Xyz movement;
    std::vector<Item> items;
    std::vector<std::string> expected;
  };
  const Box cube{0, 0, 0, 16, 16, 12};
  auto at = [&](double x) { return Box{x, 0, 0, 16, 16, 12}; };
  std::vector<Case> cases;
  cases.push_back({"a wall first, wherever it is",
                   {1, 0, 0},
                   {bareItem("m", ItemType::monster, at(0)), bareItem("w", ItemType::wall, at(90))},
                   {"w", "m"}});
  cases.push_back(
      {"the nearer block along the movement first",
       {1, 0, 0},
       {bareItem("b40", ItemType::block, at(40)), bareItem("b20", ItemType::block, at(20))},
       {"b20", "b40"}});
  // Moving towards lower x, the leading side is the max corner: b40 ends at 56 and b20 at 36, so
  // b40 is met first.
  cases.push_back(
      {"moving backwards meets the far one first by its max corner",
       {-1, 0, 0},
       {bareItem("b20", ItemType::block, at(20)), bareItem("b40", ItemType::block, at(40))},
       {"b40", "b20"}});
  // B3 lies 0.00005 further along, yet it counts as being in the same place. Its id then puts it
  // first, as 'B' < 'b'; an exact comparison of positions would put it last.
  cases.push_back({"the same place: by id in code-unit order",
                   {1, 0, 0},
                   {bareItem("b2", ItemType::block, cube), bareItem("b1", ItemType::block, cube),
                    bareItem("B3", ItemType::block, at(0.00005))},
                   {"B3", "b1", "b2"}});
  // The ids run against the expected order, so sorting by id alone would fail.
  cases.push_back({"priority beats position and id",
                   {0, 0, -1},
                   {bareItem("a", ItemType::pickup, cube), bareItem("z", ItemType::floor, cube),
                    bareItem("y", ItemType::doorFrame, cube)},
                   {"y", "z", "a"}});
  for (auto& c : cases) {
    // The pointers refer to elements of c.items, so that vector must not grow while they are in
    // use.
    std::vector<Item*> items;
    for (Item& item : c.items) {
      items.push_back(&item);
    }
    collisionOrder(c.movement, items);
    std::vector<std::string> ids;
    for (const Item* item : items) {
      ids.push_back(item->id);
    }
    EXPECT_EQ(ids, c.expected) << c.what;
  }
}

TEST(OverlappingItems, FiltersTheNeighbourhoodByStrictOverlap) {
  Room room = testing::indexedRoom();
  // The mover covers 10 to 22 on x. "touching" starts at 22 and stays out, while "inside" starts
  // at 20 and shares 2. This reference is used after more items are added, so the room must not
  // move its items.
  Item& mover = addItemToRoom(room, bareItem("q", ItemType::quib, {10, 10, 0, 12, 12, 12}));
  addItemToRoom(room, bareItem("touching", ItemType::block, {22, 10, 0, 16, 16, 12}));
  addItemToRoom(room, bareItem("inside", ItemType::block, {20, 10, 0, 16, 16, 12}));
  addItemToRoom(room, bareItem("pickup", ItemType::pickup, {12, 12, 4, 4, 4, 4}));
  std::vector<Item*> out;
  overlappingItems(mover, *room.index, out);
  std::vector<std::string> ids;
  for (Item* i : out) {
    ids.push_back(i->id);
  }
  // The mover's box overlaps itself too, so leaving it out needs a rule of its own.
  EXPECT_THAT(ids, ::testing::UnorderedElementsAre("inside", "pickup"));
  overlappingItems(mover, *room.index, out,
                   [](const Item& i) { return i.type == ItemType::pickup; });
  // out still held two items before the second call, so a size of one shows that it is cleared
  // first.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->id, "pickup");
  // One overlapping item is a block, so the answer is the same whatever order the index is
  // searched in.
  Item* any = anyOverlappingItem(mover, *room.index,
                                 [](const Item& i) { return i.type == ItemType::block; });
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->id, "inside");
}

} // namespace
} // namespace vrw::world
