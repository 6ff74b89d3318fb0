#pragma once

#include <cmath>
#include <iosfwd>

// The one 2-D point and vector type: world positions on the floor plane, screen positions in
// the scene graph. Plain value arithmetic; nothing allocates.
namespace vrw::core {

struct Vec2 {
  double x = 0;
  double y = 0;

  bool operator==(const Vec2&) const = default;
};

constexpr Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(const Vec2& a, double s) { return {a.x * s, a.y * s}; }

constexpr double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
constexpr double lengthSquared(const Vec2& v) { return dot(v, v); }
inline double length(const Vec2& v) { return std::sqrt(lengthSquared(v)); }
constexpr double distanceSquared(const Vec2& a, const Vec2& b) { return lengthSquared(a - b); }
constexpr double manhattanDistance(const Vec2& a, const Vec2& b) {
  return (a.x > b.x ? a.x - b.x : b.x - a.x) + (a.y > b.y ? a.y - b.y : b.y - a.y);
}

// For test failures and debug output: (x, y).
std::ostream& operator<<(std::ostream& out, const Vec2& v);

} // namespace vrw::core
