/*
 * Gives the drawing code its rectangles, affine transforms and colour arithmetic as small value
 * types. A rectangle goes through a Matrix as corner points and is boxed again afterwards, while
 * colours are multiplied as fractions and become bytes at the last step.
 */
#pragma once

#include "core/vec2.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vrw::gfx {

using Vec2 = core::Vec2;

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double right() const { return x + width; }
  double bottom() const { return y + height; }
  // Written as a negation so that a NaN size also counts as empty.
  bool empty() const { return !(width > 0 && height > 0); }
  friend bool operator==(const Rect&, const Rect&) = default;

  // An empty rectangle still counts by its position: {0, 0, 0, 0} united with {10, 10, 5, 5} gives
  // {0, 0, 15, 15}. Start from a real rectangle when gathering bounds.
  Rect united(const Rect& o) const {
    double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(right(), o.right()) - x0, std::max(bottom(), o.bottom()) - y0};
  }
  // Rectangles that do not meet give a size of 0, not a negative one, so empty() holds for the
  // result.
  Rect intersected(const Rect& o) const {
    double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    double x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
  }
  Rect padded(double p) const { return {x - p, y - p, width + 2 * p, height + 2 * p}; }
  // The smallest whole-pixel rectangle that covers this one.
  Rect roundedOut() const {
    // Both edges are rounded, not the width: x = 1.2 with width 2 ends at 3.2 and becomes 1 to 4,
    // where rounding the width alone would stop at 3.
    double x0 = std::floor(x), y0 = std::floor(y);
    return {x0, y0, std::ceil(right()) - x0, std::ceil(bottom()) - y0};
  }
};

// 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // An exact test: a rotation by pi fails it, since the computed sine is tiny but not 0.
  bool axisAligned() const { return b == 0 && c == 0; }

  // (l * r).apply(p) == l.apply(r.apply(p))
  friend Matrix operator*(const Matrix& l, const Matrix& r) {
    return {l.a * r.a + l.c * r.b, l.b * r.a + l.d * r.b,          l.a * r.c + l.c * r.d,
            l.b * r.c + l.d * r.d, l.a * r.tx + l.c * r.ty + l.tx, l.b * r.tx + l.d * r.ty + l.ty};
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;

  static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix rotation(double radians) {
    double s = std::sin(radians), co = std::cos(radians);
    return {co, s, -s, co, 0, 0};
  }
};

// The axis-aligned bounds of a rectangle after a transform.
inline Rect transformedBounds(const Matrix& m, const Rect& r) {
  // All four corners are needed, as a rotation can make any of them the outermost. A quarter turn
  // takes {0, 0, 2, 1} to about {-1, 0, 1, 2}.
  Vec2 p[4] = {m.apply({r.x, r.y}), m.apply({r.right(), r.y}), m.apply({r.x, r.bottom()}),
               m.apply({r.right(), r.bottom()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Colours are 0xRRGGBB; alpha travels separately.
using Colour = std::uint32_t;

struct Rgb {
  // White is the default because multiplying by it leaves a tint unchanged.
  double r = 1, g = 1, b = 1;
  static Rgb of(Colour c) {
    constexpr double k = 1.0 / 255;
    return {((c >> 16) & 0xFF) * k, ((c >> 8) & 0xFF) * k, (c & 0xFF) * k};
  }
  Rgb operator*(const Rgb& o) const { return {r * o.r, g * o.g, b * o.b}; }
};

// Packs a tint and alpha as premultiplied RGBA8 in memory order r, g, b, a.
inline std::uint32_t packPremultiplied(const Rgb& c, double alpha) {
  // Clamping keeps a value within its byte, and adding 0.5 rounds to the nearest. Red at alpha 0.5
  // packs to 0x80000080, which lies in memory as r, g, b, a on a little-endian machine.
  auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
  };
  return byte(c.r * alpha) | byte(c.g * alpha) << 8 | byte(c.b * alpha) << 16 | byte(alpha) << 24;
}

} // namespace vrw::gfx
