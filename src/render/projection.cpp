/*
 * Works out how boxes, repeated blocks and facing directions appear under a camera angle. The art
 * index functions share one path: artFacing turns a world direction into the camera's frame, the
 * result is sorted into sectors, and remapForFlip corrects the index for quarters whose sprites
 * are drawn mirrored.
 */
#include "render/projection.hpp"

#include "world/item_tables.hpp"

#include <algorithm>
#include <numbers>

namespace vrw::render {

using world::ItemType;

// At angle (1, 0) a 16 × 16 footprint at the origin spans −16 to 16.
ScreenSpan footprintScreenSpan(const world::Box& box, const CameraAngle& angle) {
  const double corners[4][2] = {{box.x, box.y},
                                {box.x + box.xd, box.y},
                                {box.x, box.y + box.yd},
                                {box.x + box.xd, box.y + box.yd}};
  ScreenSpan span{screenX({corners[0][0], corners[0][1], 0}, angle), 0};
  span.max = span.min;
  for (const auto& c : corners) {
    const double sx = screenX({c[0], c[1], 0}, angle);
    span.min = std::min(span.min, sx);
    span.max = std::max(span.max, sx);
  }
  return span;
}

int quarterIndex(const CameraAngle& quarter) {
  const CameraAngle q = world::cameraQuarter(quarter);
  if (q.x > 0) {
    return 0;
  }
  if (q.y > 0) {
    return 1;
  }
  return q.x < 0 ? 2 : 3;
}

Xyz nearCornerOffset(const Xyz& size, const Xyz& times, const CameraAngle& quarter) {
  // The size covers all repeats, so 48 long with 3 repeats gives 16; the max avoids dividing by
  // zero.
  return {xAxisReversed(quarter) ? size.x / std::max(1.0, times.x) : 0,
          yAxisReversed(quarter) ? size.y / std::max(1.0, times.y) : 0, 0};
}

Xyz repeatCounts(const world::Item& item) {
  if (const auto* wall = item.configIf<world::WallConfig>()) {
    const double tiles = static_cast<double>(std::max<std::size_t>(1, wall->tiles.size()));
    return world::majorAxis(wall->direction) == world::Axis::x ? Xyz{1, tiles, 1}
                                                               : Xyz{tiles, 1, 1};
  }
  return world::timesOf(item.config).orOne();
}

bool hasNearCornerOffset(ItemType type) {
  switch (type) {
  case ItemType::floor:
  case ItemType::wall:
  case ItemType::doorFrame:
  case ItemType::doorLegs:
  case ItemType::floatingText:
  case ItemType::lightBeam: return false;
  default: return true;
  }
}

namespace {

Xy artFacing(const Xyz& facing, const CameraAngle& angle, bool reflection) {
  Xy f{facing.x, facing.y};
  if (reflection) {
    // At an exact quarter, either form keeps screen x and negates screen y.
    f = quarterFlipsSprites(world::cameraQuarter(angle)) ? Xy{f.y, f.x} : Xy{-f.y, -f.x};
  }
  return world::multiplyComplex(f, angle);
}

int remapForFlip(int k, const CameraAngle& angle) {
  // Mirroring swaps 0 with 2, 3 with 7 and 4 with 6, while 1 and 5 stay.
  return quarterFlipsSprites(world::cameraQuarter(angle)) ? (10 - k) % 8 : k;
}

} // namespace

int eightWayArtIndex(const Xyz& facing, const CameraAngle& angle, bool reflection) {
  const Xy f = artFacing(facing, angle, reflection);
  const int k = static_cast<int>(std::lround(8 * std::atan2(f.y, f.x) / (2 * std::numbers::pi)));
  // Rounding gives −4 to 4, so −2 wraps to 6.
  return remapForFlip(((k % 8) + 8) % 8, angle);
}

int fourWayArtIndex(const Xyz& facing, const CameraAngle& angle, bool reflection) {
  const Xy f = artFacing(facing, angle, reflection);
  // Sectors meet on the diagonals; a zero facing stays at 6 before remapping.
  int k = 6;
  if (f.y > f.x) {
    k = f.y > -f.x ? 2 : 4;
  } else if (f.y > -f.x) {
    k = 0;
  }
  return remapForFlip(k, angle);
}

} // namespace vrw::render
