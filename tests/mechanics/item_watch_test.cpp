#include "mechanics/item_watch.hpp"
#include "mechanics_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics::testing {
namespace {

TEST(ItemWatch, AnItemTakenOutAndPutBackIsNotTheOneWatched) {
  TestWorld w;
  w.add(block("a", cube(0, 0, 0)));
  world::Item* watched = &w.add(block("b", cube(32, 0, 0)));
  const ItemWatch watch(w.room);
  EXPECT_TRUE(watch.present(watched, "b"));

  world::removeItemFromRoom(w.room, "a");
  EXPECT_FALSE(watch.nothingLeft());
  EXPECT_TRUE(watch.present(watched, "b")); // another item left; this one is still there

  // Reset into the room it left, as a character that fell out of bounds is: whatever address
  // the new copy gets, it is not the item the watch began with.
  world::Item copy = world::removeItemFromRoom(w.room, "b");
  world::Item* back = &world::addItemToRoom(w.room, std::move(copy));
  EXPECT_FALSE(watch.present(watched, "b"));
  EXPECT_FALSE(watch.present(back, "b"));
  EXPECT_TRUE(ItemWatch(w.room).present(back, "b"));
}

} // namespace
} // namespace vrw::mechanics::testing
