#include "mechanics/standing.hpp"

#include "core/error.hpp"
#include "world/item_sets.hpp"

namespace vrw::mechanics {

using world::Item;
using world::Room;

Item* standingOn(Room& room, const Item& item) {
  const auto& id = item.state.standingOnItemId;
  return id ? room.items.find(*id) : nullptr;
}

Item* supportOf(StepContext& ctx, const Item& item) {
  const auto& id = item.state.standingOnItemId;
  if (!id) {
    return nullptr;
  }
  // The item's last answer, then what the last step left, then a search by id.
  SupportMemo& memo = ctx.supportMemo;
  const std::uint64_t departures = ctx.room.items.departures();
  if (memo.item == &item && memo.support && memo.departures == departures &&
      memo.support->id == *id) {
    return memo.support;
  }
  Item* support = ctx.supports ? ctx.supports->find(ctx.room, item) : nullptr;
  memo = {&item, support ? support : ctx.room.items.find(*id), departures};
  return memo.support;
}

// ---- SupportCache: open addressing on the stander's address; a new generation empties it.

void SupportCache::prepare(const std::shared_ptr<Room>& owner) {
  if (owner && room_.unchanged(*owner)) {
    return;
  }
  room_.note(owner);
  count_ = 0;
  if (++generation_ == 0) {
    slots_.assign(slots_.size(), Slot{});
    generation_ = 1;
  }
  if (slots_.empty()) {
    slots_.resize(256);
  }
}

std::size_t SupportCache::slotOf(const Item* stander) const {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(stander) >> 4);
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

void SupportCache::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  count_ = 0;
  for (const Slot& slot : old) {
    if (slot.generation == generation_) {
      record(*slot.stander, *slot.support);
    }
  }
}

void SupportCache::record(const Item& stander, Item& support) {
  if (2 * (count_ + 1) > slots_.size()) {
    grow();
  }
  for (std::size_t i = slotOf(&stander);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      ++count_;
      slot = {&stander, &support, generation_};
      return;
    }
    if (slot.stander == &stander) {
      slot.support = &support;
      return;
    }
  }
}

Item* SupportCache::find(const Room& room, const Item& stander) const {
  if (slots_.empty() || !room_.unchanged(room)) {
    return nullptr;
  }
  for (std::size_t i = slotOf(&stander);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      return nullptr;
    }
    if (slot.stander == &stander) {
      const auto& id = stander.state.standingOnItemId;
      return id && slot.support->id == *id ? slot.support : nullptr;
    }
  }
}

Item* supportWithGrace(Room& room, const Item& item) {
  if (item.state.standingOnItemId) {
    return standingOn(room, item);
  }
  const auto* playable = world::playableState(item);
  const bool jumped = playable && playable->jumped;
  const auto& previous = item.state.previousStandingOnItemId;
  if (!jumped && previous && item.state.standingOnUntilRoomTime + standingGraceMs > room.roomTime) {
    return room.items.find(*previous);
  }
  return nullptr;
}

namespace {

// Walks the supports' stander lists: slower (a search per stander), but it notices a stander
// that is listed and missing. Every support with standers is active.
void refreshFromSupports(Room& room, std::vector<Item*>& scratch) {
  const auto& active = room.items.active();
  for (std::size_t a = 0; a < active.size(); ++a) {
    Item& support = *active[a].item;
    world::IdSet& standers = support.state.stoodOnBy;
    try {
      for (std::size_t i = 0; i < standers.size();) {
        const std::string& standerId = *(standers.begin() + static_cast<std::ptrdiff_t>(i));
        Item* stander = room.items.find(standerId);
        if (!stander) {
          throw core::Error("item " + standerId + " in stoodOnBy is not in the room");
        }
        if (world::isStandingOn(*stander, support)) {
          ++i;
          continue;
        }
        world::stopStanding(*stander, room);
        // Normally gone already; a stander that named another support must not loop here.
        standers.erase(stander->id);
        if (Item* next = world::findSupport(room, *stander, scratch)) {
          world::standOn(*stander, *next);
        }
      }
    } catch (...) {
      core::rethrowWithContext("could not update standing on for item \"" + support.id + "\"");
    }
  }
}

} // namespace

void refreshStanding(Room& room, StandingBuffers& buffers, SupportCache* cache) {
  // Standers are active (free items never sleep), and a sleeping item that something now
  // stands on wakes here, so the active items hold every standing link. While the counts of
  // the two ends agree, the standers can be walked directly, which needs no search by id.
  auto& links = buffers.links;
  links.clear();
  std::size_t listed = 0;
  for (const world::RoomItems::Active& a : room.items.active()) {
    listed += a.item->state.stoodOnBy.size();
    if (a.item->state.standingOnItemId) {
      links.push_back({a.item, nullptr});
    }
  }
  for (StandingBuffers::Link& link : links) {
    Item* support = cache ? cache->find(room, *link.stander) : nullptr;
    if (!support) {
      support = room.items.find(*link.stander->state.standingOnItemId);
    }
    if (support && !support->roomMark.active) {
      listed += support->state.stoodOnBy.size();
      room.items.wake(*support);
    }
    link.support = support;
  }
  if (listed != links.size()) {
    refreshFromSupports(room, buffers.candidates);
    return;
  }
  for (const StandingBuffers::Link& link : links) {
    Item& stander = *link.stander;
    Item* support = link.support;
    if (!support) {
      refreshFromSupports(room, buffers.candidates); // a broken link: let the thorough pass judge
      return;
    }
    const Item& previous = *support;
    try {
      if (!world::isStandingOn(stander, previous)) {
        world::stopStanding(stander, room);
        support = world::findSupport(room, stander, buffers.candidates);
        if (support) {
          world::standOn(stander, *support);
        }
      }
    } catch (...) {
      core::rethrowWithContext("could not update standing on for item \"" + previous.id + "\"");
    }
    if (cache && support) {
      cache->record(stander, *support);
    }
  }
}

void refreshStanding(Room& room) {
  StandingBuffers buffers;
  refreshStanding(room, buffers);
}

} // namespace vrw::mechanics
