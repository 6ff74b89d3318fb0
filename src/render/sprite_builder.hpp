#pragma once

// Sprites from descriptions: what an appearance asks for (a frame or an animation, how it is
// placed and played, how often it repeats) turned into scene nodes cut from the room sheet.
#include "gfx/scene.hpp"
#include "render/sheet_textures.hpp"
#include "world/directions.hpp"
#include "world/geometry.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::gfx {
class Renderer;
}

namespace vrw::render {

struct RenderContext;

enum class PlayOnce { no, andStop, andDestroy };

struct SpriteDescription {
  // Exactly one of the two.
  std::optional<std::string> textureId;
  std::optional<std::string> animationId;
  bool flipX = false;
  std::optional<gfx::Vec2> anchor;
  // In pixels of the frame, as a sheet pivot.
  std::optional<gfx::Vec2> pivot;
  double x = 0;
  double y = 0;
  std::string label;
  // Animations only.
  bool reverse = false;
  PlayOnce playOnce = PlayOnce::no;
  bool paused = false;
  double startFramePhase = 0;
  // Repetition per axis (each >= 1); the quarter places the copies.
  world::Xyz times{1, 1, 1};
  world::CameraAngle cameraQuarterAngle{1, 0};

  bool operator==(const SpriteDescription&) const = default;
};

SpriteDescription texture(std::string id);
SpriteDescription animation(std::string id);

// One copy of a repeated sprite: its block position (from 0), linear index and screen offset.
struct RepeatCopy {
  world::Xyz block;
  int index = 0;
  world::Xy offset;
};
// The copies in drawing order, far copies first.
std::vector<RepeatCopy> repeatCopies(const world::Xyz& times, const world::CameraAngle& quarter);

// The animated sprites of a rendering, which their owner advances every frame.
class AnimationSet {
public:
  void add(std::shared_ptr<AnimatedSprite> sprite, bool hideWhenFinished = false);
  void append(const AnimationSet& other);
  // A frame of game time passed (real time is game time ÷ the speed coefficient).
  void advance(double gameDeltaMs, double speedCoefficient);
  const std::vector<std::shared_ptr<AnimatedSprite>>& sprites() const { return sprites_; }
  bool empty() const { return sprites_.empty(); }

private:
  std::vector<std::shared_ptr<AnimatedSprite>> sprites_;
  std::vector<bool> hide_;
};

// What a description became: the node to show and its animations.
struct BuiltSprite {
  std::shared_ptr<gfx::Container> node;
  AnimationSet animations;
};

// Builds from the room sheet. Repeated static sprites are baked into one texture when the
// context has a renderer (else they stay a container of copies); repeated animations are a
// container of copies that step together.
BuiltSprite buildSprite(const RenderContext& context, const SpriteDescription& description);

} // namespace vrw::render
