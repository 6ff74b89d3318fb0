#pragma once

// The campaign as it is stored and exchanged: rooms of room-format items. Loading turns these
// into in-play items; only this edge of the world speaks JSON. Configs are free-form JSON
// objects, so this header needs the full JSON type.
#include "world/geometry.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  nlohmann::json extra; // null, or an object of room fields this game does not know
};

struct CampaignLocator {
  std::string userId;
  std::string campaignName;
  int version = -1; // -1: the latest
};

// Room ids compare naturally: digit runs as numbers, letters without regard to case, so
// roduvidodi2 comes before roduvidodi10. Ids that collate alike fall back to byte order, so
// distinct ids never share a map slot.
struct NaturalLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

struct Campaign {
  std::map<std::string, RoomJson, NaturalLess> rooms;
  std::optional<CampaignLocator> locator;
  nlohmann::json meta;  // null when absent; store campaigns: { published }
  nlohmann::json extra; // null, or an object of any other top-level members, kept as they came
};

inline constexpr std::string_view originalUserId = "@@original";
inline constexpr std::string_view originalCampaignName = "original";

// Bounds on what a campaign may hold, so that a small hostile file cannot exhaust memory.
inline constexpr double maxCoordinate = 10000; // blocks, any axis
inline constexpr std::size_t maxCampaignItems = 1000000;
inline constexpr std::size_t maxJsonDepth = 64;

// Plain campaign JSON, as the remote store and data: names deliver it: rooms keyed by id.
// Fails with a message naming the member at fault.
Campaign campaignFromJson(const nlohmann::json& json);
// Keys in sorted order at every level; rooms in natural order (hence the ordered type).
nlohmann::ordered_json campaignToJson(const Campaign& campaign);

// One room's fields (everything but its items) from a JSON object; key is the room's id in
// the campaign and where names the source in messages.
RoomJson roomFieldsFromJson(const nlohmann::json& fields, const std::string& key,
                            const std::string& where);
// Everything but the items.
nlohmann::json roomFieldsToJson(const RoomJson& room);
nlohmann::json roomToJson(const RoomJson& room);
nlohmann::json itemToJson(const JsonItem& item);
CampaignLocator locatorFromJson(const nlohmann::json& json, const std::string& where);
nlohmann::json locatorToJson(const CampaignLocator& locator);

// A position component in blocks must be finite and within maxCoordinate.
inline bool isCoordinateInRange(double v) {
  return std::isfinite(v) && std::fabs(v) <= maxCoordinate;
}
// The failure for a component that is not in range, naming where it is.
[[noreturn]] void failCoordinate(double value, const std::string& where);
// Whole numbers become JSON integers, so positions print as 4 rather than 4.0.
nlohmann::json numberToJson(double value);
// A short, single-line rendering of a value for error messages.
std::string describeJson(const nlohmann::json& value);

// The member order of one object in a document, which a parsed value (sorted by key) forgets.
struct MemberOrder {
  std::vector<std::string> path; // object keys from the top level down, such as rooms, columns
  std::vector<std::string> keys; // that object's member names as the text gives them
};

// Parses untrusted JSON text. Nesting deeper than maxJsonDepth fails, since copying or
// printing deep values recurses, and so does a text of more than maxValues values. Fails with
// "<what> is not valid JSON" and the parser's message as cause.
nlohmann::json parseJsonText(std::string_view text, std::string_view what,
                             MemberOrder* order = nullptr,
                             std::size_t maxValues = std::numeric_limits<std::size_t>::max());

} // namespace vrw::world
