#pragma once

// The campaign as it is stored and exchanged: rooms of room-format items. Loading turns these
// into in-play items; only this edge of the world speaks JSON.
#include "world/geometry.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vrw::world {

// An item as the campaign stores it; its id is its key in the room's items map.
struct JsonItem {
  std::string type;
  Xyz position; // in blocks, fractions allowed
  nlohmann::json config = nlohmann::json::object();
};

struct RoomColor {
  std::string hue;   // white, yellow, cyan, green, magenta
  std::string shade; // basic, dimmed
};

struct RoomJson {
  std::string id;
  std::string planet;
  RoomColor color;
  std::optional<double> height; // in blocks; 10 when absent
  nlohmann::json meta;          // null when absent: subRooms, roomDecoration, label
  // Sorted by id: the order in which loading and play visit a room's items.
  std::map<std::string, JsonItem> items;
};

struct CampaignLocator {
  std::string userId;
  std::string campaignName;
  int version = -1; // -1: the latest
};

// Room ids compare naturally: digit runs as numbers, letters without regard to case, so
// roduvidodi2 comes before roduvidodi10.
struct NaturalLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct Campaign {
  std::map<std::string, RoomJson, NaturalLess> rooms;
  std::optional<CampaignLocator> locator;
  nlohmann::json meta;  // null when absent; store campaigns: { published }
  nlohmann::json extra; // any other top-level members, kept as they came
};

} // namespace vrw::world
