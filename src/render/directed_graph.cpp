// The drawing-order graph: edges frozen into an adjacency table, and a depth-first
// topological sort that breaks cycles by ignoring the edges that close them.
#include "render/directed_graph.hpp"

#include "core/error.hpp"

#include <algorithm>

namespace vrw::render {

namespace {

// Room reserved on the first rebuild. Clearing a vector keeps its capacity, so later rebuilds
// reuse the memory.
constexpr std::size_t initialEdgeCapacity = 256;

// Search states: onPath means the node is on the path being followed, so reaching it again closes
// a cycle; finished means it already has its place in the result.
enum : std::uint8_t { unvisited, onPath, finished };

} // namespace

std::optional<std::uint32_t> DirectedGraph::find(Node node) const {
  return indexByNode_.find(node);
}

// For adding edges, where an unknown node is an error; the queries use find and treat it as having
// no edges.
std::uint32_t DirectedGraph::require(Node node) const {
  const auto index = find(node);
  if (!index) {
    throw core::Error("addEdge with a node not in the graph");
  }
  return *index;
}

std::optional<std::size_t> DirectedGraph::indexOf(Node node) const {
  if (const auto index = find(node)) {
    return *index;
  }
  return std::nullopt;
}

void DirectedGraph::beginRebuild(std::span<const Node> nodes) {
  nodes_.assign(nodes.begin(), nodes.end());
  startRebuild();
}

// Expects nodes_ to be filled already, since the lookup is built from it. The three edge arrays
// grow together, so the capacity of one speaks for all.
void DirectedGraph::startRebuild() {
  indexByNode_.assign(nodes_);
  if (edgeFrom_.capacity() < initialEdgeCapacity) {
    edgeFrom_.reserve(initialEdgeCapacity);
    edgeTo_.reserve(initialEdgeCapacity);
    edgeValue_.reserve(initialEdgeCapacity);
  }
  edgeFrom_.clear();
  edgeTo_.clear();
  edgeValue_.clear();
  finalised_ = false;
}

void DirectedGraph::clear() { beginRebuild({}); }

void DirectedGraph::addEdge(Node from, Node to) { addAnnotatedEdge(from, to, 0); }

void DirectedGraph::addAnnotatedEdge(Node from, Node to, double value) {
  // Both ends are looked up before anything is stored, so an unknown node throws and leaves the
  // arrays equal in length. Repeated edges are kept, each in its own slot.
  const std::uint32_t f = require(from);
  const std::uint32_t t = require(to);
  edgeFrom_.push_back(f);
  edgeTo_.push_back(t);
  edgeValue_.push_back(value);
  finalised_ = false;
}

// Groups the edges by source with a counting sort: node v's targets fill slots offsets_[v] up to,
// not including, offsets_[v + 1]. For three nodes and edges 0→2, 0→1, 2→1, the counts 0, 2, 0, 1
// add up to offsets 0, 2, 2, 3, and the sorted targets are 1, 2, 1.
void DirectedGraph::finalise() {
  const std::size_t n = nodes_.size();
  const std::size_t m = edgeFrom_.size();
  offsets_.assign(n + 1, 0);
  for (const std::uint32_t f : edgeFrom_) {
    ++offsets_[f + 1];
  }
  for (std::size_t i = 0; i < n; ++i) {
    offsets_[i + 1] += offsets_[i];
  }
  targets_.resize(m);
  annotations_.resize(m);
  // Marks from an earlier sort are dropped here, because the slots they belong to may have
  // changed.
  broken_.assign(m, 0);
  // Each node's slots fill from its start; the search's cursor stack serves as the scratch.
  pathCursors_.assign(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t e = 0; e < m; ++e) {
    const std::uint32_t slot = pathCursors_[edgeFrom_[e]]++;
    targets_[slot] = edgeTo_[e];
    annotations_[slot] = edgeValue_[e];
  }
  // A handful of targets per node: insertion sort, annotations moving with their targets.
  for (std::size_t v = 0; v < n; ++v) {
    // hasEdge and scanForEdgeToMatching search these ranges by halving, so they must be sorted.
    // The strict comparison below keeps repeated edges in the order they were added.
    for (std::uint32_t i = offsets_[v] + 1; i < offsets_[v + 1]; ++i) {
      const std::uint32_t target = targets_[i];
      const double value = annotations_[i];
      std::uint32_t j = i;
      while (j > offsets_[v] && targets_[j - 1] > target) {
        targets_[j] = targets_[j - 1];
        annotations_[j] = annotations_[j - 1];
        --j;
      }
      targets_[j] = target;
      annotations_[j] = value;
    }
  }
  finalised_ = true;
}

void DirectedGraph::finaliseIfNeeded() {
  // The size test catches a new graph, whose flag starts true although offsets_ is empty: with 0
  // nodes it still needs 1 offset.
  if (!finalised_ || offsets_.size() != nodes_.size() + 1) {
    finalise();
  }
}

bool DirectedGraph::hasEdge(Node from, Node to) {
  finaliseIfNeeded();
  const auto f = find(from);
  const auto t = find(to);
  if (!f || !t) {
    return false;
  }
  const auto begin = targets_.begin() + offsets_[*f];
  const auto end = targets_.begin() + offsets_[*f + 1];
  return std::binary_search(begin, end, *t);
}

bool DirectedGraph::scanForEdgeToMatching(Node target, const std::function<bool(Node)>& predicate) {
  finaliseIfNeeded();
  const auto t = find(target);
  if (!t) {
    return false;
  }
  // Edges are stored by source only, so finding those into a target means trying every node. The
  // edge is tested first, and the predicate runs only for real sources.
  for (std::size_t v = 0; v < nodes_.size(); ++v) {
    const auto begin = targets_.begin() + offsets_[v];
    const auto end = targets_.begin() + offsets_[v + 1];
    if (std::binary_search(begin, end, *t) && predicate(nodes_[v])) {
      return true;
    }
  }
  return false;
}

// Edges count as unbroken until topologicalSortInPlace has marked them. The callback runs while
// the table is being walked and must not rebuild the graph.
void DirectedGraph::forEachEdgeFrom(Node node,
                                    const std::function<void(Node target, bool broken)>& callback) {
  finaliseIfNeeded();
  if (const auto f = find(node)) {
    for (std::uint32_t i = offsets_[*f]; i < offsets_[*f + 1]; ++i) {
      callback(nodes_[targets_[i]], broken_[i] != 0);
    }
  }
}

void DirectedGraph::forEachBrokenEdgeFrom(Node node,
                                          const std::function<void(Node target)>& callback) {
  finaliseIfNeeded();
  if (const auto f = find(node)) {
    for (std::uint32_t i = offsets_[*f]; i < offsets_[*f + 1]; ++i) {
      if (broken_[i]) {
        callback(nodes_[targets_[i]]);
      }
    }
  }
}

void DirectedGraph::forEachAnnotatedEdgeFrom(
    Node node, const std::function<void(Node target, double value)>& callback) {
  finaliseIfNeeded();
  if (const auto f = find(node)) {
    for (std::uint32_t i = offsets_[*f]; i < offsets_[*f + 1]; ++i) {
      callback(nodes_[targets_[i]], annotations_[i]);
    }
  }
}

std::vector<DirectedGraph::AnnotatedEdge> DirectedGraph::iterateAnnotatedEdges() {
  finaliseIfNeeded();
  std::vector<AnnotatedEdge> edges;
  edges.reserve(targets_.size());
  for (std::size_t v = 0; v < nodes_.size(); ++v) {
    for (std::uint32_t i = offsets_[v]; i < offsets_[v + 1]; ++i) {
      edges.push_back({nodes_[v], nodes_[targets_[i]], annotations_[i]});
    }
  }
  return edges;
}

// Depth-first search with its own stacks instead of recursion. A node is placed once all its
// targets are done, and the result fills from the end, so it lands before them. Going from the
// highest index down keeps unrelated nodes in the given order: three nodes with only the edge 2→0
// come out as 1, 2, 0. The returned list is overwritten by the next sort.
const std::vector<DirectedGraph::Node>& DirectedGraph::topologicalSortInPlace() {
  finaliseIfNeeded();
  const std::size_t n = nodes_.size();
  std::fill(broken_.begin(), broken_.end(), std::uint8_t{0});
  visit_.assign(n, unvisited);
  sorted_.resize(n);
  std::size_t free = n; // the result fills from its end
  for (std::size_t start = n; start-- > 0;) {
    if (visit_[start] != unvisited) {
      continue;
    }
    pathNodes_.clear();
    pathCursors_.clear();
    visit_[start] = onPath;
    pathNodes_.push_back(static_cast<std::uint32_t>(start));
    pathCursors_.push_back(offsets_[start + 1]);
    while (!pathNodes_.empty()) {
      const std::uint32_t v = pathNodes_.back();
      // A reference into the stack, which the push below may move; it is stepped before that and
      // not used afterwards.
      std::uint32_t& cursor = pathCursors_.back();
      if (cursor == offsets_[v]) {
        visit_[v] = finished;
        sorted_[--free] = nodes_[v];
        pathNodes_.pop_back();
        pathCursors_.pop_back();
        continue;
      }
      // Edges from the highest target index down.
      const std::uint32_t slot = --cursor;
      const std::uint32_t w = targets_[slot];
      // With edges 0→1 and 1→0 the search starts at 1, reaches 0, and marks 0→1 as broken, giving
      // 1, 0. An edge from a node to itself is broken too. A finished target needs nothing: it
      // already sits further back.
      if (visit_[w] == onPath) {
        broken_[slot] = 1; // closes a cycle
      } else if (visit_[w] == unvisited) {
        visit_[w] = onPath;
        pathNodes_.push_back(w);
        pathCursors_.push_back(offsets_[w + 1]);
      }
    }
  }
  return sorted_;
}

} // namespace vrw::render
