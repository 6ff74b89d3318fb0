#include "mechanics/play_host.hpp"

#include "core/error.hpp"
#include "state/game_saver.hpp"
#include "state/store.hpp"
#include "state/user_settings.hpp"

#include <nlohmann/json.hpp>

namespace vrw::mechanics {

PlayHost::PlayHost(const world::Campaign& campaign, state::Store& store,
                   const state::GameSaver* saver)
    : campaign_(campaign), store_(store), saver_(saver) {}

const state::ProgressRecord& PlayHost::progress() const {
  return store_.state().gameInPlay->gameInPlay;
}

bool PlayHost::progressFlag(std::string_view path) const {
  // The record is small; its JSON form names every member by the path the campaign uses. The
  // reincarnation point is a whole save, parsed only to restore it, so it is left out.
  state::ProgressRecord flags = progress();
  flags.reincarnationPoint = nullptr;
  const nlohmann::json record = state::progressToJson(flags);
  const nlohmann::json* at = &record;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string key(
        path.substr(start, dot == std::string_view::npos ? path.npos : dot - start));
    if (!at->is_object()) {
      return false;
    }
    const auto it = at->find(key);
    if (it == at->end()) {
      return false;
    }
    at = &*it;
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  return at->is_boolean() && at->get<bool>();
}

bool PlayHost::planetLiberated(std::string_view planet) const {
  // Keep in step with isCrownPlanet.
  const state::PlanetsLiberated& p = progress().planetsLiberated;
  if (planet == "roduvidodi")
    return p.roduvidodi;
  if (planet == "viduradez")
    return p.viduradez;
  if (planet == "zazudev")
    return p.zazudev;
  if (planet == "penitentiary")
    return p.penitentiary;
  if (planet == "safari")
    return p.safari;
  return false;
}

void PlayHost::raise(const state::Action& action) const { store_.dispatch(action); }

void PlayHost::saveGame(const world::GameState& gameState) const {
  if (saver_) {
    saver_->saveGame(gameState);
  }
}

void PlayHost::saveReincarnationPoint(const world::GameState& gameState, world::CharacterName taker,
                                      std::string_view pickupId) const {
  if (saver_) {
    saver_->saveReincarnationPoint(gameState, taker, pickupId);
  }
}

bool PlayHost::roomExists(std::string_view roomId) const {
  return campaign_.rooms.find(roomId) != campaign_.rooms.end();
}

std::string PlayHost::planetOf(std::string_view roomId) const {
  const auto it = campaign_.rooms.find(roomId);
  return it == campaign_.rooms.end() ? std::string() : it->second.planet;
}

world::Room PlayHost::buildRoom(const world::GameState& gameState, std::string_view roomId,
                                std::optional<std::string> previousRoomPlanet) const {
  const auto found = campaign_.rooms.find(roomId);
  if (found == campaign_.rooms.end()) {
    throw core::Error("room " + std::string(roomId) + " does not exist in campaign");
  }
  static const world::FlagMap none;
  const auto collected = gameState.pickupsCollected.find(roomId);
  const state::ProgressRecord& record = progress();
  const world::FlagMap scrollsRead(record.scrollsRead.begin(), record.scrollsRead.end());
  const state::PlanetsLiberated& p = record.planetsLiberated;
  const world::FlagMap planets{{"roduvidodi", p.roduvidodi},
                               {"viduradez", p.viduradez},
                               {"zazudev", p.zazudev},
                               {"penitentiary", p.penitentiary},
                               {"safari", p.safari}};
  const state::EffectiveSettings settings =
      state::effectiveSettings(store_.state().userSettings->userSettings, "desktop");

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
  return world::loadRoom(json, inputs);
}

bool isCrownPlanet(std::string_view planet) {
  return planet == "roduvidodi" || planet == "viduradez" || planet == "zazudev" ||
         planet == "penitentiary" || planet == "safari";
}

PlayHost* hostOf(const world::GameState& gameState) { return gameState.host; }

void attachHost(world::GameState& gameState, PlayHost* host) { gameState.host = host; }

} // namespace vrw::mechanics
