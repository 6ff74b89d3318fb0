#include "mechanics/play_host.hpp"

#include <nlohmann/json.hpp>

namespace vrw::mechanics {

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

bool PlayHost::roomExists(std::string_view roomId) const {
  return campaign().rooms.find(roomId) != campaign().rooms.end();
}

std::string PlayHost::planetOf(std::string_view roomId) const {
  const auto it = campaign().rooms.find(roomId);
  return it == campaign().rooms.end() ? std::string() : it->second.planet;
}

bool isCrownPlanet(std::string_view planet) {
  return planet == "roduvidodi" || planet == "viduradez" || planet == "zazudev" ||
         planet == "penitentiary" || planet == "safari";
}

PlayHost* playHostOf(const world::GameState& gameState) {
  // Only a PlayHost is ever hung on the game state (attachPlayHost).
  return static_cast<PlayHost*>(gameState.playServices);
}

void attachPlayHost(world::GameState& gameState, PlayHost* host) { gameState.playServices = host; }

} // namespace vrw::mechanics
