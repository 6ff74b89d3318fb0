/*
 * Builds the application's store and picks the game to resume. createAppStore fills every slice
 * with a starting value, moves the state into a Store and then registers the reducers.
 * restoreLastGame works purely by reading the saved games and dispatching actions, so it needs a
 * store whose reducers are in place.
 */
#include "state/app_store.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "state/menu_slice.hpp"
#include "state/rehydrate.hpp"
#include "state/user_settings.hpp"

namespace vrw::state {

namespace {

// False when there is no save, or none that can be read.
bool continueSave(Store& store, const SavedGame& save) {
  if (!save) {
    return false;
  }
  try {
    // Reading the progress happens inside the try along with the dispatch, so an exception from
    // either is logged and reported as false, leaving the caller to choose what follows.
    store.dispatch(savedGameLoadedOnAppLoad(progressOfSave(save->value())));
    return true;
  } catch (...) {
    core::logWarn("could not continue the saved game: " +
                  core::formatErrorChain(std::current_exception()));
    return false;
  }
}

} // namespace

// Every slice pointer must be set here, because isLoading and restoreLastGame dereference theirs
// without a check.
AppState initialAppState(const StartParameters& start) {
  AppState s;
  s.userSettings = std::make_shared<const UserSettingsSlice>();
  s.upscale = std::make_shared<const UpscaleSlice>(initialUpscaleSlice(start.deviceType()));
  s.assetsLoading = std::make_shared<const AssetsLoadingSlice>();
  s.spritesheetOverride = std::make_shared<const SpritesheetOverrideSlice>();
  s.gameInPlay = std::make_shared<const GameInPlaySlice>();
  s.savedGames = std::make_shared<const SavedGamesSlice>();
  s.gameMenus = std::make_shared<const GameMenusSlice>(initialGameMenus());
  s.debug = std::make_shared<const DebugSlice>(DebugSlice{start.cheats});
  s.campaignsApi = std::make_shared<const QueryCacheSlice>();
  s.githubApi = std::make_shared<const QueryCacheSlice>();
  return s;
}

bool isLoading(const AppState& state) {
  return state.assetsLoading->count > 0 || anyQueryPending(*state.campaignsApi) ||
         anyQueryPending(*state.githubApi);
}

std::unique_ptr<Store> createAppStore(const StartParameters& start) {
  return createAppStore(start, initialAppState(start));
}

std::unique_ptr<Store> createAppStore(const StartParameters& start, AppState initial) {
  auto store = std::make_unique<Store>(std::move(initial));
  addUserSettingsReducers(*store, start);
  addUpscaleReducers(*store);
  addSpritesheetOverrideReducers(*store);
  addGameReducers(*store, start);
  addMenuReducers(*store);
  addQueryCacheReducers(*store);
  addRehydrateReducers(*store);
  return store;
}

void restoreLastGame(Store& store, const StartParameters& start) {
  // An inline campaign is started afresh without looking at the saves; the author falls back to
  // editorUser when none is given.
  if (start.inlineCampaign()) {
    store.dispatch(gameStarted(
        {start.campaignAuthorUserId.value_or("editorUser"), *start.campaignName, -1}, true));
    return;
  }
  const auto& saves = *store.state().savedGames;
  // Both parts are needed to name a campaign. With only one given, the start falls through to the
  // campaign saved last.
  if (start.campaignAuthorUserId && start.campaignName) {
    const CampaignLocator locator{*start.campaignAuthorUserId, *start.campaignName, -1};
    // A missing or unreadable save starts the named campaign from the beginning.
    if (!continueSave(store, saveFor(saves, locator))) {
      store.dispatch(gameStarted(locator));
    }
    return;
  }
  if (saves.lastSavedCampaignLocator) {
    // The result is ignored on purpose: with no campaign named, a save that fails to load leaves
    // no game started.
    continueSave(store, saveFor(saves, *saves.lastSavedCampaignLocator));
  }
}

} // namespace vrw::state
