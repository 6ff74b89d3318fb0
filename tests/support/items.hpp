/*
 * Helpers that build complete items from an id, a box and a few settings. The ones named after an
 * item type fill in its config where it needs one and end in the four-argument makeItem, which
 * derives the state from the other parts.
 */
#pragma once

// Items built in code for tests and benchmarks, each with the initial state play gives it.
#include "world/item.hpp"
#include "world/item_tables.hpp"

#include <optional>
#include <string>

namespace vrw::testing {

inline world::Item makeItem(std::string id, world::ItemType type, const world::Box& box,
                            world::ItemConfig config) {
  world::Item item;
  item.type = type;
  item.config = std::move(config);
  // The state is worked out from the id and the stored config, so this must come after the config
  // is moved in and before the id is moved out.
  item.state = world::initialState(type, id, item.config, box);
  item.id = std::move(id);
  return item;
}

inline world::Item makeItem(std::string id, world::ItemType type, const world::Box& box) {
  return makeItem(std::move(id), type, box, world::emptyConfigFor(type));
}

// One block of the room format at (x, y, z) unless given another size.
inline world::Box cube(double x, double y, double z, double size = 16, double height = 12) {
  // One size serves for two sides, so the default is 16 by 16 by 12 and not a true cube.
  return {x, y, z, size, size, height};
}

inline world::Item standableFloor(std::string id, const world::Box& box) {
  world::FloorConfig config;
  config.floorType = "standable";
  return makeItem(std::move(id), world::ItemType::floor, box, config);
}

inline world::Item lift(std::string id, const world::Box& box, double bottom, double top) {
  return makeItem(std::move(id), world::ItemType::lift, box, world::LiftConfig{bottom, top});
}

// Without a speed the config's speed stays unset, which is not the same as zero.
inline world::Item conveyor(std::string id, const world::Box& box, const world::Xyz& direction,
                            std::optional<double> speed = std::nullopt) {
  world::ConveyorConfig config;
  config.direction = direction;
  config.speed = speed;
  return makeItem(std::move(id), world::ItemType::conveyor, box, config);
}

inline world::Item pushable(std::string id, const world::Box& box) {
  return makeItem(std::move(id), world::ItemType::pushableBlock, box);
}

inline world::Item block(std::string id, const world::Box& box) {
  world::BlockConfig config;
  config.style = "organic";
  return makeItem(std::move(id), world::ItemType::block, box, config);
}

} // namespace vrw::testing
