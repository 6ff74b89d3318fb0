#pragma once

// The whole state tree: one immutable, shared value per slice. Replace a slice only through
// dispatched actions (store.hpp).
#include "state/game_slices.hpp"
#include "state/query_cache.hpp"
#include "state/spritesheet_override.hpp"
#include "state/upscale.hpp"
#include "state/user_settings.hpp"

#include <memory>

namespace vrw::state {

struct StartParameters;

template <class T> using SlicePtr = std::shared_ptr<const T>;

struct AppState {
  SlicePtr<UserSettingsSlice> userSettings;
  SlicePtr<UpscaleSlice> upscale;
  SlicePtr<AssetsLoadingSlice> assetsLoading;
  SlicePtr<SpritesheetOverrideSlice> spritesheetOverride;
  SlicePtr<GameInPlaySlice> gameInPlay;
  SlicePtr<SavedGamesSlice> savedGames;
  SlicePtr<GameMenusSlice> gameMenus;
  SlicePtr<DebugSlice> debug;
  SlicePtr<QueryCacheSlice> campaignsApi;
  SlicePtr<QueryCacheSlice> githubApi;
};

// Every slice at its initial state; the debug flag and device defaults come from the start.
AppState initialAppState(const StartParameters& start);

// Whether anything is loading: the counter above 0 or a remote query under way.
bool isLoading(const AppState& state);

} // namespace vrw::state
