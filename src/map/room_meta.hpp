#pragma once

// Reading the map's facts out of a room's free-form meta and item configs; not part of the
// module's interface. Missing or mistyped members read as empty, so a sparse campaign still
// draws.
#include "world/geometry.hpp"
#include "world/room_format.hpp"

#include <optional>
#include <string>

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

} // namespace vrw::map
