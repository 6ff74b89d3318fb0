// Render boxes by item type, and which items take part in depth sorting.
#include "render/draw_order.hpp"
#include "render/projection.hpp"

#include <string>

namespace vrw::render {

using world::Axis;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

namespace {

using world::otherAxis;

// The sides nearest the viewer initially: towards (−y) and right (−x).
bool isNearSide(const Xyz& direction) { return direction.x + direction.y < 0; }

// Expects an exact quarter, not a free camera angle, because the tests it picks from are facts of
// the four axis vectors.
bool isReversed(Axis a, const CameraAngle& quarter) {
  return a == Axis::x ? xAxisReversed(quarter) : yAxisReversed(quarter);
}

// Walls and doors run along A, perpendicular to the side they stand on (B, their direction's axis).
RenderBox wallBox(const Item& item, const world::WallConfig& wall) {
  const Axis across = world::majorAxis(wall.direction);
  const Axis along = otherAxis(across);
  // Only the length along the wall and the height are set; the size across keeps its default.
  RenderBox box;
  // The wall tile is 56 high; half its width shows its top as the diamond's depth.
  world::component(box.size, along) = world::extentAlong(item.state.box, along);
  box.size.z = 55.75;
  if (isNearSide(wall.direction)) {
    // Near is judged by the wall's fixed world direction, not by the quarter, so this offset of
    // one block does not change as the camera turns.
    world::component(box.offset, across) = 16;
  }
  return box;
}

// Gives the lintel ("top") and the two posts separate boxes, each 8 thick across the doorway. Any
// part other than "top" is measured as a post.
RenderBox doorFrameBox(const world::DoorFrameConfig& door, const CameraAngle& quarter) {
  const Axis b = world::majorAxis(door.direction);
  const Axis a = otherAxis(b);
  const bool near = isNearSide(door.direction);
  const bool flipped = isReversed(a, quarter);
  RenderBox box;
  world::component(box.size, b) = 8;
  if (near) {
    world::component(box.offset, b) = 16;
  }
  if (door.part == "top") {
    world::component(box.size, a) = 15;
    box.size.z = 24;
    world::component(box.offset, a) = 1;
    return box;
  }
  // The post on the viewer's side of the opening shows one more unit of its edge.
  const bool odd = (door.part == "near") != flipped;
  // The near post is the longer one while its run axis is not reversed, the far post once it is.
  // The near post's extra unit lies at its high end, from 0 to 9; the far post's lies at its low
  // end, from −1 to 8, hence the offset below.
  world::component(box.size, a) = odd ? 9 : 8;
  box.size.z = 48;
  if (odd && door.part == "far") {
    world::component(box.offset, a) = -1;
  }
  return box;
}

std::optional<RenderBox> doorLegsBox(const world::DoorLegsConfig& legs,
                                     const CameraAngle& quarter) {
  // Legs get a box only on a floor edge and on a side that faces the viewer at this quarter. That
  // is the opposite of walls, which isSortable drops on those same sides.
  if (!legs.onFloorEdge ||
      !world::isXPlusYNegative(world::rotateByCameraAngle(legs.direction, quarter))) {
    return std::nullopt;
  }
  const Axis b = world::majorAxis(legs.direction);
  const Axis a = otherAxis(b);
  RenderBox box;
  world::component(box.size, a) = 32;
  world::component(box.size, b) = 8;
  box.size.z = 6;
  if (isNearSide(legs.direction)) {
    world::component(box.offset, b) = 16;
  }
  // Puts the 6-high box at the top of the legs, 12 being the height of a block: height 2 starts it
  // at 18 and ends it at 24.
  box.offset.z = (legs.height - 0.5) * 12;
  return box;
}

RenderBox floorBox(const Item& item, const world::FloorConfig& floor, const CameraAngle& quarter) {
  const Box& b = item.state.box;
  // A slab 10 high whose top is level with the top of the item's box, whatever the box's height:
  // with zd 4 it reaches from −6 to 4.
  RenderBox box{{b.xd, b.yd, 10}, {0, 0, b.zd - 10}};
  if (!floor.doorExpandedSides) {
    return box;
  }
  // The floor's edge under a far doorway is drawn a little past the box.
  for (const Xyz& side : *floor.doorExpandedSides) {
    if (side.x + side.y <= 0) {
      continue; // only away and left sides
    }
    const Axis axis = world::majorAxis(side);
    world::component(box.size, axis) += 0.32;
    // Growing the size alone adds the strip at the high end of the axis; on a reversed axis the
    // shift moves it to the low end.
    if (isReversed(axis, quarter)) {
      world::component(box.offset, axis) -= 0.32;
    }
  }
  return box;
}

// The first matching config fills in one part of the key and the others stay empty, as they do for
// a config not named here. The key must come out just as the sheet's metadata spells it, or
// extentsBox finds no entry.
std::string extentsKey(const Item& item) {
  std::string_view style;
  std::string_view which;
  std::string_view gives;
  if (const auto* block = item.configIf<world::BlockConfig>()) {
    style = block->style;
  } else if (const auto* styled = item.configIf<world::StyleConfig>()) {
    style = styled->style;
  } else if (const auto* deadly = item.configIf<world::DeadlyBlockConfig>()) {
    style = deadly->style;
  } else if (const auto* monster = item.configIf<world::MonsterConfig>()) {
    which = world::monsterKindName(monster->which);
  } else if (const auto* figure = item.configIf<world::SceneryPlayerConfig>()) {
    which = figure->which;
  } else if (const auto* pickup = item.configIf<world::PickupConfig>()) {
    gives = pickup->gives;
  }
  return renderExtentsKey(world::itemTypeName(item.type), style, which, gives);
}

// Widens the item's box by the margins the sheet lists for its key. No table or no entry gives
// nullopt, and the room renderer then stores no render box for the item.
std::optional<RenderBox> extentsBox(const Item& item, const CameraAngle& quarter,
                                    const SpritesheetMetaData& meta) {
  if (!meta.itemRenderExtents) {
    return std::nullopt;
  }
  const auto found = meta.itemRenderExtents->find(extentsKey(item));
  if (found == meta.itemRenderExtents->end()) {
    return std::nullopt;
  }
  const RenderExtents& e = found->second;
  const Box& b = item.state.box;
  const bool xReversed = xAxisReversed(quarter);
  const bool yReversed = yAxisReversed(quarter);
  if (e.none) {
    // An entry marked none shrinks to a point at the floor corner nearest the viewer, which is at
    // the far end of each reversed axis.
    return RenderBox{{0, 0, 0}, {xReversed ? b.xd : 0, yReversed ? b.yd : 0, 0}};
  }
  RenderBox box;
  box.size = {b.xd + e.xNeg + e.xPos, b.yd + e.yNeg + e.yPos, b.zd + e.zNeg + e.zPos};
  // Along a reversed axis the margins swap sides, as the picture does.
  box.offset.x = xReversed ? -e.xPos : -e.xNeg;
  // With yNeg 1 and yPos 3 the size grows by 4 either way, but the offset is −1 normally and −3
  // when reversed. Height never swaps.
  box.offset.y = yReversed ? -e.yPos : -e.yNeg;
  box.offset.z = -e.zNeg;
  return box;
}

} // namespace

// The result depends on the quarter, so a stored box goes stale when the quarter changes. The
// configAs calls rely on the item's type and config agreeing.
std::optional<RenderBox> renderBoxOf(const Item& item, const CameraAngle& quarter,
                                     const SpritesheetMetaData& meta) {
  switch (item.type) {
  case ItemType::wall:
    if (!isSortable(item, quarter)) {
      return std::nullopt;
    }
    return wallBox(item, item.configAs<world::WallConfig>());
  case ItemType::doorFrame: return doorFrameBox(item.configAs<world::DoorFrameConfig>(), quarter);
  case ItemType::doorLegs: return doorLegsBox(item.configAs<world::DoorLegsConfig>(), quarter);
  case ItemType::floor: return floorBox(item, item.configAs<world::FloorConfig>(), quarter);
  default: return extentsBox(item, quarter, meta);
  }
}

// False means the item takes no z-index from the depth sort: it has a fixed one, or it is a wall
// on a side facing the viewer. Both renderBoxOf and RoomRenderer::assignZIndices rely on this
// answer, so they must be given the same quarter.
bool isSortable(const Item& item, const CameraAngle& quarter) {
  if (item.fixedZIndex) {
    return false;
  }
  if (const auto* wall = item.configIf<world::WallConfig>(); wall && item.type == ItemType::wall) {
    return !world::isXPlusYNegative(world::rotateByCameraAngle(wall->direction, quarter));
  }
  return true;
}

} // namespace vrw::render
