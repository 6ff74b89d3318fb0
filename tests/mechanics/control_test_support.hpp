#pragma once

// Controls in small rooms: items that modifications can address (they carry a jsonItemId),
// touches made by hand, and a world whose table runs the control mechanics.
#include "mechanics/controls.hpp"
#include "mechanics_test_support.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {

// An item as a room file gives it: its id is also its jsonItemId.
inline world::Item placed(world::Item item) {
  item.jsonItemId = item.id;
  return item;
}

inline world::Item switchItem(std::string id, std::vector<world::Modification> modifies,
                              std::string initialSetting = "right") {
  world::SwitchConfig config;
  config.type = "in-room";
  config.initialSetting = std::move(initialSetting);
  config.modifies = std::move(modifies);
  return placed(makeItem(std::move(id), world::ItemType::switch_, cube(0, 0, 0, 12), config));
}

inline world::Item deadlyBlock(std::string id, const world::Box& box,
                               std::string style = "volcano") {
  world::DeadlyBlockConfig config;
  config.style = std::move(style);
  return placed(makeItem(std::move(id), world::ItemType::deadlyBlock, box, config));
}

inline world::Item monster(std::string id, const world::Box& box) {
  world::MonsterConfig config;
  config.which = world::MonsterKind::dalek;
  config.movement = "patrol-randomly-diagonal";
  config.activated = "off";
  return placed(makeItem(std::move(id), world::ItemType::monster, box, config));
}

inline world::Modification modification(world::ItemType type) {
  world::Modification m;
  m.expectType = type;
  return m;
}

inline world::Modification flipping(std::string switchId) {
  world::Modification m = modification(world::ItemType::switch_);
  m.targets = std::vector{std::move(switchId)};
  m.flip = true;
  return m;
}

// A world whose room step runs buttons, timers, emitters and lamps.
struct ControlWorld : TestWorld {
  explicit ControlWorld(bool withFloor = true) : TestWorld(withFloor) {
    addControlMechanics(physics.table());
  }

  // `mover` touches `touched` now, moving by `movement`.
  TouchEvent touch(world::Item& mover, world::Item& touched, const world::Xyz& movement = {},
                   double deltaMS = 10) {
    return TouchEvent{mover, touched, movement, gameState, deltaMS, room};
  }
};

} // namespace vrw::mechanics::testing
