// The sweep over screen projections, the pairwise depth rule and the room's drawing order.
#include "render/draw_order.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vrw::render {

using world::Box;
using world::CameraAngle;
using world::Item;

namespace {

// An axis-aligned box as its two corners.
struct Corners {
  double x0, y0, z0, x1, y1, z1;
};

Corners cornersOf(const Box& b) { return {b.x, b.y, b.z, b.x + b.xd, b.y + b.yd, b.z + b.zd}; }

// A render box replaces the item's size and shifts its origin: an item at x 10 with offset 2 and
// size 5 sorts as 12 to 17. hasRenderBox tells the caller which kind was used.
Corners sortingCorners(const Item& item, const RenderBoxes& boxes, bool& hasRenderBox) {
  const Box& b = item.state.box;
  const auto found = boxes.find(&item);
  hasRenderBox = found != boxes.end();
  if (!hasRenderBox) {
    return cornersOf(b);
  }
  const RenderBox& r = found->second;
  return cornersOf(
      {b.x + r.offset.x, b.y + r.offset.y, b.z + r.offset.z, r.size.x, r.size.y, r.size.z});
}

// k·[lo, hi] as a range.
struct Range {
  double lo, hi;
};
Range scaled(double k, double lo, double hi) {
  // A negative factor swaps the ends so that lo stays the smaller: -1 times [2, 5] is [-5, -2].
  return k > 0 ? Range{k * lo, k * hi} : Range{k * hi, k * lo};
}

// Each projection leaves out the axis it is named after. The extremes of its two terms can simply
// be added, because a box's coordinates vary independently. At angle (1, 0), a box from the origin
// with sizes 10, 5, 8 gives -10 to 5 for z, -13 to 0 for x and -18 to 0 for y.
void project(const Corners& c, const CameraAngle& angle, AxesProjections& out) {
  const double f = angle.y - angle.x;
  const double p = angle.x + angle.y;
  const double m = -p;
  const Range fx = scaled(f, c.x0, c.x1);
  const Range py = scaled(p, c.y0, c.y1);
  out.zAxisProjectionMin = fx.lo + py.lo;
  out.zAxisProjectionMax = fx.hi + py.hi;
  const Range fz = scaled(f, c.z0, c.z1);
  out.xAxisProjectionMin = -c.y1 + fz.lo;
  out.xAxisProjectionMax = -c.y0 + fz.hi;
  const Range mz = scaled(m, c.z0, c.z1);
  out.yAxisProjectionMin = -c.x1 + mz.lo;
  out.yAxisProjectionMax = -c.x0 + mz.hi;
}

// Pictures touching within the allowance may still need an order.
constexpr double pairAllowance = 0.1;

bool overlapsAllowing(double aMin, double aMax, double bMin, double bMax) {
  return aMin <= bMax + pairAllowance && bMin <= aMax + pairAllowance;
}

} // namespace

struct DrawOrderBroadPhase::Impl {
  // The quarter angle decides which items are sortable; the geometry angle is the one the
  // projections and depth rules are worked out with.
  CameraAngle quarter{1, 0};
  CameraAngle geometry{1, 0};
  std::vector<const Item*> items;           // the sortable items, in the order given
  std::vector<AxesProjections> projections; // by item index
  PointerIndex<Item> indexByItem;
  // Endpoint 2i starts item i's screen-x range, 2i + 1 ends it; kept in last frame's order.
  std::vector<std::uint32_t> endpoints;
  std::vector<double> endpointValues; // by endpoint id
  // Indices of the items whose screen-x range is open at the current point of the sweep.
  std::vector<std::uint32_t> active;
  std::vector<std::pair<const Item*, const Item*>> pairs;
  // Two alternating records for items the last update did not see, so that a comparison can
  // hold both items' projections without allocating.
  mutable AxesProjections spare[2];
  mutable int nextSpare = 0;

  bool keepSortable(const std::vector<const Item*>& given);
  void rebuild();
  bool before(std::uint32_t a, std::uint32_t b) const {
    const double va = endpointValues[a];
    const double vb = endpointValues[b];
    if (va != vb) {
      return va < vb;
    }
    const bool aStart = (a & 1) == 0;
    const bool bStart = (b & 1) == 0;
    if (aStart != bStart) {
      // At equal values a start comes before an end, so ranges that meet exactly are still open
      // together and get compared.
      return aStart;
    }
    return a < b; // a total order: both sorts agree on ties
  }
  void sortEndpoints(bool rebuilt);
  void sweep();
  // Null for an item that was not among the sortable ones at the last update.
  const AxesProjections* find(const Item& item) const {
    const auto index = indexByItem.find(&item);
    return index ? &projections[*index] : nullptr;
  }
};

