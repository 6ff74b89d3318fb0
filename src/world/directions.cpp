/*
 * Converts between directions, their names, their vectors and their angle indices, and undoes
 * camera rotation. Names and enum values are matched by position in one table. Horizontal vectors
 * are classified by angle or by comparing components, and each function settles its own ties.
 */
#include "world/directions.hpp"

#include "core/error.hpp"

#include <cmath>
#include <numbers>
#include <string>

namespace vrw::world {

namespace {

// Must stay in the order of the Direction enum, because lookups cast between index and enum value
// in both directions.
constexpr std::array<std::string_view, 10> directionNames{
    "left", "right",    "away",      "towards",     "up",
    "down", "awayLeft", "awayRight", "towardsLeft", "towardsRight"};

bool nearZero(const Xy& v) { return std::abs(v.x) < epsilon && std::abs(v.y) < epsilon; }

// Negative zero compares equal to 0, so it is replaced by plain zero here.
double withoutNegativeZero(double v) { return v == 0 ? 0 : v; }

} // namespace

std::string_view directionName(Direction d) { return directionNames[static_cast<size_t>(d)]; }

std::optional<Direction> directionFromName(std::string_view name) {
  for (size_t i = 0; i < directionNames.size(); ++i) {
    if (directionNames[i] == name) {
      return static_cast<Direction>(i);
    }
  }
  return std::nullopt;
}

Xyz directionVectorOfName(std::string_view name) {
  if (auto d = directionFromName(name)) {
    return directionVector(*d);
  }
  throw core::Error("unknown direction name: " + std::string(name));
}

std::optional<Direction> directionOfVector(const Xyz& v) {
  for (size_t i = 0; i < directionNames.size(); ++i) {
    if (directionVector(static_cast<Direction>(i)) == v) {
      return static_cast<Direction>(i);
    }
  }
  return std::nullopt;
}

std::string_view axisName(Axis a) { return a == Axis::x ? "x" : a == Axis::y ? "y" : "z"; }

std::optional<Axis> axisFromName(std::string_view name) {
  if (name == "x")
    return Axis::x;
  if (name == "y")
    return Axis::y;
  if (name == "z")
    return Axis::z;
  return std::nullopt;
}

std::optional<int> eightWayIndex(const Xy& v) {
  if (nearZero(v)) {
    return std::nullopt;
  }
  // atan2 gives -π to π, so k runs from -4 to 4 and the mask wraps negatives round. (0,-1) gives
  // -2, which becomes 6, the index of towards.
  const double k = roundHalfUp(8 * std::atan2(v.y, v.x) / (2 * std::numbers::pi));
  return static_cast<int>(k) & 7;
}

std::optional<Direction> eightWayDirection(const Xy& v) {
  if (auto i = eightWayIndex(v)) {
    return directionsByAngle[static_cast<size_t>(*i)];
  }
  return std::nullopt;
}

std::optional<Direction> fourWayDirection(const Xy& v) {
  if (nearZero(v)) {
    return std::nullopt;
  }
  // The lines y = x and y = -x cut the plane into four sectors. (1,3) is above both and gives
  // away; (3,1) is above only the second and gives left.
  if (v.y > v.x) {
    return v.y > -v.x ? Direction::away : Direction::right;
  }
  return v.y > -v.x ? Direction::left : Direction::towards;
}

std::optional<int> fourWayIndex(const Xy& v) {
  const auto d = fourWayDirection(v);
  if (!d) {
    return std::nullopt;
  }
  switch (*d) {
  case Direction::away: return 2;
  case Direction::right: return 4;
  case Direction::left: return 0;
  default: return 6;
  }
}

Axis majorAxis(const Xy& v) { return std::abs(v.y) > std::abs(v.x) ? Axis::y : Axis::x; }

Axis perpendicularToMajorAxis(const Xy& v) { return otherAxis(majorAxis(v)); }

Xy snapToAxisUnitVector(const Xy& v) {
  // The result is a unit vector even for zero input, which gives (0,-1).
  if (std::abs(v.x) > std::abs(v.y)) {
    return {v.x > 0 ? 1.0 : -1.0, 0};
  }
  return {0, v.y > 0 ? 1.0 : -1.0};
}

bool isExactAxisUnitVector(const Xy& v) {
  const Xy s = snapToAxisUnitVector(v);
  return std::abs(v.x - s.x) < 0.000001 && std::abs(v.y - s.y) < 0.000001;
}

bool sameQuadrant(const Xy& a, const Xy& b) {
  // Makes the same two comparisons as fourWayDirection, so vectors on a diagonal are sorted the
  // same way in both.
  return (a.y > a.x) == (b.y > b.x) && (a.y > -a.x) == (b.y > -b.x);
}

bool parallelAndSameDirection(const Xyz& a, const Xyz& b) {
  const double d = dot(a, b);
  // The squared dot product equals the product of the squared lengths only for parallel vectors,
  // and d > 0 rules out opposite ones. (1,0,0) and (2,0,0) give 4 - 4 = 0 and pass; (1,1,0) and
  // (1,0,0) give 1 - 2 and fail.
  return d > 0 && std::abs(d * d - lengthSquared(a) * lengthSquared(b)) < epsilon;
}

Xy conjugate(const Xy& a) { return {a.x, withoutNegativeZero(-a.y)}; }

Xyz rotateByInverseCameraAngle(const Xyz& v, const CameraAngle& a) {
  // Multiplies by the conjugate, which undoes rotateByCameraAngle when the angle has unit length:
  // a quarter turn (0,1) takes (1,0) to (0,1), and this brings it back.
  return {withoutNegativeZero(v.x * a.x + v.y * a.y), withoutNegativeZero(-v.x * a.y + v.y * a.x),
          v.z};
}

} // namespace vrw::world
