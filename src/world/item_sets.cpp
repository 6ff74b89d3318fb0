/*
 * Answers yes-or-no questions about items from their type, refined by config or state where the
 * type alone does not settle it. The functions only read the items passed in and keep nothing
 * between calls, so they can be called in any order. Where a config or state record is absent,
 * each case picks its own fallback answer.
 */
#include "world/item_sets.hpp"

namespace vrw::world {

bool hasFrozenStoodOnBy(ItemType type, std::string_view id) {
  switch (type) {
  case ItemType::wall:
  case ItemType::doorFrame:
  case ItemType::portal:
  // Only blockers need the id: one ending in "/blockerAbove" counts, other blockers do not.
  case ItemType::stopAutowalk: return true;
  case ItemType::blocker: return id.ends_with("/blockerAbove");
  default: return false;
  }
}

bool isPortable(const Item& item) {
  switch (item.type) {
  case ItemType::portableBlock:
  case ItemType::spring:
  case ItemType::sceneryPlayer:
  case ItemType::sceneryCrown:
  case ItemType::portableTeleporter:
  case ItemType::pickup: return true;
  case ItemType::slidingBlock: {
    const auto* c = item.configIf<StyleConfig>();
    return c && c->style == "puck";
  }
  case ItemType::monster: {
    const auto* c = item.configIf<MonsterConfig>();
    if (!c) {
      return false;
    }
    switch (c->which) {
    case MonsterKind::dalek:
    case MonsterKind::turtle:
    case MonsterKind::elephantHead:
    case MonsterKind::homingBot:
    case MonsterKind::helicopterBug: return true;
    default: return false;
    }
  }
  default: return false;
  }
}

// Not symmetric: a light beam is solid to a monster, but a monster is solid to a beam by the
// default case.
bool isSolid(const Item& item, const Item& other) {
  if (isEphemeral(item)) {
    return false;
  }
  switch (item.type) {
  case ItemType::lightBeam: return other.type == ItemType::monster;
  case ItemType::portal: {
    const auto* c = item.configIf<PortalConfig>();
    // A portal with a nonzero z direction is solid to nothing. Others, including one without a
    // config, let playables through and stop the rest.
    return !isPlayable(other) && !(c && c->direction.z != 0);
  }
  case ItemType::floor: {
    const auto* c = item.configIf<FloorConfig>();
    return !(c && c->floorType == "none");
  }
  default: return true;
  }
}

// A wall passes here although hasFrozenStoodOnBy holds for it, so true does not promise a
// stoodOnBy set that accepts ids.
bool canBeStoodOn(const Item& item) {
  return !isEphemeral(item) && item.type != ItemType::portal && item.type != ItemType::lightBeam;
}

bool isDeadly(const Item& item) {
  switch (item.type) {
  case ItemType::monster: {
    const auto* s = item.stateIf<MoverState>();
    return s && s->activated;
  }
  case ItemType::deadlyBlock: {
    const auto* s = item.stateIf<DeadlyBlockState>();
    // Without state the block is deadly, whereas a monster without state is harmless.
    return !(s && s->disabled);
  }
  case ItemType::moveableDeadly:
  case ItemType::slidingDeadly: return true;
  case ItemType::floor: {
    const auto* c = item.configIf<FloorConfig>();
    return c && c->floorType == "deadly";
  }
  default: return false;
  }
}

bool isSwitchableInRoom(const Item& item) {
  switch (item.type) {
  case ItemType::button: {
    const auto* c = item.configIf<ButtonConfig>();
    return c && c->type == "in-room";
  }
  case ItemType::switch_: {
    const auto* c = item.configIf<SwitchConfig>();
    return c && c->type == "in-room";
  }
  case ItemType::timer: return true;
  default: return false;
  }
}

bool canPush(const Item& pusher, const Item& pushed, bool forceful) {
  if (!isFreeItem(pushed)) {
    return false;
  }
  // Being forceful lifts only this refusal; the checks around it still apply.
  if (const auto* p = playableState(pushed); p && p->autoWalk && !forceful) {
    return false;
  }
  if (pusher.type == ItemType::lift &&
      (pushed.type == ItemType::movingPlatform || pushed.type == ItemType::pushableBlock)) {
    return false;
  }
  if (const auto* c = pushed.configIf<MonsterConfig>(); c && c->which == MonsterKind::cyberman) {
    const auto* s = pushed.stateIf<MoverState>();
    // Tests everActivated, not activated, so a cyberman that has been activated once stays
    // pushable after it is deactivated.
    if (s && !s->everActivated) {
      return false;
    }
  }
  return true;
}

} // namespace vrw::world