// Overwrites the kept list in place while comparing it with the new one, so an unchanged frame
// reports false and the index and endpoint order can stay. A different item, order or length
// reports true.
bool DrawOrderBroadPhase::Impl::keepSortable(const std::vector<const Item*>& given) {
  std::size_t n = 0;
  bool changed = false;
  for (const Item* item : given) {
    if (!isSortable(*item, quarter)) {
      continue;
    }
    if (n < items.size()) {
      if (items[n] != item) {
        items[n] = item;
        changed = true;
      }
    } else {
      items.push_back(item);
      changed = true;
    }
    ++n;
  }
  if (n != items.size()) {
    items.resize(n);
    changed = true;
  }
  return changed;
}

// Endpoint ids are built from item indices (item 3 owns 6 and 7), so they and the lookup lose
// their meaning whenever the item list changes.
void DrawOrderBroadPhase::Impl::rebuild() {
  const auto n = static_cast<std::uint32_t>(items.size());
  endpoints.resize(2 * std::size_t{n});
  for (std::uint32_t e = 0; e < 2 * n; ++e) {
    endpoints[e] = e;
  }
  indexByItem.assign(items);
}

void DrawOrderBroadPhase::Impl::sortEndpoints(bool rebuilt) {
  const auto less = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
  // After a rebuild the endpoints are in no useful order, where the insertion sort below could
  // take quadratic time.
  if (rebuilt) {
    std::make_heap(endpoints.begin(), endpoints.end(), less);
    std::sort_heap(endpoints.begin(), endpoints.end(), less);
    return;
  }
  // Items move little between frames: last frame's order is nearly sorted already.
  for (std::size_t i = 1; i < endpoints.size(); ++i) {
    const std::uint32_t e = endpoints[i];
    std::size_t j = i;
    while (j > 0 && before(e, endpoints[j - 1])) {
      endpoints[j] = endpoints[j - 1];
      --j;
    }
    endpoints[j] = e;
  }
}

// Walks the endpoints from left to right. An item that starts is tested against those still open,
// so each pair turns up at most once, with the later starter first.
void DrawOrderBroadPhase::Impl::sweep() {
  pairs.clear();
  active.clear();
  for (const std::uint32_t e : endpoints) {
    const std::uint32_t i = e >> 1;
    if (e & 1) {
      // Erasing in place, not swapping with the last, keeps the open items in starting order and
      // so fixes the order of the pairs.
      active.erase(std::find(active.begin(), active.end(), i));
      continue;
    }
    const AxesProjections& a = projections[i];
    for (const std::uint32_t j : active) {
      const AxesProjections& b = projections[j];
      // The sweep has already established the screen-x overlap; only the other two projections are
      // left to test.
      if (overlapsAllowing(a.xAxisProjectionMin, a.xAxisProjectionMax, b.xAxisProjectionMin,
                           b.xAxisProjectionMax) &&
          overlapsAllowing(a.yAxisProjectionMin, a.yAxisProjectionMax, b.yAxisProjectionMin,
                           b.yAxisProjectionMax)) {
        pairs.emplace_back(items[i], items[j]);
      }
    }
    active.push_back(i);
  }
}

DrawOrderBroadPhase::DrawOrderBroadPhase() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
DrawOrderBroadPhase::~DrawOrderBroadPhase() = default;

const CameraAngle& DrawOrderBroadPhase::quarterAngle() const { return impl_->quarter; }
// Which items are kept changes only at the next updateManyItems, while compareDepth reads the new
// angle at once.
void DrawOrderBroadPhase::setQuarterAngle(const CameraAngle& quarter) { impl_->quarter = quarter; }
const CameraAngle& DrawOrderBroadPhase::geometryAngle() const { return impl_->geometry; }

