#pragma once

// Small campaigns written in a few lines: rooms of 8 × 8 blocks with a floor, and doors,
// teleporters and other items added by name.
#include "core/error.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vrw::map::testing {

using nlohmann::json;

class FixtureCampaign {
public:
  // An 8 × 8 room (or w × d) with one standable floor.
  json& room(const std::string& id, const std::string& planet = "jail", double w = 8,
             double d = 8) {
    json& r = rooms_[id];
    r = {{"id", id},
         {"planet", planet},
         {"color", {{"hue", "white"}, {"shade", "basic"}}},
         {"items", json::object()}};
    item(id, "floor", "floor", 0, 0, 0,
         {{"floorType", "standable"}, {"times", {{"x", w}, {"y", d}}}, {"scenery", planet}});
    return r;
  }

  void item(const std::string& room, const std::string& id, const std::string& type, double x,
            double y, double z, json config = json::object()) {
    rooms_[room]["items"][id] = {
        {"type", type}, {"position", {{"x", x}, {"y", y}, {"z", z}}}, {"config", config}};
  }

  // A door in the side named by direction, leading to `to` (and its part, when given).
  void door(const std::string& room, const std::string& id, const std::string& direction,
            const std::string& to, double x, double y, const std::string& toPart = {}) {
    json config{{"direction", direction}, {"toRoom", to}};
    if (!toPart.empty()) {
      config["meta"] = {{"toSubRoom", toPart}};
    }
    item(room, id, "door", x, y, 0, config);
  }

  void part(const std::string& room, const std::string& name, json fields) {
    rooms_[room]["meta"]["subRooms"][name] = std::move(fields);
  }

  static json parts(double gx, double gy, double fx, double fy, double tx, double ty) {
    return {
        {"gridPosition", {{"x", gx}, {"y", gy}}},
        {"physicalPosition", {{"from", {{"x", fx}, {"y", fy}}}, {"to", {{"x", tx}, {"y", ty}}}}}};
  }

  world::Campaign campaign(const std::string& userId = "tester") const {
    return world::campaignFromJson(
        {{"rooms", rooms_},
         {"locator", {{"userId", userId}, {"campaignName", "fixture"}, {"version", 1}}}});
  }

  json& raw(const std::string& id) { return rooms_[id]; }

private:
  json rooms_ = json::object();
};

// The failure's chain joined by " | ", or "no failure".
inline std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string chain;
    for (const std::string& m : core::errorChain(e)) {
      chain += (chain.empty() ? "" : " | ") + m;
    }
    return chain;
  }
  return "no failure";
}

} // namespace vrw::map::testing
