#pragma once

#include "world/item.hpp"
#include "world/room.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vrw::mechanics {

// Tells whether items that were in the room when the watch began are still there: free while
// nothing has left the room, one lookup by id afterwards. Handlers may remove anything, and a
// freed item's address may be reused by a new one, even one of the same id (a character reset
// into the room it fell out of), so the id and the insertion decide.
class ItemWatch {
public:
  explicit ItemWatch(const world::Room& room)
      : room_(&room), departures_(room.items.departures()), insertions_(room.items.insertions()) {}

  bool nothingLeft() const { return room_->items.departures() == departures_; }
  bool present(const world::Item* item, std::string_view id) const {
    return nothingLeft() || room_->items.findInsertedBefore(id, insertions_) == item;
  }

private:
  const world::Room* room_;
  std::uint64_t departures_;
  std::uint64_t insertions_;
};

// Remembers a room between steps: `unchanged` holds while the very same room object has lost no
// item since `note`, so item addresses known then still name the same items. A live owner at
// the same address is the same room; a room dropped and another built in its place is not.
class RoomSince {
public:
  void note(const std::shared_ptr<world::Room>& owner) {
    owner_ = owner;
    room_ = owner.get();
    departures_ = owner ? owner->items.departures() : 0;
  }
  bool unchanged(const world::Room& room) const {
    return &room == room_ && room.items.departures() == departures_ && !owner_.expired();
  }

private:
  std::weak_ptr<world::Room> owner_;
  const world::Room* room_ = nullptr;
  std::uint64_t departures_ = 0;
};

} // namespace vrw::mechanics
