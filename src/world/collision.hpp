#pragma once

// Pure geometric questions about boxes that the movement resolver, standing and the touch
// handlers share. Each vector answer also has a form that writes into the caller's vector.
#include "world/geometry.hpp"
#include "world/item.hpp"
#include "world/spatial_index.hpp"

#include <span>
#include <vector>

namespace vrw::world {

// Strict on all three axes: shared faces, edges and corners do not overlap, and a box of zero
// extent on an axis overlaps only when it lies strictly inside the other's range there.
bool boxesOverlap(const Box& a, const Box& b);

// The shortest single-axis move of `a` that ends its overlap with `b`; vertical separation wins
// unless a horizontal one is less than half as long.
Xyz& separationVector(const Box& a, const Box& b, Xyz& out);
Xyz separationVector(const Box& a, const Box& b);

// The same in the horizontal plane (z of the answer is 0).
Xyz& separationVectorXY(const Box& a, const Box& b, Xyz& out);
Xyz separationVectorXY(const Box& a, const Box& b);

// The displacement along `direction` that ends the overlap of `a` with `b`: on through when
// that is shorter or the only way, else back out; zero when there is nothing to end.
Xyz& sweptExit(const Box& a, const Box& b, const Xyz& direction, Xyz& out);
Xyz sweptExit(const Box& a, const Box& b, const Xyz& direction);

// Overlap of the x ranges times overlap of the y ranges, each clamped at zero.
double footprintOverlapArea(const Box& a, const Box& b);

// Lower numbers are dealt with first when one movement touches several items, and win when an
// item could stand on several.
int typePriority(ItemType type);

inline bool itemsOverlap(const Item& a, const Item& b) {
  return boxesOverlap(a.state.box, b.state.box);
}

// The items of the item's neighbourhood that pass the filter and overlap it, in the index's
// order. Clears `out` and reuses its capacity.
template <class Filter>
std::vector<Item*>& overlappingItems(const Item& item, const SpatialIndex& index,
                                     std::vector<Item*>& out, Filter&& filter) {
  index.getItemCuboidNeighbourhood(item, out);
  std::erase_if(out, [&](Item* other) { return !itemsOverlap(item, *other) || !filter(*other); });
  return out;
}
inline std::vector<Item*>& overlappingItems(const Item& item, const SpatialIndex& index,
                                            std::vector<Item*>& out) {
  return overlappingItems(item, index, out, [](const Item&) { return true; });
}
std::vector<Item*> overlappingItems(const Item& item, const SpatialIndex& index);

// The first overlapping item that passes the filter, or null; allocates nothing.
template <class Filter>
Item* anyOverlappingItem(const Item& item, const SpatialIndex& index, Filter&& filter) {
  Item* found = nullptr;
  index.forEachCandidate(item.state.box, &item, [&](Item& other) {
    if (itemsOverlap(item, other) && filter(other)) {
      found = &other;
    }
    return found != nullptr;
  });
  return found;
}

// Sorts in place, stably and without allocating: by type priority; then the item met first
// along the movement; then (within 0.0001) by id.
void collisionOrder(const Xyz& movement, std::span<Item*> items);

} // namespace vrw::world
