#pragma once

// Restoring the persisted slices (userSettings, savedGames, spritesheetOverride): the action that
// puts one back and its reducers. Where the slices are kept is storage's business.
#include "state/store.hpp"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vrw::state {

// The action that restores a persisted slice; its payload names the slice.
namespace actionTypes {
inline constexpr std::string_view rehydrate = "persist/rehydrate";
}

struct RehydratePayload {
  std::string slice; // "userSettings", "savedGames", "spritesheetOverride"
  std::shared_ptr<const nlohmann::json> members; // migrated members, each parsed
};

// Adds the restore reducers of the persisted slices (part of the app store).
void addRehydrateReducers(Store& store);

} // namespace vrw::state
