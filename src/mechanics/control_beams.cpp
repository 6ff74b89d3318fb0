/*
 * Turns an active lamp into light in the room. Tracing follows one path per block layer, hopping
 * from the lamp to whatever blocks it and on from mirror to mirror, and yields a flat list of
 * straight segments without changing the room. Updating then lines that list up by position with
 * the beam items the lamp already has, reusing, adding or removing items to match. Those items
 * form a chain held by ids, from the lamp's `firstBeam` through each beam's `next`, so the links
 * must be rewritten whenever the number of segments changes.
 */
#include "mechanics/controls.hpp"

#include "mechanics/move_item.hpp"
#include "world/directions.hpp"
#include "world/item_tables.hpp"
#include "world/spatial_index.hpp"

#include <algorithm>

namespace vrw::mechanics {

using world::Axis;
using world::Box;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr double beamWidth = 8;
constexpr double beamReach = 2048;
constexpr double layerHeight = 12;
constexpr double beamRaise = 2;
// Mirrors set in a ring would send a beam round for ever; past this a path just stops.
constexpr int maxReflectionsPerPath = 64;

int cellAlong(double v) { return world::worldXToCellX(v); } // the same grid on x and y

// Fills one horizontal axis and leaves the other and z alone, so a complete box takes one call
// along the beam and one across it.
void setAlong(Box& box, Axis axis, double min, double extent) {
  if (axis == Axis::x) {
    box.x = min;
    box.xd = extent;
  } else {
    box.y = min;
    box.yd = extent;
  }
}

// Without an item the distance stays at the full reach, so a caller can use it as the segment
// length whether or not anything was hit.
struct Hit {
  const Item* item = nullptr;
  double distance = beamReach;
};

// The nearest item blocking a beam of the given cross-section that leaves `start` along `a` in
// the direction `s`, walking the index cells outward and stopping once a cell begins beyond
// the nearest hit.
Hit findHit(const world::SpatialIndex& index, const world::CellExtent& extent, const Item& source,
            Axis a, double s, double start, double low, double z) {
  const Axis p = world::otherAxis(a);
  const double high = low + beamWidth;
  const bool alongX = a == Axis::x;
  const int extentMinA = alongX ? extent.minCellX : extent.minCellY;
  const int extentMaxA = alongX ? extent.maxCellX : extent.maxCellY;
  // Clamping to the occupied cells spares the walk through empty ones. When the beam passes beside
  // everything, the first index ends up above the last and the inner loop does not run.
  const int pFirst = std::max(cellAlong(low), alongX ? extent.minCellY : extent.minCellX);
  const int pLast = std::min(cellAlong(high), alongX ? extent.maxCellY : extent.maxCellX);
  const int step = s > 0 ? 1 : -1;
  int first = cellAlong(start);
  int last = cellAlong(start + s * beamReach);
  if (step > 0) {
    first = std::max(first, extentMinA);
    last = std::min(last, extentMaxA);
  } else {
    first = std::min(first, extentMaxA);
    last = std::max(last, extentMinA);
  }

  Hit hit;
  for (int ca = first; step > 0 ? ca <= last : ca >= last; ca += step) {
    // This is the cell edge the beam meets first: the lower one going up the axis, the upper one
    // (`ca + 1`) going down. In the cell holding the start it is not ahead of the start, so the
    // break cannot trigger there.
    const double nearEdge = (step > 0 ? ca : ca + 1) * world::spatialCellSize;
    if (s * (nearEdge - start) > hit.distance) {
      break;
    }
    for (int cp = pFirst; cp <= pLast; ++cp) {
      const auto cell =
          alongX ? index.getCellByCellCoords(ca, cp) : index.getCellByCellCoords(cp, ca);
      if (!cell) {
        continue;
      }
      for (const Item* item : *cell) {
        if (item == &source || item->type == ItemType::lightBeam || !isSolidAlone(*item)) {
          continue;
        }
        const Box& b = item->state.box;
        // The comparisons are strict, so a box that only touches the beam's side lets it by. With
        // `low` 4 the beam covers 4 to 12, and an item ending at 4 or beginning at 12 does not
        // block it.
        if (!(world::minAlong(b, p) < high && world::maxAlong(b, p) > low) ||
            !(b.z < z + beamWidth && b.z + b.zd > z)) {
          continue;
        }
        const double nearFace = s > 0 ? world::minAlong(b, a) : world::maxAlong(b, a);
        const double farFace = s > 0 ? world::maxAlong(b, a) : world::minAlong(b, a);
        if (s * (farFace - start) <= 0) {
          continue; // wholly behind the start
        }
        // An item that already reaches across the start gives zero instead of a negative distance;
        // it still counts as the hit.
        const double distance = std::max(0.0, s * (nearFace - start));
        // The second test admits a first hit at exactly full reach: at 2048 the plain `<` fails
        // against the initial distance, yet the item still blocks. At equal distances the item
        // found first stays.
        if (distance < hit.distance || (!hit.item && distance <= beamReach)) {
          hit = {item, distance};
        }
      }
    }
  }
  return hit;
}

// The new direction when the hit mirrors the beam: it must cover the beam's whole section.
std::optional<Xyz> reflection(const Item& hit, Axis p, double low, double z, const Xyz& d) {
  const auto* mirror = hit.stateIf<world::MirrorState>();
  if (hit.type != ItemType::mirror || !mirror) {
    return std::nullopt;
  }
  const Box& b = hit.state.box;
  if (!(world::minAlong(b, p) <= low && world::maxAlong(b, p) >= low + beamWidth && b.z <= z &&
        b.z + b.zd >= z + beamWidth)) {
    return std::nullopt;
  }
  // The two orientations are the two diagonals: a beam going (1, 0) leaves "awayLeft" as (0, 1)
  // and "awayRight" as (0, -1).
  if (mirror->orientation == "awayLeft") {
    return Xyz{d.y, d.x, d.z};
  }
  if (mirror->orientation == "awayRight") {
    return Xyz{-d.y, -d.x, d.z};
  }
  return std::nullopt;
}

// Each leg leaves a face of its source, centred across it, so after a mirror the beam is recentred
// on that mirror and not continued from the point it struck. The height never changes along a
// path.
void tracePath(const Room& room, const Item& lamp, Xyz d, double z, std::vector<BeamSegment>& out) {
  const world::SpatialIndex& index = world::spatialIndexOf(room);
  const auto extent = index.getOccupiedCuboidCellExtent();
  const Item* source = &lamp;
  for (int reflections = 0;;) {
    if (d.x == 0 && d.y == 0) {
      return;
    }
    const Axis a = world::majorAxis(d);
    const Axis p = world::otherAxis(a);
    const double s = world::component(d, a) > 0 ? 1 : -1;
    const Box& from = source->state.box;
    // For a source 16 wide whose near side is at 32, this gives 32 + (16 - 8) / 2 = 36, and the
    // beam covers 36 to 44.
    const double low = world::minAlong(from, p) + (world::extentAlong(from, p) - beamWidth) / 2;
    const double start = s > 0 ? world::maxAlong(from, a) : world::minAlong(from, a);

    const Hit hit = extent ? findHit(index, *extent, *source, a, s, start, low, z) : Hit{};
    const std::optional<Xyz> next = hit.item ? reflection(*hit.item, p, low, z, d) : std::nullopt;
    // A blocker touching the source leaves no gap to light, so no segment is made, but a mirror
    // there still turns the path.
    if (hit.distance > 0) {
      BeamSegment& segment = out.emplace_back();
      segment.box = {0, 0, z, 0, 0, beamWidth};
      // A box is stored by its lower corner. Going down the axis from 100 with a hit 30 away, it
      // must begin at 70 and extend 30.
      setAlong(segment.box, a, s > 0 ? start : start - hit.distance, hit.distance);
      setAlong(segment.box, p, low, beamWidth);
      segment.direction = d;
      if (next) {
        // The sign of the cross product tells the side of the turn: (1, 0) to (0, 1) gives 1 and
        // "reflect-left", (1, 0) to (0, -1) gives -1 and "reflect-right".
        segment.end = d.x * next->y - d.y * next->x > 0 ? "reflect-left" : "reflect-right";
      } else {
        segment.end = hit.item ? "terminus" : "none";
      }
    }
    if (!next || ++reflections > maxReflectionsPerPath) {
      return;
    }
    // `findHit` skips its source; otherwise the mirror could block the very beam it sends out.
    source = hit.item;
    d = *next;
  }
}

// With "lb" and "lb1" taken the answer is "lb2". Gaps left by removed beams are filled again.
std::string firstFreeBeamId(const Room& room) {
  std::string id = "lb";
  for (int n = 1; room.items.contains(id); ++n) {
    id = "lb" + std::to_string(n);
  }
  return id;
}

} // namespace

