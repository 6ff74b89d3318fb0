#pragma once

#include "render/frame_table.hpp"
#include "render/palette.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What each sprite sheet is: its palette, colour roles, character flags, overrides and the
// frames it lacks.
namespace vrw::render {

// The user's choice of graphics: "Tessarel", "Pellish" or "Debug"; uncolourised selects the
// two-tone rendering of the Tessarel sheet.
struct SpriteOption {
  std::string name = "Tessarel";
  bool uncolourised = false;
  bool operator==(const SpriteOption&) const = default;
};

// The selectable options in cycling order (Debug only with cheats on) and the next one after
// the current option, wrapping.
std::vector<SpriteOption> selectableSpriteOptions(bool cheats);
SpriteOption cycleSprites(const SpriteOption& current, bool cheats);

// An override of one frame: a copy of another frame's rectangle (optionally mirrored), and/or a
// new pivot.
struct FrameOverride {
  std::string target;
  std::optional<std::string> copyFrom;
  bool flipX = false;
  std::optional<Pivot> pivot;
};

// Margins in world units that widen an item's box into its render box; none = an empty box at
// the box's near corner.
struct RenderExtents {
  double xNeg = 0;
  double xPos = 0;
  double yNeg = 0;
  double yPos = 0;
  double zNeg = 0;
  double zPos = 0;
  bool none = false;
};

enum class EffectRole { quib, dorl, left, right, invulnerable, dimText, carry, outline };
enum class ButtonRole {
  jump,
  fire,
  carry,
  carryAndJump,
  menu,
  map,
  rotateClockwise,
  rotateAnticlockwise
};

struct Swops {
  std::optional<NameMap> deactivated;
  std::optional<NameMap> doughnutted;
  std::optional<NameMap> mirrorReflection;
  std::optional<NameMap> sceneryPlayer;
  // Colours a character keeps when deactivated, by character name.
  std::map<std::string, std::vector<std::string>, std::less<>> playableDeactivatedPreserveColours;
};

struct SpritesheetMetaData {
  std::string name;
  Palette palette;
  std::optional<Palette> paletteDim;
  const std::map<std::string, RenderExtents, std::less<>>* itemRenderExtents = nullptr;
  PlayableFlags playable;
  std::vector<FrameOverride> overrides;
  std::vector<std::string> missedTextures;
  Swops swops;
  std::array<std::string, 8> effectColours; // by EffectRole
  std::vector<std::string> floatingTextGradient;
  std::array<std::string, 8> buttonColours; // by ButtonRole
  NameMap mapToZxSpectrumPalette;
  NameMap mapToZxSpectrumForDeathEffectPalette;
  bool supportsUncolourised = false;
  bool showFloorOverDraw = false;
  double teleporterEffectBlackPoint = 0;
  bool debug = false;

  const std::string& effectColourName(EffectRole role) const {
    return effectColours[static_cast<int>(role)];
  }
  const std::string& buttonColourName(ButtonRole role) const {
    return buttonColours[static_cast<int>(role)];
  }
};

const SpritesheetMetaData& tessarelMeta();
const SpritesheetMetaData& pellishMeta();
const SpritesheetMetaData& debugMeta();
const SpritesheetMetaData& uncolourisedMeta();

// The record of a sheet name, or nothing for a name that is not a sheet.
const SpritesheetMetaData* findSheetMeta(std::string_view name);
// The record in force for an option; fails with "unknown sprite option "<name>"".
const SpritesheetMetaData& metaForOption(const SpriteOption& option);

// The item's render-extents key: its type, or type.style / type.which / pickup.gives.
std::string renderExtentsKey(std::string_view type, std::string_view style, std::string_view which,
                             std::string_view gives);
RenderExtents itemRenderExtents(const SpritesheetMetaData& meta, std::string_view key);

// The frame table before overrides (merged pieces less the missed textures): the rectangles
// the sheet image itself holds.
FrameTable unoverriddenFrames(const SpritesheetMetaData& meta);
// Applies overrides in order; an override of an id not in the table is skipped.
void applyOverrides(FrameTable& frames, const std::vector<FrameOverride>& overrides);
// Frames whose rectangle an override copies from another frame: the image never needs them.
std::set<std::string> copiedFrames(const SpritesheetMetaData& meta);
// The sheet document for a record: frames with overrides, animations without those that use a
// missed texture.
SheetData assembleSheetData(const SpritesheetMetaData& meta);

// The frame id of a character's standing pose; fails with "no standing defined for
// <character>.d<k> in <sheet name>".
std::string standingFrameId(const SpritesheetMetaData& meta, std::string_view character, int k);
// The walking frame a character shows while rising in a jump (default 1).
int jumpAscentFrame(const SpritesheetMetaData& meta, std::string_view character, int k);

} // namespace vrw::render
