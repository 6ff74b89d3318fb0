#pragma once

// What play needs from the program around it: the campaign that rooms are built from, the
// progress record, the events the dialogs hear, and saving. The game session implements it (the
// headless simulator runs a session too) and hangs it on the game state; mechanics find it with
// playHostOf. Without a host, play goes on, but nothing is saved or announced and rooms cannot be
// built afresh.
#include "state/game_slices.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::state {
struct Action;
}

namespace vrw::mechanics {

// ---- payloads of the play events (action types in state/game_slices.hpp)

// Who is dying and the lives either character has, for the death dialog.
struct DeathMenuParam {
  world::CharacterName dyingCharacterName = world::ItemType::quib;
  double quibLives = 0; // infinite stays infinite
  double dorlLives = 0;
};
// lostLife
struct LostLife {
  world::CharacterName characterLosingLifeItem = world::ItemType::quib;
  DeathMenuParam deathMenuParam;
};
// characterRoomChange
struct CharacterRoomChange {
  world::CharacterName characterName = world::ItemType::quib;
  std::string roomId;
};

class PlayHost : public world::PlayServices {
public:
  PlayHost() = default;
  PlayHost(const PlayHost&) = delete;
  PlayHost& operator=(const PlayHost&) = delete;

  virtual const world::Campaign& campaign() const = 0;
  virtual const state::ProgressRecord& progress() const = 0;

  // Whether the progress record holds true at a dotted path ("planetsLiberated.safari").
  bool progressFlag(std::string_view path) const;
  bool planetLiberated(std::string_view planet) const;

  // Announces a play event (lostLife, roomExplored, gameOver...).
  virtual void raise(const state::Action& action) const = 0;
  // Puts the progress record of a save back, once the game state has been rebuilt from it.
  virtual void restoreProgress(const nlohmann::json& save) const = 0;

  // The campaign's save and the reincarnation point; nothing where games are not saved.
  virtual void saveGame(const world::GameState& gameState) const = 0;
  virtual void saveReincarnationPoint(const world::GameState& gameState, world::CharacterName taker,
                                      std::string_view pickupId) const = 0;

  // A room of the campaign built afresh for play: the pickups this game collected in it, the
  // scrolls read and planets liberated left out as loading does, lamps lit. Fails with "room
  // <id> does not exist in campaign".
  virtual world::Room
  buildRoom(const world::GameState& gameState, std::string_view roomId,
            std::optional<std::string> previousRoomPlanet = std::nullopt) const = 0;
  bool roomExists(std::string_view roomId) const;
  // The planet of a campaign room, empty when there is no such room.
  std::string planetOf(std::string_view roomId) const;

  // Which sound ids exist (door sounds, room-entry tunes); unset: the game's own set.
  std::function<bool(std::string_view soundId)> soundExists;
  // Casts a lamp's beams into a room just built; the living world sets it.
  std::function<void(world::Room& room, world::Item& lamp)> castLampBeams;
};

// The planets whose crowns can be collected.
bool isCrownPlanet(std::string_view planet);

// The host hung on the game state; null when there is none.
PlayHost* playHostOf(const world::GameState& gameState);

// Hangs the host on the game state (null takes it off).
void attachPlayHost(world::GameState& gameState, PlayHost* host);

} // namespace vrw::mechanics
