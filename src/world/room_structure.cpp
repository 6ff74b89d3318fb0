/*
 * Indexes the walls, doors and floors of a room by block position and turns them into world-unit
 * boxes: door frames and portals, wall and floor boxes, corner shadow blockers, and exits through
 * floor or ceiling. A RoomStructure is built first from the room's JSON, and the geometry
 * functions then query it, so doors look up the floor beneath them, floors look up the doors
 * beside them, and corners look up both walls and doors. Input positions are in blocks and are
 * scaled just before a box is made. Malformed directions and sub-room data end in an error naming
 * the item or room.
 */
#include "world/room_structure.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vrw::world {

Direction structureDirection(const std::string& id, const JsonItem& item) {
  const auto it = item.config.find("direction");
  if (it != item.config.end() && it->is_string()) {
    const auto d = directionFromName(it->get_ref<const std::string&>());
    // A readable name is not enough: one outside the orthogonal directions falls through to the
    // same error as a missing direction.
    if (d && std::find(orthogonalDirections.begin(), orthogonalDirections.end(), *d) !=
                 orthogonalDirections.end()) {
      return *d;
    }
  }
  throw core::Error(item.type + " " + id + " has no direction among away, towards, left, right");
}

namespace {

// Reads one axis of `times` leniently: a missing object, a missing axis or a value that is not a
// number all count as one block, so no caller has to handle a failure.
double timesAlong(const nlohmann::json& config, const char* axis) {
  const auto times = config.find("times");
  if (times == config.end() || !times->is_object()) {
    return 1;
  }
  const auto v = times->find(axis);
  return v != times->end() && v->is_number() ? v->get<double>() : 1;
}

} // namespace

// The slots keep pointers to the ids and items inside `room`, not copies, so the room must outlive
// this object and its items must stay in place meanwhile. Items of other types are left out.
RoomStructure::RoomStructure(const RoomJson& room) {
  for (const auto& [id, item] : room.items) {
    if (item.type == "wall") {
      put(walls_, {&id, &item, structureDirection(id, item)});
    } else if (item.type == "door") {
      put(doors_, {&id, &item, structureDirection(id, item)});
    } else if (item.type == "floor") {
      floors_.push_back({&id, &item, Direction::up});
    }
  }
}

// Positions match by exact equality of x and y, and z plays no part. Each position gets one slot,
// which holds at most one item per direction, and find relies on that.
void RoomStructure::put(std::vector<Slot>& slots, const StructureItem& item) {
  const Xyz& p = item.item->position;
  for (Slot& slot : slots) {
    if (slot.x == p.x && slot.y == p.y) {
      for (StructureItem& existing : slot.items) {
        if (existing.direction == item.direction) {
          existing = item;
          return;
        }
      }
      slot.items.push_back(item);
      return;
    }
  }
  slots.push_back({p.x, p.y, {item}});
}

const StructureItem* RoomStructure::find(const std::vector<Slot>& slots, double x, double y,
                                         Direction d) {
  for (const Slot& slot : slots) {
    if (slot.x == x && slot.y == y) {
      for (const StructureItem& item : slot.items) {
        if (item.direction == d) {
          return &item;
        }
      }
      // A position has a single slot, so once it is found without the direction no later slot can
      // match.
      return nullptr;
    }
  }
  return nullptr;
}

const StructureItem* RoomStructure::doorAt(double x, double y, Direction d) const {
  return find(doors_, x, y, d);
}

const StructureItem* RoomStructure::wallAt(double x, double y, Direction d) const {
  return find(walls_, x, y, d);
}

void RoomStructure::forEachDoor(const std::function<void(const StructureItem&)>& f) const {
  for (const Slot& slot : doors_) {
    for (const StructureItem& item : slot.items) {
      f(item);
    }
  }
}

void RoomStructure::forEachWall(const std::function<void(const StructureItem&)>& f) const {
  for (const Slot& slot : walls_) {
    for (const StructureItem& item : slot.items) {
      f(item);
    }
  }
}

Xy floorTimes(const JsonItem& floor) {
  return {timesAlong(floor.config, "x"), timesAlong(floor.config, "y")};
}

