#pragma once

// Saving the running game into the store: the campaign's save (`saveGameRecorded`) and the
// reincarnation point (`reincarnationFishEaten`). The save's form is world/saved_game.hpp's.
#include "state/game_slices.hpp"
#include "state/store.hpp"
#include "world/game_state.hpp"
#include "world/saved_game.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace vrw::state {

// Milliseconds since 1970, the time a save records.
double wallClockMs();

// The saved game for the game state and the store's progress record, taken at `saveTime`,
// written straight as text (its value is parsed only when asked for).
SavedGame buildSave(const world::GameState& gameState, const AppState& state, double saveTime,
                    const std::optional<world::PickupBeingTaken>& pickup = std::nullopt);

class GameSaver {
public:
  // `inlineCampaign`: the campaign came as a data: name, whose games are never saved.
  explicit GameSaver(Store& store, bool inlineCampaign = false,
                     std::function<double()> clock = wallClockMs);

  // Records the game as its campaign's save. Nothing happens for an inline campaign; fails with
  // "trying to save a game, but seems like there's no campaign to save against" when the
  // progress record names no campaign.
  void saveGame(const world::GameState& gameState) const;

  // Makes the progress record's reincarnation point: the game as it is, without the fish being
  // eaten. Take the ordinary save first (the fish marked collected); the point is never the
  // campaign's save.
  void saveReincarnationPoint(const world::GameState& gameState, world::CharacterName taker,
                              std::string_view pickupId) const;

private:
  Store& store_;
  bool inlineCampaign_;
  std::function<double()> clock_;
};

// Puts the progress record of a save back (`gameRestoreFromSave`), once the game state has been
// rebuilt from it.
void restoreProgressFromSave(Store& store, const nlohmann::json& save);

} // namespace vrw::state
