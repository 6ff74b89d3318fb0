#pragma once

// A directed graph over a fixed node list with a cycle-breaking topological sort. Edges are
// added freely, then frozen into a compact adjacency table (targets sorted by index).
#include "render/pointer_index.hpp"
#include "world/item.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vrw::render {

class DirectedGraph {
public:
  using Node = const world::Item*;
  struct AnnotatedEdge {
    Node from;
    Node to;
    double annotation;
  };

  std::size_t nodeCount() const { return nodes_.size(); }
  const std::vector<Node>& nodes() const { return nodes_; }
  Node nodeAt(std::size_t index) const { return nodes_[index]; }
  std::optional<std::size_t> indexOf(Node node) const;

  void beginRebuild(std::span<const Node> nodes);
  // The nodes that pass the filter, in their order.
  template <class Keep> void beginRebuildKeeping(std::span<const Node> nodes, Keep&& keep) {
    nodes_.clear();
    for (Node node : nodes) {
      if (keep(node)) {
        nodes_.push_back(node);
      }
    }
    startRebuild();
  }
  void clear();
  // Fails with "addEdge with a node not in the graph".
  void addEdge(Node from, Node to);
  void addAnnotatedEdge(Node from, Node to, double value);
  void finalise();

  bool hasEdge(Node from, Node to);
  // Whether some node, in node order, passes the predicate and has an edge to the target.
  bool scanForEdgeToMatching(Node target, const std::function<bool(Node)>& predicate);
  void forEachEdgeFrom(Node node, const std::function<void(Node target, bool broken)>& callback);
  void forEachBrokenEdgeFrom(Node node, const std::function<void(Node target)>& callback);
  void forEachAnnotatedEdgeFrom(Node node,
                                const std::function<void(Node target, double value)>& callback);
  // Every edge with its value (plain edges carry 0), by source then target index.
  std::vector<AnnotatedEdge> iterateAnnotatedEdges();
  // The nodes in drawing order: the source of every unbroken edge before its target.
  const std::vector<Node>& topologicalSortInPlace();

private:
  // Implementation state (flat integer arrays reused between rebuilds) is the implementer's.
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> edgeFrom_;
  std::vector<std::uint32_t> edgeTo_;
  std::vector<double> edgeValue_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> targets_;
  std::vector<double> annotations_;
  std::vector<std::uint8_t> broken_;
  std::vector<Node> sorted_;
  bool finalised_ = true;
  // Node lookup and the search's explicit stacks, kept between rebuilds.
  PointerIndex<world::Item> indexByNode_;
  std::vector<std::uint8_t> visit_;
  std::vector<std::uint32_t> pathNodes_;
  std::vector<std::uint32_t> pathCursors_;

  void startRebuild();
  std::optional<std::uint32_t> find(Node node) const;
  std::uint32_t require(Node node) const;
  void finaliseIfNeeded();
};

} // namespace vrw::render
