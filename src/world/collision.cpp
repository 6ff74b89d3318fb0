/*
 * Answers overlap, separation and area questions about boxes, each held as a minimum corner plus
 * extents, and puts touched items in the order they are dealt with. The box functions work one
 * axis at a time through small range helpers and then combine the axes. Functions that take `out`
 * overwrite it completely before returning it, and the by-value forms wrap them. Ordering combines
 * a fixed rank per item type with the geometry of the movement and falls back to ids. Nothing is
 * remembered between calls.
 */
#include "world/collision.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrw::world {

namespace {

// Written as "not apart", so ranges that only touch do not overlap: 0..10 and 10..20 fail because
// 10 <= 10.
bool rangesOverlap(double aMin, double aLen, double bMin, double bLen) {
  return !(aMin + aLen <= bMin || aMin >= bMin + bLen);
}

// Forward (b's max − a's min) or backward (−(a's max − b's min)), whichever is shorter; a tie
// goes backward.
double axisSeparation(double aMin, double aLen, double bMin, double bLen) {
  // Both are signed moves for `a`. With a at 0..10 and b at 8..18, forward is 18 and backward is
  // -2, so the answer is -2.
  double forward = bMin + bLen - aMin;
  double backward = -(aMin + aLen - bMin);
  return std::abs(forward) < std::abs(backward) ? forward : backward;
}

double rangeOverlap(double aMin, double aLen, double bMin, double bLen) {
  return std::max(0.0, std::min(aMin + aLen, bMin + bLen) - std::max(aMin, bMin));
}

} // namespace

bool boxesOverlap(const Box& a, const Box& b) {
  return rangesOverlap(a.x, a.xd, b.x, b.xd) && rangesOverlap(a.y, a.yd, b.y, b.yd) &&
         rangesOverlap(a.z, a.zd, b.z, b.zd);
}

Xyz& separationVector(const Box& a, const Box& b, Xyz& out) {
  double dx = axisSeparation(a.x, a.xd, b.x, b.xd);
  double dy = axisSeparation(a.y, a.yd, b.y, b.yd);
  double dz = axisSeparation(a.z, a.zd, b.z, b.zd);
  out = {0, 0, 0};
  // With dx 3 and dy 5, a dz of -8 gives x because 3 < 4. A dz of -6 gives z, since neither 3 nor
  // 5 is below 3. Equal dx and dy skip this branch, so y is tried next.
  if (std::abs(dx) < std::abs(dy) && std::abs(dx) < 0.5 * std::abs(dz)) {
    out.x = dx;
  } else if (std::abs(dy) < 0.5 * std::abs(dz)) {
    out.y = dy;
  } else {
    out.z = dz;
  }
  return out;
}

Xyz separationVector(const Box& a, const Box& b) {
  Xyz out;
  return separationVector(a, b, out);
}

Xyz& separationVectorXY(const Box& a, const Box& b, Xyz& out) {
  double dx = axisSeparation(a.x, a.xd, b.x, b.xd);
  double dy = axisSeparation(a.y, a.yd, b.y, b.yd);
  out = {0, 0, 0};
  // Equal distances go to y.
  if (std::abs(dx) < std::abs(dy)) {
    out.x = dx;
  } else {
    out.y = dy;
  }
  return out;
}

Xyz separationVectorXY(const Box& a, const Box& b) {
  Xyz out;
  return separationVectorXY(a, b, out);
}

Xyz& sweptExit(const Box& a, const Box& b, const Xyz& direction, Xyz& out) {
  out = {0, 0, 0};
  double length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Leaves before the divisions below, because a direction of nearly zero length cannot be
  // normalised.
  if (length < epsilon || !boxesOverlap(a, b)) {
    return out;
  }
  const double u[3] = {direction.x / length, direction.y / length, direction.z / length};
  const double aMin[3] = {a.x, a.y, a.z};
  const double aLen[3] = {a.xd, a.yd, a.zd};
  const double bMin[3] = {b.x, b.y, b.z};
  const double bLen[3] = {b.xd, b.yd, b.zd};
  // Treats `a` as sliding along the unit direction: entry is the signed distance at which the last
  // axis starts to overlap, exit the one at which the first axis stops. Both are relative to where
  // `a` is now.
  double entry = -std::numeric_limits<double>::infinity();
  double exit = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    // Sliding hardly changes this axis, so it sets no limit on the distance, and dividing by the
    // tiny component would give a meaningless one.
    if (std::abs(u[axis]) < epsilon) {
      if (!rangesOverlap(aMin[axis], aLen[axis], bMin[axis], bLen[axis])) {
        return out;
      }
      continue;
    }
    // A negative component swaps which of the two comes first, hence the min and max below.
    double t1 = (bMin[axis] - (aMin[axis] + aLen[axis])) / u[axis];
    double t2 = (bMin[axis] + bLen[axis] - aMin[axis]) / u[axis];
    entry = std::max(entry, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  if (entry > exit) {
    return out;
  }
  double t = 0;
  // Goes on through only when that is shorter than backing out, and a tie backs out. Moving along
  // +x with a at 0..10 and b at 8..18, entry is -2 and exit 18, so t becomes -2.
  if (exit > 0 && (entry >= 0 || exit < -entry)) {
    t = exit;
  } else if (entry < 0) {
    t = entry;
  }
  if (t != 0) {
    out = {u[0] * t, u[1] * t, u[2] * t};
  }
  return out;
}

Xyz sweptExit(const Box& a, const Box& b, const Xyz& direction) {
  Xyz out;
  return sweptExit(a, b, direction, out);
}

double footprintOverlapArea(const Box& a, const Box& b) {
  return rangeOverlap(a.x, a.xd, b.x, b.xd) * rangeOverlap(a.y, a.yd, b.y, b.yd);
}

} // namespace vrw::world