void traceLampBeams(const Room& room, const Item& lamp, std::vector<BeamSegment>& out) {
  // Clearing comes before the early return, so a lamp that is off yields an empty list and its
  // update removes the beams it had.
  out.clear();
  const auto* state = lamp.stateIf<world::LampState>();
  const auto* config = lamp.configIf<world::LampConfig>();
  if (!state || !config || !state->activated) {
    return;
  }
  const double layers = world::timesOf(lamp.config).z.value_or(1);
  // Layer 0 is traced 2 above the lamp's base and layer 1 at 12 + 2 = 14 above it.
  for (int i = 0; i < layers; ++i) {
    tracePath(room, lamp, config->direction, lamp.state.box.z + layerHeight * i + beamRaise, out);
  }
}

void updateLightBeams(Room& room, Item& lamp) {
  auto* lampState = lamp.stateIf<world::LampState>();
  if (!lampState) {
    return;
  }
  // Every lamp retraces every step: the buffers stay warm between calls.
  thread_local std::vector<BeamSegment> segments;
  thread_local std::vector<Item*> chain;
  thread_local std::vector<Item*> kept;
  traceLampBeams(room, lamp, segments);

  chain.clear();
  for (const std::optional<std::string>* link = &lampState->firstBeam; *link;) {
    Item* beam = room.items.find(**link);
    // A broken link ends the chain early. The search for a repeat stops a loop of links from
    // running for ever and keeps one item from serving two segments.
    if (!beam || beam->type != ItemType::lightBeam || !beam->stateIf<world::LightBeamState>() ||
        std::find(chain.begin(), chain.end(), beam) != chain.end()) {
      break;
    }
    chain.push_back(beam);
    link = &beam->stateAs<world::LightBeamState>().next;
  }

  kept.clear();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const BeamSegment& segment = segments[i];
    if (i < chain.size()) {
      Item& beam = *chain[i];
      if (auto* config = beam.configIf<world::LightBeamConfig>()) {
        config->direction = segment.direction;
      }
      beam.stateAs<world::LightBeamState>().end = segment.end;
      // An unchanged box skips the room's bookkeeping, the usual case while nothing near the beam
      // moves.
      if (!(beam.state.box == segment.box)) {
        world::setItemBox(room, beam, segment.box);
      }
      kept.push_back(&beam);
      continue;
    }
    Item beam;
    beam.id = firstFreeBeamId(room);
    beam.type = ItemType::lightBeam;
    beam.config = world::LightBeamConfig{segment.direction, lamp.id};
    beam.state = world::initialState(ItemType::lightBeam, beam.id, beam.config, segment.box);
    beam.stateAs<world::LightBeamState>().end = segment.end;
    world::applyShadowFields(beam);
    // Adding the beam at once lets the next id search see it. The pointers in `kept` are used
    // after this loop, so adding must not move items already in the room.
    kept.push_back(&world::addItemToRoom(room, std::move(beam)));
  }

  if (kept.empty()) {
    lampState->firstBeam.reset();
  } else {
    lampState->firstBeam = kept.front()->id;
  }
  // All links are rewritten before the surplus goes. When five beams shrink to three, the third
  // loses its `next` and so no longer names the fourth, which is removed below.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto& next = kept[i]->stateAs<world::LightBeamState>().next;
    if (i + 1 < kept.size()) {
      next = kept[i + 1]->id;
    } else {
      next.reset();
    }
  }
  for (std::size_t i = segments.size(); i < chain.size(); ++i) {
    const std::string id = chain[i]->id;
    world::removeItemFromRoom(room, id);
  }
}

} // namespace vrw::mechanics
