#pragma once

#include "world/geometry.hpp"

#include <array>
#include <optional>
#include <string_view>

// Named directions, their unit vectors, and the camera's quarter-turn rotation.
namespace vrw::world {

enum class Direction {
  left,     // +x
  right,    // -x
  away,     // +y
  towards,  // -y
  up,       // +z
  down,     // -z
  awayLeft, // the diagonals are the normalised sums of their two parts
  awayRight,
  towardsLeft,
  towardsRight,
};

inline constexpr double sqrtHalf = 0.7071067811865476;

constexpr Xyz directionVector(Direction d) {
  switch (d) {
  case Direction::left: return {1, 0, 0};
  case Direction::right: return {-1, 0, 0};
  case Direction::away: return {0, 1, 0};
  case Direction::towards: return {0, -1, 0};
  case Direction::up: return {0, 0, 1};
  case Direction::down: return {0, 0, -1};
  case Direction::awayLeft: return {sqrtHalf, sqrtHalf, 0};
  case Direction::awayRight: return {-sqrtHalf, sqrtHalf, 0};
  case Direction::towardsLeft: return {sqrtHalf, -sqrtHalf, 0};
  case Direction::towardsRight: return {-sqrtHalf, -sqrtHalf, 0};
  }
  return {};
}

std::string_view directionName(Direction d);
std::optional<Direction> directionFromName(std::string_view name);
// The unit vector of a direction name; throws "unknown direction name: " + name.
Xyz directionVectorOfName(std::string_view name);
// The name of a vector that is exactly one of the ten direction vectors.
std::optional<Direction> directionOfVector(const Xyz& v);

inline constexpr std::array<Direction, 4> orthogonalDirections{Direction::away, Direction::towards,
                                                               Direction::left, Direction::right};
inline constexpr std::array<Direction, 4> diagonalDirections{
    Direction::awayRight, Direction::towardsRight, Direction::towardsLeft, Direction::awayLeft};
// The orthogonal list followed by the diagonal list.
inline constexpr std::array<Direction, 8> horizontalDirections{
    Direction::away,      Direction::towards,      Direction::left,        Direction::right,
    Direction::awayRight, Direction::towardsRight, Direction::towardsLeft, Direction::awayLeft};
// Index k lies at k × 45° as atan2(y, x): index 0 is +x, index 2 is +y. Sprite names use d0…d7.
inline constexpr std::array<Direction, 8> directionsByAngle{
    Direction::left,  Direction::awayLeft,     Direction::away,    Direction::awayRight,
    Direction::right, Direction::towardsRight, Direction::towards, Direction::towardsLeft};

// x for left/right, y for away/towards, z for up/down. Diagonals have no single axis and give x.
constexpr Axis axisOf(Direction d) {
  switch (d) {
  case Direction::away:
  case Direction::towards: return Axis::y;
  case Direction::up:
  case Direction::down: return Axis::z;
  default: return Axis::x;
  }
}
// The other horizontal axis: x and y swap; z has none and stays z.
constexpr Axis otherAxis(Axis a) { return a == Axis::x ? Axis::y : a == Axis::y ? Axis::x : a; }
// A wall or door facing `away` runs along x, so its length is counted along x.
constexpr Axis perpendicularAxis(Direction d) { return otherAxis(axisOf(d)); }

std::string_view axisName(Axis a);
std::optional<Axis> axisFromName(std::string_view name);

// ---- directions from 2D vectors (z, where given, is ignored)

// Empty when both components are within epsilon of zero.
std::optional<int> eightWayIndex(const Xy& v);
std::optional<Direction> eightWayDirection(const Xy& v);
// Diagonals resolve as (1,1) left, (-1,1) right, (1,-1) and (-1,-1) towards.
std::optional<Direction> fourWayDirection(const Xy& v);
// The index in the angle order: 2 away, 4 right, 0 left, 6 towards.
std::optional<int> fourWayIndex(const Xy& v);
// y only when |y| > |x|; a tie gives x.
Axis majorAxis(const Xy& v);
Axis perpendicularToMajorAxis(const Xy& v);
// A tie goes to the y axis, unlike majorAxis.
Xy snapToAxisUnitVector(const Xy& v);
// Whether v is, to within 1e-6, one of the four axis unit vectors (a settled camera angle).
bool isExactAxisUnitVector(const Xy& v);
// Whether the two vectors lie in the same four-way sector.
bool sameQuadrant(const Xy& a, const Xy& b);
bool parallelAndSameDirection(const Xyz& a, const Xyz& b);
constexpr bool isXPlusYNegative(const Xy& v) { return v.x + v.y < 0; }

inline std::optional<int> eightWayIndex(const Xyz& v) { return eightWayIndex(toXy(v)); }
inline std::optional<Direction> eightWayDirection(const Xyz& v) {
  return eightWayDirection(toXy(v));
}
inline std::optional<Direction> fourWayDirection(const Xyz& v) { return fourWayDirection(toXy(v)); }
inline std::optional<int> fourWayIndex(const Xyz& v) { return fourWayIndex(toXy(v)); }
inline Axis majorAxis(const Xyz& v) { return majorAxis(toXy(v)); }
inline Xyz snapToAxisUnitVector(const Xyz& v) { return toXyz(snapToAxisUnitVector(toXy(v))); }
constexpr bool isXPlusYNegative(const Xyz& v) { return v.x + v.y < 0; }

// ---- camera angle: a unit complex number (x = cos, y = sin)

using CameraAngle = Xy;

// The quarter turns in order; the first is the initial orientation.
inline constexpr std::array<CameraAngle, 4> quarterAngles{CameraAngle{1, 0}, CameraAngle{0, 1},
                                                          CameraAngle{-1, 0}, CameraAngle{0, -1}};
inline constexpr CameraAngle clockwiseQuarterTurn{0, -1};
inline constexpr CameraAngle anticlockwiseQuarterTurn{0, 1};

constexpr Xy multiplyComplex(const Xy& a, const Xy& b) {
  return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}
// Negative zero comes out as zero.
Xy conjugate(const Xy& a);
// Rotates x and y by the angle, keeping z.
constexpr Xyz rotateByCameraAngle(const Xyz& v, const CameraAngle& a) {
  return {v.x * a.x - v.y * a.y, v.x * a.y + v.y * a.x, v.z};
}
// Rotates by the conjugate, keeping z; negative zeros come out as zero.
Xyz rotateByInverseCameraAngle(const Xyz& v, const CameraAngle& a);

} // namespace vrw::world
