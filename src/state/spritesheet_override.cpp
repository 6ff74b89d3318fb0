/*
 * Keeps replacement sprite sheets in the store: two action makers pack what the reducers later
 * unpack by exact payload type, and a lookup reads the resulting slice.
 */
#include "state/spritesheet_override.hpp"

#include "state/store.hpp"

namespace vrw::state {

Action setSpritesheetOverride(std::string spriteSetName, std::string dataUrl) {
  return {actionTypes::setSpritesheetOverride,
          SetSpritesheetOverride{std::move(spriteSetName), std::move(dataUrl)}};
}

Action clearSpritesheetOverride(std::string spriteSetName) {
  return {actionTypes::clearSpritesheetOverride, std::move(spriteSetName)};
}

const std::string* spritesheetOverride(const SpritesheetOverrideSlice& slice,
                                       std::string_view spriteSetName) {
  // The map's keys are std::string, so the view is copied into one for the search. The pointer
  // returned below reaches into the slice and holds only while the caller keeps that slice alive.
  const auto it = slice.overrides.find(std::string(spriteSetName));
  return it == slice.overrides.end() ? nullptr : &it->second;
}

void addSpritesheetOverrideReducers(Store& store) {
  using S = SpritesheetOverrideSlice;
  store.addReducer<S>(actionTypes::setSpritesheetOverride, &AppState::spritesheetOverride,
                      [](S& s, const Action& a) {
                        const auto& p = a.get<SetSpritesheetOverride>();
                        // A second override for the same name replaces the first.
                        s.overrides[p.spriteOptionName] = p.dataUrl;
                      });
  store.addReducer<S>(actionTypes::clearSpritesheetOverride, &AppState::spritesheetOverride,
                      [](S& s, const Action& a) { s.overrides.erase(a.get<std::string>()); });
  store.addReducer<S>(actionTypes::clearAllData, &AppState::spritesheetOverride,
                      [](S& s, const Action&) { s = {}; });
}

} // namespace vrw::state
