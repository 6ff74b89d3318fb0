#pragma once

// A play room with the touch handlers on: the playables' control, the dispatcher, pickups,
// vanishing, sparkles and teleporters (the other living-world parts as the build has them).
#include "mechanics/touch_handlers.hpp"
#include "playable_test_support.hpp"
#include "world/item_config.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {

struct TouchWorld : PlayWorld {
  explicit TouchWorld(bool withFloor = true) : PlayWorld(withFloor) {
    addTouchMechanics(physics.table());
  }

  // A move through the resolver with the dispatcher as its touch handler.
  bool push(world::Item& subject, const world::Xyz& delta, double deltaMS = 8) {
    return moveBy(subject, delta, deltaMS, TouchHandler(&dispatchTouch));
  }
};

inline world::Item pickup(std::string id, const world::Xyz& at, std::string gives) {
  world::PickupConfig config;
  config.gives = std::move(gives);
  return makeItem(std::move(id), world::ItemType::pickup, {at.x, at.y, at.z, 12, 12, 12}, config);
}

inline world::Item crumblingBlock(std::string id, const world::Box& box,
                                  std::optional<double> timesX = std::nullopt) {
  world::BlockConfig config;
  config.style = "organic";
  config.times.x = timesX;
  config.disappearing = world::Disappearing{"stand", std::nullopt};
  return makeItem(std::move(id), world::ItemType::block, box, config);
}

inline world::Item firedDoughnut(std::string id, const world::Xyz& at,
                                 const world::Xyz& direction) {
  return makeItem(std::move(id), world::ItemType::firedDoughnut, {at.x, at.y, at.z, 12, 12, 12},
                  world::FiredDoughnutConfig{direction});
}

inline const world::FloatingTextConfig* floatingTextOf(world::Room& room, std::string_view source) {
  const world::Item* text = room.items.find("floatingText-" + std::string(source));
  return text ? text->configIf<world::FloatingTextConfig>() : nullptr;
}

inline std::vector<std::string> textLinesOf(world::Room& room, std::string_view source) {
  const auto* text = floatingTextOf(room, source);
  return text ? text->textLines : std::vector<std::string>{};
}

} // namespace vrw::mechanics::testing
