/*
 * Checks the geometry of axis-aligned boxes that collisions rest on: whether two boxes overlap,
 * how far the first must move to be clear of the second, and how much floor area they share. A box
 * is given as its lowest corner followed by its sizes. Tables of boxes with results worked out by
 * hand cover the exact boundaries and ties, where a change of comparison would show first.
 */
#include "world/collision.hpp"

#include <gtest/gtest.h>

namespace vrw::world {
namespace {

// Allows for rounding in the last few bits, and treats 0 and -0 as equal, which matters when a
// zero is negated.
void expectXyz(const Xyz& actual, const Xyz& expected) {
  EXPECT_DOUBLE_EQ(actual.x, expected.x);
  EXPECT_DOUBLE_EQ(actual.y, expected.y);
  EXPECT_DOUBLE_EQ(actual.z, expected.z);
}

TEST(BoxesOverlap, IsStrictOnEveryAxis) {
  struct Case {
    const char* what;
    Box a, b;
    bool overlap;
  };
  const Box cube{0, 0, 0, 16, 16, 16};
  // Overlap needs a.min < b.max and b.min < a.max on every axis. The flat box at z = 10 passes
  // against 5 to 15, but against 10 to 15 it fails, since 10 < 10 is false.
  const Case cases[] = {
      {"touching faces", cube, {16, 0, 0, 16, 16, 16}, false},
      {"just inside", cube, {15.9999, 0, 0, 16, 16, 16}, true},
      {"shared edge", cube, {16, 16, 0, 16, 16, 16}, false},
      {"shared corner", cube, {16, 16, 16, 1, 1, 1}, false},
      {"apart on z only", cube, {0, 0, 16, 16, 16, 1}, false},
      {"flat box inside the z range", {0, 0, 10, 16, 16, 0}, {0, 0, 5, 16, 16, 10}, true},
      {"flat box on the bottom face", {0, 0, 10, 16, 16, 0}, {0, 0, 10, 16, 16, 5}, false},
      {"contained", cube, {4, 4, 4, 2, 2, 2}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boxesOverlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(boxesOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
  }
}

TEST(SeparationVector, PrefersVerticalUnlessHorizontalIsUnderHalf) {
  struct Case {
    Box a, b;
    Xyz full, xy;
  };
  // In the first case a spans 0 to 12 and b spans -2 to 14 on both x and y, so each way out takes
  // 14. With x and y equal, y is chosen.
  const Case cases[] = {
      // x and y need 14 (a tie goes backwards), z needs 2 upwards
      {{0, 0, 10, 12, 12, 12}, {-2, -2, 0, 16, 16, 12}, {0, 0, 2}, {0, -14, 0}},
      // x −1, y −12, z +6: 1 is under both 12 and half of 6
      {{0, 0, 0, 12, 12, 12}, {11, 0, -10, 16, 16, 16}, {-1, 0, 0}, {-1, 0, 0}},
      // y 3 is not under half of z 4; x 10 ties backward
      {{0, 0, 0, 10, 10, 10}, {0, 7, 6, 10, 10, 10}, {0, 0, -4}, {0, -3, 0}},
      // y 1 is under half of z 4, x 10 is not under y
      {{0, 0, 0, 10, 10, 10}, {0, 9, 6, 10, 10, 10}, {0, -1, 0}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    expectXyz(separationVector(c.a, c.b), c.full);
    expectXyz(separationVectorXY(c.a, c.b), c.xy);
  }
}

TEST(SweptExit, MovesOnThroughOrBacksOutWhicheverIsShorter) {
  struct Case {
    const char* what;
    Box a, b;
    Xyz direction, exit;
  };
  const Box wall{10, 0, 0, 10, 100, 100};
  // In the first case a covers x 8 to 12 and the wall 10 to 20: going on takes 20 - 8 = 12,
  // backing out 12 - 10 = 2. In the diagonal case y leaves the wall after 100 - 98.5 = 1.5, sooner
  // than the 2 needed to back out.
  const Case cases[] = {
      {"just entered: back out", {8, 10, 10, 4, 4, 4}, wall, {1, 0, 0}, {-2, 0, 0}},
      {"nearly through: go on", {18, 10, 10, 4, 4, 4}, wall, {1, 0, 0}, {2, 0, 0}},
      {"reversed direction backs out the other way",
       {8, 10, 10, 4, 4, 4},
       wall,
       {-1, 0, 0},
       {-2, 0, 0}},
      {"no overlap", {0, 10, 10, 4, 4, 4}, wall, {1, 0, 0}, {0, 0, 0}},
      {"zero direction", {8, 10, 10, 4, 4, 4}, wall, {0.00001, 0, 0}, {0, 0, 0}},
      {"diagonal leaves by the nearer face",
       {8, 98.5, 10, 4, 4, 4},
       wall,
       {1, 1, 0},
       {1.5, 1.5, 0}},
      {"diagonal tie backs out", {8, 98, 10, 4, 4, 4}, wall, {1, 1, 0}, {-2, -2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectXyz(sweptExit(c.a, c.b, c.direction), c.exit);
  }
}

TEST(SweptExit, InPlaceFormOverwritesTheCallersVector) {
  // Starts from non-zero values, so a call that left them alone when nothing overlaps would be
  // noticed.
  Xyz out{7, 7, 7};
  Xyz& result = sweptExit({0, 0, 0, 4, 4, 4}, {100, 0, 0, 1, 1, 1}, {1, 0, 0}, out);
  EXPECT_EQ(&result, &out);
  expectXyz(out, {0, 0, 0});
}

TEST(FootprintOverlapArea, IgnoresHeightAndClampsAtZero) {
  // The boxes share 8 on x and 4 on y, giving 32, despite lying far apart on z. Unclamped, the
  // next pair would give -4 * 16 = -64.
  EXPECT_DOUBLE_EQ(footprintOverlapArea({0, 0, 0, 16, 16, 1}, {8, 12, 50, 16, 16, 1}), 32);
  EXPECT_DOUBLE_EQ(footprintOverlapArea({0, 0, 0, 16, 16, 1}, {20, 0, 0, 16, 16, 1}), 0);
  EXPECT_DOUBLE_EQ(footprintOverlapArea({0, 0, 0, 16, 16, 1}, {0, 20, 0, 16, 16, 1}), 0);
}

} // namespace
} // namespace vrw::world
