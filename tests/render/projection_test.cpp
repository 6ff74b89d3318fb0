/*
 * Pins down how world positions and facings turn into screen positions and art indices as the
 * camera turns. The camera angle is a cosine and sine pair, with {1, 0} as the rest position and
 * four quarter angles around it. Most expectations are worked out by hand for those quarters, and
 * a few in-between angles check that positions turn smoothly while quarter facts go to the nearest
 * quarter.
 */
#include "draw_order_support.hpp"

#include "render/projection.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vrw::render {
namespace {

using world::ItemType;
using world::quarterAngles;

TEST(Projection, BlocksUnderEachQuarter) {
  struct Case {
    const char* what;
    Xyz blocks;
    CameraAngle angle;
    Xy screen;
  };
  const double h = std::sqrt(0.5);
  // An eighth of a turn adds the results of the first two quarters, each scaled by h: for +x,
  // screen x is -16h + 16h = 0 and screen y is -8h - 8h = -16h, about -11.3.
  const Case cases[] = {
      {"+x runs up and to the left", {1, 0, 0}, {1, 0}, {-16, -8}},
      {"+y up and to the right", {0, 1, 0}, {1, 0}, {16, -8}},
      {"+z straight up, 12 a block", {0, 0, 1}, {1, 0}, {0, -12}},
      {"a quarter on, +x runs up and to the right", {1, 0, 0}, {0, 1}, {16, -8}},
      {"half a turn on, +x runs down and to the right", {1, 0, 0}, {-1, 0}, {16, 8}},
      {"three quarters on, +y runs up and to the left", {0, 1, 0}, {0, -1}, {-16, -8}},
      {"an eighth on, +x runs straight up", {1, 0, 0}, {h, h}, {0, -16 * h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Xy p = projectBlocksToScreen(c.blocks, c.angle);
    EXPECT_NEAR(p.x, c.screen.x, 1e-9);
    EXPECT_NEAR(p.y, c.screen.y, 1e-9);
    const Xyz world = world::elementWiseProduct(c.blocks, world::blockSize);
    // Compared without a tolerance, unlike the lines above: the single-axis functions must give
    // exactly what the full projection gives.
    EXPECT_EQ(screenX(world, c.angle), p.x);
    EXPECT_EQ(screenY(world, c.angle), p.y);
  }
}

TEST(Projection, ABlockFootprintIsADiamond32By16) {
  const world::Box block{0, 0, 0, 16, 16, 12};
  for (const CameraAngle& q : quarterAngles) {
    const ScreenSpan span = footprintScreenSpan(block, q);
    EXPECT_EQ(span.max - span.min, 32);
  }
  // The last three numbers of a box are sizes, so x runs from 32 to 80 and y from 0 to 16. At rest
  // screen x is y - x, which gives 0 - 80 = -80 and 16 - 32 = -16.
  const ScreenSpan initial = footprintScreenSpan({32, 0, 0, 48, 16, 12}, {1, 0});
  EXPECT_EQ(initial.min, -80); // the far x corner
  EXPECT_EQ(initial.max, -16);
  const double top = projectToScreen({16, 16, 0}, {1, 0}).y;
  EXPECT_EQ(projectToScreen({0, 0, 0}, {1, 0}).y - top, 16);
}

TEST(Projection, SnapsToWholeDevicePixels) {
  struct Case {
    double value, upscale, snapped;
  };
  // The value is scaled up, rounded and scaled back: 1.4 at 3 is 4.2, then 4, then 4/3; -2.3 at 2
  // is -4.6, then -5, then -2.5.
  for (const Case& c : {Case{1.4, 1, 1}, Case{1.6, 1, 2}, Case{1.4, 3, 4.0 / 3}, Case{-2.2, 2, -2},
                        Case{-2.3, 2, -2.5}, Case{0.26, 4, 0.25}}) {
    EXPECT_DOUBLE_EQ(snapToPixels(c.value, c.upscale), c.snapped) << c.value << " at " << c.upscale;
  }
  const Xy p = snapToPixels(Xy{10.1, -3.9}, 2);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, -4);
}

TEST(Projection, FactsOfEachQuarter) {
  struct Case {
    int index;
    bool flips, xReversed, yReversed;
  };
  const Case cases[] = {{0, false, false, false},
                        {1, true, false, true},
                        {2, false, true, true},
                        {3, true, true, false}};
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(quarterIndex(quarterAngles[q]), cases[q].index);
    EXPECT_EQ(quarterFlipsSprites(quarterAngles[q]), cases[q].flips);
    EXPECT_EQ(xAxisReversed(quarterAngles[q]), cases[q].xReversed);
    EXPECT_EQ(yAxisReversed(quarterAngles[q]), cases[q].yReversed);
  }
  // An in-between angle counts as its nearest quarter.
  EXPECT_EQ(quarterIndex({std::cos(2.0), std::sin(2.0)}), 1);
}

TEST(Projection, NearCornerOfTheFirstBlock) {
  const Xyz size{48, 32, 12};
  const Xyz times{3, 2, 1};
  // The offset is the size of one block, 48 / 3 = 16 and 32 / 2 = 16, not of the whole row. It
  // applies on the axes that the quarter reverses.
  const Xyz expected[] = {{0, 0, 0}, {0, 16, 0}, {16, 16, 0}, {16, 0, 0}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(nearCornerOffset(size, times, quarterAngles[q]), expected[q]) << q;
  }

  world::BlockConfig blocks;
  blocks.style = "organic";
  blocks.times = {3, 2, std::nullopt};
  const auto row = testing::makeItem("b", ItemType::block, {0, 0, 0, 48, 32, 12}, blocks);
  EXPECT_EQ(repeatCounts(row), (Xyz{3, 2, 1}));
  // A wall repeats along the axis it does not face, once per 16 units: 64 / 16 = 4 along x here,
  // 32 / 16 = 2 along y below. Its height of 9999 still counts as one.
  EXPECT_EQ(repeatCounts(testing::wall("w", {0, 1, 0}, {0, 128, 0, 64, 16, 9999}, 4)),
            (Xyz{4, 1, 1}));
  EXPECT_EQ(repeatCounts(testing::wall("w", {-1, 0, 0}, {-16, 0, 0, 16, 32, 9999}, 2)),
            (Xyz{1, 2, 1}));
  EXPECT_EQ(repeatCounts(testing::block("one", 0, 0, 0)), (Xyz{1, 1, 1}));
  for (ItemType t : {ItemType::floor, ItemType::wall, ItemType::doorFrame, ItemType::doorLegs,
                     ItemType::floatingText, ItemType::lightBeam}) {
    EXPECT_FALSE(hasNearCornerOffset(t));
  }
  EXPECT_TRUE(hasNearCornerOffset(ItemType::block));
  EXPECT_TRUE(hasNearCornerOffset(ItemType::quib));
}

TEST(Projection, ArtIndexOfAFacingSeenUnderTheCamera) {
  struct Case {
    const char* what;
    Xyz facing;
    CameraAngle angle;
    bool reflection;
    int eightWay, fourWay;
  };
  const double h = std::sqrt(0.5);
  // Indices go left 0, away 2, right 4, towards 6. Each quarter turn adds 2, and on flipped
  // quarters k becomes 2 - k, modulo 8. Towards-left is 7 at rest; three quarters on it is 7 + 6 =
  // 13, so 5, and the flip gives -3, which is 5 again. With four directions, the diagonals 3 and 5
  // both take 4.
  const Case cases[] = {
      {"left at rest", {1, 0, 0}, {1, 0}, false, 0, 0},
      {"towards at rest", {0, -1, 0}, {1, 0}, false, 6, 6},
      {"away-right at rest", {-h, h, 0}, {1, 0}, false, 3, 4},
      {"left a quarter on faces away, drawn flipped", {1, 0, 0}, {0, 1}, false, 0, 0},
      {"towards a quarter on faces left, drawn flipped", {0, -1, 0}, {0, 1}, false, 2, 2},
      {"left half a turn on faces right", {1, 0, 0}, {-1, 0}, false, 4, 4},
      {"towards-left three quarters on", {h, -h, 0}, {0, -1}, false, 5, 4},
      {"a reflection of left at rest faces towards", {1, 0, 0}, {1, 0}, true, 6, 6},
      {"a reflection of left a quarter on", {1, 0, 0}, {0, 1}, true, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(eightWayArtIndex(c.facing, c.angle, c.reflection), c.eightWay);
    EXPECT_EQ(fourWayArtIndex(c.facing, c.angle, c.reflection), c.fourWay);
  }
}

} // namespace
} // namespace vrw::render
