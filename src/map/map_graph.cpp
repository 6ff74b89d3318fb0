#include "map/map_graph.hpp"

#include "core/error.hpp"
#include "map/room_meta.hpp"
#include "world/directions.hpp"

#include <limits>
#include <set>
#include <utility>

namespace vrw::map {

using nlohmann::json;
using world::RoomJson;

std::vector<std::string> namedParts(const RoomJson& room) {
  std::vector<std::string> out;
  if (const json* s = subRoomsOf(room)) {
    for (const auto& [name, part] : s->items()) {
      if (name != wholeRoom) {
        out.push_back(name);
      }
    }
  }
  return out;
}

std::string resolvePart(const RoomJson& room, std::string_view wanted) {
  const std::vector<std::string> parts = namedParts(room);
  if (parts.empty()) {
    return std::string(wholeRoom);
  }
  for (const std::string& p : parts) {
    if (p == wanted) {
      return p;
    }
  }
  return parts.front();
}

std::string subRoomOf(const Xyz& position, PositionUnits units, const RoomJson& room) {
  const std::vector<std::string> parts = namedParts(room);
  if (parts.empty()) {
    return std::string(wholeRoom);
  }
  const double scale = units == PositionUnits::fine ? world::blockSize.x : 1;
  const double px = position.x / scale;
  const double py = position.y / scale;
  const json& s = *subRoomsOf(room);
  std::optional<std::string> nearest;
  double best = std::numeric_limits<double>::infinity();
  for (const std::string& name : parts) {
    const std::optional<PartRect> r = partRect(s[name]);
    if (!r) {
      continue;
    }
    if (r->fromX <= px && px < r->toX && r->fromY <= py && py < r->toY) {
      return name;
    }
    const auto away = [](double p, double from, double to) {
      return p < from ? from - p : p >= to ? p - to + 1 : 0.0;
    };
    const double d = away(px, r->fromX, r->toX) + away(py, r->fromY, r->toY);
    if (d < best) {
      best = d;
      nearest = name;
    }
  }
  if (!nearest) {
    throw core::Error("item not found in any subroom of " + room.id + " " +
                      world::describeJson(json{{"x", position.x}, {"y", position.y}}) + " " +
                      world::describeJson(s));
  }
  return *nearest;
}

bool isInSubRoom(const Xyz& blockPosition, std::string_view part, const RoomJson& room) {
  return subRoomOf(blockPosition, PositionUnits::block, room) == part;
}

Xyz sideVector(Side side) {
  switch (side) {
  case Side::left: return {1, 0, 0};
  case Side::right: return {-1, 0, 0};
  case Side::away: return {0, 1, 0};
  case Side::towards: return {0, -1, 0};
  }
  return {};
}

std::string_view sideName(Side side) {
  switch (side) {
  case Side::left: return "left";
  case Side::right: return "right";
  case Side::away: return "away";
  case Side::towards: return "towards";
  }
  return "";
}

std::string_view edgeKindName(EdgeKind kind) {
  switch (kind) {
  case EdgeKind::subRoom: return "subRoom";
  case EdgeKind::vertical: return "vertical";
  case EdgeKind::door: return "door";
  case EdgeKind::ncr: return "ncr";
  case EdgeKind::teleporter: return "teleporter";
  }
  return "";
}

std::string nodeKey(std::string_view roomId, std::string_view part) {
  std::string key(roomId);
  key += '/';
  key += part;
  return key;
}

const MapNode* MapGraph::find(std::string_view key) const {
  const auto i = indexOf(key);
  return i ? &nodes_[*i] : nullptr;
}

std::optional<std::size_t> MapGraph::indexOf(std::string_view key) const {
  const auto it = byKey_.find(std::string(key));
  return it == byKey_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

const MapNode* MapGraph::findRoom(std::string_view roomId) const {
  for (const MapNode& n : nodes_) {
    if (n.roomId == roomId) {
      return &n;
    }
  }
  return nullptr;
}

bool MapGraph::hasEdge(std::string_view fromKey, std::string_view toKey) const {
  const auto from = indexOf(fromKey);
  const auto to = indexOf(toKey);
  if (!from || !to) {
    return false;
  }
  for (const MapEdge& e : edges_) {
    if (e.from == *from && e.to == *to) {
      return true;
    }
  }
  return false;
}

std::vector<const MapEdge*> MapGraph::edgesFrom(std::string_view key) const {
  std::vector<const MapEdge*> out;
  if (const auto from = indexOf(key)) {
    for (const MapEdge& e : edges_) {
      if (e.from == *from) {
        out.push_back(&e);
      }
    }
  }
  return out;
}

std::size_t MapGraph::addNode(MapNode node) {
  const std::size_t index = nodes_.size();
  byKey_.emplace(node.key, index);
  nodes_.push_back(std::move(node));
  return index;
}

namespace {

// An edge between keys, kept until every node is known: ends without a node are dropped.
struct PendingEdge {
  std::string from;
  std::string to;
  EdgeKind kind;
  std::optional<Xyz> step;
  std::string viaItemId;
  std::optional<std::string> toItemId;
};

class Builder {
public:
  Builder(const MapGraphOptions& options, RoomFactsCache& cache)
      : options_(options), cache_(cache) {}

  void visit(const std::string& roomId, const std::string& wantedPart, std::optional<Xyz> step,
             const Xyz& from) {
    if (roomId == "nowhere") {
      return;
    }
    const RoomJson* room = roomNamed(roomId);
    if (!room) {
      return;
    }
    const std::string part = resolvePart(*room, wantedPart);
    const std::string key = nodeKey(roomId, part);
    if (!visited_.insert(key).second) {
      return;
    }
    MapNode node;
    node.key = key;
    node.roomId = roomId;
    node.subRoomId = part;
    node.gridPosition = from + step.value_or(Xyz{});
    node.subgraph = subgraph_;
    const std::vector<DoorInPart> doors = doorsIn(*room, part);
    node.boundaries = boundariesOf(*room, part, doors);
    const Xyz here = node.gridPosition;
    graph_.addNode(std::move(node));

    const json* parts = subRoomsOf(*room);
    const json* entry = parts && parts->contains(part) ? &(*parts)[part] : nullptr;
    for (const std::string& other : namedParts(*room)) {
      if (other == part) {
        continue;
      }
      const Xyz d = partGrid(*room, other) - partGrid(*room, part);
      edge(key, roomId, other, EdgeKind::subRoom, d);
      visit(roomId, other, d, here);
    }
    for (const auto& [way, dz] : {std::pair{"above", 1.0}, std::pair{"below", -1.0}}) {
      if (!entry || !entry->contains(way)) {
        continue;
      }
      const json& ref = (*entry)[way];
      const std::string to = stringMember(ref, "room");
      const Xyz d{0, 0, dz};
      if (const RoomJson* dest = roomNamed(to)) {
        const std::string toPart = resolvePart(*dest, stringMember(ref, "subRoom"));
        edge(key, to, toPart, EdgeKind::vertical, d);
        visit(to, toPart, d, here);
      }
    }
    for (const DoorInPart& door : doors) {
      if (door.toRoom == "$$final") {
        continue;
      }
      try {
        if (const RoomJson* dest = roomNamed(door.toRoom)) {
          const std::string toPart = resolvePart(*dest, door.toSubRoom);
          edge(key, door.toRoom, toPart, EdgeKind::door, door.vector, *door.id);
          visit(door.toRoom, toPart, door.vector, here);
        }
      } catch (...) {
        core::rethrowWithContext("error while traversing door " + *door.id + " in room " + roomId +
                                 " to room " + door.toRoom);
      }
    }
    if (entry && entry->contains("nonContiguousRelationship")) {
      const json& ncr = (*entry)["nonContiguousRelationship"];
      const json with = ncr.value("with", json::object());
      const std::string to = stringMember(with, "room");
      const std::string toPart = stringMember(with, "subRoom");
      try {
        const json offset = ncr.value("gridOffset", json::object());
        const Xyz d{numberMember(offset, "x"), numberMember(offset, "y"),
                    numberMember(offset, "z")};
        if (const RoomJson* dest = roomNamed(to)) {
          const std::string resolved = resolvePart(*dest, toPart);
          edge(key, to, resolved, EdgeKind::ncr, d);
          visit(to, resolved, d, here);
        }
      } catch (...) {
        core::rethrowWithContext("Error in non-contiguous relationship " + roomId + " to " + to +
                                 "/" + (toPart.empty() ? std::string(wholeRoom) : toPart));
      }
    }
    teleporters(*room, part, key);
  }

  void startSubgraph(int n) { subgraph_ = n; }
  bool visitedRoom(const std::string& roomId) const {
    const auto it = visited_.lower_bound(roomId + "/");
    return it != visited_.end() && it->starts_with(roomId + "/");
  }

  MapGraph finish() {
    for (PendingEdge& p : pending_) {
      const auto from = graph_.indexOf(p.from);
      const auto to = graph_.indexOf(p.to);
      if (from && to) {
        graph_.addEdge({*from, *to, p.kind, p.step, std::move(p.viaItemId), std::move(p.toItemId)});
      }
    }
    return std::move(graph_);
  }

private:
  struct DoorInPart {
    const std::string* id;
    world::Direction direction;
    Xyz vector;
    std::string toRoom;
    std::string toSubRoom;
  };

  // Null for "nowhere", which leads off the map, and for a missing room when those are skipped.
  const RoomJson* roomNamed(const std::string& id) const {
    if (id == "nowhere") {
      return nullptr;
    }
    if (const RoomJson* room = cache_.room(id)) {
      return room;
    }
    if (options_.skipMissingRooms) {
      return nullptr;
    }
    throw core::Error("no room in the campaign with id=\"" + id + "\"");
  }

  std::vector<DoorInPart> doorsIn(const RoomJson& room, const std::string& part) {
    std::vector<DoorInPart> out;
    for (const RoomItem* entry : cache_.facts(room).doors) {
      const auto& [id, item] = *entry;
      const std::string dir = stringMember(item.config, "direction");
      const auto d = world::directionFromName(dir);
      if (!d) {
        throw core::Error("door " + id + " in room " + room.id + " has no direction");
      }
      if (subRoomOf(item.position, PositionUnits::block, room) != part) {
        continue;
      }
      std::string toSubRoom;
      if (const auto m = item.config.find("meta"); m != item.config.end() && m->is_object()) {
        toSubRoom = stringMember(*m, "toSubRoom");
      }
      out.push_back(
          {&id, *d, world::directionVector(*d), stringMember(item.config, "toRoom"), toSubRoom});
    }
    return out;
  }

  static std::array<Boundary, 4> boundariesOf(const RoomJson& room, const std::string& part,
                                              const std::vector<DoorInPart>& doors) {
    std::array<Boundary, 4> out{};
    const std::vector<std::string> parts = namedParts(room);
    for (Side side : sides) {
      const world::Direction d = *world::directionFromName(sideName(side));
      Boundary b = Boundary::wall;
      for (const DoorInPart& door : doors) {
        if (door.direction == d) {
          b = Boundary::doorway;
        }
      }
      if (b != Boundary::doorway && !parts.empty()) {
        const Xyz here = partGrid(room, part);
        for (const std::string& other : parts) {
          if (other != part && partGrid(room, other) - here == sideVector(side)) {
            b = Boundary::open;
          }
        }
      }
      out[static_cast<std::size_t>(side)] = b;
    }
    return out;
  }

  // The part a teleporter leads to: where it puts the traveller, else its destination
  // teleporter's part, else the part of the destination room's only teleporter.
  std::optional<std::string> teleporterDestination(const RoomJson& dest, const json& config,
                                                   std::optional<std::string>& toItemId) const {
    if (const auto p = config.find("toPosition"); p != config.end() && p->is_object()) {
      return subRoomOf({numberMember(*p, "x"), numberMember(*p, "y"), 0}, PositionUnits::block,
                       dest);
    }
    if (const std::string id = stringMember(config, "toItemId"); !id.empty()) {
      toItemId = id;
      if (const auto it = dest.items.find(id); it != dest.items.end()) {
        return subRoomOf(it->second.position, PositionUnits::block, dest);
      }
    }
    const std::vector<const RoomItem*>& all = cache_.facts(dest).teleporters;
    if (all.size() != 1) {
      return std::nullopt;
    }
    if (!toItemId) {
      toItemId = all.front()->first;
    }
    return subRoomOf(all.front()->second.position, PositionUnits::block, dest);
  }

  void teleporters(const RoomJson& room, const std::string& part, const std::string& key) {
    for (const RoomItem* entry : cache_.facts(room).teleporters) {
      const auto& [id, item] = *entry;
      if (subRoomOf(item.position, PositionUnits::block, room) != part) {
        continue;
      }
      std::string to = stringMember(item.config, "toRoom");
      if (to.empty()) {
        to = room.id;
      }
      const RoomJson* dest = to == "$$final" ? nullptr : cache_.room(to);
      if (!dest) {
        continue;
      }
      std::optional<std::string> toItemId;
      const std::optional<std::string> toPart = teleporterDestination(*dest, item.config, toItemId);
      if (!toPart) {
        continue;
      }
      pending_.push_back(
          {key, nodeKey(to, *toPart), EdgeKind::teleporter, std::nullopt, id, std::move(toItemId)});
    }
  }

  void edge(const std::string& from, const std::string& room, const std::string& part,
            EdgeKind kind, const Xyz& step, std::string via = {}) {
    pending_.push_back({from, nodeKey(room, part), kind, step, std::move(via), std::nullopt});
  }

  MapGraphOptions options_;
  RoomFactsCache& cache_;
  MapGraph graph_;
  std::set<std::string> visited_;
  std::vector<PendingEdge> pending_;
  int subgraph_ = 0;
};

} // namespace

MapGraph buildMapGraph(const world::Campaign& campaign, const std::string& roomId,
                       const std::string& part, const MapGraphOptions& options) {
  RoomFactsCache cache(campaign);
  return buildMapGraph(campaign, roomId, part, options, cache);
}

MapGraph buildMapGraph(const world::Campaign& campaign, const std::string& roomId,
                       const std::string& part, const MapGraphOptions& options,
                       RoomFactsCache& cache) {
  Builder b(options, cache);
  b.visit(roomId, part, std::nullopt, {});
  if (options.wholeCampaign) {
    int subgraph = 0;
    for (const auto& [id, room] : campaign.rooms) {
      if (!b.visitedRoom(id)) {
        b.startSubgraph(++subgraph);
        b.visit(id, std::string(wholeRoom), std::nullopt, {});
      }
    }
  }
  return b.finish();
}

} // namespace vrw::map
