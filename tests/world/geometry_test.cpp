/*
 * Fixes the results of the arithmetic under positions, directions, camera turns and hashes. Nearly
 * all comparisons are exact, so a different rounding rule or another way of settling ties shows up
 * as a failure. In this coordinate system left is +x and away is +y, and the eight directions are
 * numbered in 45° steps from left. The hash tests compare against whole 32-bit values, so a change
 * to the mixing shows at once.
 */
#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/hashes.hpp"

#include "core/error.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vrw::world;

TEST(VectorArithmetic, SumsDifferencesAndInPlaceForms) {
  // A sum of no vectors is zero.
  EXPECT_EQ(addXyz(), zeroXyz);
  EXPECT_EQ(addXyz(Xyz{1, 2, 3}, Xyz{4, 5, 6}, Xyz{-1, 0, 1}), (Xyz{4, 7, 10}));
  // Every later vector is taken from the first: (1,2,3) − (1,1,1) − (0,1,0) = (0,0,2).
  EXPECT_EQ(subtractXyz(Xyz{1, 2, 3}, Xyz{1, 1, 1}, Xyz{0, 1, 0}), (Xyz{0, 0, 2}));

  // One vector runs through all the steps: (1,2,3) becomes (3,3,4), doubles to (6,6,8) and is then
  // taken back to zero. The address checks show that the calls return v itself and not a copy.
  Xyz v{1, 2, 3};
  Xyz& same = addXyzInPlace(v, Xyz{1, 1, 1}, Xyz{1, 0, 0});
  EXPECT_EQ(&same, &v);
  EXPECT_EQ(v, (Xyz{3, 3, 4}));
  EXPECT_EQ(&scaleXyzInPlace(v, 2), &v);
  EXPECT_EQ(v, (Xyz{6, 6, 8}));
  subtractXyzInPlace(v, Xyz{6, 6, 8});
  EXPECT_EQ(v, zeroXyz);

  EXPECT_EQ(elementWiseProduct({1, 2, 3}, blockSize), (Xyz{16, 32, 36}));
  EXPECT_EQ(dot(Xyz{1, 2, 3}, Xyz{4, 5, 6}), 32);
  EXPECT_EQ(length(Xyz{2, 3, 6}), 7);
  EXPECT_EQ(lengthSquared(Xy{3, 4}), 25);
  EXPECT_EQ(distanceSquared(Xy{1, 1}, Xy{4, 5}), 25);
  // |1 − (−2)| + |1 − 5| = 3 + 4.
  EXPECT_EQ(manhattanDistance(Xy{1, 1}, Xy{-2, 5}), 7);
}

// A zero vector has no direction, so both forms throw instead of dividing by zero, each giving its
// own name.
TEST(VectorArithmetic, UnitVectorFailsOnZeroLengthWithItsOwnMessage) {
  EXPECT_EQ(unitVector({0, 3, 4}), (Xyz{0, 0.6, 0.8}));
  try {
    unitVector(zeroXyz);
    FAIL() << "no error";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "unitVector called with zero length vector");
  }
  Xyz zero{};
  try {
    unitVectorInPlace(zero);
    FAIL() << "no error";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "unitVectorInPlace called with zero length vector");
  }
  Xyz v{0, 0, -2};
  EXPECT_EQ(&unitVectorInPlace(v), &v);
  EXPECT_EQ(v, (Xyz{0, 0, -1}));
}

