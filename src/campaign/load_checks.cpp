#include "campaign/load_checks.hpp"

#include "core/error.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"
#include "world/item_types.hpp"
#include "world/room_loading.hpp"

namespace vrw::campaign {

namespace {

void checkLoadedRoom(const world::RoomJson& roomJson, std::vector<Problem>& out) {
  world::RoomLoadInputs inputs;
  inputs.newGame = true;
  inputs.settings.mute = true;
  world::Room room;
  try {
    room = world::loadRoom(roomJson, inputs);
  } catch (...) {
    std::string message;
    for (const auto& m : core::errorChain(std::current_exception())) {
      message = m + (message.empty() ? "" : ": " + message);
    }
    out.push_back({roomJson.id, "", message});
    return;
  }
  const auto& index = world::spatialIndexOf(room);
  std::vector<world::Item*> near;
  for (const auto& item : room.items) {
    if (!world::isIndexed(item)) {
      continue;
    }
    for (const world::Item* other : world::overlappingItems(item, index, near)) {
      if (item.id < other->id && world::isSolid(item, *other) && world::isSolid(*other, item)) {
        out.push_back({roomJson.id, item.id, "overlaps " + other->id + " at load"});
      }
    }
    if (world::isFreeItem(item) && !item.state.standingOnItemId) {
      out.push_back({roomJson.id, item.id,
                     std::string(world::itemTypeName(item.type)) + " floats in mid-air"});
    }
  }
}

} // namespace

std::vector<Problem> checkLoadedRooms(const world::Campaign& campaign) {
  std::vector<Problem> out;
  for (const auto& [id, room] : campaign.rooms) {
    checkLoadedRoom(room, out);
  }
  return out;
}

} // namespace vrw::campaign
