#pragma once

// Items built in code, and the whole draw-order step the room renderer runs each frame.
#include "render/draw_order.hpp"
#include "support/items.hpp"
#include "world/camera.hpp"
#include "world/item_tables.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vrw::render::testing {

// Items of any type, their config filled in for the type when none is given.
inline world::Item makeItem(std::string id, world::ItemType type, const world::Box& box,
                            world::ItemConfig config = world::NoConfig{}) {
  if (std::holds_alternative<world::NoConfig>(config)) {
    return vrw::testing::makeItem(std::move(id), type, box);
  }
  return vrw::testing::makeItem(std::move(id), type, box, std::move(config));
}

inline world::Item block(std::string id, double x, double y, double z) {
  world::BlockConfig config;
  config.style = "organic";
  return makeItem(std::move(id), world::ItemType::block, {x, y, z, 16, 16, 12}, config);
}

inline world::Item wall(std::string id, world::Xyz direction, const world::Box& box, int tiles) {
  world::WallConfig config;
  config.direction = direction;
  config.tiles.assign(static_cast<std::size_t>(tiles), "plain");
  return makeItem(std::move(id), world::ItemType::wall, box, config);
}

// The draw order of a set of items at a camera angle, as the room renderer keeps it.
struct DrawOrder {
  DrawOrderBroadPhase broadPhase;
  DirectedGraph graph;
  RenderBoxes boxes;
  world::Room room;

  // Returns the items in drawing order (back to front).
  std::vector<const world::Item*> sort(const std::vector<const world::Item*>& items,
                                       const world::CameraAngle& angle) {
    const world::CameraAngle quarter = world::cameraQuarter(angle);
    broadPhase.setQuarterAngle(quarter);
    boxes.clear();
    for (const world::Item* item : items) {
      if (auto box = renderBoxOf(*item, quarter, tessarelMeta())) {
        boxes[item] = *box;
      }
    }
    broadPhase.updateManyItems(items, boxes, angle);
    updateZEdges(graph, room, items, broadPhase, boxes);
    return graph.topologicalSortInPlace();
  }

  double compare(const world::Item& a, const world::Item& b, const world::CameraAngle& quarter) {
    sort({&a, &b}, quarter);
    return compareDepth(a, b, broadPhase, boxes);
  }
};

inline std::vector<std::string> idsOf(const std::vector<const world::Item*>& items) {
  std::vector<std::string> ids;
  for (const world::Item* item : items) {
    ids.push_back(item->id);
  }
  return ids;
}

inline int signOf(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

} // namespace vrw::render::testing
