#pragma once

// The play host of a game session: the campaign, the application store's progress record and
// events, and saving through the game saver.
#include "mechanics/play_host.hpp"
#include "state/game_saver.hpp"
#include "state/store.hpp"

#include <string>

namespace vrw::game {

class SessionPlayHost final : public mechanics::PlayHost {
public:
  // Both must outlive the host. `saver` may be null: then games are not saved. Rooms are loaded
  // with the settings the store holds for `deviceType`.
  SessionPlayHost(const world::Campaign& campaign, state::Store& store,
                  const state::GameSaver* saver = nullptr, std::string deviceType = "desktop");

  const world::Campaign& campaign() const override { return campaign_; }
  const state::ProgressRecord& progress() const override;
  void raise(const state::Action& action) const override;
  void restoreProgress(const nlohmann::json& save) const override;
  void saveGame(const world::GameState& gameState) const override;
  void saveReincarnationPoint(const world::GameState& gameState, world::CharacterName taker,
                              std::string_view pickupId) const override;
  world::Room
  buildRoom(const world::GameState& gameState, std::string_view roomId,
            std::optional<std::string> previousRoomPlanet = std::nullopt) const override;

  state::Store& store() const { return store_; }

private:
  const world::Campaign& campaign_;
  state::Store& store_;
  const state::GameSaver* saver_;
  std::string deviceType_;
};

} // namespace vrw::game
