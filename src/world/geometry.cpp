/*
 * Normalises vectors, applies the tolerance and rounding rules, and prints vectors and boxes.
 * Snapping builds on the rounding helper: a component is rounded, then replaced only if the result
 * lies within epsilon of it. Functions work on their arguments alone, so calls may come in any
 * order.
 */
#include "world/geometry.hpp"

#include "core/error.hpp"

#include <ostream>

namespace vrw::world {

Xyz unitVector(const Xyz& v) {
  const double len = length(v);
  if (len == 0) {
    throw core::Error("unitVector called with zero length vector");
  }
  return {v.x / len, v.y / len, v.z / len};
}

// The length is taken before any component changes, so a throw leaves v as it was.
Xyz& unitVectorInPlace(Xyz& v) {
  const double len = length(v);
  if (len == 0) {
    throw core::Error("unitVectorInPlace called with zero length vector");
  }
  v.x /= len;
  v.y /= len;
  v.z /= len;
  return v;
}

double nudgeAwayFromZero(double v) {
  if (v == 0) {
    return epsilon;
  }
  if (std::abs(v) < epsilon) {
    return v < 0 ? -epsilon : epsilon;
  }
  return v;
}

double roundHalfUp(double v) {
  // floor(v + 0.5) would round 0.49999999999999994 up; comparing the remainder is exact.
  const double f = std::floor(v);
  return v - f >= 0.5 ? f + 1 : f;
}

namespace {

bool snapComponent(double& v) {
  const double r = roundHalfUp(v);
  // 2.99995 becomes 3; an integral value fails r != v and so does not count as a change.
  if (r != v && std::abs(v - r) < epsilon) {
    v = r;
    return true;
  }
  return false;
}

} // namespace

bool snapNearIntegers(Xyz& v) {
  // All three calls run before the results are combined; chaining the calls with || would stop at
  // the first snap.
  const bool x = snapComponent(v.x);
  const bool y = snapComponent(v.y);
  const bool z = snapComponent(v.z);
  return x || y || z;
}

// Only the corner is snapped; the extents keep their values.
bool snapNearIntegers(Box& b) {
  const bool x = snapComponent(b.x);
  const bool y = snapComponent(b.y);
  const bool z = snapComponent(b.z);
  return x || y || z;
}

std::ostream& operator<<(std::ostream& out, const Xyz& v) {
  return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x << ", " << b.y << ", " << b.z << " | " << b.xd << ", " << b.yd << ", "
             << b.zd << ")";
}

std::ostream& operator<<(std::ostream& out, const PartialXyz& v) {
  const auto part = [&](const std::optional<double>& c) -> std::ostream& {
    return c ? out << *c : out << "-";
  };
  out << "(";
  part(v.x) << ", ";
  part(v.y) << ", ";
  return part(v.z) << ")";
}

} // namespace vrw::world
