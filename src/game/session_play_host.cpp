/*
 * Connects the mechanics of play to the campaign, the application store and an optional game
 * saver. Progress is read straight from the store and changes go back to it as dispatched actions,
 * so the host keeps no copy that could fall out of step. Building a room gathers the pickups,
 * scrolls, planets and settings that apply at that moment into one set of inputs for the room
 * loader.
 */
#include "game/session_play_host.hpp"

#include "core/error.hpp"
#include "state/user_settings.hpp"
#include "world/load_item.hpp"
#include "world/room_loading.hpp"

#include <memory>
#include <nlohmann/json.hpp>

namespace vrw::game {

SessionPlayHost::SessionPlayHost(const world::Campaign& campaign, state::Store& store,
                                 const state::GameSaver* saver, std::string deviceType)
    : campaign_(campaign), store_(store), saver_(saver), deviceType_(std::move(deviceType)) {}

// A game must be in play: the store's gameInPlay pointer is followed without a check. buildRoom
// needs this too, as it reads the record through here.
const state::ProgressRecord& SessionPlayHost::progress() const {
  return store_.state().gameInPlay->gameInPlay;
}

// Can be const although the store changes, because the host holds just a reference to it.
void SessionPlayHost::raise(const state::Action& action) const { store_.dispatch(action); }

void SessionPlayHost::restoreProgress(const nlohmann::json& save) const {
  state::restoreProgressFromSave(store_, save);
}

void SessionPlayHost::saveGame(const world::GameState& gameState) const {
  if (saver_) {
    saver_->saveGame(gameState);
  }
}

void SessionPlayHost::saveReincarnationPoint(const world::GameState& gameState,
                                             world::CharacterName taker,
                                             std::string_view pickupId) const {
  if (saver_) {
    saver_->saveReincarnationPoint(gameState, taker, pickupId);
  }
}

world::Room SessionPlayHost::buildRoom(const world::GameState& gameState, std::string_view roomId,
                                       std::optional<std::string> previousRoomPlanet) const {
  // An unknown id throws, so the code below can rely on a found room.
  const auto found = campaign_.rooms.find(roomId);
  if (found == campaign_.rooms.end()) {
    throw core::Error("room " + std::string(roomId) + " does not exist in campaign");
  }
  // Stands in for a room with no pickups entry, so the loader gets a valid pointer to an empty
  // map. It is static, so its address stays good after the call.
  static const world::FlagMap none;
  const auto collected = gameState.pickupsCollected.find(roomId);
  const state::ProgressRecord& record = progress();
  // The inputs hold pointers to this map and to `planets`, so both must stay alive until loadRoom
  // returns.
  const world::FlagMap scrollsRead(record.scrollsRead.begin(), record.scrollsRead.end());
  const state::PlanetsLiberated& p = record.planetsLiberated;
  // The record has one field per planet but the loader takes flags by name, so a planet left out
  // here has no flag in the map.
  const world::FlagMap planets{{"roduvidodi", p.roduvidodi},
                               {"viduradez", p.viduradez},
                               {"zazudev", p.zazudev},
                               {"penitentiary", p.penitentiary},
                               {"safari", p.safari}};
  // Worked out on each call, so a change of settings in the store reaches the next room built.
  const state::EffectiveSettings settings =
      state::effectiveSettings(store_.state().userSettings->userSettings, deviceType_);

  world::RoomLoadInputs inputs;
  inputs.pickupsCollected =
      collected == gameState.pickupsCollected.end() ? &none : &collected->second;
  inputs.scrollsRead = &scrollsRead;
  inputs.planetsLiberated = &planets;
  inputs.settings.mute = settings.mute;
  inputs.settings.roomEntryTunes = std::string(state::toName(settings.roomEntryTunes));
  inputs.settings.cheats = {settings.infiniteLives, settings.infiniteDoughnuts};
  inputs.previousRoomPlanet = std::move(previousRoomPlanet);
  inputs.soundExists = soundExists;
  inputs.castLampBeams = castLampBeams;
  // An aliasing pointer: the room shares the campaign's room-format room without a copy.
  const std::shared_ptr<const world::RoomJson> json(std::shared_ptr<const world::RoomJson>(),
                                                    &found->second);
  // `json` has no owner and does not keep the campaign alive, so a room that holds on to it must
  // not outlive the campaign.
  return world::loadRoom(json, inputs);
}

} // namespace vrw::game