void DrawOrderBroadPhase::updateManyItems(const std::vector<const Item*>& items,
                                          const RenderBoxes& boxes,
                                          const CameraAngle& cameraAngle) {
  Impl& s = *impl_;
  s.geometry = cameraAngle;
  // The steps build on each other: the item list settles the indices, the projections supply the
  // endpoint values, the sort orders them, and the sweep relies on that order.
  const bool rebuilt = s.keepSortable(items);
  if (rebuilt) {
    s.rebuild();
  }
  const std::size_t n = s.items.size();
  s.projections.resize(n);
  s.endpointValues.resize(2 * n);
  bool hasRenderBox = false;
  for (std::size_t i = 0; i < n; ++i) {
    AxesProjections& p = s.projections[i];
    project(sortingCorners(*s.items[i], boxes, hasRenderBox), cameraAngle, p);
    s.endpointValues[2 * i] = p.zAxisProjectionMin;
    // Widening just the end is enough for a pair: a range from 0 to 1 closes at 1.1 and still
    // meets one that starts at 1.05.
    s.endpointValues[2 * i + 1] = p.zAxisProjectionMax + pairAllowance;
  }
  s.sortEndpoints(rebuilt);
  s.sweep();
}

const std::vector<std::pair<const Item*, const Item*>>&
DrawOrderBroadPhase::candidatePairs() const {
  return impl_->pairs;
}

// An item the last update did not keep is projected on demand from its own box, without any render
// box. Such a result lives in one of two spare records, so a third unknown item overwrites the
// first. The records are shared state even though the method is const, so calls from several
// threads would clash.
const AxesProjections& DrawOrderBroadPhase::getItemAxesProjections(const Item& item) const {
  if (const AxesProjections* known = impl_->find(item)) {
    return *known;
  }
  AxesProjections& spare = impl_->spare[impl_->nextSpare];
  impl_->nextSpare ^= 1;
  project(cornersOf(item.state.box), impl_->geometry, spare);
  return spare;
}

// ---- deciding a pair

