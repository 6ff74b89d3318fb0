#pragma once

// The running game's world: the rooms the characters are in, who is played, the camera's
// settled orientation, the clock and the pickups taken. The mechanics change it in place every
// step; the renderer reads it every frame; saving deep-copies it.
#include "world/directions.hpp"
#include "world/item.hpp"
#include "world/load_item.hpp"
#include "world/room.hpp"
#include "world/room_format.hpp"
#include "world/room_loading.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::world {

// `quib`, `dorl` or `quibdorl`: a playable's type is also its item id and its character name.
using CharacterName = ItemType;

inline constexpr bool isCharacterName(ItemType t) {
  return t == ItemType::quib || t == ItemType::dorl || t == ItemType::quibdorl;
}
// "quib", "dorl", "quibdorl"; anything else fails with "not a character name: <name>".
CharacterName characterNameOf(std::string_view name);
// Quib for Dorl and Dorl for Quib; quibdorl has no other and fails.
CharacterName otherCharacter(CharacterName c);

// The room each character is in. Characters in the same room hold the very same object, so
// what one does there the other sees. Null: not in the game (joined away, no lives, freed).
struct CharacterRooms {
  std::shared_ptr<Room> quib;
  std::shared_ptr<Room> dorl;
  std::shared_ptr<Room> quibdorl;

  // Fails for an item type that is not a character name.
  std::shared_ptr<Room>& operator[](CharacterName c);
  const std::shared_ptr<Room>& operator[](CharacterName c) const;
  bool operator==(const CharacterRooms&) const = default; // same objects, not equal contents
};

// An animated quarter turn of the camera under way.
struct CameraTransition {
  CameraAngle fromAngle{1, 0};
  double arc = 0; // radians, positive anticlockwise
  double progress = 0;
  double durationMs = 0;
  double startSlope = 0;
  bool operator==(const CameraTransition&) const = default;
};

// What play reaches outside the world through the game state: the campaign, the progress record,
// saving. The mechanics say what it offers (mechanics/play_host.hpp).
class PlayServices {
public:
  virtual ~PlayServices() = default;
};

struct GameState {
  CharacterRooms characterRooms;
  CharacterName currentCharacterName = ItemType::quib;
  std::optional<CharacterName> previousPlayable; // while joined: who was current before
  // Each character's state as it entered its current room; dying puts it back.
  std::map<CharacterName, PlayableEntryState> entryState;
  // Room id → room-format item id → true; loading skips these.
  std::map<std::string, FlagMap, std::less<>> pickupsCollected;
  double gameTime = 0; // ms of play
  CameraAngle targetCameraAngle{1, 0};

  // Not saved.
  std::optional<CameraTransition> cameraTransition;
  PlayServices* playServices = nullptr; // the campaign, progress and saving behind play
};

// ---- reading the record

// Null when the character is not in any room.
Room* roomOf(GameState& gameState, CharacterName c);
const Room* roomOf(const GameState& gameState, CharacterName c);
Room* currentRoom(GameState& gameState);
const Room* currentRoom(const GameState& gameState);
// The character's item in its room; null when it has no room or its item is not there.
Item* playableItemOf(GameState& gameState, CharacterName c);
const Item* playableItemOf(const GameState& gameState, CharacterName c);
Item* currentPlayableItem(GameState& gameState);
const Item* currentPlayableItem(const GameState& gameState);

// ---- starting a game

struct StartingRooms {
  std::optional<std::string> quib; // room ids
  std::optional<std::string> dorl;
  CharacterName startingCharacter = ItemType::quib;
  // A cheat start: the room the starting character goes to instead of its own.
  std::optional<std::string> cheatRoomId;
};

// What the start of the program says about how to begin.
struct GameStartOptions {
  bool playAsDorl = false;           // "playAsDorl" = "1"
  bool cheatsEnabled = false;        // "cheats" = "1"
  std::optional<std::string> roomId; // the start-room fragment, honoured only with cheats
  RoomLoadSettings roomLoadSettings;
  std::function<bool(std::string_view soundId)> soundExists;
  std::function<void(Room& room, Item& lamp)> castLampBeams;
  // The room change of kind "level-select" that moves the starting character to a cheat start.
  // It belongs to the mechanics; unset, a cheat start is not made.
  std::function<void(GameState& gameState, CharacterName c, const std::string& roomId)> levelSelect;
};

// Fails with "Campaign has duplicate starting rooms for <name>" or "couldn't find either quib
// or dorl in campaign".
StartingRooms findStartingRooms(const Campaign& campaign, const GameStartOptions& options = {});

// A new game when `savedGame` is null, else the save restored. Reincarnation passes the running
// state as `into` so the frame loop keeps its object; the result is then that same object.
// Fails with "failed to load game state" and the cause.
GameState& createGameState(const Campaign& campaign, const nlohmann::json* savedGame,
                           GameState& into, const GameStartOptions& options = {});
GameState createGameState(const Campaign& campaign, const nlohmann::json* savedGame,
                          const GameStartOptions& options = {});

// ---- joining and splitting, as the record sees them (the items move in the mechanics)

// Current := quibdorl, the one current before remembered; only quibdorl keeps a room (the room
// the two shared). Fails when Quib and Dorl are not in one room.
void recordJoin(GameState& gameState);
// Current := `target`, else the other of the one current before joining; Quib and Dorl both in
// quibdorl's room, which quibdorl leaves. Fails when nobody is joined.
void recordSplit(GameState& gameState, std::optional<CharacterName> target = std::nullopt);
// Makes the other character current when it is still in the game; false when it is not (or
// they are joined).
bool recordSwop(GameState& gameState);

} // namespace vrw::world
