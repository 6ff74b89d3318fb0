#pragma once

// Player-supplied replacement images for whole sprite sheets, kept as data texts
// ("data:image/png;base64,...") by sprite-set name. Decoding them is the sprite sheets' job.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::state {

class Store;
struct Action;

struct SpritesheetOverrideSlice {
  std::map<std::string, std::string> overrides;
  bool operator==(const SpritesheetOverrideSlice&) const = default;
};

struct SetSpritesheetOverride {
  std::string spriteOptionName;
  std::string dataUrl;
};

namespace actionTypes {
inline constexpr std::string_view setSpritesheetOverride =
    "spritesheetOverride/setSpritesheetOverride";
inline constexpr std::string_view clearSpritesheetOverride =
    "spritesheetOverride/clearSpritesheetOverride";
} // namespace actionTypes

Action setSpritesheetOverride(std::string spriteSetName, std::string dataUrl);
Action clearSpritesheetOverride(std::string spriteSetName);

const std::string* spritesheetOverride(const SpritesheetOverrideSlice& slice,
                                       std::string_view spriteSetName);

void addSpritesheetOverrideReducers(Store& store);

} // namespace vrw::state
