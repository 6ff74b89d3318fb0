#pragma once

// The map's rooms and how they join: one node per room (or per named part of a divided room),
// placed on a grid of cells by following doors, floors and ceilings, other parts and the
// campaign's placement hints from a starting room.
#include "world/geometry.hpp"
#include "world/room_format.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrw::map {

using world::Xyz;

// The name of the one part of an undivided room.
inline constexpr std::string_view wholeRoom = "*";

enum class PositionUnits : std::uint8_t {
  fine,  // world units
  block, // blocks
};

// The part of the room a position is in: the first part holding it, else the nearest. Fails
// with "item not found in any subroom of <id>" when the room has named parts but none can be
// chosen.
std::string subRoomOf(const Xyz& position, PositionUnits units, const world::RoomJson& room);
// Position in blocks.
bool isInSubRoom(const Xyz& blockPosition, std::string_view part, const world::RoomJson& room);

// The named parts of a divided room in key order; empty for an undivided room.
std::vector<std::string> namedParts(const world::RoomJson& room);
// `*` for an undivided room; `wanted` when it names a part; else the first part.
std::string resolvePart(const world::RoomJson& room, std::string_view wanted);

enum class Boundary : std::uint8_t { doorway, wall, open };

// Sides of a cell, in this order in `MapNode::boundaries`.
enum class Side : std::uint8_t { left, right, away, towards };
inline constexpr std::array<Side, 4> sides{Side::left, Side::right, Side::away, Side::towards};
Xyz sideVector(Side side);
std::string_view sideName(Side side);

struct MapNode {
  std::string key; // room id + "/" + part
  std::string roomId;
  std::string subRoomId;
  Xyz gridPosition; // in cells; the start is at (0, 0, 0)
  std::array<Boundary, 4> boundaries{Boundary::wall, Boundary::wall, Boundary::wall,
                                     Boundary::wall};
  int subgraph = 0; // 0: reachable from the start

  Boundary boundary(Side side) const { return boundaries[static_cast<std::size_t>(side)]; }
};

enum class EdgeKind : std::uint8_t { subRoom, vertical, door, ncr, teleporter };
std::string_view edgeKindName(EdgeKind kind);

struct MapEdge {
  std::size_t from = 0; // node indices
  std::size_t to = 0;
  EdgeKind kind = EdgeKind::door;
  std::optional<Xyz> step; // none for teleporters
  std::string viaItemId;   // doors and teleporters
  std::optional<std::string> toItemId;
};

// Nodes in the order they were visited; edges annotated with how they join.
class MapGraph {
public:
  const std::vector<MapNode>& nodes() const { return nodes_; }
  const std::vector<MapEdge>& edges() const { return edges_; }
  std::size_t nodeCount() const { return nodes_.size(); }
  const MapNode* find(std::string_view key) const;
  std::optional<std::size_t> indexOf(std::string_view key) const;
  // The first node of a room (any part).
  const MapNode* findRoom(std::string_view roomId) const;
  bool hasEdge(std::string_view fromKey, std::string_view toKey) const;
  std::vector<const MapEdge*> edgesFrom(std::string_view key) const;

  std::size_t addNode(MapNode node);
  void addEdge(MapEdge edge) { edges_.push_back(std::move(edge)); }

private:
  std::vector<MapNode> nodes_;
  std::vector<MapEdge> edges_;
  std::unordered_map<std::string, std::size_t> byKey_;
};

std::string nodeKey(std::string_view roomId, std::string_view part);

struct MapGraphOptions {
  bool wholeCampaign = false;
  bool skipMissingRooms = false;
};

// Fails with "no room in the campaign with id=\"<id>\"" for a room the campaign lacks (unless
// missing rooms are skipped); failures behind a door or a placement hint say which.
MapGraph buildMapGraph(const world::Campaign& campaign, const std::string& roomId,
                       const std::string& part, const MapGraphOptions& options = {});

} // namespace vrw::map
