#pragma once

#include "render/lut.hpp"
#include "render/palette.hpp"
#include "render/sheet_meta.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which colours replace which, per sheet, room and frame variant.
namespace vrw::render {

enum class SwopMode { lightDark, lightMid, midDark };

struct SwopPair {
  Colour replaceLight;
  Colour replaceDark;
};

// The room hue's placeholder colours from the Tessarel palette (its dim palette when dimmed);
// light-mid and mid-dark fall back to light-dark for hues without a Mid colour.
SwopPair swopPair(std::string_view hue, bool dimmed, SwopMode mode = SwopMode::lightDark);

Colour effectColour(const SpritesheetMetaData& meta, bool dimmed, EffectRole role);
// The named colour as the room's ambient filters show it.
Colour effectiveColour(const Palette& palette, std::string_view name,
                       const std::vector<ColourFilter>& ambient);
Colour hudColour(const SpriteOption& option, const RoomColour& colour, bool bright,
                 const SpritesheetMetaData& meta);
Colour hudIconColour(const SpriteOption& option, const RoomColour& colour,
                     const SpritesheetMetaData& meta);

// Fails with "not available" for a sheet without the map (Debug).
Lut lutForTeleport(const SpriteOption& option);
Lut lutForDeath(const SpriteOption& option);

// A filter for the frames an id predicate selects.
struct TextureFilter {
  std::function<bool(std::string_view)> selects;
  ColourFilter filter;
};

struct RoomFilters {
  std::vector<ColourFilter> ambient;
  std::vector<TextureFilter> textureSpecific;
};

// The ambient and texture-specific filters of the sheet in force for a room; fails with
// "unknown sprite option "<name>"".
RoomFilters roomFilters(const SpriteOption& option, std::string_view planet,
                        const RoomColour& colour);

// The variant suffixes appended to frame and animation ids.
inline constexpr std::string_view variantSuffixes[] = {
    "mirrorReflection",    "doughnutted", "deactivated", "sceneryPlayer", "hue=cyan",
    "hue=green",           "hue=magenta", "hue=white",   "hue=yellow",    "action=carry",
    "action=carryAndJump", "action=fire", "action=jump"};

struct VariantId {
  std::string base;
  std::string variant;
};
// Splits "<base>.<suffix>"; fails with "not a variant id: "<id>"".
VariantId splitVariantId(std::string_view id);

// Whether a variant exists for a base frame or animation id.
bool variantSelects(std::string_view variant, std::string_view id);

// The filters that colour a variant of a frame in this room, or nothing when the variant is
// not baked for the sheet (the variant frame then shows the base picture). `frameId` matters
// for characters' deactivated frames, which keep the character's own colours.
std::optional<std::vector<ColourFilter>>
variantFilters(const SpriteOption& option, std::string_view variant, std::string_view frameId,
               std::string_view planet, const RoomColour& colour);
// The group a variant frame bakes in: the variant, or "deactivated.quib" / "deactivated.dorl"
// for character frames.
std::string variantGroup(std::string_view variant, std::string_view frameId);

// Id classes the planet rules use.
bool isFloorId(std::string_view id);
bool isWallId(std::string_view id);
bool isPillarId(std::string_view id);

} // namespace vrw::render
