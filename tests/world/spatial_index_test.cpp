/*
 * Checks the grid that finds items near a box: how cell numbers are packed into keys, which cells
 * a box covers, and how the index follows items that are added, moved and removed. The index is a
 * template, and Thing with its two free functions supplies the id and box it asks for. The fixture
 * owns the Things while the index holds pointers to them, so a test moves one by changing its box
 * and then calling updateItemSpatialIndex. Cells are 32 wide along x and y, and z has no part in
 * the cell range.
 */
#include "world/spatial_index.hpp"

#include "core/error.hpp"
#include "support/errors.hpp"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <list>

namespace vrw::world {
namespace {

using ::testing::ElementsAre;

// Just enough of an item for the grid.
struct Thing {
  std::string id;
  Box box;
};
const std::string& spatialId(const Thing& t) { return t.id; }
const Box& spatialBox(const Thing& t) { return t.box; }

using Index = BasicSpatialIndex<Thing>;

std::vector<std::string> ids(const std::vector<Thing*>& things) {
  std::vector<std::string> out;
  for (const Thing* t : things) {
    out.push_back(t->id);
  }
  return out;
}

TEST(CellKey, RoundTripsSignedCellsAcrossTheRange) {
  struct Case {
    int cx, cy;
    CellKey key;
  };
  // The x cell fills the high 16 bits and the y cell the low 16, both in two's complement. (1, 0)
  // gives 65536 and (0, -1) gives 0x0000ffff, or 65535; if a negative y were not cut to 16 bits,
  // its sign would spill into the x half.
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, 65536},
      {0, 1, 1},
      {-1, 0, static_cast<CellKey>(0xffff0000u)},
      {0, -1, 65535},
      {-1, -1, -1},
      {32767, -32768, static_cast<CellKey>(0x7fff8000u)},
      {-32768, 32767, static_cast<CellKey>(0x80007fffu)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cellKey(c.cx, c.cy), c.key) << c.cx << "," << c.cy;
    EXPECT_EQ(cellKeyX(c.key), c.cx);
    EXPECT_EQ(cellKeyY(c.key), c.cy);
  }
}

