#pragma once

#include <array>
#include <optional>
#include <string_view>

// The item types of the room format and of play, and the monster kinds.
namespace vrw::world {

enum class ItemType {
  // The room format's types, in its order.
  ball,
  barrier,
  block,
  bubbles,
  button,
  charles,
  conveyor,
  deadlyBlock,
  door,
  emitter,
  firedDoughnut,
  floatingText,
  floor,
  hushPuppy,
  joystick,
  lamp,
  lift,
  mirror,
  monster,
  moveableDeadly,
  movingPlatform,
  pickup,
  player,
  portableBlock,
  portableTeleporter,
  pushableBlock,
  sceneryCrown,
  sceneryPlayer,
  slidingBlock,
  slidingDeadly,
  spikes,
  spring,
  switch_, // "switch"
  teleporter,
  wall,
  timer,
  // The playables: type, item id and character name at once.
  quib,
  dorl,
  quibdorl,
  // Made only by loading and play.
  doorFrame,
  doorLegs,
  portal,
  stopAutowalk,
  blocker,
  lightBeam,
  particle,
  soundEffect,
  outOfBounds,
};

inline constexpr std::size_t itemTypeCount = static_cast<std::size_t>(ItemType::outOfBounds) + 1;

std::string_view itemTypeName(ItemType t);
std::optional<ItemType> itemTypeFromName(std::string_view name);
// Throws "unknown item type: " + name.
ItemType itemTypeOfName(std::string_view name);

constexpr bool isRoomFormatType(ItemType t) { return t <= ItemType::timer; }
// Every type but door and player, which loading turns into other items.
constexpr bool isInPlayType(ItemType t) { return t != ItemType::door && t != ItemType::player; }

// The short prefix of new ids of a type ("b" for block, "lb" for lightBeam …).
std::string_view idPrefix(ItemType t);

enum class MonsterKind {
  skiHead,
  cyberman,
  elephant,
  bubbleRobot,
  emperorsGuardian,
  monkey,
  computerBot,
  dalek,
  homingBot,
  turtle,
  helicopterBug,
  emperor,
  elephantHead,
};

std::string_view monsterKindName(MonsterKind k);
std::optional<MonsterKind> monsterKindFromName(std::string_view name);

} // namespace vrw::world