TEST(Boxes, PositionSizeAndAxes) {
  const Box a = boxFromPositionAndSize({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(a, (Box{1, 2, 3, 4, 5, 6}));
  // The position comes from the first box and the extents from the second.
  EXPECT_EQ(boxWithPositionAndSizeOf(a, Box{0, 0, 0, 7, 8, 9}), (Box{1, 2, 3, 7, 8, 9}));
  EXPECT_EQ(extentAlong(a, Axis::y), 5);
  // The far side is position plus extent, here 3 + 6.
  EXPECT_EQ(maxAlong(a, Axis::z), 9);
  EXPECT_NE(a, (Box{1, 2, 3, 4, 5, 6.5}));
}

// Values too close to zero are pushed out to epsilon on their own side, and both zeros go to the
// positive side. 0.0001 and −3 are far enough away to come back unchanged.
TEST(Tolerances, NudgeAwayFromZero) {
  struct Case {
    double in, out;
  };
  for (auto [in, out] : {Case{0, epsilon}, Case{-0.0, epsilon}, Case{0.00005, epsilon},
                         Case{-0.00005, -epsilon}, Case{0.0001, 0.0001}, Case{-3, -3}}) {
    EXPECT_EQ(nudgeAwayFromZero(in), out) << in;
  }
}

TEST(Tolerances, RoundHalfUpGoesTowardsPlusInfinity) {
  // Ties go up rather than away from zero; std::round would give −3 here.
  EXPECT_EQ(roundHalfUp(-2.5), -2);
  EXPECT_EQ(roundHalfUp(2.5), 3);
  // This is the largest double below 0.5. Adding 0.5 to it rounds to 1, so a plain floor(x + 0.5)
  // would return 1.
  EXPECT_EQ(roundHalfUp(0.49999999999999994), 0);
  EXPECT_EQ(roundHalfUp(-0.5), 0);
}

TEST(Tolerances, SnapNearIntegersReportsWhetherAnythingChanged) {
  Box b{3.99995, 2, 1.00002, 1.00001, 0, 0};
  EXPECT_TRUE(snapNearIntegers(b));
  EXPECT_EQ(b, (Box{4, 2, 1, 1.00001, 0, 0})); // extents are left alone

  Box unchanged{3.5, 2, 1, 0, 0, 0};
  EXPECT_FALSE(snapNearIntegers(unchanged));
  EXPECT_EQ(unchanged, (Box{3.5, 2, 1, 0, 0, 0}));

  // −0.00009 is near enough to 0 to be snapped, while 7.0002 is 0.0002 away from 7 and stays.
  Xyz v{-0.00009, 7.0002, 2};
  EXPECT_TRUE(snapNearIntegers(v));
  EXPECT_EQ(v, (Xyz{0, 7.0002, 2}));
  EXPECT_TRUE(approxEqual(1, 1.00009));
  EXPECT_FALSE(approxEqual(1, 1.00011));
}

TEST(Directions, NamesVectorsAndOrders) {
  for (Direction d : {Direction::left, Direction::right, Direction::away, Direction::towards,
                      Direction::up, Direction::down, Direction::awayLeft, Direction::awayRight,
                      Direction::towardsLeft, Direction::towardsRight}) {
    EXPECT_EQ(directionFromName(directionName(d)), d);
    EXPECT_EQ(directionOfVector(directionVector(d)), d);
    EXPECT_NEAR(length(directionVector(d)), 1, 1e-15);
  }
  EXPECT_EQ(directionVectorOfName("awayRight"), (Xyz{-sqrtHalf, sqrtHalf, 0}));
  EXPECT_THROW(directionVectorOfName("sideways"), vrw::core::Error);
  // Index k of the angle order lies at k × 45°.
  for (size_t k = 0; k < directionsByAngle.size(); ++k) {
    const Xyz v = directionVector(directionsByAngle[k]);
    EXPECT_EQ(eightWayIndex(v), static_cast<int>(k));
  }
  EXPECT_EQ(perpendicularAxis(Direction::away), Axis::x);
  EXPECT_EQ(perpendicularAxis(Direction::left), Axis::y);
  EXPECT_EQ(otherAxis(Axis::x), Axis::y);
}

// A vector with both parts close to zero has no direction. The exact diagonals fix the four-way
// tie: with y positive x wins, so (1,1) is left and (−1,1) is right; with y negative y wins, so
// both lower diagonals are towards.
TEST(Directions, FromVectors) {
  struct Case {
    Xy v;
    std::optional<Direction> eightWay;
    std::optional<Direction> fourWay;
  };
  const Case cases[] = {
      {{0.00005, -0.00005}, std::nullopt, std::nullopt},
      {{1, 0}, Direction::left, Direction::left},
      {{0, -1}, Direction::towards, Direction::towards},
      {{-1, -0.0001}, Direction::right, Direction::right},
      {{1, 1}, Direction::awayLeft, Direction::left},
      {{-1, 1}, Direction::awayRight, Direction::right},
      {{1, -1}, Direction::towardsLeft, Direction::towards},
      {{-1, -1}, Direction::towardsRight, Direction::towards},
      {{0.2, 3}, Direction::away, Direction::away},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eightWayDirection(c.v), c.eightWay) << c.v.x << "," << c.v.y;
    EXPECT_EQ(fourWayDirection(c.v), c.fourWay) << c.v.x << "," << c.v.y;
  }
  // This vector lies just past half a turn, where atan2 gives almost −180°, and must still land on
  // the index of straight right.
  EXPECT_EQ(eightWayIndex(Xy{-1, -0.0001}), 4);
  // Four-way indexes count in the same 45° steps as the eight-way ones, hence 2, 4 and 6 rather
  // than 1, 2 and 3.
  EXPECT_EQ(fourWayIndex(Xy{0, 2}), 2);
  EXPECT_EQ(fourWayIndex(Xy{-2, 0}), 4);
  EXPECT_EQ(fourWayIndex(Xy{0, -2}), 6);
  EXPECT_EQ(fourWayIndex(Xy{0, 0}), std::nullopt);
}

TEST(Directions, AxesSnappingAndSectors) {
  // The two functions settle a tie differently: (0.5,0.5) snaps to the y axis, yet its major axis
  // is x, so neither can replace the other.
  EXPECT_EQ(snapToAxisUnitVector(Xy{0.5, 0.5}), (Xy{0, 1}));
  EXPECT_EQ(majorAxis(Xy{0.5, 0.5}), Axis::x);
  EXPECT_EQ(snapToAxisUnitVector(Xy{-0.5, -0.5}), (Xy{0, -1}));
  EXPECT_EQ(snapToAxisUnitVector(Xy{-3, 1}), (Xy{-1, 0}));
  EXPECT_EQ(majorAxis(Xy{1, -2}), Axis::y);
  EXPECT_EQ(perpendicularToMajorAxis(Xy{1, -2}), Axis::x);

  EXPECT_TRUE(isExactAxisUnitVector({0, -1}));
  // A length short of 1 by 5e-7 still passes, which leaves room for rounding errors.
  EXPECT_TRUE(isExactAxisUnitVector({1 - 5e-7, 0}));
  EXPECT_FALSE(isExactAxisUnitVector({sqrtHalf, sqrtHalf}));

  EXPECT_TRUE(sameQuadrant({0, 1}, {0.3, 5}));
  EXPECT_FALSE(sameQuadrant({0, 1}, {1, 0}));
  EXPECT_TRUE(parallelAndSameDirection({1, 2, 0}, {2, 4, 0}));
  EXPECT_FALSE(parallelAndSameDirection({1, 2, 0}, {-2, -4, 0}));
  EXPECT_FALSE(parallelAndSameDirection({1, 0, 0}, {1, 1, 0}));
  EXPECT_TRUE(isXPlusYNegative(Xy{-2, 1}));
  // The sum is exactly 0 here, and zero does not count as negative.
  EXPECT_FALSE(isXPlusYNegative(Xy{-1, 1}));
}

// A camera angle works as a complex number, so turning is multiplication: (3 + i) · i = −1 + 3i,
// and z stays 7. Stepping clockwise from entry 0 of the table wraps round to entry 3.
TEST(CameraRotation, QuarterTurnsAndInverse) {
  const Xyz v{3, 1, 7};
  EXPECT_EQ(rotateByCameraAngle(v, quarterAngles[1]), (Xyz{-1, 3, 7}));
  EXPECT_EQ(multiplyComplex(quarterAngles[0], clockwiseQuarterTurn), quarterAngles[3]);
  EXPECT_EQ(multiplyComplex(quarterAngles[3], anticlockwiseQuarterTurn), quarterAngles[0]);
  for (const CameraAngle& a : quarterAngles) {
    EXPECT_EQ(rotateByInverseCameraAngle(rotateByCameraAngle(v, a), a), v);
  }
  // No negative zeros leak out of the inverse rotation or the conjugate.
  const Xyz r = rotateByInverseCameraAngle({0, 0, 1}, {-1, 0});
  // EXPECT_EQ treats −0 and 0 as equal, so the sign has to be read with signbit.
  EXPECT_FALSE(std::signbit(r.x));
  EXPECT_FALSE(std::signbit(r.y));
  EXPECT_FALSE(std::signbit(conjugate({1, 0}).y));
  EXPECT_EQ(conjugate({0, 1}), (Xy{0, -1}));
}

TEST(Hashes, PositionHash) {
  const double h = positionHash(Xyz{0, 0, 0});
  EXPECT_EQ(h, positionHash(Xyz{0, 0, 0}));
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 1);
  // Reference values worked out independently from the mixing rule.
  EXPECT_EQ(h, 2239979017.0 / 4294967296.0);
  EXPECT_EQ(positionHash(Xyz{-1.5, 2.0625, 100}, {33.3}), 1823258495.0 / 4294967296.0);
  // The checks fit rounding to eighths: 1.01 and 1.04 both become 8 eighths, while 1.07 is 8.56
  // eighths and becomes 9.
  EXPECT_EQ(positionHash(Xyz{1.01, 2, 3}), positionHash(Xyz{1.04, 2, 3}));
  EXPECT_NE(positionHash(Xyz{1, 2, 3}), positionHash(Xyz{1.07, 2, 3}));
  // Only the position of a box counts, not its extents.
  EXPECT_EQ(positionHash(Box{1, 2, 3, 9, 9, 9}), positionHash(Xyz{1, 2, 3}));
  EXPECT_NE(positionHash(Xyz{1, 2, 3}, {100}), positionHash(Xyz{1, 2, 3}));
  // Negative coordinates wrap modulo 2^32 and halves round upwards.
  EXPECT_EQ(positionHash(Xyz{-0.0625, 0, 0}), positionHash(Xyz{0, 0, 0}));
  EXPECT_NE(positionHash(Xyz{-0.07, 0, 0}), positionHash(Xyz{0, 0, 0}));
}

