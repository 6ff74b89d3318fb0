#pragma once

#include "world/item.hpp"
#include "world/item_tables.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Turning one room-format item into the in-play items it becomes.
namespace vrw::world {

struct JsonItem;
struct RoomJson;
class RoomStructure;
struct ItemLoadContext;

// Marks by id or name: pickups collected in a room, scrolls read, planets liberated.
using FlagMap = std::map<std::string, bool, std::less<>>;

// Doors, walls and floors are built by room loading from the room's structure; it installs
// these so that loadItemFromJson can hand such items on. Each appends what the item becomes.
using StructuralItemBuilder =
    std::function<void(std::string_view id, const JsonItem& item, const ItemLoadContext& context,
                       std::string_view idSuffix, std::vector<Item>& out)>;

struct StructuralItemBuilders {
  StructuralItemBuilder door;
  StructuralItemBuilder wall;
  StructuralItemBuilder floor;
};

struct ItemLoadContext {
  const RoomJson* room = nullptr;
  const RoomStructure* roomStructure = nullptr;
  const FlagMap* pickupsCollected = nullptr; // in this room, by room-format item id
  const FlagMap* scrollsRead = nullptr;      // by manual page
  const FlagMap* planetsLiberated = nullptr;
  Cheats cheats;
  const StructuralItemBuilders* builders = nullptr;
};

// Appends the in-play items the room-format item becomes: none (a collected pickup, a read
// manual scroll, the crown of a planet not yet liberated), one, or several (a crumbling block
// split into single blocks, a teleporter and its help emitter). A `player` becomes quib or
// dorl at its initial state. Failures name the item.
void loadItemFromJson(std::string_view id, const JsonItem& item, const ItemLoadContext& context,
                      std::vector<Item>& out, std::string_view idSuffix = {});
std::vector<Item> loadItemFromJson(std::string_view id, const JsonItem& item,
                                   const ItemLoadContext& context, std::string_view idSuffix = {});

// The box of a room-format item of the given single-block size: its position in world units,
// moved so that narrow items sit in the middle of their block (walls excepted).
Box roomFormatBox(ItemType type, const Xyz& positionInBlocks, const Xyz& singleBlock,
                  const Xyz& size);

} // namespace vrw::world
