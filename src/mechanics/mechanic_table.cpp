/*
 * Keeps, for each item type, a sorted list of slots and a parallel list of function pointers, so
 * that running a type's mechanics is a walk along one dense list already in slot order. All
 * filling goes through `set`, which keeps the two lists in step; the bulk setters call it once per
 * type.
 */
#include "mechanics/mechanic_table.hpp"

#include "mechanics/gravity.hpp"
#include "world/item_sets.hpp"

#include <algorithm>

namespace vrw::mechanics {

using world::ItemType;

std::string_view velChannelName(VelChannel c) {
  switch (c) {
  case VelChannel::gravity: return "gravity";
  case VelChannel::movingFloor: return "movingFloor";
  case VelChannel::walking: return "walking";
  case VelChannel::sliding: return "sliding";
  case VelChannel::lift: return "lift";
  case VelChannel::fired: return "fired";
  }
  return "gravity";
}

void MechanicTable::set(ItemType type, MechanicSlot slot, Mechanic mechanic) {
  TypeMechanics& t = byType_[static_cast<std::size_t>(type)];
  // The lower bound is both the match and the insertion point: with gravity and walking set,
  // movingFloor gets index 1 and goes in between them.
  const auto at = std::lower_bound(t.slots.begin(), t.slots.end(), slot);
  const auto index = at - t.slots.begin();
  if (at != t.slots.end() && *at == slot) {
    if (mechanic) {
      t.mechanics[index] = mechanic;
    } else {
      // `index` was taken beforehand, since this erase invalidates `at`.
      t.slots.erase(at);
      t.mechanics.erase(t.mechanics.begin() + index);
    }
    return;
  }
  // Clearing a slot that was not set changes nothing.
  if (mechanic) {
    t.slots.insert(at, slot);
    t.mechanics.insert(t.mechanics.begin() + index, mechanic);
  }
}

void MechanicTable::setForTypes(std::span<const ItemType> types, MechanicSlot slot,
                                Mechanic mechanic) {
  for (ItemType type : types) {
    set(type, slot, mechanic);
  }
}

void MechanicTable::setForPlayables(MechanicSlot slot, Mechanic mechanic) {
  constexpr ItemType playables[] = {ItemType::quib, ItemType::dorl, ItemType::quibdorl};
  setForTypes(playables, slot, mechanic);
}

void MechanicTable::setForFreeItems(MechanicSlot slot, Mechanic mechanic) {
  for (std::size_t i = 0; i < world::itemTypeCount; ++i) {
    const auto type = static_cast<ItemType>(i);
    if (world::isFreeItemType(type)) {
      set(type, slot, mechanic);
    }
  }
}

MechanicTable standardMechanicTable() {
  MechanicTable table;
  table.setForFreeItems(MechanicSlot::gravity, gravityMechanic);
  table.setForFreeItems(MechanicSlot::movingFloor, movingFloorMechanic);
  table.set(ItemType::lift, MechanicSlot::lift, liftMechanic);
  return table;
}

} // namespace vrw::mechanics