// A tiles array wins over `times`, even when both are present. With neither, timesAlong gives 1.
double wallLength(const JsonItem& wall, Direction d) {
  const auto tiles = wall.config.find("tiles");
  if (tiles != wall.config.end() && tiles->is_array()) {
    return static_cast<double>(tiles->size());
  }
  return timesAlong(wall.config, perpendicularAxis(d) == Axis::x ? "x" : "y");
}

} // namespace vrw::world

namespace vrw::world {

namespace {

Xyz toWorld(const Xyz& blocks) { return elementWiseProduct(blocks, blockSize); }

// A box at `position` with extents `a` along `along`, `b` along the other horizontal axis.
Box boxAlong(const Xyz& position, Axis along, double a, double b, double zd) {
  // The horizontal extents start at zero because which of x and y receives `a` depends on the
  // running axis, settled in the next two lines.
  Box box = boxFromPositionAndSize(position, {0, 0, zd});
  box.xd = along == Axis::x ? a : b;
  box.yd = along == Axis::x ? b : a;
  return box;
}

Xyz shifted(Xyz v, Axis axis, double by) {
  component(v, axis) += by;
  return v;
}

bool isNearSide(Direction d) { return d == Direction::towards || d == Direction::right; }

// The block position a wall stands at in play: towards and right walls step outside the floor.
Xyz wallBlockPosition(const JsonItem& wall, Direction d) {
  return isNearSide(d) ? wall.position + directionVector(d) : wall.position;
}

// Ranges are half open, so neighbouring walls do not both claim a cell. A towards wall at (0, 0)
// with 3 tiles stands at y -1 and covers cells x 0, 1 and 2 in that row, but not x 3.
bool wallCoversCell(const StructureItem& wall, double cx, double cy) {
  const Xyz p = wallBlockPosition(*wall.item, wall.direction);
  const double n = wallLength(*wall.item, wall.direction);
  const bool runsAlongX = perpendicularAxis(wall.direction) == Axis::x;
  const double along = runsAlongX ? cx : cy;
  const double across = runsAlongX ? cy : cx;
  const double start = runsAlongX ? p.x : p.y;
  const double line = runsAlongX ? p.y : p.x;
  return along >= start && along < start + n && across >= line && across < line + 1;
}

[[noreturn]] void failMeta(const RoomJson& room, const std::string& what) {
  throw core::Error("room " + room.id + ": subRooms " + what);
}

double metaNumber(const RoomJson& room, const nlohmann::json& object, const char* key,
                  const std::string& where) {
  // A value that is no object yields end() here, so a missing `from` or `to`, passed in as null,
  // is reported like a missing number.
  const auto it = object.is_object() ? object.find(key) : object.end();
  if (it == object.end() || !it->is_number()) {
    failMeta(room, where + " needs a number " + key);
  }
  return it->get<double>();
}

} // namespace

DoorGeometry doorGeometry(const JsonItem& door, Direction d, const RoomStructure& structure) {
  DoorGeometry g{};
  g.direction = d;
  g.across = axisOf(d);
  g.along = otherAxis(g.across);
  const Xyz dv = directionVector(d);
  g.near = component(dv, g.across) < 0;
  const Xyz& p = door.position;

  // The first floor containing the door gives the height, and with none it stays 0. Both ends of
  // the range count, because a door in a left or away wall sits exactly on the floor's far edge.
  g.floorZ = 0;
  for (const StructureItem& floor : structure.floors()) {
    const Xyz& fp = floor.item->position;
    const Xy t = floorTimes(*floor.item);
    if (p.x >= fp.x && p.x <= fp.x + t.x && p.y >= fp.y && p.y <= fp.y + t.y) {
      g.floorZ = fp.z;
      break;
    }
  }
  g.sillHeight = p.z - g.floorZ;
  g.onFloorEdge = false;
  for (const StructureItem& floor : structure.floors()) {
    const Xyz& fp = floor.item->position;
    const Xy t = floorTimes(*floor.item);
    switch (d) {
    case Direction::right: g.onFloorEdge |= fp.x == p.x; break;
    case Direction::towards: g.onFloorEdge |= fp.y == p.y; break;
    case Direction::left: g.onFloorEdge |= fp.x + t.x == p.x; break;
    default: g.onFloorEdge |= fp.y + t.y == p.y; break;
    }
  }

  const Axis a = g.along;
  // The frame is 24 units deep, one and a half blocks, and boxes grow towards larger coordinates.
  // A near door therefore starts 1.5 blocks before its line, so that its frame ends on it.
  const Xyz origin = toWorld(g.near ? shifted(p, g.across, -1.5) : p);
  // Along the door the posts take units 0 to 8 and 24 to 32, and the top piece spans 8 to 24 from
  // height 24 to 48. That leaves an opening 16 wide and 24 high.
  g.frameFar = boxAlong(shifted(origin, a, 24), a, 8, 24, 48);
  g.frameNear = boxAlong(origin, a, 8, 24, 48);
  g.frameTop = boxAlong(shifted(shifted(origin, a, 8), Axis::z, 24), a, 16, 24, 24);
  g.blockerAbove = boxAlong(shifted(origin, Axis::z, 48), a, 32, 24, unboundedHeight);
  // The portal fills the outer 16 of the frame's 24 units of depth: half a block separates it from
  // the door's line on either kind of door.
  g.portal =
      boxAlong(shifted(toWorld(shifted(p, g.across, g.near ? -1.5 : 0.5)), a, 9), a, 15, 16, 24);
  // Measured from the portal's origin, both cases land 4 units outside the door's line: a near
  // portal starts at -24 and -24 + 20 = -4, a far one starts at 8 and 8 - 4 = 4.
  g.portalRelativePoint = shifted(zeroXyz, g.across, g.near ? 1.25 * 16 : -0.25 * 16);
  // The legs fill the gap between floor and sill. A door at z 4 over a floor at z 1 gets legs
  // three blocks high, ending where the frame begins.
  Xyz legsAt = origin;
  legsAt.z = g.floorZ * blockSize.z;
  g.legs = boxAlong(legsAt, a, 32, 24, g.sillHeight * blockSize.z);
  Xyz stop = p - dv * 0.5;
  if (!g.near) {
    stop = shifted(stop, g.across, 0.5);
  }
  // Three quarters of a block is 12 units, so this 8-unit box spans 12 to 20 and is centred on the
  // middle of the 32-unit door.
  g.stopAutowalk = boxAlong(toWorld(shifted(stop, a, 0.75)), a, 8, 8, 24);
  return g;
}

Box wallBox(const JsonItem& wall, Direction d) {
  return boxAlong(toWorld(wallBlockPosition(wall, d)), perpendicularAxis(d),
                  16 * wallLength(wall, d), 16, unboundedHeight);
}

FloorGeometry floorGeometry(const StructureItem& floor, const RoomStructure& structure) {
  const Xyz p = floor.item->position;
  const Xy t = floorTimes(*floor.item);
  Xyz position{p.x, p.y, p.z - 3};
  Xyz size{t.x, t.y, 3};
  FloorGeometry g;
  g.naturalFootprint = boxFromPositionAndSize(toWorld(position), toWorld(size));

  // Whether another floor at this z continues this one past the given side.
  const auto abutted = [&](Direction side) {
    for (const StructureItem& other : structure.floors()) {
      const Xyz& q = other.item->position;
      // The floor itself is recognised by its item's address, so a second floor with equal
      // measurements still counts as a neighbour.
      if (other.item == floor.item || q.z != p.z) {
        continue;
      }
      const Xy u = floorTimes(*other.item);
      // The overlap is strict: floors that touch only at a corner do not continue each other.
      const bool overlapsX = q.x < p.x + t.x && q.x + u.x > p.x;
      const bool overlapsY = q.y < p.y + t.y && q.y + u.y > p.y;
      switch (side) {
      case Direction::towards:
        if (q.y + u.y == p.y && overlapsX)
          return true;
        break;
      case Direction::away:
        if (q.y == p.y + t.y && overlapsX)
          return true;
        break;
      case Direction::right:
        if (q.x + u.x == p.x && overlapsY)
          return true;
        break;
      default:
        if (q.x == p.x + t.x && overlapsY)
          return true;
        break;
      }
    }
    return false;
  };

  // The tests below use the original p and t, never the growing position and size, so widening one
  // side cannot change the answer for another.
  if (p.z == 0) {
    structure.forEachDoor([&](const StructureItem& door) {
      const Xyz& dp = door.item->position;
      const Direction side = door.direction;
      // A door is two blocks wide and must fit wholly on the side, hence the 2: on a floor 8
      // blocks long starting at 0, door positions 0 to 6 qualify.
      const bool inX = dp.x >= p.x && dp.x <= p.x + t.x - 2;
      const bool inY = dp.y >= p.y && dp.y <= p.y + t.y - 2;
      bool under = false;
      switch (side) {
      case Direction::towards: under = dp.y == p.y && inX; break;
      case Direction::away: under = dp.y == p.y + t.y && inX; break;
      case Direction::right: under = dp.x == p.x && inY; break;
      default: under = dp.x == p.x + t.x && inY; break;
      }
      // A side widens once however many doors it has, and a side that another floor continues does
      // not widen.
      if (!under ||
          std::find(g.expandedSides.begin(), g.expandedSides.end(), side) !=
              g.expandedSides.end() ||
          abutted(side)) {
        return;
      }
      const Axis axis = axisOf(side);
      component(size, axis) += 0.5;
      // Growing a near side must also move the origin, or the opposite edge would shift. A floor
      // over y 0 to 8 with a towards door becomes y -0.5 with size 8.5, still ending at 8.
      if (isNearSide(side)) {
        component(position, axis) -= 0.5;
      }
      g.expandedSides.push_back(side);
    });
  }
  g.box = boxFromPositionAndSize(toWorld(position), toWorld(size));
  return g;
}

std::vector<CornerBlocker> cornerBlockers(const RoomStructure& structure) {
  static constexpr std::pair<Direction, Direction> sidePairs[] = {
      {Direction::right, Direction::towards},
      {Direction::right, Direction::away},
      {Direction::left, Direction::towards},
      {Direction::left, Direction::away},
  };
  std::vector<const StructureItem*> walls;
  structure.forEachWall([&](const StructureItem& w) { walls.push_back(&w); });

  // A wall run leads from the corner to a doorway when a door of its side sits just past the
  // run's other end.
  const auto leadsToDoor = [&](const StructureItem& wall, Axis runAxis, double corner) {
    const Xyz& p = wall.item->position;
    const double n = wallLength(*wall.item, wall.direction);
    const double start = component(p, runAxis);
    // The run starts at the corner, so the door would begin where the run ends: a run from 0 of
    // length 2 looks for a door at 2.
    if (start == corner) {
      return structure.doorAt(runAxis == Axis::x ? p.x + n : p.x,
                              runAxis == Axis::y ? p.y + n : p.y, wall.direction) != nullptr;
    }
    // The run ends at the corner, so the door lies before its start, less the door's own two
    // blocks: a run from 6 to 8 looks for a door at 4.
    if (start + n == corner) {
      return structure.doorAt(runAxis == Axis::x ? p.x - 2 : p.x,
                              runAxis == Axis::y ? p.y - 2 : p.y, wall.direction) != nullptr;
    }
    return false;
  };

  std::vector<CornerBlocker> blockers;
  for (const auto& [side1, side2] : sidePairs) {
    for (const StructureItem* w1 : walls) {
      if (w1->direction != side1) {
        continue;
      }
      for (const StructureItem* w2 : walls) {
        if (w2->direction != side2) {
          continue;
        }
        // The first wall runs along y and so fixes the corner's x, while the second runs along x
        // and fixes its y.
        const double cx = w1->item->position.x;
        const double cy = w2->item->position.y;
        if (!leadsToDoor(*w1, Axis::y, cy) || !leadsToDoor(*w2, Axis::x, cx)) {
          continue;
        }
        // This is the cell diagonally outside the corner. If a wall already stands there, no
        // blocker is needed.
        const double cellX = side1 == Direction::left ? cx : cx - 1;
        const double cellY = side2 == Direction::away ? cy : cy - 1;
        if (std::any_of(walls.begin(), walls.end(),
                        [&](const StructureItem* w) { return wallCoversCell(*w, cellX, cellY); })) {
          continue;
        }
        std::string id = "extraCornerShadow-" + formatNumber(cx) + "," + formatNumber(cy);
        // Several wall pairs can meet at one corner. The id is made from the corner's position
        // alone, so it also serves to drop repeats.
        if (std::any_of(blockers.begin(), blockers.end(),
                        [&](const CornerBlocker& b) { return b.id == id; })) {
          continue;
        }
        // The blocker is 12 units, three quarters of a block, wide and is pushed outwards to touch
        // the corner: for a right side at x 0 it spans -12 to 0.
        const Xyz at{side1 == Direction::right ? cx - 0.75 : cx,
                     side2 == Direction::towards ? cy - 0.75 : cy, 0};
        blockers.push_back(
            {std::move(id), boxFromPositionAndSize(toWorld(at), {12, 12, 12}), {side1, side2}});
      }
    }
  }
  return blockers;
}

std::vector<SubRoomExit> subRoomExits(const RoomJson& room, const RoomStructure& structure) {
  std::vector<SubRoomExit> exits;
  if (!room.meta.is_object()) {
    return exits;
  }
  const auto subRooms = room.meta.find("subRooms");
  if (subRooms == room.meta.end() || subRooms->is_null()) {
    return exits;
  }
  if (!subRooms->is_object()) {
    failMeta(room, "must be an object");
  }
  // Named, not bound: the lambda below reads the part, and clang 14 cannot capture a binding.
  for (const auto& entry : subRooms->items()) {
    const std::string& name = entry.key();
    const nlohmann::json& part = entry.value();
    const std::string where = "part " + name;
    if (!part.is_object()) {
      failMeta(room, where + " must be an object");
    }
    const bool below = part.contains("below");
    const bool above = part.contains("above");
    // A part without exits is skipped before its position is looked at, so it needs no
    // physicalPosition.
    if (!below && !above) {
      continue;
    }
    Box region;
    if (name == "*") {
      if (structure.floors().empty()) {
        continue;
      }
      // Infinite starting bounds let the first floor set all four. The natural footprints are
      // used, so the strips under doorways do not enlarge the exit.
      constexpr double inf = std::numeric_limits<double>::infinity();
      double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
      for (const StructureItem& floor : structure.floors()) {
        const Box f = floorGeometry(floor, structure).naturalFootprint;
        minX = std::min(minX, f.x);
        minY = std::min(minY, f.y);
        maxX = std::max(maxX, f.x + f.xd);
        maxY = std::max(maxY, f.y + f.yd);
      }
      region = {minX, minY, 0, maxX - minX, maxY - minY, 0};
    } else {
      const auto physical = part.find("physicalPosition");
      if (physical == part.end() || !physical->is_object()) {
        failMeta(room, where + " needs a physicalPosition");
      }
      const nlohmann::json& from = physical->value("from", nlohmann::json());
      const nlohmann::json& to = physical->value("to", nlohmann::json());
      const double x0 = metaNumber(room, from, "x", where + " physicalPosition from");
      const double y0 = metaNumber(room, from, "y", where + " physicalPosition from");
      const double x1 = metaNumber(room, to, "x", where + " physicalPosition to");
      const double y1 = metaNumber(room, to, "y", where + " physicalPosition to");
      region = {x0 * 16, y0 * 16, 0, (x1 - x0) * 16, (y1 - y0) * 16, 0};
    }
    const auto targetRoom = [&](const char* key) {
      const auto it = part.find(key);
      // Called only for a key the part contains, so `it` can be dereferenced. Checking for `room`
      // first matters too, as indexing a const object needs an existing key.
      if (!it->is_object() || !it->contains("room") || !(*it)["room"].is_string()) {
        failMeta(room, where + " " + key + " needs a room id");
      }
      return (*it)["room"].get<std::string>();
    };
    const double w = region.xd;
    const double d = region.yd;
    if (below) {
      // The box spans z -24 to -12, and its relative point, 24 above its base, comes back to z 0.
      exits.push_back({"portal/toRoomBelow/" + name,
                       {region.x, region.y, -24, w, d, 12},
                       targetRoom("below"),
                       Direction::down,
                       {w / 2, d / 2, 24}});
    }
    if (above) {
      // A room without a height is taken to be 10 blocks high.
      const double ceiling = blockSize.z * room.height.value_or(10);
      exits.push_back({"portal/toRoomAbove/" + name,
                       {region.x, region.y, ceiling, w, d, 12},
                       targetRoom("above"),
                       Direction::up,
                       {w / 2, d / 2, -12}});
    }
  }
  return exits;
}

std::string formatNumber(double v) {
  // Negative zero compares equal to zero, so this also keeps "-0" out of ids.
  if (v == 0) {
    return "0";
  }
  // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
  // so the buffer suffices. It adds no terminator, hence the end pointer below.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

} // namespace vrw::world
