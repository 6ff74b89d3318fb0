#pragma once

// From world units to screen pixels: the 2:1 isometric projection under any camera angle,
// pixel snapping, and the quarter-dependent facts that decide which way sprites face.
#include "world/camera.hpp"
#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"

#include <cmath>

namespace vrw::render {

using world::CameraAngle;
using world::Xy;
using world::Xyz;

// With the initial angle +x runs up-left, +y up-right and +z straight up; a block's footprint
// is a 32 × 16 diamond and a block stands 12 pixels tall.
constexpr Xy projectToScreen(const Xyz& p, const CameraAngle& angle) {
  const double x = p.x * angle.x - p.y * angle.y;
  const double y = p.x * angle.y + p.y * angle.x;
  return {y - x, -(x + y) / 2 - p.z};
}
constexpr double screenX(const Xyz& p, const CameraAngle& angle) {
  return projectToScreen(p, angle).x;
}
constexpr double screenY(const Xyz& p, const CameraAngle& angle) {
  return projectToScreen(p, angle).y;
}
// A position in blocks.
constexpr Xy projectBlocksToScreen(const Xyz& blocks, const CameraAngle& angle) {
  return projectToScreen(world::elementWiseProduct(blocks, world::blockSize), angle);
}

struct ScreenSpan {
  double min = 0;
  double max = 0;
};
// The least and greatest screen x of a footprint's four corners.
ScreenSpan footprintScreenSpan(const world::Box& box, const CameraAngle& angle);

// Rounded to whole device pixels: multiples of 1 ÷ upscale.
inline double snapToPixels(double v, double upscale) {
  return upscale > 0 ? std::round(v * upscale) / upscale : v;
}
inline Xy snapToPixels(const Xy& p, double upscale) {
  return {snapToPixels(p.x, upscale), snapToPixels(p.y, upscale)};
}

// ---- facts of a camera quarter (one of the four axis unit vectors)

// 0 for (1, 0), 1 for (0, 1), 2 for (−1, 0), 3 for (0, −1).
int quarterIndex(const CameraAngle& quarter);
// Sprites are drawn mirrored left to right at the odd quarters.
constexpr bool quarterFlipsSprites(const CameraAngle& quarter) { return quarter.x == 0; }
// Whether the x (y) axis, rotated by the quarter, points towards the viewer.
constexpr bool xAxisReversed(const CameraAngle& quarter) { return quarter.x + quarter.y < 0; }
constexpr bool yAxisReversed(const CameraAngle& quarter) { return quarter.x - quarter.y < 0; }

// The offset from an item's box corner to the corner of its (first) block nearest the viewer,
// from its size (render box size where it has one) and its repeat counts.
Xyz nearCornerOffset(const Xyz& size, const Xyz& times, const CameraAngle& quarter);
// The item's repeat counts (1 where it has none); walls count their tiles along their run.
Xyz repeatCounts(const world::Item& item);
// Floors, walls, door frames, door legs, floating text and light beams are drawn from their box
// corner itself.
bool hasNearCornerOffset(world::ItemType type);

// Eight-way art index (d0…d7) of a facing vector seen under a camera angle, with the remapping
// for reflections and flipped quarters.
int eightWayArtIndex(const Xyz& facing, const CameraAngle& angle, bool reflection = false);
// Four-way art index (0, 2, 4 or 6).
int fourWayArtIndex(const Xyz& facing, const CameraAngle& angle, bool reflection = false);

} // namespace vrw::render
