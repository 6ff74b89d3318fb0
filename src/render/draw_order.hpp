#pragma once

// Which items are drawn in front of which: render boxes, the sweep that finds pairs whose
// pictures may overlap, the pairwise depth rule, and the graph whose cycle-breaking
// topological sort gives every item its drawing layer.
#include "render/directed_graph.hpp"
#include "render/sheet_meta.hpp"
#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace vrw::render {

// Overrides an item's physical box for sorting (and some drawing).
struct RenderBox {
  world::Xyz size;   // renderAabb
  world::Xyz offset; // renderAabbOffset, from the box position
  bool operator==(const RenderBox&) const = default;
};

// Keyed by the item object: an item replaced by another object with the same id is another key.
using RenderBoxes = std::unordered_map<const world::Item*, RenderBox>;

// The render box of an item at a camera quarter; nothing when it sorts by its physical box.
std::optional<RenderBox> renderBoxOf(const world::Item& item, const world::CameraAngle& quarter,
                                     const SpritesheetMetaData& meta);

// Whether the item takes part in depth sorting at the quarter: not with a fixedZIndex, and not
// a wall nearest the viewer (those are not drawn).
bool isSortable(const world::Item& item, const world::CameraAngle& quarter);

struct AxesProjections {
  double xAxisProjectionMin = 0;
  double xAxisProjectionMax = 0;
  double yAxisProjectionMin = 0;
  double yAxisProjectionMax = 0;
  double zAxisProjectionMin = 0;
  double zAxisProjectionMax = 0;
};

// The sweep over screen projections, kept sorted from frame to frame.
class DrawOrderBroadPhase {
public:
  DrawOrderBroadPhase();
  ~DrawOrderBroadPhase();
  DrawOrderBroadPhase(const DrawOrderBroadPhase&) = delete;
  DrawOrderBroadPhase& operator=(const DrawOrderBroadPhase&) = delete;

  const world::CameraAngle& quarterAngle() const;
  void setQuarterAngle(const world::CameraAngle& quarter);
  const world::CameraAngle& geometryAngle() const;

  // The items to sort this frame, in room order (items that are not sortable are skipped).
  void updateManyItems(const std::vector<const world::Item*>& items, const RenderBoxes& boxes,
                       const world::CameraAngle& cameraAngle);
  // Every pair (new item, active item) whose pictures may overlap.
  template <class F> void forEachCandidatePair(F&& callback) const {
    for (const auto& [a, b] : candidatePairs()) {
      callback(*a, *b);
    }
  }
  const std::vector<std::pair<const world::Item*, const world::Item*>>& candidatePairs() const;
  // The projections of an item given to the last update.
  const AxesProjections& getItemAxesProjections(const world::Item& item) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Positive when a is drawn in front of b, negative behind, 0 when they need no order.
double compareDepth(const world::Item& a, const world::Item& b,
                    const DrawOrderBroadPhase& broadPhase, const RenderBoxes& boxes);

// The room's drawing order: the graph of "drawn before" edges over every item but timers, sorted.
// Fails with "error updating Z edges in room "<id>"" wrapping the cause.
//
// The graph's nodes are the drawn items that are sortable under the broad phase's quarter, in
// the order given: items with a fixedZIndex and the walls nearest the viewer never take part in
// sorting, so `topologicalSortInPlace()` holds exactly the items whose layer is their position
// in it (0 up). The caller draws the others apart: a fixedZIndex item at that layer (−2 behind
// everything, 1000 in front), a near wall not at all. `drawLayers` does this split.
void updateZEdges(DirectedGraph& graph, const world::Room& room,
                  const std::vector<const world::Item*>& drawnItems,
                  const DrawOrderBroadPhase& broadPhase, const RenderBoxes& boxes);

struct DrawLayer {
  const world::Item* item;
  double layer; // higher layers are drawn over lower ones
};
// The layer of every item to draw: the position in the sorted order for sortable items, the
// fixedZIndex for the others. Timers and the walls nearest the viewer are left out: they draw
// nothing.
void drawLayers(const std::vector<const world::Item*>& sorted,
                const std::vector<const world::Item*>& drawnItems, std::vector<DrawLayer>& out);

} // namespace vrw::render
