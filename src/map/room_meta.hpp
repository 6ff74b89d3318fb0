#pragma once

// Reading the map's facts out of a room's free-form meta and item configs; not part of the
// module's interface. Missing or mistyped members read as empty, so a sparse campaign still
// draws.
#include "world/geometry.hpp"
#include "world/room_format.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vrw::map {

// The room's `subRooms` object, or null.
inline const nlohmann::json* subRoomsOf(const world::RoomJson& room) {
  if (!room.meta.is_object()) {
    return nullptr;
  }
  const auto it = room.meta.find("subRooms");
  return it != room.meta.end() && it->is_object() ? &*it : nullptr;
}

inline std::string stringMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) {
    return {};
  }
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline double numberMember(const nlohmann::json& object, const char* key, double fallback = 0) {
  if (!object.is_object()) {
    return fallback;
  }
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// A part's floor rectangle in blocks: from inclusive, to exclusive.
struct PartRect {
  double fromX, fromY, toX, toY;
};
inline std::optional<PartRect> partRect(const nlohmann::json& part) {
  if (!part.is_object() || !part.contains("physicalPosition")) {
    return std::nullopt;
  }
  const nlohmann::json& p = part["physicalPosition"];
  if (!p.is_object() || !p.contains("from") || !p.contains("to")) {
    return std::nullopt;
  }
  return PartRect{numberMember(p["from"], "x"), numberMember(p["from"], "y"),
                  numberMember(p["to"], "x"), numberMember(p["to"], "y")};
}

// A part's cell on its room's own grid (z 0).
inline world::Xyz partGrid(const world::RoomJson& room, const std::string& part) {
  const nlohmann::json* s = subRoomsOf(room);
  if (!s || !s->contains(part)) {
    return {};
  }
  const nlohmann::json& g = (*s)[part].value("gridPosition", nlohmann::json::object());
  return {numberMember(g, "x"), numberMember(g, "y"), 0};
}

using RoomItem = std::pair<const std::string, world::JsonItem>;

// The items of a room the map looks at, found in one pass over its items.
struct RoomFacts {
  std::vector<const RoomItem*> doors;
  std::vector<const RoomItem*> teleporters; // and portable ones
  std::vector<const RoomItem*> notable;     // teleporters, hush puppies, lifts, pickups
  std::vector<const RoomItem*> floors;
};

// Rooms by id and their facts, worked out once per map: looking rooms up in the campaign's
// naturally ordered map and walking every room's items again for each question is most of
// what building the map would cost.
class RoomFactsCache {
public:
  explicit RoomFactsCache(const world::Campaign& campaign) {
    rooms_.reserve(campaign.rooms.size());
    for (const auto& [id, room] : campaign.rooms) {
      rooms_.emplace(id, &room);
    }
  }
  const world::RoomJson* room(const std::string& id) const {
    const auto it = rooms_.find(id);
    return it == rooms_.end() ? nullptr : it->second;
  }
  const RoomFacts& facts(const world::RoomJson& room) {
    auto [it, fresh] = facts_.try_emplace(&room);
    if (fresh) {
      for (const RoomItem& entry : room.items) {
        const std::string& type = entry.second.type;
        if (type == "door") {
          it->second.doors.push_back(&entry);
        } else if (type == "floor") {
          it->second.floors.push_back(&entry);
        } else if (type == "teleporter" || type == "portableTeleporter") {
          it->second.teleporters.push_back(&entry);
        }
        if (type == "teleporter" || type == "hushPuppy" || type == "lift" || type == "pickup") {
          it->second.notable.push_back(&entry);
        }
      }
    }
    return it->second;
  }

private:
  std::unordered_map<std::string, const world::RoomJson*> rooms_;
  std::unordered_map<const world::RoomJson*, RoomFacts> facts_;
};

struct MapGraphOptions;
class MapGraph;
// buildMapGraph with the facts shared with the caller.
MapGraph buildMapGraph(const world::Campaign& campaign, const std::string& roomId,
                       const std::string& part, const MapGraphOptions& options,
                       RoomFactsCache& cache);

} // namespace vrw::map
