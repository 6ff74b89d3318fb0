#pragma once

#include "world/item.hpp"
#include "world/room.hpp"

#include <cstdint>
#include <string_view>

namespace vrw::mechanics {

// Tells whether items that were in the room when the watch began are still there: free while
// nothing has left the room, one lookup by id afterwards. Handlers may remove anything, and a
// freed item's address may be reused by a new one, so the id decides.
class ItemWatch {
public:
  explicit ItemWatch(const world::Room& room)
      : room_(&room), departures_(room.items.departures()) {}

  bool nothingLeft() const { return room_->items.departures() == departures_; }
  bool present(const world::Item* item, std::string_view id) const {
    return nothingLeft() || room_->items.find(id) == item;
  }

private:
  const world::Room* room_;
  std::uint64_t departures_;
};

} // namespace vrw::mechanics
