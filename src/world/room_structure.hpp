#pragma once

// The walls, doors and floors of a room-format room, indexed by block position, which door,
// floor and corner generation query.
#include "world/directions.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vrw::world {

struct StructureItem {
  const std::string* id;
  const JsonItem* item;
  Direction direction; // doors and walls; floors leave it unused
};

class RoomStructure {
public:
  // Fails naming the item when a door or wall has no valid direction.
  explicit RoomStructure(const RoomJson& room);

  // The item of that direction at block position (x, y), or nullptr.
  const StructureItem* doorAt(double x, double y, Direction d) const;
  const StructureItem* wallAt(double x, double y, Direction d) const;

  // In the order their positions were first met, then the order of directions at a position;
  // a second item at the same position and direction replaces the first in its place.
  void forEachDoor(const std::function<void(const StructureItem&)>& f) const;
  void forEachWall(const std::function<void(const StructureItem&)>& f) const;
  const std::vector<StructureItem>& floors() const { return floors_; }

private:
  struct Slot {
    double x;
    double y;
    std::vector<StructureItem> items;
  };
  static void put(std::vector<Slot>& slots, const StructureItem& item);
  static const StructureItem* find(const std::vector<Slot>& slots, double x, double y, Direction d);

  std::vector<Slot> walls_;
  std::vector<Slot> doors_;
  std::vector<StructureItem> floors_;
};

// The wall a door or wall stands in; fails naming the item unless it is away, towards, left or
// right.
Direction structureDirection(const std::string& id, const JsonItem& item);

// A floor's `times` along x and y (missing counts as one block).
Xy floorTimes(const JsonItem& floor);
// Number of blocks a wall runs: its tiles, else its times along its running axis, else 1.
double wallLength(const JsonItem& wall, Direction d);

} // namespace vrw::world

namespace vrw::world {

// Everything a door at block position P in the wall D becomes, in world units. A is the axis
// the door runs along, B the passage axis; near doors (towards, right) face the viewer.
struct DoorGeometry {
  Direction direction;
  Axis along;  // A
  Axis across; // B
  bool near;
  double floorZ;     // blocks
  double sillHeight; // blocks between floor and door
  bool onFloorEdge;
  Box frameFar;
  Box frameNear;
  Box frameTop;
  Box blockerAbove;
  Box portal;
  Xyz portalRelativePoint;
  Box legs; // only when sillHeight != 0
  Box stopAutowalk;
};
DoorGeometry doorGeometry(const JsonItem& door, Direction d, const RoomStructure& structure);

Box wallBox(const JsonItem& wall, Direction d);

// A floor is three blocks thick with its top at its z; floors at z 0 reach half a block under
// doorways on sides that no neighbouring floor continues.
struct FloorGeometry {
  Box box;
  std::vector<Direction> expandedSides; // in the order found
  Box naturalFootprint;                 // before extension
};
FloorGeometry floorGeometry(const StructureItem& floor, const RoomStructure& structure);

// The invisible blocker that supplies the shadow missing at a corner flanked by two short wall
// runs, each leading from the corner to a doorway.
struct CornerBlocker {
  std::string id;
  Box box;
  Direction sides[2];
};
std::vector<CornerBlocker> cornerBlockers(const RoomStructure& structure);

// The exits through floor and ceiling of a room with sub-rooms.
struct SubRoomExit {
  std::string id;
  Box box;
  std::string toRoom;
  Direction direction; // up or down
  Xyz relativePoint;
};
// Fails naming the room and part when its meta is malformed.
std::vector<SubRoomExit> subRoomExits(const RoomJson& room, const RoomStructure& structure);

// A number as script text would print it: 3, 2.5, -1 (never -0).
std::string formatNumber(double v);

} // namespace vrw::world
