/*
 * Starts or restores a game and keeps the record of which room each character is in and who is
 * being played. A new game scans the campaign for player items, loads the rooms that hold them and
 * then fills the caller's state in place. Lookups go from character to room to item, using the
 * character's type name as the item id. Joining, splitting and swopping change only this record:
 * they pass shared room pointers between the slots and switch the current character, leaving the
 * items alone. Quib and Dorl hold the rooms while apart, quibdorl alone while joined.
 */
#include "world/game_state.hpp"

#include "core/error.hpp"
#include "world/item_config.hpp"
#include "world/saved_game.hpp"

#include <nlohmann/json.hpp>

namespace vrw::world {

namespace {

std::string nameOf(CharacterName c) { return std::string(itemTypeName(c)); }

// A template so that the const and mutable operator[] share one switch; the constness of `rooms`
// carries over to the returned slot.
template <class Rooms> auto& roomSlot(Rooms& rooms, CharacterName c) {
  switch (c) {
  case ItemType::quib: return rooms.quib;
  case ItemType::dorl: return rooms.dorl;
  case ItemType::quibdorl: return rooms.quibdorl;
  default: throw core::Error("not a character name: " + std::string(itemTypeName(c)));
  }
}

// Instantiated for const and mutable states, which picks the matching roomOf. A missing room gives
// null, so callers need only one null test.
template <class State> auto* playableIn(State& gameState, CharacterName c) {
  auto* room = roomOf(gameState, c);
  return room ? room->items.find(itemTypeName(c)) : nullptr;
}

// Points at the slot for the named character so that one duplicate check serves both. A second
// player item for the same character fails even when it is in the same room.
void noteStartingRoom(StartingRooms& rooms, const std::string& which, const std::string& roomId) {
  std::optional<std::string>* slot = which == "quib"   ? &rooms.quib
                                     : which == "dorl" ? &rooms.dorl
                                                       : nullptr;
  if (!slot) {
    throw core::Error("room " + roomId + " has a player item for an unknown character: " + which);
  }
  if (*slot) {
    throw core::Error("Campaign has duplicate starting rooms for " + which);
  }
  *slot = roomId;
}

// A missing or non-text "which" comes back as an empty string, which noteStartingRoom then rejects
// with the room's id in the message.
std::string whichOf(const JsonItem& player) {
  const auto it = player.config.find("which");
  return it != player.config.end() && it->is_string() ? it->get<std::string>() : std::string();
}

GameState& newGame(const Campaign& campaign, GameState& into, const GameStartOptions& options) {
  const StartingRooms start = findStartingRooms(campaign, options);
  // Asking to play as Dorl where Dorl does not start leaves nobody to play: no silent Quib.
  if (start.startingCharacter == ItemType::dorl && !start.dorl) {
    throw core::Error("main loop with no starting room");
  }
  // The inputs only point at this map, so it must outlive every call of `load`. One empty map can
  // serve all three because a new game has nothing collected, read or liberated.
  const FlagMap none;
  RoomLoadInputs inputs;
  inputs.pickupsCollected = &none;
  inputs.scrollsRead = &none;
  inputs.planetsLiberated = &none;
  inputs.newGame = true;
  inputs.settings = options.roomLoadSettings;
  inputs.soundExists = options.soundExists;
  inputs.castLampBeams = options.castLampBeams;
  // Builds a new Room object on each call, from its own copy of the room's JSON, so the campaign
  // is left unchanged.
  const auto load = [&](const std::string& roomId) {
    return std::make_shared<Room>(
        loadRoom(std::make_shared<const RoomJson>(campaign.rooms.at(roomId)), inputs));
  };

  CharacterRooms rooms;
  if (start.quib) {
    rooms.quib = load(*start.quib);
  }
  if (start.dorl) {
    // When both start in one room they must share the object. Loading it twice would give two
    // separate rooms, and recordJoin, which compares pointers, would refuse to join them.
    rooms.dorl = start.dorl == start.quib ? rooms.quib : load(*start.dorl);
  }

  // The rooms are loaded into a local first, so one that fails to load leaves a running state
  // passed as `into` untouched. From here on its old contents are replaced.
  into.characterRooms = std::move(rooms);
  into.currentCharacterName = start.startingCharacter;
  into.previousPlayable.reset();
  into.entryState.clear();
  // Has to come after characterRooms is set, since playableItemOf looks there. A character without
  // a room gets no entry.
  for (CharacterName c : {ItemType::quib, ItemType::dorl}) {
    if (const Item* playable = playableItemOf(into, c)) {
      into.entryState[c] = entryStateOf(*playable);
    }
  }
  into.pickupsCollected.clear();
  into.gameTime = 0;
  into.targetCameraAngle = quarterAngles[0];
  into.cameraTransition.reset();

  // Comes last so that the hook receives a fully set up state, with the starting character already
  // in its own room.
  if (start.cheatRoomId && options.levelSelect) {
    options.levelSelect(into, start.startingCharacter, *start.cheatRoomId);
  }
  return into;
}

} // namespace

CharacterName characterNameOf(std::string_view name) {
  const auto type = itemTypeFromName(name);
  // Item type names cover far more than characters, so a known name must also pass the second
  // test.
  if (!type || !isCharacterName(*type)) {
    throw core::Error("not a character name: " + std::string(name));
  }
  return *type;
}

CharacterName otherCharacter(CharacterName c) {
  switch (c) {
  case ItemType::quib: return ItemType::dorl;
  case ItemType::dorl: return ItemType::quib;
  default: throw core::Error(nameOf(c) + " has no other character");
  }
}

std::shared_ptr<Room>& CharacterRooms::operator[](CharacterName c) { return roomSlot(*this, c); }
const std::shared_ptr<Room>& CharacterRooms::operator[](CharacterName c) const {
  return roomSlot(*this, c);
}

Room* roomOf(GameState& gameState, CharacterName c) { return gameState.characterRooms[c].get(); }
const Room* roomOf(const GameState& gameState, CharacterName c) {
  return gameState.characterRooms[c].get();
}
Room* currentRoom(GameState& gameState) {
  return roomOf(gameState, gameState.currentCharacterName);
}
const Room* currentRoom(const GameState& gameState) {
  return roomOf(gameState, gameState.currentCharacterName);
}
Item* playableItemOf(GameState& gameState, CharacterName c) { return playableIn(gameState, c); }
const Item* playableItemOf(const GameState& gameState, CharacterName c) {
  return playableIn(gameState, c);
}
Item* currentPlayableItem(GameState& gameState) {
  return playableItemOf(gameState, gameState.currentCharacterName);
}
const Item* currentPlayableItem(const GameState& gameState) {
  return playableItemOf(gameState, gameState.currentCharacterName);
}

StartingRooms findStartingRooms(const Campaign& campaign, const GameStartOptions& options) {
  StartingRooms rooms;
  // Goes through every room without stopping early, because a duplicate start may turn up in any
  // of them.
  for (const auto& [roomId, room] : campaign.rooms) {
    for (const auto& [itemId, item] : room.items) {
      if (item.type == "player") {
        noteStartingRoom(rooms, whichOf(item), roomId);
      }
    }
  }
  if (!rooms.quib && !rooms.dorl) {
    throw core::Error("couldn't find either quib or dorl in campaign");
  }
  // Dorl is chosen when asked for, even if it has no starting room, which newGame then rejects. It
  // is also chosen unasked when Quib has none.
  rooms.startingCharacter = options.playAsDorl || !rooms.quib ? ItemType::dorl : ItemType::quib;
  // A room id that is not in the campaign, or one given without cheats, is ignored without an
  // error and play starts in the usual room.
  if (options.cheatsEnabled && options.roomId && campaign.rooms.contains(*options.roomId)) {
    rooms.cheatRoomId = options.roomId;
  }
  return rooms;
}

GameState& createGameState(const Campaign& campaign, const nlohmann::json* savedGame,
                           GameState& into, const GameStartOptions& options) {
  try {
    // A save is restored without consulting the campaign or the options.
    if (savedGame) {
      restoreSavedGame(*savedGame, into);
      return into;
    }
    return newGame(campaign, into, options);
  } catch (const std::exception&) {
    core::rethrowWithContext("failed to load game state");
  }
}

GameState createGameState(const Campaign& campaign, const nlohmann::json* savedGame,
                          const GameStartOptions& options) {
  GameState gameState;
  createGameState(campaign, savedGame, gameState, options);
  return gameState;
}

void recordJoin(GameState& gameState) {
  auto& rooms = gameState.characterRooms;
  // Compares the pointers, not the room contents. The null test comes first because two empty
  // slots would compare equal.
  if (!rooms.quib || rooms.quib != rooms.dorl) {
    throw core::Error("quib and dorl can only join in the same room");
  }
  const CharacterName current = gameState.currentCharacterName;
  if (current == ItemType::quibdorl) {
    throw core::Error("quib and dorl are already joined");
  }
  // Must be stored before the current character is overwritten; recordSplit uses it to decide who
  // plays next.
  gameState.previousPlayable = current;
  gameState.currentCharacterName = ItemType::quibdorl;
  // Quib's reference moves across and Dorl's is dropped, so quibdorl's is the only one this record
  // still holds.
  rooms.quibdorl = std::move(rooms.quib);
  rooms.quib.reset();
  rooms.dorl.reset();
}

// With no target the turn passes over: if Quib was current before joining, Dorl is current after
// the split.
void recordSplit(GameState& gameState, std::optional<CharacterName> target) {
  auto& rooms = gameState.characterRooms;
  if (!rooms.quibdorl) {
    throw core::Error("quib and dorl are not joined");
  }
  // Without a previous playable (a save that lost it), Quib goes first.
  const CharacterName next = target ? *target
                             : gameState.previousPlayable
                                 ? otherCharacter(*gameState.previousPlayable)
                                 : ItemType::quib;
  // Checked before any slot changes, so a refused split leaves the characters joined.
  if (next == ItemType::quibdorl) {
    throw core::Error("splitting must make quib or dorl current");
  }
  // Copied for Quib, then moved to Dorl, so both hold the same object and what one does in the
  // room the other sees.
  rooms.quib = rooms.quibdorl;
  rooms.dorl = std::move(rooms.quibdorl);
  rooms.quibdorl.reset();
  gameState.currentCharacterName = next;
  // Only has meaning while joined; the next recordJoin sets it again.
  gameState.previousPlayable.reset();
}

bool recordSwop(GameState& gameState) {
  const CharacterName current = gameState.currentCharacterName;
  // Must come before otherCharacter, which throws for quibdorl.
  if (current == ItemType::quibdorl) {
    return false;
  }
  const CharacterName other = otherCharacter(current);
  // An empty slot means the other character is out of the game, so the current one stays in play.
  if (!gameState.characterRooms[other]) {
    return false;
  }
  gameState.currentCharacterName = other;
  return true;
}

} // namespace vrw::world
