/*
 * Checks how a DirectedGraph is built, queried and sorted. Each test makes its items through Nodes
 * and hands their addresses to beginRebuild, then adds edges and asks questions; a later
 * beginRebuild or clear drops what was there before. An edge runs from the node that has to come
 * first to the one that has to come after it, and sorting a cyclic graph marks an edge as broken
 * instead of failing. Nodes owns the items and is declared before the graph, so the pointers
 * outlast it.
 */
#include "core/error.hpp"
#include "render/directed_graph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

namespace vrw::render {
namespace {

using ::testing::ElementsAre;
using Node = DirectedGraph::Node;

// Nodes are only compared by address; a run of items gives them stable ones.
struct Nodes {
  // A deque leaves its elements in place when it grows at the end; in a vector, the addresses
  // already stored in nodes would dangle after a reallocation.
  std::deque<world::Item> items;
  std::vector<Node> nodes;
  explicit Nodes(int n) {
    for (int i = 0; i < n; ++i) {
      items.emplace_back().id = std::to_string(i);
      nodes.push_back(&items.back());
    }
  }
  Node operator[](int i) const { return nodes[static_cast<std::size_t>(i)]; }
};

std::vector<std::string> idsOf(const std::vector<Node>& nodes) {
  std::vector<std::string> ids;
  for (Node n : nodes) {
    ids.push_back(n->id);
  }
  return ids;
}

TEST(DirectedGraph, FreezesEdgesIntoTargetsSortedByIndexWithTheirAnnotations) {
  Nodes n(4);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  graph.addAnnotatedEdge(n[0], n[3], 0.5);
  graph.addAnnotatedEdge(n[0], n[1], 1.5);
  graph.addAnnotatedEdge(n[2], n[0], 2.5);
  graph.addAnnotatedEdge(n[0], n[2], 3.5);
  graph.addAnnotatedEdge(n[0], n[1], 4.5); // duplicates are kept
  // Queries freeze the graph themselves.
  std::vector<std::pair<std::string, double>> fromFirst;
  graph.forEachAnnotatedEdgeFrom(
      n[0], [&](Node to, double value) { fromFirst.emplace_back(to->id, value); });
  EXPECT_THAT(fromFirst, ElementsAre(std::pair<std::string, double>{"1", 1.5},
                                     std::pair<std::string, double>{"1", 4.5},
                                     std::pair<std::string, double>{"2", 3.5},
                                     std::pair<std::string, double>{"3", 0.5}));
  EXPECT_TRUE(graph.hasEdge(n[2], n[0]));
  EXPECT_FALSE(graph.hasEdge(n[0], n[0]));
  EXPECT_FALSE(graph.hasEdge(n[3], n[0]));
  const auto edges = graph.iterateAnnotatedEdges();
  ASSERT_EQ(edges.size(), 5u);
  // Edges come out by source index and then by target, so the last one is 2 → 0, although it was
  // added third.
  EXPECT_EQ(edges.back().from, n[2]);
  EXPECT_EQ(edges.back().to, n[0]);
  EXPECT_EQ(edges.back().annotation, 2.5);
  EXPECT_EQ(graph.indexOf(n[3]), 3u);
  EXPECT_EQ(graph.nodeAt(1), n[1]);
}

TEST(DirectedGraph, RefusesEdgesWithNodesItDoesNotHold) {
  Nodes n(3);
  DirectedGraph graph;
  graph.beginRebuild(std::vector<Node>{n[0], n[1]});
  // Tries the unknown node as target, then as source. ADD_FAILURE records a miss without leaving
  // the test, so the second pair is still tried.
  for (auto [from, to] : {std::pair{n[0], n[2]}, std::pair{n[2], n[0]}}) {
    try {
      graph.addEdge(from, to);
      ADD_FAILURE() << "no failure";
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), "addEdge with a node not in the graph");
    }
  }
  // Asking about an unknown node gives an empty answer, not an exception, and the refused edges
  // left nothing behind.
  EXPECT_FALSE(graph.indexOf(n[2]).has_value());
  EXPECT_FALSE(graph.hasEdge(n[2], n[0]));
}

