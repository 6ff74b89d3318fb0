/*
 * Turns a sprite description into a scene node plus the set of animated sprites that must be
 * stepped. buildSprite checks the context and the description, asks repeatCopies where the copies
 * go, makes a static or animated sprite for each of them, then places and labels the resulting
 * node. A pivot or anchor is set directly on a static sprite but becomes a position shift on an
 * animated one, which is why some nodes get an extra container. AnimationSet holds the animated
 * sprites afterwards and converts game time to real time when it advances them.
 */
#include "render/sprite_builder.hpp"

#include "core/error.hpp"
#include "gfx/renderer.hpp"
#include "render/animation_timing.hpp"
#include "render/item_renderer.hpp"
#include "render/projection.hpp"
#include "world/hashes.hpp"

#include <cmath>

namespace vrw::render {

SpriteDescription texture(std::string id) {
  SpriteDescription d;
  d.textureId = std::move(id);
  return d;
}

SpriteDescription animation(std::string id) {
  SpriteDescription d;
  d.animationId = std::move(id);
  return d;
}

std::vector<RepeatCopy> repeatCopies(const world::Xyz& times, const world::CameraAngle& quarter) {
  // Fractions are cut off and anything below 1 counts as 1, so there is at least one copy.
  const int nx = std::max(1, static_cast<int>(times.x));
  const int ny = std::max(1, static_cast<int>(times.y));
  const int nz = std::max(1, static_cast<int>(times.z));
  // An axis whose unit vector comes down the screen starts far away at its low end.
  const bool xUp = projectToScreen({1, 0, 0}, quarter).y > 0;
  const bool yUp = projectToScreen({0, 1, 0}, quarter).y > 0;
  std::vector<RepeatCopy> out;
  out.reserve(static_cast<std::size_t>(nx * ny * nz));
  for (int z = 0; z < nz; ++z) {
    for (int j = 0; j < ny; ++j) {
      const int y = yUp ? j : ny - 1 - j;
      for (int i = 0; i < nx; ++i) {
        const int x = xUp ? i : nx - 1 - i;
        RepeatCopy c;
        c.block = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
        // The index follows the block position, not the drawing order, so a copy keeps it when the
        // camera turns. With 2 × 3 copies in a layer, block (1, 2, 0) has index 1 + 2 * 2 = 5.
        c.index = x + y * nx + z * nx * ny;
        c.offset = projectBlocksToScreen(c.block, quarter);
        out.push_back(c);
      }
    }
  }
  return out;
}

namespace {

// buildSprite calls this before anything else, so that staticSprite can use the room textures
// without checking the pointer again.
const Spritesheet& sheetOf(const RenderContext& context) {
  if (!context.roomTextures) {
    throw core::Error("no room spritesheet to draw from");
  }
  return context.roomTextures->sheet();
}

// Turns a pivot in pixels into a fraction of the frame: x = 4 in a frame 16 wide gives 0.25. A
// side of length zero would divide by zero, so it takes the bottom centre value instead.
gfx::Vec2 anchorFromPivot(const gfx::Vec2& pivot, const gfx::Texture& t) {
  return {t.width() > 0 ? pivot.x / t.width() : 0.5, t.height() > 0 ? pivot.y / t.height() : 1};
}

std::shared_ptr<gfx::Sprite> staticSprite(const RenderContext& context,
                                          const SpriteDescription& d) {
  auto s = context.roomTextures->sprite(*d.textureId);
  // A pivot wins over an anchor; with neither, the sprite keeps the anchor it came with.
  if (d.pivot) {
    s->anchor = anchorFromPivot(*d.pivot, s->texture);
  } else if (d.anchor) {
    s->anchor = *d.anchor;
  }
  // The sprite may already be flipped, in which case a requested flip cancels it.
  s->flipX = s->flipX != d.flipX;
  return s;
}

std::shared_ptr<AnimatedSprite> animatedSprite(const RenderContext& context,
                                               const SpriteDescription& d, double phase) {
  const Animation& a = sheetOf(context).animation(*d.animationId);
  auto s = std::make_shared<AnimatedSprite>(*context.roomTextures, a);
  s->label = *d.animationId;
  s->setRate(animationRate(a.animationSpeed, context.speedCoefficient, context.paused));
  AnimationPlayback playback;
  playback.startFramePhase = phase;
  playback.reverse = d.reverse;
  playback.playOnce = d.playOnce != PlayOnce::no;
  s->setPlayback(playback);
  s->setFlipX(d.flipX);
  if (d.paused) {
    s->stop();
  }
  // The frames carry their own anchor; another one is had by shifting the sprite.
  if (d.pivot || d.anchor) {
    const gfx::Vec2 wanted = d.pivot ? anchorFromPivot(*d.pivot, s->texture) : *d.anchor;
    // With an own anchor of 0.5, a wanted one of 0.25 and a width of 16, the sprite moves 4 to the
    // right. Callers must keep this position and put any further offset on a parent.
    s->position = {(s->anchor.x - wanted.x) * s->texture.width(),
                   (s->anchor.y - wanted.y) * s->texture.height()};
  }
  return s;
}

// Draws the copies into one texture placed where they were.
std::shared_ptr<gfx::Container> bake(gfx::Renderer& renderer, const gfx::Container& copies) {
  const gfx::Rect bounds = copies.localBounds().roundedOut();
  auto out = std::make_shared<gfx::Container>();
  if (bounds.empty()) {
    return out;
  }
  gfx::RenderTexture target(static_cast<int>(bounds.width), static_cast<int>(bounds.height));
  gfx::RenderOptions options;
  // Moves the top left of the bounds to the texture's origin; the sprite's position below undoes
  // it. Bounds starting at x = -8 are drawn 8 to the right and shown at -8.
  options.transform = gfx::Matrix::translation(-bounds.x, -bounds.y);
  renderer.render(copies, target, options);
  auto sprite = std::make_shared<gfx::Sprite>(target.texture());
  sprite->position = {bounds.x, bounds.y};
  sprite->label = "baked";
  out->addChild(sprite);
  return out;
}

} // namespace

BuiltSprite buildSprite(const RenderContext& context, const SpriteDescription& d) {
  sheetOf(context);
  // Equal means both ids are set or neither is.
  if (d.textureId.has_value() == d.animationId.has_value()) {
    throw core::Error("a sprite needs either a texture or an animation");
  }
  BuiltSprite built;
  const std::vector<RepeatCopy> copies = repeatCopies(d.times, d.cameraQuarterAngle);
  if (copies.size() == 1) {
    if (d.textureId) {
      built.node = staticSprite(context, d);
    } else {
      auto s = animatedSprite(context, d, d.startFramePhase);
      built.animations.add(s, d.playOnce == PlayOnce::andDestroy);
      // A shifted sprite goes into a container, so that the description's x and y can be set on
      // the node without losing the shift.
      if (s->position == gfx::Vec2{}) {
        built.node = s;
      } else {
        built.node = std::make_shared<gfx::Container>();
        built.node->addChild(s);
      }
    }
  } else {
    auto group = std::make_shared<gfx::Container>();
    for (const RepeatCopy& c : copies) {
      std::shared_ptr<gfx::Container> copy;
      if (d.textureId) {
        copy = staticSprite(context, d);
      } else {
        // Each copy derives its own start phase from its index, so the phase does not depend on
        // the drawing order.
        auto s = animatedSprite(context, d, world::goldenStep(d.startFramePhase, c.index));
        built.animations.add(s, d.playOnce == PlayOnce::andDestroy);
        copy = std::make_shared<gfx::Container>();
        copy->addChild(s);
      }
      copy->position.x += c.offset.x;
      copy->position.y += c.offset.y;
      group->addChild(copy);
    }
    built.node = d.textureId && context.renderer ? bake(*context.renderer, *group) : group;
  }
  // Overwriting a position the node already has would lose it, so such a node is wrapped and the
  // wrapper takes x and y.
  if (built.node->position == gfx::Vec2{}) {
    built.node->position = {d.x, d.y};
  } else {
    auto wrapped = std::make_shared<gfx::Container>();
    wrapped->addChild(built.node);
    wrapped->position = {d.x, d.y};
    built.node = wrapped;
  }
  built.node->label = d.label.empty() ? d.textureId.value_or(d.animationId.value_or("")) : d.label;
  return built;
}

// sprites_ and hide_ run in parallel: entry i of one belongs to entry i of the other, so both must
// grow together.
void AnimationSet::add(std::shared_ptr<AnimatedSprite> sprite, bool hideWhenFinished) {
  sprites_.push_back(std::move(sprite));
  hide_.push_back(hideWhenFinished);
}

void AnimationSet::append(const AnimationSet& other) {
  sprites_.insert(sprites_.end(), other.sprites_.begin(), other.sprites_.end());
  hide_.insert(hide_.end(), other.hide_.begin(), other.hide_.end());
}

void AnimationSet::advance(double gameDeltaMs, double speedCoefficient) {
  if (speedCoefficient <= 0 || gameDeltaMs <= 0) {
    return;
  }
  // 20 ms of game time at a coefficient of 2 are 10 ms of real time. The check above keeps the
  // divisor positive.
  const double realMs = gameDeltaMs / speedCoefficient;
  for (std::size_t i = 0; i < sprites_.size(); ++i) {
    sprites_[i]->advance(realMs);
    // A finished sprite is only hidden; it stays in the set and in the scene.
    if (hide_[i] && sprites_[i]->finished()) {
      sprites_[i]->visible = false;
    }
  }
}

} // namespace vrw::render
