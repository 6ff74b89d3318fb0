#pragma once

#include "world/item.hpp"
#include "world/item_sets.hpp"
#include "world/room.hpp"

#include <memory>
#include <string>

namespace vrw::world::testing {

// A bare in-play item of the type with the box; walls and door parts get their frozen set.
inline Item bareItem(std::string id, ItemType type, Box box) {
  Item item;
  item.type = type;
  item.config = emptyConfigFor(type);
  item.state.own = emptyTypedStateFor(type);
  item.state.box = box;
  if (hasFrozenStoodOnBy(type, id)) {
    item.state.stoodOnBy = IdSet::frozenEmpty();
  }
  item.id = std::move(id);
  return item;
}

inline Room indexedRoom(std::string id = "r") {
  Room room;
  room.id = std::move(id);
  room.planet = "jail";
  room.color = {"white", "basic"};
  RoomJson source;
  source.id = room.id;
  source.planet = room.planet;
  source.color = room.color;
  source.items["f1"] = JsonItem{"floor", {0, 0, 0}, {{"floorType", "standable"}}};
  room.roomJson = std::make_shared<const RoomJson>(std::move(source));
  buildSpatialIndex(room);
  return room;
}

} // namespace vrw::world::testing
