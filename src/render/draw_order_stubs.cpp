// Placeholders until the draw order lands: every item in room order, no pairs, no edges.
#include "render/draw_order.hpp"

#include "core/error.hpp"

#include <algorithm>

namespace vrw::render {

// The empty result sends each item to its physical box when sorting, whatever the item, the
// quarter or the sheet's metadata.
std::optional<RenderBox> renderBoxOf(const world::Item&, const world::CameraAngle&,
                                     const SpritesheetMetaData&) {
  return std::nullopt;
}

bool isSortable(const world::Item& item, const world::CameraAngle&) {
  return !item.fixedZIndex.has_value();
}

// The two angles change independently: setQuarterAngle writes only quarter, and updateManyItems
// writes only geometry.
struct DrawOrderBroadPhase::Impl {
  world::CameraAngle quarter{1, 0};
  world::CameraAngle geometry{1, 0};
  // No method here adds to this list, so forEachCandidatePair ends without calling its callback.
  std::vector<std::pair<const world::Item*, const world::Item*>> pairs;
  // Handed out by reference for every item, so its zero bounds live exactly as long as the broad
  // phase does.
  AxesProjections none;
};

DrawOrderBroadPhase::DrawOrderBroadPhase() : impl_(std::make_unique<Impl>()) {}
// Defaulted here rather than in the header because unique_ptr must see the complete Impl to delete
// it.
DrawOrderBroadPhase::~DrawOrderBroadPhase() = default;
const world::CameraAngle& DrawOrderBroadPhase::quarterAngle() const { return impl_->quarter; }
void DrawOrderBroadPhase::setQuarterAngle(const world::CameraAngle& q) { impl_->quarter = q; }
const world::CameraAngle& DrawOrderBroadPhase::geometryAngle() const { return impl_->geometry; }
void DrawOrderBroadPhase::updateManyItems(const std::vector<const world::Item*>&,
                                          const RenderBoxes&, const world::CameraAngle& angle) {
  impl_->geometry = angle;
}
const std::vector<std::pair<const world::Item*, const world::Item*>>&
DrawOrderBroadPhase::candidatePairs() const {
  return impl_->pairs;
}
const AxesProjections& DrawOrderBroadPhase::getItemAxesProjections(const world::Item&) const {
  return impl_->none;
}

double compareDepth(const world::Item&, const world::Item&, const DrawOrderBroadPhase&,
                    const RenderBoxes&) {
  return 0;
}

void updateZEdges(DirectedGraph& graph, const world::Room&,
                  const std::vector<const world::Item*>& drawnItems, const DrawOrderBroadPhase&,
                  const RenderBoxes&) {
  // Replaces the previous frame's nodes; with no edges added, the sort later returns drawnItems in
  // the order given.
  graph.beginRebuild(drawnItems);
  graph.finalise();
}

// A linear search comparing pointers, so its cost grows with the node count. A node listed twice
// yields its first position.
std::optional<std::size_t> DirectedGraph::indexOf(Node node) const {
  const auto found = std::find(nodes_.begin(), nodes_.end(), node);
  if (found == nodes_.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - nodes_.begin());
}
void DirectedGraph::beginRebuild(std::span<const Node> nodes) {
  nodes_.assign(nodes.begin(), nodes.end());
}
void DirectedGraph::clear() { nodes_.clear(); }
// Both ends must have been passed to beginRebuild first, otherwise this throws. The edge itself is
// not stored.
void DirectedGraph::addEdge(Node from, Node to) {
  if (!indexOf(from) || !indexOf(to)) {
    throw core::Error("addEdge with a node not in the graph");
  }
}
// Drops the annotation but keeps addEdge's check on both nodes.
void DirectedGraph::addAnnotatedEdge(Node from, Node to, double) { addEdge(from, to); }
void DirectedGraph::finalise() {}
bool DirectedGraph::hasEdge(Node, Node) { return false; }
bool DirectedGraph::scanForEdgeToMatching(Node, const std::function<bool(Node)>&) { return false; }
void DirectedGraph::forEachEdgeFrom(Node, const std::function<void(Node, bool)>&) {}
void DirectedGraph::forEachBrokenEdgeFrom(Node, const std::function<void(Node)>&) {}
void DirectedGraph::forEachAnnotatedEdgeFrom(Node, const std::function<void(Node, double)>&) {}
std::vector<DirectedGraph::AnnotatedEdge> DirectedGraph::iterateAnnotatedEdges() { return {}; }
// With no edges, node order already satisfies a topological sort. The returned reference points at
// sorted_, which the next call overwrites.
const std::vector<DirectedGraph::Node>& DirectedGraph::topologicalSortInPlace() {
  sorted_ = nodes_;
  return sorted_;
}

} // namespace vrw::render
