#pragma once

// What play needs from the program around it: the campaign that rooms are built from, the
// application store (the progress record, the user settings, and the events the dialogs
// hear), and saving. The game and the headless simulator each make one and hang it on the
// game state; mechanics find it with hostOf. Without a host, play goes on, but nothing is
// saved or announced and rooms cannot be built afresh.
#include "state/game_slices.hpp"
#include "world/game_state.hpp"
#include "world/load_item.hpp"
#include "world/room.hpp"
#include "world/room_format.hpp"
#include "world/room_loading.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::state {
class Store;
class GameSaver;
struct Action;
} // namespace vrw::state

namespace vrw::mechanics {

// ---- payloads of the play events (action types in shell/game_slices.hpp)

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

class PlayHost {
public:
  // Both must outlive the host. `saver` may be null: then games are not saved.
  PlayHost(const world::Campaign& campaign, state::Store& store,
           const state::GameSaver* saver = nullptr);

  const world::Campaign& campaign() const { return campaign_; }
  state::Store& store() const { return store_; }
  const state::ProgressRecord& progress() const;

  // Whether the progress record holds true at a dotted path ("planetsLiberated.safari").
  bool progressFlag(std::string_view path) const;
  bool planetLiberated(std::string_view planet) const;

  // Dispatches to the store.
  void raise(const state::Action& action) const;

  // The campaign's save and the reincarnation point (see state::GameSaver); nothing without a
  // saver.
  void saveGame(const world::GameState& gameState) const;
  void saveReincarnationPoint(const world::GameState& gameState, world::CharacterName taker,
                              std::string_view pickupId) const;

  // A room of the campaign built afresh for play: the pickups this game collected in it, the
  // scrolls read and planets liberated left out as loading does, lamps lit. Fails with "room
  // <id> does not exist in campaign".
  world::Room buildRoom(const world::GameState& gameState, std::string_view roomId,
                        std::optional<std::string> previousRoomPlanet = std::nullopt) const;
  bool roomExists(std::string_view roomId) const;
  // The planet of a campaign room, empty when there is no such room.
  std::string planetOf(std::string_view roomId) const;

  // Which sound ids exist (door sounds, room-entry tunes); unset: the game's own set.
  std::function<bool(std::string_view soundId)> soundExists;
  // Casts a lamp's beams into a room just built; the living world sets it.
  std::function<void(world::Room& room, world::Item& lamp)> castLampBeams;

private:
  const world::Campaign& campaign_;
  state::Store& store_;
  const state::GameSaver* saver_;
};

// The planets whose crowns can be collected.
bool isCrownPlanet(std::string_view planet);

// The host hung on the game state; null when there is none.
PlayHost* hostOf(const world::GameState& gameState);

// Hangs the host on the game state (null takes it off).
void attachHost(world::GameState& gameState, PlayHost* host);

} // namespace vrw::mechanics
