#pragma once

// Items built in code for the mechanics benchmarks, with their proper initial state.
#include "world/item.hpp"
#include "world/item_tables.hpp"

#include <string>

namespace vrw::bench {

inline world::Item makeItem(std::string id, world::ItemType type, const world::Box& box,
                            world::ItemConfig config) {
  world::Item item;
  item.type = type;
  item.config = std::move(config);
  item.state = world::initialState(type, id, item.config, box);
  item.id = std::move(id);
  return item;
}

inline world::Box cube(double x, double y, double z) { return {x, y, z, 16, 16, 12}; }

} // namespace vrw::bench
