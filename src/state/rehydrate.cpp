/*
 * Puts persisted slices back into the state from JSON already parsed. Three reducers listen to the
 * same rehydrate action, and each acts only when the payload names its own slice. Members absent
 * from the payload leave the current state alone, and malformed ones throw.
 */
#include "state/rehydrate.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vrw::state {

using nlohmann::json;

void addRehydrateReducers(Store& store) {
  // Gives null when the payload is for another slice or holds no members, and the reducers take
  // both as nothing to do. They capture this helper by copy because they outlive this function.
  const auto members = [](const Action& a, std::string_view slice) -> const json* {
    const auto& p = a.get<RehydratePayload>();
    return p.slice == slice ? p.members.get() : nullptr;
  };
  store.addReducer<UserSettingsSlice>(actionTypes::rehydrate, &AppState::userSettings,
                                      [members](UserSettingsSlice& s, const Action& a) {
                                        const json* m = members(a, "userSettings");
                                        if (m && m->contains("userSettings")) {
                                          s.userSettings =
                                              userSettingsFromJson((*m)["userSettings"]);
                                        }
                                      });
  store.addReducer<SavedGamesSlice>(
      actionTypes::rehydrate, &AppState::savedGames,
      [members](SavedGamesSlice& s, const Action& a) {
        const json* m = members(a, "savedGames");
        if (!m) {
          return;
        }
        if (const auto saves = m->find("saves"); saves != m->end()) {
          if (!saves->is_object()) {
            throw core::Error("stored saves must be an object");
          }
          // Stored saves replace those in the state rather than merging with them. The clearing
          // waits until the container is known to be an object.
          s.saves.clear();
          for (const auto& [key, save] : saves->items()) {
            if (!save.is_object()) {
              throw core::Error("stored save " + key + " is not a saved game");
            }
            s.saves[key] = savedGameFromValue(save);
          }
        }
        // A stored null clears the locator, while a missing member keeps the present one.
        if (const auto l = m->find("lastSavedCampaignLocator"); l != m->end()) {
          s.lastSavedCampaignLocator =
              l->is_null() ? std::nullopt
                           : std::optional(world::locatorFromJson(*l, "lastSavedCampaignLocator"));
        }
      });
  store.addReducer<SpritesheetOverrideSlice>(
      actionTypes::rehydrate, &AppState::spritesheetOverride,
      [members](SpritesheetOverrideSlice& s, const Action& a) {
        const json* m = members(a, "spritesheetOverride");
        if (!m || !m->contains("overrides")) {
          return;
        }
        const auto& o = (*m)["overrides"];
        // Every value is checked before the assignment, so one non-string value rejects the whole
        // map and leaves the current overrides untouched.
        if (!o.is_object() ||
            !std::all_of(o.begin(), o.end(), [](const json& v) { return v.is_string(); })) {
          throw core::Error("stored overrides must map sprite-set names to data texts");
        }
        s.overrides = o.get<std::map<std::string, std::string>>();
      });
}

} // namespace vrw::state
