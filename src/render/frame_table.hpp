#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The frame table that every sprite sheet shares: where each named frame lies on the
// 1024 × 1024 sheet, and which frames make up each animation.
namespace vrw::render {

inline constexpr int sheetSize = 1024;

struct Pivot {
  int x = 0;
  int y = 0;
  bool operator==(const Pivot&) const = default;
};

// A rectangle of the sheet in pixels. Without a pivot the frame is anchored at its bottom
// centre; flipX (set only by overrides) draws the rectangle mirrored left to right.
struct Frame {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::optional<Pivot> pivot;
  bool flipX = false;
  bool operator==(const Frame&) const = default;
};

struct Animation {
  std::vector<std::string> frames;
  double animationSpeed = 1;
  bool operator==(const Animation&) const = default;
};

using FrameTable = std::map<std::string, Frame, std::less<>>;
using AnimationTable = std::map<std::string, Animation, std::less<>>;

// The loaded sheet document: frames, animations and a scale of 1.
struct SheetData {
  FrameTable frames;
  AnimationTable animations;
  double scale = 1;
};

// Facing-dependent names carry d<k>: 0 left, 1 awayLeft, 2 away, 3 awayRight, 4 right,
// 5 towardsRight, 6 towards, 7 towardsLeft.
inline std::string directionSuffix(int k) { return {'d', static_cast<char>('0' + (k & 7))}; }
// The index a left-right flipped sprite shows instead of k.
inline constexpr int mirroredDirection(int k) { return (10 - k) % 8; }

// What a character sheet draws for one direction. Without a record every column is drawn.
struct DirectionFlags {
  bool shadowMask = false;
  bool shadowMaskFalling = false;
  bool blinking = false;
  bool looking1 = false;
  bool looking2 = false;
  // Absent: no standing pose; standingFrame: a dedicated `standing` frame; n >= 1: the
  // standing pose is walking frame n.
  std::optional<int> standing;
  int jumpAscent = 1;
};
inline constexpr int standingFrame = 0;

struct CharacterFlags {
  std::array<std::optional<DirectionFlags>, 8> directions; // by direction index
};

struct PlayableFlags {
  CharacterFlags quib;
  CharacterFlags dorl;
  const CharacterFlags& of(std::string_view character) const;
};

inline constexpr std::array<std::string_view, 2> characterNames{"quib", "dorl"};

// The pieces the table is merged from, in merge order (later entries win on equal ids).
FrameTable sharedItemFrames();
FrameTable characterFrames(const PlayableFlags& flags);
FrameTable sceneryFrames();
FrameTable genericDoorFrames();
FrameTable interfaceIconFrames();

AnimationTable characterAnimations(const PlayableFlags& flags);
AnimationTable sharedItemAnimations();
AnimationTable sceneryAnimations();

// A character's idle animation for direction k, if its flags have blinking and standing.
std::optional<Animation> idleAnimation(std::string_view character, int k,
                                       const DirectionFlags& flags);

// The frame id of a character's standing pose for direction k, if the flags define one.
std::optional<std::string> standingPose(std::string_view character, int k,
                                        const DirectionFlags& flags);

// Planets as scenery prefixes, in no particular order.
inline constexpr std::array<std::string_view, 8> planetNames{
    "roduvidodi", "viduradez", "zazudev", "jail", "market", "moonbase", "penitentiary", "safari"};
bool isPlanetName(std::string_view name);

// The planet's wall decorations in their table order.
const std::vector<std::string>& wallDecorations(std::string_view planet);

} // namespace vrw::render
