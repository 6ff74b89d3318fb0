#pragma once

#include "core/vec2.hpp"

#include <cmath>
#include <iosfwd>
#include <optional>

// World units, vectors and boxes shared by every part of the game. Everything here is plain
// value arithmetic; nothing allocates.
namespace vrw::world {

struct Xyz {
  double x = 0;
  double y = 0;
  double z = 0;

  bool operator==(const Xyz&) const = default;
};

// Points and vectors on the floor plane; the arithmetic comes with core::Vec2.
using Xy = core::Vec2;
using core::distanceSquared;
using core::dot;
using core::length;
using core::lengthSquared;
using core::manhattanDistance;

// Minimum corner and extents (all extents >= 0).
struct Box {
  double x = 0;
  double y = 0;
  double z = 0;
  double xd = 0;
  double yd = 0;
  double zd = 0;

  bool operator==(const Box&) const = default;
};

// A vector some of whose components may be missing, as the room format writes `times` and
// offsets. What a missing component means depends on the use: 0 in sums, 1 in `times`.
struct PartialXyz {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> z;

  bool operator==(const PartialXyz&) const = default;

  Xyz orZero() const { return {x.value_or(0), y.value_or(0), z.value_or(0)}; }
  Xyz orOne() const { return {x.value_or(1), y.value_or(1), z.value_or(1)}; }
};

enum class Axis { x, y, z };

// One block of the room format in world units.
inline constexpr Xyz blockSize{16, 16, 12};
// Every "…AtRoomTime" field holds this until the thing first happens: -(2^53 - 1).
inline constexpr double neverTime = -9007199254740991.0;
// Walls and invisible blockers reach this high, above anything in a room.
inline constexpr double unboundedHeight = 9999;
inline constexpr double epsilon = 0.0001;

inline constexpr Xyz zeroXyz{0, 0, 0};
inline constexpr Xyz oneXyz{1, 1, 1};
inline constexpr Xy zeroXy{0, 0};

// ---- vector arithmetic; the compound assignments are the in-place forms

constexpr Xyz operator+(const Xyz& a, const Xyz& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Xyz operator-(const Xyz& a, const Xyz& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Xyz operator-(const Xyz& a) { return {-a.x, -a.y, -a.z}; }
constexpr Xyz operator*(const Xyz& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Xyz operator*(double s, const Xyz& a) { return a * s; }
constexpr Xyz& operator+=(Xyz& a, const Xyz& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
constexpr Xyz& operator-=(Xyz& a, const Xyz& b) {
  a.x -= b.x;
  a.y -= b.y;
  a.z -= b.z;
  return a;
}
constexpr Xyz& operator*=(Xyz& a, double s) {
  a.x *= s;
  a.y *= s;
  a.z *= s;
  return a;
}

// Sum of any number of vectors; none gives zero.
template <class... V> constexpr Xyz addXyz(const V&... vs) {
  Xyz sum{};
  ((sum += vs), ...);
  return sum;
}
template <class... V> constexpr Xyz subtractXyz(const Xyz& a, const V&... vs) {
  Xyz result = a;
  ((result -= vs), ...);
  return result;
}
// In-place forms: write into `out` and return it.
template <class... V> constexpr Xyz& addXyzInPlace(Xyz& out, const V&... vs) {
  ((out += vs), ...);
  return out;
}
template <class... V> constexpr Xyz& subtractXyzInPlace(Xyz& out, const V&... vs) {
  ((out -= vs), ...);
  return out;
}
constexpr Xyz scaleXyz(const Xyz& v, double s) { return v * s; }
constexpr Xyz& scaleXyzInPlace(Xyz& v, double s) { return v *= s; }

constexpr Xyz elementWiseProduct(const Xyz& a, const Xyz& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
constexpr double dot(const Xyz& a, const Xyz& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr double lengthSquared(const Xyz& v) { return dot(v, v); }
inline double length(const Xyz& v) { return std::sqrt(lengthSquared(v)); }
constexpr Xy toXy(const Xyz& v) { return {v.x, v.y}; }
constexpr Xyz toXyz(const Xy& v, double z = 0) { return {v.x, v.y, z}; }

// Throws "unitVector called with zero length vector" on a zero vector.
Xyz unitVector(const Xyz& v);
// Throws "unitVectorInPlace called with zero length vector" on a zero vector.
Xyz& unitVectorInPlace(Xyz& v);

constexpr double component(const Xyz& v, Axis a) {
  return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z;
}
constexpr double& component(Xyz& v, Axis a) {
  return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z;
}

// ---- boxes

constexpr Box boxFromPositionAndSize(const Xyz& p, const Xyz& size) {
  return {p.x, p.y, p.z, size.x, size.y, size.z};
}
constexpr Xyz positionOf(const Box& b) { return {b.x, b.y, b.z}; }
constexpr Xyz sizeOf(const Box& b) { return {b.xd, b.yd, b.zd}; }
// The position of `positioned` with the size of `sized`.
constexpr Box boxWithPositionAndSizeOf(const Box& positioned, const Box& sized) {
  return {positioned.x, positioned.y, positioned.z, sized.xd, sized.yd, sized.zd};
}
constexpr double minAlong(const Box& b, Axis a) {
  return a == Axis::x ? b.x : a == Axis::y ? b.y : b.z;
}
constexpr double extentAlong(const Box& b, Axis a) {
  return a == Axis::x ? b.xd : a == Axis::y ? b.yd : b.zd;
}
constexpr double maxAlong(const Box& b, Axis a) { return minAlong(b, a) + extentAlong(b, a); }

// ---- tolerances

inline bool approxEqual(double a, double b) { return std::abs(a - b) < epsilon; }
// Keeps a later division off zero: tiny values become ±epsilon, keeping their sign.
double nudgeAwayFromZero(double v);
// Rounds halves towards +infinity, so -2.5 becomes -2.
double roundHalfUp(double v);
// Snaps x, y and z that lie within epsilon of an integer onto it; true if anything changed,
// so callers know whether the box (or vector) moved at all.
bool snapNearIntegers(Xyz& v);
bool snapNearIntegers(Box& b);

// For test failures and debug output: (x, y, z) and (x, y, z | xd, yd, zd); Xy prints as
// (x, y) through core.
std::ostream& operator<<(std::ostream& out, const Xyz& v);
std::ostream& operator<<(std::ostream& out, const Box& b);
std::ostream& operator<<(std::ostream& out, const PartialXyz& v);

} // namespace vrw::world
