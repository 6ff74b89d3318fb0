/*
 * Translates item types and monster kinds to and from their names, and item types to id prefixes.
 * Enum values index the tables directly, so table order must follow the enums. Item names are
 * looked up through a hash table built at compile time, while the short monster list is simply
 * scanned. An unknown name gives no value, except in itemTypeOfName, which throws.
 */
#include "world/item_types.hpp"

#include "core/error.hpp"

#include <cstdint>
#include <string>

namespace vrw::world {

namespace {

struct TypeEntry {
  std::string_view name;
  std::string_view prefix;
};

// Indexed by ItemType.
constexpr std::array<TypeEntry, itemTypeCount> typeTable{{
    {"ball", "bl"},
    {"barrier", "br"},
    {"block", "b"},
    {"bubbles", "bb"},
    {"button", "bu"},
    {"charles", "ch"},
    {"conveyor", "co"},
    {"deadlyBlock", "db"},
    {"door", "d"},
    {"emitter", "e"},
    {"firedDoughnut", "fd"},
    {"floatingText", "ft"},
    {"floor", "f"},
    {"hushPuppy", "h"},
    {"joystick", "j"},
    {"lamp", "la"},
    {"lift", "l"},
    {"mirror", "mr"},
    {"monster", "m"},
    {"moveableDeadly", "md"},
    {"movingPlatform", "mp"},
    {"pickup", "pi"},
    {"player", "pl"},
    {"portableBlock", "pr"},
    {"portableTeleporter", "pt"},
    {"pushableBlock", "pu"},
    {"sceneryCrown", "sc"},
    {"sceneryPlayer", "sp"},
    {"slidingBlock", "sb"},
    {"slidingDeadly", "sd"},
    {"spikes", "sk"},
    {"spring", "sg"},
    {"switch", "sw"},
    {"teleporter", "t"},
    {"wall", "w"},
    {"timer", "ti"},
    // The playables' ids are their names; they never take generated ids.
    {"quib", "quib"},
    {"dorl", "dorl"},
    {"quibdorl", "quibdorl"},
    {"doorFrame", "df"},
    {"doorLegs", "dl"},
    {"portal", "po"},
    {"stopAutowalk", "sa"},
    {"blocker", "bl"},
    {"lightBeam", "lb"},
    {"particle", "pa"},
    {"soundEffect", "se"},
    {"outOfBounds", "oo"},
}};

// Every room-format item names its type, so loading finds names in an open-addressed table
// keyed on length and a few letters instead of scanning the whole list.
constexpr std::size_t nameSlots = 128;
// Cannot clash with a table index, as those run from 0 to 47; the scheme holds only while there
// are at most 255 types.
constexpr std::uint8_t emptySlot = 0xff;

// For "ball": 4 * 131 + 98 * 31 + 108 * 7 + 108 = 4426, which leaves slot 74 after the remainder
// by 128.
constexpr std::size_t nameHash(std::string_view n) {
  if (n.empty()) {
    return 0;
  }
  const auto c = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(n[i]));
  };
  return (n.size() * 131 + c(0) * 31 + c(n.size() - 1) * 7 + c(n.size() / 2)) % nameSlots;
}

// A name whose slot is taken moves on to the next free one, wrapping at the end. With 48 names in
// 128 slots there is always a free slot, so the search ends.
constexpr std::array<std::uint8_t, nameSlots> typeSlots = [] {
  std::array<std::uint8_t, nameSlots> slots{};
  slots.fill(emptySlot);
  for (std::size_t i = 0; i < itemTypeCount; ++i) {
    std::size_t h = nameHash(typeTable[i].name);
    while (slots[h] != emptySlot) {
      h = (h + 1) % nameSlots;
    }
    slots[h] = static_cast<std::uint8_t>(i);
  }
  return slots;
}();

// In the order of MonsterKind. A new kind needs its name at the same position, because
// monsterKindName indexes without a check.
constexpr std::array<std::string_view, 13> monsterKindNames{
    "skiHead",       "cyberman",    "elephant",    "bubbleRobot", "emperorsGuardian",
    "monkey",        "computerBot", "dalek",       "homingBot",   "turtle",
    "helicopterBug", "emperor",     "elephantHead"};

} // namespace

std::string_view itemTypeName(ItemType t) { return typeTable[static_cast<std::size_t>(t)].name; }

std::optional<ItemType> itemTypeFromName(std::string_view name) {
  // Follows the same path as the table's construction, so reaching an empty slot proves the name
  // absent. The full comparison is needed because different names can share a hash.
  for (std::size_t h = nameHash(name);; h = (h + 1) % nameSlots) {
    const std::uint8_t i = typeSlots[h];
    if (i == emptySlot) {
      return std::nullopt;
    }
    if (typeTable[i].name == name) {
      return static_cast<ItemType>(i);
    }
  }
}

ItemType itemTypeOfName(std::string_view name) {
  if (auto t = itemTypeFromName(name)) {
    return *t;
  }
  throw core::Error("unknown item type: " + std::string(name));
}

std::string_view idPrefix(ItemType t) { return typeTable[static_cast<std::size_t>(t)].prefix; }

std::string_view monsterKindName(MonsterKind k) {
  return monsterKindNames[static_cast<std::size_t>(k)];
}

std::optional<MonsterKind> monsterKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < monsterKindNames.size(); ++i) {
    if (monsterKindNames[i] == name) {
      return static_cast<MonsterKind>(i);
    }
  }
  return std::nullopt;
}

} // namespace vrw::world
