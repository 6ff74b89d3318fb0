#pragma once

#include "world/item.hpp"

#include <string_view>

// The type sets and predicates the mechanics test items against, defined once.
namespace vrw::world {

constexpr bool isPlayableType(ItemType t) {
  return t == ItemType::quib || t == ItemType::dorl || t == ItemType::quibdorl;
}

// Items that can move, fall and stand.
constexpr bool isFreeItemType(ItemType t) {
  switch (t) {
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl:
  case ItemType::monster:
  case ItemType::ball:
  case ItemType::charles:
  case ItemType::pushableBlock:
  case ItemType::movingPlatform:
  case ItemType::moveableDeadly:
  case ItemType::pickup:
  case ItemType::portableBlock:
  case ItemType::slidingBlock:
  case ItemType::slidingDeadly:
  case ItemType::spring:
  case ItemType::sceneryPlayer:
  case ItemType::sceneryCrown:
  case ItemType::portableTeleporter: return true;
  default: return false;
  }
}

constexpr bool isSlidingType(ItemType t) {
  return t == ItemType::ball || t == ItemType::slidingBlock || t == ItemType::slidingDeadly;
}

// Never solid and never stood on.
constexpr bool isEphemeralType(ItemType t) {
  switch (t) {
  case ItemType::bubbles:
  case ItemType::stopAutowalk:
  case ItemType::firedDoughnut:
  case ItemType::floatingText:
  case ItemType::emitter:
  case ItemType::timer:
  case ItemType::particle:
  case ItemType::soundEffect:
  case ItemType::outOfBounds: return true;
  default: return false;
  }
}

constexpr bool isTeleporterType(ItemType t) {
  return t == ItemType::teleporter || t == ItemType::portableTeleporter;
}

// The kinds that carry `wouldPickUpNext`.
constexpr bool hasWouldPickUpNext(ItemType t) {
  switch (t) {
  case ItemType::portableBlock:
  case ItemType::spring:
  case ItemType::sceneryPlayer:
  case ItemType::sceneryCrown:
  case ItemType::portableTeleporter:
  case ItemType::monster:
  case ItemType::slidingBlock:
  case ItemType::pickup: return true;
  default: return false;
  }
}

// Every type but timer enters the spatial index.
constexpr bool isIndexedType(ItemType t) { return t != ItemType::timer; }

// Walls, door frames, portals, stop-autowalk markers and the blocker above a door never take
// anything standing on them.
bool hasFrozenStoodOnBy(ItemType type, std::string_view id);

inline bool isPlayable(const Item& item) { return isPlayableType(item.type); }
inline bool isFreeItem(const Item& item) { return isFreeItemType(item.type); }
inline bool isSliding(const Item& item) { return isSlidingType(item.type); }
inline bool isEphemeral(const Item& item) { return isEphemeralType(item.type); }
inline bool isTeleporter(const Item& item) { return isTeleporterType(item.type); }
inline bool isIndexed(const Item& item) { return isIndexedType(item.type); }

// What Dorl can carry.
bool isPortable(const Item& item);
// Whether `item` is solid to `other`.
bool isSolid(const Item& item, const Item& other);
bool canBeStoodOn(const Item& item);
bool isDeadly(const Item& item);
// Buttons and switches of type "in-room", and timers.
bool isSwitchableInRoom(const Item& item);
bool canPush(const Item& pusher, const Item& pushed, bool forceful = false);

} // namespace vrw::world