TEST(DirectedGraph, SortsSourcesBeforeTargetsAndKeepsNodeOrderWhereFree) {
  Nodes n(6);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  EXPECT_THAT(idsOf(graph.topologicalSortInPlace()), ElementsAre("0", "1", "2", "3", "4", "5"));
  graph.beginRebuild(n.nodes);
  graph.addEdge(n[5], n[0]);
  graph.addEdge(n[3], n[1]);
  graph.addEdge(n[1], n[4]);
  graph.finalise();
  // A depth-first search from the highest node down finishes the nodes as 0, 5, 4, 1, 3, 2, and
  // reading that backwards gives this order. Node 2, which has no edges, lands in front because it
  // is finished last.
  EXPECT_THAT(idsOf(graph.topologicalSortInPlace()), ElementsAre("2", "3", "1", "4", "5", "0"));
}

TEST(DirectedGraph, BreaksTheEdgeThatClosesACycleAndForgetsItOnTheNextSort) {
  Nodes n(4);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  graph.addEdge(n[0], n[1]);
  graph.addEdge(n[1], n[2]);
  graph.addEdge(n[2], n[0]);
  graph.addEdge(n[3], n[0]);
  const auto sorted = graph.topologicalSortInPlace();
  EXPECT_EQ(sorted.size(), 4u);
  // The search starts from the highest node: 3 → 0 → 1 → 2, and 2 → 0 closes the cycle.
  std::vector<std::pair<std::string, std::string>> broken;
  for (Node from : n.nodes) {
    graph.forEachBrokenEdgeFrom(from, [&](Node to) { broken.emplace_back(from->id, to->id); });
    // Broken edges are still visited here and only flagged; the others must point forward in the
    // sorted order.
    graph.forEachEdgeFrom(from, [&](Node to, bool isBroken) {
      if (!isBroken) {
        EXPECT_LT(std::find(sorted.begin(), sorted.end(), from),
                  std::find(sorted.begin(), sorted.end(), to));
      }
    });
  }
  EXPECT_THAT(broken, ElementsAre(std::pair<std::string, std::string>{"2", "0"}));

  // The same graph without the cycle sorts with nothing broken.
  graph.beginRebuild(n.nodes);
  graph.addEdge(n[0], n[1]);
  graph.addEdge(n[1], n[2]);
  graph.topologicalSortInPlace();
  int brokenNow = 0;
  for (Node from : n.nodes) {
    graph.forEachBrokenEdgeFrom(from, [&](Node) { ++brokenNow; });
  }
  EXPECT_EQ(brokenNow, 0);
  // The rebuild has to drop the edge itself, not just its broken mark.
  EXPECT_FALSE(graph.hasEdge(n[2], n[0]));
}

TEST(DirectedGraph, ScansForAMatchingSourceOfAnEdge) {
  Nodes n(4);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  graph.addEdge(n[1], n[3]);
  graph.addEdge(n[2], n[3]);
  graph.addEdge(n[0], n[1]);
  std::vector<std::string> asked;
  // Builds a predicate that logs each node it is asked about. The log is captured by reference, so
  // it runs on across calls.
  const auto is = [&](const char* id) {
    return [&asked, id](Node node) {
      asked.push_back(node->id);
      return node->id == id;
    };
  };
  EXPECT_TRUE(graph.scanForEdgeToMatching(n[3], is("2")));
  EXPECT_THAT(asked, ElementsAre("1", "2")); // only sources of edges to the target, in order
  EXPECT_FALSE(graph.scanForEdgeToMatching(n[3], is("0")));
  // Node 0 has no incoming edge, so even a predicate that accepts everything finds nothing.
  EXPECT_FALSE(graph.scanForEdgeToMatching(n[0], [](Node) { return true; }));
}

TEST(DirectedGraph, SortsALongChainWithoutRecursion) {
  const int count = 200000;
  Nodes n(count);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  // Chains every node to the one below it: 199999 → 199998 → … → 0. A search from the highest node
  // follows the whole chain in one descent, which would be 200000 calls deep if each step
  // recursed.
  for (int i = count - 1; i > 0; --i) {
    graph.addEdge(n[i], n[i - 1]);
  }
  const auto& sorted = graph.topologicalSortInPlace();
  ASSERT_EQ(sorted.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(sorted.front(), n[count - 1]);
  EXPECT_EQ(sorted.back(), n[0]);
}

TEST(DirectedGraph, ClearedGraphHasNothing) {
  Nodes n(2);
  DirectedGraph graph;
  graph.beginRebuild(n.nodes);
  graph.addEdge(n[0], n[1]);
  graph.clear();
  EXPECT_EQ(graph.nodeCount(), 0u);
  EXPECT_TRUE(graph.topologicalSortInPlace().empty());
  EXPECT_TRUE(graph.iterateAnnotatedEdges().empty());
}

} // namespace
} // namespace vrw::render
