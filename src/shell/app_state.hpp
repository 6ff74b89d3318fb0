#pragma once

// The whole state tree: one immutable, shared value per slice. Replace a slice only through
// dispatched actions (store.hpp).
#include "shell/game_slices.hpp"
#include "shell/query_cache.hpp"
#include "shell/spritesheet_override.hpp"
#include "shell/upscale.hpp"
#include "shell/user_settings.hpp"

#include <memory>

namespace vrw::shell {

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

} // namespace vrw::shell
