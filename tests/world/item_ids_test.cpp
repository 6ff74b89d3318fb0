/*
 * Checks that a new id fills the first gap: with b, b1 and b3 taken, b2 comes next.
 */
#include "world/item_ids.hpp"

#include <gtest/gtest.h>
#include <set>

TEST(FirstFreeId, TakesThePrefixThenTheFirstUnusedNumber) {
  std::set<std::string, std::less<>> used;
  auto isUsed = [&](std::string_view id) { return used.count(id) > 0; };
  EXPECT_EQ(vrw::world::firstFreeId("b", isUsed), "b");
  used = {"b", "b1", "b3"};
  EXPECT_EQ(vrw::world::firstFreeId("b", isUsed), "b2");
}