namespace vrw::world {

// Many types share a number, so collisionOrder needs further keys. A type without a case gets 200
// and is dealt with after all those listed.
int typePriority(ItemType type) {
  switch (type) {
  case ItemType::stopAutowalk:
  case ItemType::portal:
  case ItemType::wall:
  case ItemType::blocker:
  case ItemType::doorLegs:
  case ItemType::sceneryPlayer:
  case ItemType::bubbles: return 5;
  case ItemType::switch_:
  case ItemType::button:
  case ItemType::mirror: return 10;
  case ItemType::doorFrame: return 15;
  case ItemType::ball: return 18;
  case ItemType::block:
  case ItemType::barrier:
  case ItemType::lamp:
  case ItemType::lightBeam:
  case ItemType::floor:
  case ItemType::hushPuppy:
  case ItemType::teleporter:
  case ItemType::portableTeleporter: return 20;
  case ItemType::lift:
  case ItemType::movingPlatform:
  case ItemType::pushableBlock:
  case ItemType::portableBlock:
  case ItemType::sceneryCrown:
  case ItemType::slidingBlock:
  case ItemType::spring: return 30;
  case ItemType::joystick:
  case ItemType::charles:
  case ItemType::conveyor: return 40;
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl: return 50;
  case ItemType::pickup: return 80;
  case ItemType::firedDoughnut: return 90;
  case ItemType::spikes: return 98;
  case ItemType::slidingDeadly:
  case ItemType::moveableDeadly:
  case ItemType::deadlyBlock:
  case ItemType::monster: return 100;
  default: return 200; // floatingText, particle, emitter, timer, soundEffect, outOfBounds
  }
}

std::vector<Item*> overlappingItems(const Item& item, const SpatialIndex& index) {
  std::vector<Item*> out;
  overlappingItems(item, index, out);
  return out;
}

namespace {

// The dot product of the movement with the item's corner that it meets first.
double leadingCornerDot(const Xyz& m, const Box& b) {
  // Moving towards +x meets the low face first, moving towards -x the high one. For m = (-1,0,0),
  // a box at x 5..7 gives -7 and one at 1..3 gives -3, so the smaller value is met first. A zero
  // component cancels its term, whichever face is picked.
  const double x = m.x > 0 ? b.x : b.x + b.xd;
  const double y = m.y > 0 ? b.y : b.y + b.yd;
  const double z = m.z > 0 ? b.z : b.z + b.zd;
  return m.x * x + m.y * y + m.z * z;
}

bool comesBefore(const Xyz& m, const Item& a, const Item& b) {
  const int pa = typePriority(a.type);
  const int pb = typePriority(b.type);
  if (pa != pb) {
    return pa < pb;
  }
  const double da = leadingCornerDot(m, a.state.box);
  const double db = leadingCornerDot(m, b.state.box);
  if (std::abs(da - db) >= epsilon) {
    return da < db;
  }
  return a.id < b.id;
}

} // namespace

void collisionOrder(const Xyz& movement, std::span<Item*> items) {
  // Insertion sort: stable, allocation-free, and well defined even though "within 0.0001" is
  // not a strict weak order. Touch lists are short.
  for (std::size_t i = 1; i < items.size(); ++i) {
    // Lifts one item out, shifts those it comes before one place right and drops it into the gap.
    // Priorities 20, 5, 10 become 5, 20, 10 and then 5, 10, 20.
    Item* moving = items[i];
    std::size_t j = i;
    for (; j > 0 && comesBefore(movement, *moving, *items[j - 1]); --j) {
      items[j] = items[j - 1];
    }
    items[j] = moving;
  }
}

} // namespace vrw::world