TEST(Hashes, StringHashUsesTheLastNineUtf16Units) {
  EXPECT_EQ(stringHash("bubbles-0-123456789"), stringHash("x123456789"));
  // With eight digits the x is the ninth unit from the end, so it still counts.
  EXPECT_NE(stringHash("12345678"), stringHash("x12345678"));
  EXPECT_EQ(stringHash(""), 2166136261.0 / 4294967295.0);
  // String hashes are divided by 2^32 − 1, whereas position and number hashes are divided by 2^32.
  EXPECT_EQ(stringHash("bubble/x1"), 314868086.0 / 4294967295.0);
  // A code point outside the basic plane is two UTF-16 units.
  EXPECT_EQ(stringHash("\xF0\x9F\x98\x80"), stringHash(std::u16string_view(u"\U0001F600")));
  EXPECT_EQ(stringHash("ab\xC3\xA9"), stringHash(std::u16string_view(u"ab\u00e9")));
  // The last character fills two of the nine units, which leaves room for seven letters, so the a
  // drops out.
  EXPECT_EQ(stringHash("abcdefgh\xF0\x9F\x98\x80"),
            stringHash(std::u16string_view(u"bcdefgh\U0001F600")));
}

TEST(Hashes, NumberHashAndGoldenStep) {
  EXPECT_EQ(numberHash(-12.25), 3517324080.0 / 4294967296.0);
  EXPECT_NE(numberHash(12.25), numberHash(12.5));
  EXPECT_NE(numberHash(-12.25), numberHash(12.25));
  for (double v : {0.0, 0.7, -3.2, 1e12, -1e15}) {
    const double h = numberHash(v);
    EXPECT_GE(h, 0) << v;
    EXPECT_LT(h, 1) << v;
  }
  EXPECT_EQ(numberHash(std::numeric_limits<double>::quiet_NaN()), numberHash(0));
  EXPECT_DOUBLE_EQ(goldenStep(std::nullopt, 1), 0.618033988749895);
  // The step adds 0.618… to the previous value and keeps the remainder: 0.5 gives 1.118…, which
  // wraps to 0.118….
  EXPECT_DOUBLE_EQ(goldenStep(0.5, 1), std::fmod(1.118033988749895, 1.0));
  // Values wrap modulo 2^32. A plain cast of a double outside the range would be undefined
  // behaviour.
  EXPECT_EQ(toUint32(-1), 4294967295u);
  EXPECT_EQ(toUint32(4294967297.0), 1u);
}