TEST(CellRangeOfBox, CountsFarEdgesOnBoundariesAndFloorsNegatives) {
  struct Case {
    Box box;
    CellRange cells;
  };
  // Each edge is divided by 32 and floored, and the range reads first and last x, then first and
  // last y. From 0 to 32 covers cells 0 and 1, while 0 to 31.999 stays in cell 0. An edge at -0.5
  // falls in cell -1, and -64 + 224 = 160 falls in cell 5.
  const Case cases[] = {
      {{0, 0, 0, 32, 1, 1}, {0, 1, 0, 0}},
      {{-0.5, 0, 0, 10.5, 0, 0}, {-1, 0, 0, 0}},
      {{0, 0, 0, 31.999, 31.999, 5}, {0, 0, 0, 0}},
      {{32, -32, 0, 0, 0, 0}, {1, 1, -1, -1}},
      {{-64, -64, -120, 224, 224, 12}, {-2, 5, -2, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cellRangeOfBox(c.box, "x"), c.cells) << c.box.x << " " << c.box.xd;
  }
}

TEST(CellRangeOfBox, RejectsBoxesThatNoKeyCanHold) {
  // A cell number must fit in 16 signed bits: 1e7 / 32 is 312500 and -2e6 / 32 is -62500, both
  // outside. NaN belongs to no cell, and the last box starts in range but its width carries it
  // out.
  for (Box box : {Box{1e7, 0, 0, 1, 1, 1}, Box{0, -2e6, 0, 1, 1, 1},
                  Box{std::nan(""), 0, 0, 1, 1, 1}, Box{0, 0, 0, 1e9, 1, 1}}) {
    EXPECT_THROW(cellRangeOfBox(box, "runaway"), core::Error);
  }
}

class SpatialIndexTest : public ::testing::Test {
protected:
  Thing& make(std::string id, Box box) { return things.emplace_back(Thing{std::move(id), box}); }
  // A list never moves its elements when it grows, so the references from make and the pointers in
  // the index stay valid; a vector would break both.
  std::list<Thing> things;
};

using vrw::testing::errorOf;

TEST_F(SpatialIndexTest, AddingAndRemovingTwiceFailsNamingTheItem) {
  Index index;
  Thing& a = make("a", {0, 0, 0, 16, 16, 12});
  index.addItem(a);
  EXPECT_EQ(errorOf([&] { index.addItem(a); }), "Item a is already in the spatial index");
  index.removeItem(a);
  EXPECT_EQ(errorOf([&] { index.removeItem(a); }), "Item a is not in the spatial index");
  EXPECT_EQ(errorOf([&] { index.updateItemSpatialIndex(a); }), "Item not in index");
  // The refused calls must not leave cells behind either.
  EXPECT_EQ(index.cellCount(), 0u);
}

TEST_F(SpatialIndexTest, NeighbourhoodListsEachCandidateOnceExceptTheExcluded) {
  make("floor", {0, 0, -36, 128, 128, 36});
  Thing& mover = make("mover", {30, 30, 0, 12, 12, 12});
  make("far", {200, 200, 0, 16, 16, 12});
  make("near", {40, 10, 0, 16, 16, 12});
  Index index(things);

  // The mover spans 30 to 42, cells 0 and 1 on both axes. The floor lies in all four of those
  // cells and must still be listed once.
  EXPECT_THAT(ids(index.getItemCuboidNeighbourhood(mover)),
              ::testing::UnorderedElementsAre("floor", "near"));
  // The query ends at 194 and "far" starts at 200, yet both reach cell 6: the result is candidates
  // by cell, not boxes that overlap.
  EXPECT_THAT(ids(index.getCuboidNeighbourhood({190, 190, 0, 4, 4, 4})),
              ::testing::ElementsAre("far"));
  EXPECT_TRUE(index.getCuboidNeighbourhood({1000, 1000, 0, 1, 1, 1}).empty());
  // Queries reaching past what keys can hold look only at the occupied cells.
  EXPECT_THAT(ids(index.getCuboidNeighbourhood({-1e12, -1e12, 0, 2e12, 2e12, 1})),
              ::testing::UnorderedElementsAre("floor", "mover", "far", "near"));
  // A query with NaN finds nothing, whereas cellRangeOfBox throws for such a box.
  EXPECT_TRUE(index.getCuboidNeighbourhood({std::nan(""), 0, 0, 1, 1, 1}).empty());
}

TEST_F(SpatialIndexTest, UpdateFollowsTheBoxAndDropsEmptiedCells) {
  Thing& a = make("a", {0, 0, 0, 12, 12, 12});
  Thing& b = make("b", {40, 0, 0, 12, 12, 12});
  Index index(things);
  ASSERT_EQ(index.cellCount(), 2u);

  a.box.x = 20; // now spans cells 0 and 1 along x
  index.updateItemSpatialIndex(a);
  EXPECT_THAT(ids(index.getItemCuboidNeighbourhood(b)), ::testing::ElementsAre("a"));
  EXPECT_EQ(index.cellCount(), 2u);

  a.box.x = 100;
  index.updateItemSpatialIndex(a);
  // At 100 to 112, a has moved on to cell 3, and b in cell 1 must no longer see it.
  EXPECT_TRUE(index.getItemCuboidNeighbourhood(b).empty());
  // Cell 0 held only a, so it must be gone rather than stay as an empty cell.
  EXPECT_FALSE(index.getCellByCellCoords(0, 0).has_value());
  auto cell = index.getCellByCellCoords(3, 0);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(*cell->begin(), &a);
}

TEST_F(SpatialIndexTest, AnItemShiftingAcrossCellsIsStillListedOnce) {
  Thing& plank = make("plank", {40, 0, 0, 30, 8, 4}); // cells 1 and 2
  Index index(things);
  plank.box.x = 10; // cells 0 and 1: cell 1 is kept
  index.updateItemSpatialIndex(plank);
  // The query covers cells 0 to 2, so it meets the plank in two cells and would also meet an entry
  // left in the cell it has quit.
  EXPECT_THAT(ids(index.getCuboidNeighbourhood({0, 0, 0, 95, 10, 10})), ElementsAre("plank"));
  plank.box.x = 40;
  index.updateItemSpatialIndex(plank);
  EXPECT_THAT(ids(index.getCuboidNeighbourhood({0, 0, 0, 95, 10, 10})), ElementsAre("plank"));
  EXPECT_FALSE(index.getCellByCellCoords(0, 0).has_value());
}

TEST_F(SpatialIndexTest, ExtentFollowsChanges) {
  Index index;
  EXPECT_FALSE(index.getOccupiedCuboidCellExtent().has_value());
  Thing& a = make("a", {-40, 10, 0, 12, 12, 12});
  Thing& b = make("b", {100, 70, 0, 12, 12, 12});
  index.addItem(a);
  index.addItem(b);
  // Along x, -40 falls in cell -2 and 112 in cell 3; along y, 10 falls in cell 0 and 82 in cell 2.
  EXPECT_EQ(index.getOccupiedCuboidCellExtent(), (CellExtent{-2, 3, 0, 2}));
  // Moving b inwards shows that the extent shrinks too, not only grows.
  b.box = {0, 0, 0, 1, 1, 1};
  index.updateItemSpatialIndex(b);
  EXPECT_EQ(index.getOccupiedCuboidCellExtent(), (CellExtent{-2, 0, 0, 0}));
  index.removeItem(a);
  index.removeItem(b);
  EXPECT_FALSE(index.getOccupiedCuboidCellExtent().has_value());
}

TEST_F(SpatialIndexTest, DebugTextListsCellsInKeyOrder) {
  make("w", {-10, 0, 0, 16, 16, 9999});
  make("b1", {0, 0, 0, 16, 16, 12});
  make("b2", {8, 4, 0, 8, 8, 12});
  Index index(things);
  // The wall spans x -10 to 6, so it appears in cells -1 and 0. Keys sort as signed numbers, which
  // puts -65536 before 0, and items within a cell stand in the order they were added.
  EXPECT_EQ(index.debugToString(), "SpatialIndex (2 cells) {\n"
                                   "  (-1,0) [raw -65536] => [w],\n"
                                   "  (0,0) [raw 0] => [w, b1, b2]\n"
                                   "}");
  EXPECT_EQ(Index().debugToString(), "SpatialIndex (0 cells) {\n\n}");
}

} // namespace
} // namespace vrw::world