namespace {

// A positive tolerance shrinks the ranges, so mere contact is no overlap; the negative one widens
// them, so contact and small gaps count.
constexpr double overlapTolerance = 0.00001;
constexpr double touching = -0.1;
constexpr double edgeTolerance = 0.0001;

bool overlap(double aMin, double aMax, double bMin, double bMax, double t) {
  return bMax - t > aMin && bMin < aMax - t;
}

// Which of two boxes is in front along one world axis; weight k says which way is nearer.
int axisOrder(double pMin, double pMax, double qMin, double qMax, double k) {
  const bool pFirst = pMax <= qMin;
  const bool qFirst = qMax <= pMin;
  // Both hold only for two boxes without thickness at the same coordinate; the first is then taken
  // as the nearer.
  if (pFirst && qFirst) {
    return 1;
  }
  if (pFirst) {
    return k > 0 ? 1 : -1;
  }
  if (qFirst) {
    return k > 0 ? -1 : 1;
  }
  return 0;
}

// Returns 1 when p is in front, -1 when q is, and 0 when no tested axis separates them. The
// horizontal axis favoured by the angle is tried first, and height only when neither horizontal
// axis decides. At angle (1, 0), p at x 0 to 4 and q at x 4 to 8 give 1. An axis whose weight is 0
// is skipped, as it says nothing about nearness.
int boxRule(const Corners& p, const Corners& q, const CameraAngle& angle) {
  const double sum = angle.x + angle.y;
  const double diff = angle.x - angle.y;
  const bool xFirst = std::abs(angle.x) >= std::abs(angle.y);
  int r = 0;
  if (xFirst && sum != 0) {
    r = axisOrder(p.x0, p.x1, q.x0, q.x1, sum);
  }
  if (r == 0 && diff != 0) {
    r = axisOrder(p.y0, p.y1, q.y0, q.y1, diff);
  }
  if (r == 0 && !xFirst && sum != 0) {
    r = axisOrder(p.x0, p.x1, q.x0, q.x1, sum);
  }
  if (r != 0) {
    return r;
  }
  // The lower box is behind. Contact counts as separate, so a box resting on another is in front
  // of it.
  if (p.z1 <= q.z0) {
    return -1;
  }
  if (q.z1 <= p.z0) {
    return 1;
  }
  return 0;
}

// A box in coordinates rotated by the geometry angle: u = c·x − s·y, w = s·x + c·y.
struct Rotated {
  double u0, u1, w0, w1, z0, z1;
};

// Gives the ranges that enclose the turned box. At angle (0, 1), x 0 to 4 and y 1 to 3 become u -3
// to -1 and w 0 to 4.
Rotated rotated(const Corners& b, const CameraAngle& angle) {
  const double c = angle.x;
  const double s = angle.y;
  const Range cx = scaled(c, b.x0, b.x1);
  const Range sx = scaled(s, b.x0, b.x1);
  const Range cy = scaled(c, b.y0, b.y1);
  const Range nsy = scaled(-s, b.y0, b.y1);
  return {cx.lo + nsy.lo, cx.hi + nsy.hi, sx.lo + cy.lo, sx.hi + cy.hi, b.z0, b.z1};
}

// Negative when there is a gap between the ranges.
double overlapLength(double aLo, double aHi, double bLo, double bHi) {
  return std::min(aHi, bHi) - std::max(aLo, bLo);
}

double heightOrder(const Rotated& p, const Rotated& q, double otherwise) {
  // A box that lies wholly above the other, within the tolerance, is in front; the caller's
  // fallback decides when neither does.
  if (p.z0 >= q.z1 - edgeTolerance) {
    return 1;
  }
  if (q.z0 >= p.z1 - edgeTolerance) {
    return -1;
  }
  return otherwise;
}

// Pictures that only touch along one edge of their outlines.
double touchingEdgeRule(const Corners& pc, const Corners& qc, const CameraAngle& angle,
                        bool caseTwo) {
  const Rotated p = rotated(pc, angle);
  const Rotated q = rotated(qc, angle);
  // Chooses the horizontal axis across which the two outlines meet: w in this branch, u in the one
  // after it.
  const bool same = caseTwo == (std::abs(angle.x) >= std::abs(angle.y));
  if (same) {
    const bool front = (-p.w1 - p.z1) > (-q.w1 - q.z1);
    const double a = front ? p.w1 : p.w0;
    const double b = front ? q.w0 : q.w1;
    // Compares the stretches of the shared edge that each box covers; boxes meeting at no more
    // than a point need no order. At angle (1, 0), take cubes of size 4 at (0, 0, 0) and (0, 4,
    // 4): both cover 0 to 4, and as the second starts where the first ends in height, the result
    // is -1, the first behind.
    if (overlapLength(a - p.u1, a - p.u0, b - q.u1, b - q.u0) < edgeTolerance) {
      return 0;
    }
    return heightOrder(p, q, (q.w0 - q.z0) - (p.w0 - p.z0));
  }
  const bool front = (-p.u1 - p.z1) > (-q.u1 - q.z1);
  const double a = front ? p.u1 : p.u0;
  const double b = front ? q.u0 : q.u1;
  if (overlapLength(p.w0 - a, p.w1 - a, q.w0 - b, q.w1 - b) < edgeTolerance) {
    return 0;
  }
  return heightOrder(p, q, (q.u0 - q.z0) - (p.u0 - p.z0));
}

// The shortest way out of an overlap, signed towards the viewer.
double shorterExit(double pLo, double pHi, double qLo, double qHi) {
  // For p 0 to 5 and q 4 to 10 the ways out are 1 and 10, giving 1; with the boxes exchanged the
  // result is -1.
  const double t = pHi - qLo;
  const double o = qHi - pLo;
  return std::abs(t) < std::abs(o) ? t : -o;
}

// Last resort for boxes that run into each other: the axis with the smallest overlap decides.
// Height is negated because there the higher box is in front, and it also wins ties.
double penetrationRule(const Corners& pc, const Corners& qc, const CameraAngle& angle) {
  const Rotated p = rotated(pc, angle);
  const Rotated q = rotated(qc, angle);
  const double du = shorterExit(p.u0, p.u1, q.u0, q.u1);
  const double dw = shorterExit(p.w0, p.w1, q.w0, q.w1);
  const double dz = -shorterExit(p.z0, p.z1, q.z0, q.z1);
  if (std::abs(du) < std::abs(dw) && std::abs(du) < std::abs(dz)) {
    return du;
  }
  return std::abs(dw) < std::abs(dz) ? dw : dz;
}

} // namespace

