#pragma once

// The fields around a room's items, written the same way by the in-play JSON form and the
// saved-game form (which differ only in how they hold the items).
#include "world/room.hpp"
#include "world/room_format.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::world {

template <class Json> Json roomJsonWithItems(const Room& room, Json items) {
  Json out = Json::object();
  out["id"] = room.id;
  out["planet"] = room.planet;
  out["color"] = {{"hue", room.color.hue}, {"shade", room.color.shade}};
  if (room.height) {
    out["height"] = numberToJson(*room.height);
  }
  if (!room.meta.is_null()) {
    out["meta"] = room.meta;
  }
  if (room.roomJson) {
    out["roomJson"] = roomToJson(*room.roomJson);
  }
  out["items"] = std::move(items);
  out["roomTime"] = numberToJson(room.roomTime);
  out["progression"] = numberToJson(room.progression);
  return out;
}

} // namespace vrw::world
