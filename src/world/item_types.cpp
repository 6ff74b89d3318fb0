#include "world/item_types.hpp"

#include "core/error.hpp"

#include <algorithm>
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

struct NamedType {
  std::string_view name;
  ItemType type;
};

// Every room-format item names its type, so loading looks names up by halving, not by scanning.
constexpr std::array<NamedType, itemTypeCount> typesByName = [] {
  std::array<NamedType, itemTypeCount> sorted{};
  for (std::size_t i = 0; i < itemTypeCount; ++i) {
    sorted[i] = {typeTable[i].name, static_cast<ItemType>(i)};
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const NamedType& a, const NamedType& b) { return a.name < b.name; });
  return sorted;
}();

constexpr std::array<std::string_view, 13> monsterKindNames{
    "skiHead",       "cyberman",    "elephant",    "bubbleRobot", "emperorsGuardian",
    "monkey",        "computerBot", "dalek",       "homingBot",   "turtle",
    "helicopterBug", "emperor",     "elephantHead"};

} // namespace

std::string_view itemTypeName(ItemType t) { return typeTable[static_cast<std::size_t>(t)].name; }

std::optional<ItemType> itemTypeFromName(std::string_view name) {
  const auto it = std::lower_bound(typesByName.begin(), typesByName.end(), name,
                                   [](const NamedType& e, std::string_view n) { return e.name < n; });
  if (it != typesByName.end() && it->name == name) {
    return it->type;
  }
  return std::nullopt;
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
