#pragma once

// Turning a room of the campaign into a room in play: structural pieces expanded (door frames,
// sills, exits and stop markers; floor slabs; wall slabs), invisible room-level items added,
// the index filled, free items resting on what is below them, lamps casting their beams.
#include "world/load_item.hpp"
#include "world/room.hpp"
#include "world/room_format.hpp"
#include "world/room_structure.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::world {

// What loading reads of the user settings.
struct RoomLoadSettings {
  bool mute = false;                     // soundSettings.mute
  std::string roomEntryTunes = "sparse"; // soundSettings.roomEntryTunes: always, sparse, never
  Cheats cheats;
};

struct RoomLoadInputs {
  const FlagMap* pickupsCollected = nullptr; // in this room, by room-format item id
  const FlagMap* scrollsRead = nullptr;
  const FlagMap* planetsLiberated = nullptr;
  bool newGame = false; // only a new game places the playables
  RoomLoadSettings settings;
  std::optional<std::string> previousRoomPlanet; // the room the character comes from
  // Which sound ids exist; unset means the planet tunes of the game's own sound set.
  std::function<bool(std::string_view soundId)> soundExists;
  // Casts a lamp's beams into the finished room. The beam tracer belongs to the mechanics;
  // unset, lamps start dark until their first step.
  std::function<void(Room& room, Item& lamp)> castLampBeams;
};

// Fails with "could not load room <id>" and the cause. The room shares the room-format room it
// is given (an aliasing pointer into a shared campaign costs no copy); the reference form
// copies it.
Room loadRoom(std::shared_ptr<const RoomJson> roomJson, const RoomLoadInputs& inputs = {});
Room loadRoom(const RoomJson& roomJson, const RoomLoadInputs& inputs = {});

// ---- the generators, each appending in-play items

// The door's frames, the blocker above, its portal, its sill when it is above the floor, and
// the stop-autowalk marker, in that order.
void loadDoorItems(std::string_view id, const JsonItem& door, const ItemLoadContext& context,
                   std::string_view idSuffix, std::vector<Item>& out);
void loadWallItem(std::string_view id, const JsonItem& wall, const ItemLoadContext& context,
                  std::string_view idSuffix, std::vector<Item>& out);
void loadFloorItem(std::string_view id, const JsonItem& floor, const ItemLoadContext& context,
                   std::string_view idSuffix, std::vector<Item>& out);
const StructuralItemBuilders& structuralItemBuilders();

void appendSubRoomExits(const RoomJson& room, const RoomStructure& structure,
                        std::vector<Item>& out);
void appendCornerBlockers(const RoomStructure& structure, std::vector<Item>& out);
// The jingle due on entering the room, if any.
std::optional<Item> roomEntryTune(const RoomJson& room, const RoomLoadInputs& inputs);
// Under the floors with a margin that nothing falling through them can steer past (a fixed
// slab when the room has no floors).
Item outOfBoundsCatcher(const RoomStructure& structure);

// Bounds on one room, so that a small hostile campaign cannot build a grid of gigabytes: the
// built-in rooms span at most 16 blocks and hold a few hundred items.
inline constexpr double maxRoomExtent = 64; // blocks along x and along y
inline constexpr std::size_t maxRoomItems = 16384;

// Whether the planet tunes and fanfare of the game's own sound set include this id.
bool isBuiltInTune(std::string_view soundId);

// ---- standing, as loading needs it (gravity brings the rest)

// Whether the item rests on the candidate's top: the candidate is solid to it, it is not
// rising, their footprints overlap and the top lies within (bottom − 0.0001, bottom + tolerance).
bool isStandingOn(const Item& item, const Item& candidate, double tolerance = 0.001);
// Among the room's items near the item: the support of lowest type priority, then of largest
// footprint overlap, then the earliest in the room. Null when it stands on nothing.
Item* findSupport(const Room& room, const Item& item);
// The same, reusing `scratch` for the candidates.
Item* findSupport(const Room& room, const Item& item, std::vector<Item*>& scratch);

} // namespace vrw::world