// Positive means a is in front of b, negative behind, and 0 that no order is needed. Only the sign
// matters to updateZEdges, as the size varies with the rule that decided.
double compareDepth(const Item& a, const Item& b, const DrawOrderBroadPhase& broadPhase,
                    const RenderBoxes& boxes) {
  const CameraAngle& quarter = broadPhase.quarterAngle();
  if (!isSortable(a, quarter) || !isSortable(b, quarter)) {
    return 0;
  }
  const AxesProjections& pa = broadPhase.getItemAxesProjections(a);
  const AxesProjections& pb = broadPhase.getItemAxesProjections(b);
  const auto along = [&](double AxesProjections::*lo, double AxesProjections::*hi, double t) {
    return overlap(pa.*lo, pa.*hi, pb.*lo, pb.*hi, t);
  };
  using P = AxesProjections;
  // Stricter than the sweep, which lets pairs through with a small gap: pictures that only touch
  // side by side on the screen need no order.
  const bool zOverlaps = along(&P::zAxisProjectionMin, &P::zAxisProjectionMax, overlapTolerance);
  if (!zOverlaps) {
    return 0;
  }
  const bool xOverlaps = along(&P::xAxisProjectionMin, &P::xAxisProjectionMax, overlapTolerance);
  const bool yOverlaps = along(&P::yAxisProjectionMin, &P::yAxisProjectionMax, overlapTolerance);
  // The wider test also passes for ranges that overlap, so the order of the branches below
  // matters.
  const bool xTouches = along(&P::xAxisProjectionMin, &P::xAxisProjectionMax, touching);
  const bool yTouches = along(&P::yAxisProjectionMin, &P::yAxisProjectionMax, touching);

  const CameraAngle& angle = broadPhase.geometryAngle();
  bool aHasRenderBox = false;
  bool bHasRenderBox = false;
  const Corners p = sortingCorners(a, boxes, aHasRenderBox);
  const Corners q = sortingCorners(b, boxes, bHasRenderBox);
  if (xOverlaps && yOverlaps) {
    if (const int r = boxRule(p, q, angle); r != 0) {
      return r;
    }
    // Render boxes can run into each other where the items' own boxes do not, so the own boxes are
    // asked before falling back to penetration.
    if (aHasRenderBox || bHasRenderBox) {
      if (const int r = boxRule(cornersOf(a.state.box), cornersOf(b.state.box), angle); r != 0) {
        return r;
      }
    }
    return penetrationRule(p, q, angle);
  }
  if (yOverlaps && xTouches) {
    return touchingEdgeRule(p, q, angle, true);
  }
  if (xOverlaps && yTouches) {
    return touchingEdgeRule(p, q, angle, false);
  }
  return 0;
}

// ---- the room's order

void updateZEdges(DirectedGraph& graph, const world::Room& room,
                  const std::vector<const Item*>& drawnItems, const DrawOrderBroadPhase& broadPhase,
                  const RenderBoxes& boxes) {
  try {
    const CameraAngle& quarter = broadPhase.quarterAngle();
    // The nodes must be in place before any edge. addEdge throws for an item left out here, so the
    // pairs that get an order must consist of items this filter keeps.
    graph.beginRebuildKeeping(drawnItems, [&](const Item* item) {
      return item->type != world::ItemType::timer && isSortable(*item, quarter);
    });
    broadPhase.forEachCandidatePair([&](const Item& a, const Item& b) {
      const double r = compareDepth(a, b, broadPhase, boxes);
      // Edges run from the item behind to the one in front, since the sort puts sources first and
      // what is drawn later covers what came before.
      if (r > 0) {
        graph.addEdge(&b, &a);
      } else if (r < 0) {
        graph.addEdge(&a, &b);
      }
    });
    graph.finalise();
  } catch (...) {
    // Passes the failure on with the room's id added.
    core::rethrowWithContext("error updating Z edges in room \"" + room.id + "\"");
  }
}

// Sorted items take their position as depth, so three of them get 0, 1 and 2; items with a fixed
// index follow with that value. The list itself is not ordered by depth, and an item with a fixed
// index must not also be in sorted, or it would be listed twice.
void drawLayers(const std::vector<const Item*>& sorted, const std::vector<const Item*>& drawnItems,
                std::vector<DrawLayer>& out) {
  out.clear();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    out.push_back({sorted[i], static_cast<double>(i)});
  }
  for (const Item* item : drawnItems) {
    if (item->type != world::ItemType::timer && item->fixedZIndex) {
      out.push_back({item, *item->fixedZIndex});
    }
  }
}

} // namespace vrw::render
