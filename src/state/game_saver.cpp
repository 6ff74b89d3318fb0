/*
 * Turns the running game into a save and hands it to the store as an action. Both save methods go
 * through buildSave, which joins the game state, the progress record as text and a time from the
 * saver's clock; they differ in the action dispatched and in whether a pickup is passed. Restoring
 * takes just the progress record out of a save.
 */
#include "state/game_saver.hpp"

#include "core/error.hpp"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

namespace vrw::state {

double wallClockMs() {
  using namespace std::chrono;
  return static_cast<double>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

SavedGame buildSave(const world::GameState& gameState, const AppState& state, double saveTime,
                    const std::optional<world::PickupBeingTaken>& pickup) {
  // Written straight as text: the game thread saves often, and the value costs many times more.
  return savedGameFromText(world::buildSaveText(
      gameState, progressToText(state.gameInPlay->gameInPlay), saveTime, pickup));
}

GameSaver::GameSaver(Store& store, bool inlineCampaign, std::function<double()> clock)
    : store_(store), inlineCampaign_(inlineCampaign), clock_(std::move(clock)) {}

void GameSaver::saveGame(const world::GameState& gameState) const {
  const auto& locator = store_.state().gameInPlay->gameInPlay.campaignLocator;
  // Tested before the missing locator, so an inline campaign returns quietly even when the
  // progress record names no campaign. A campaign name starting with data: counts as inline
  // whatever the flag says.
  if (inlineCampaign_ || (locator && locator->campaignName.starts_with("data:"))) {
    return;
  }
  if (!locator) {
    throw core::Error("trying to save a game, but seems like there's no campaign to save against");
  }
  store_.dispatch(saveGameRecorded(buildSave(gameState, store_.state(), clock_()), *locator));
}

void GameSaver::saveReincarnationPoint(const world::GameState& gameState,
                                       world::CharacterName taker,
                                       std::string_view pickupId) const {
  const world::PickupBeingTaken pickup{taker, std::string(pickupId)};
  store_.dispatch(reincarnationFishEaten(buildSave(gameState, store_.state(), clock_(), pickup)));
}

void restoreProgressFromSave(Store& store, const nlohmann::json& save) {
  store.dispatch(gameRestoreFromSave(progressOfSave(save)));
}

} // namespace vrw::state
