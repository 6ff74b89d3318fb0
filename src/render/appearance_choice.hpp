#pragma once

// What each item shows, as sprite descriptions chosen from its state, the camera and whether it
// is a reflection. No scene nodes here: the renderers build those from these choices, and
// compare a new choice with the last one to skip re-rendering when nothing that matters moved.
#include "render/item_renderer.hpp"
#include "render/sprite_builder.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

// Sprites drawn bottom first. Equal drawings draw the same: this is the renderProps.
struct Drawing {
  std::vector<SpriteDescription> parts;
  bool operator==(const Drawing&) const = default;
};

// Whether the sprites must be built again: a change of flip alone is applied to the sprites
// already built (so a plain item is never re-rendered by a quarter turn).
bool needsRebuild(const Drawing& last, const Drawing& next);

// The camera quarter of the frame.
world::CameraAngle quarterOf(const ItemRenderContext& context);
// The variant suffix the rule picks, or empty.
std::string_view chooseVariant(bool reflection, bool doughnutted, bool deactivated,
                               bool sceneryPlayer);
// "<id>.<variant>" when the room sheet has it (as a frame, or as an animation), else the id.
std::string withVariant(const Spritesheet& sheet, std::string id, std::string_view variant,
                        bool isAnimation = false);

// Every type of the appearance table that is a pure function of state (blocks, pickups,
// switches, monsters, statues, joysticks …). Nothing for types drawn by a renderer of their own
// (conveyor, spring, spiky ball, light beam, mirror, floating text, characters) or drawing
// nothing. Fails with "unexpected monster <config>" and the switch-setting error.
std::optional<Drawing> chooseTableDrawing(const ItemRenderContext& context);
bool hasTableDrawing(world::ItemType type);

// Monster bobbing: which part moves, and its offset now (rounded in two-tone mode).
struct Bob {
  std::size_t part = 0;
  double baseY = 0;
  double offset = 0;
};
std::optional<Bob> monsterBob(const ItemRenderContext& context);

// ---- the appearances with their own renderer, as pure functions

// Conveyor: its animation, direction of play and tile stagger.
struct ConveyorChoice {
  std::string animationId;
  bool reverse = false;
  bool operator==(const ConveyorChoice&) const = default;
};
ConveyorChoice chooseConveyor(const ItemRenderContext& context);
// The frame tile r (in drawing order) starts on, of n frames.
int conveyorTileFrame(int r, int n, bool reversed);
// The share of full speed g ms after the conveyor stopped (0 from 250 ms on).
double conveyorSlowDown(double msSinceStopped);

// Spiky ball: the frame after rolling `distance`, at quarter index q.
std::string spikyBallFrame(double distance, int quarterIndex, double startingPhase);

// Mirror: the view number 0…3 (3 is face on).
int mirrorViewNumber(const world::CameraAngle& camera, std::string_view orientation,
                     double roomTime, std::optional<double> flippedAtRoomTime,
                     std::optional<std::string> flipDirection);

// Floating text: where line j is `n` pixels into its rise; visible while 0 < n < 36.
double floatingTextRise(double roomTime, double appearanceRoomTime);
double floatingTextLineProgress(double rise, int line);
bool floatingTextLineVisible(double lineProgress);
// The colour index into a fade list of `fadeLength` colours.
std::size_t floatingTextFadeIndex(double lineProgress, std::size_t fadeLength);

// Light beam tiles: each tile's place in world units and how it is drawn.
struct BeamTile {
  world::Xyz at;
  bool flipX = false;
  bool reverse = false;
};
std::vector<BeamTile> lightBeamTiles(const world::Item& beam, const world::CameraAngle& quarter);
int lightBeamFrame(double roomTime, double animationSpeed, int frameCount);

} // namespace vrw::render
