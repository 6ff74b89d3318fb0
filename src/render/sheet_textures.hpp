#pragma once

// The GPU side of a sprite sheet: one texture for the whole sheet image and a look-up of each
// frame's rectangle and anchor, so sprites of a room share one texture.
#include "gfx/scene.hpp"
#include "gfx/texture.hpp"
#include "render/animation_timing.hpp"
#include "render/spritesheets.hpp"

#include <memory>
#include <string_view>

namespace vrw::render {

struct FrameTexture {
  gfx::Texture texture;
  // Fraction of the frame's size placed at the sprite's origin: the pivot, else bottom centre.
  gfx::Vec2 anchor{0.5, 1};
  // The sheet draws this frame mirrored.
  bool flipX = false;
};

class SheetTextures {
public:
  SheetTextures() = default;
  // The sheet must outlive this object (or the next setSheet call).
  explicit SheetTextures(const Spritesheet& sheet) { setSheet(sheet); }

  void setSheet(const Spritesheet& sheet);
  bool hasSheet() const { return sheet_ != nullptr; }
  const Spritesheet& sheet() const;

  bool hasFrame(std::string_view id) const { return sheet_ && sheet_->hasFrame(id); }
  // Fails with "no frame with id "<id>" in the current spritesheet".
  FrameTexture frame(std::string_view id) const;
  // A sprite of the frame, anchored as the frame says (mirrored for flipX frames).
  std::shared_ptr<gfx::Sprite> sprite(std::string_view id) const;

private:
  const Spritesheet* sheet_ = nullptr;
  std::shared_ptr<gfx::TextureSource> source_;
};

// A sprite that steps through an animation's frames as time passes.
class AnimatedSprite : public gfx::Sprite {
public:
  AnimatedSprite(const SheetTextures& textures, const Animation& animation);

  // Real time moves on by this much; the rate (see animation_timing.hpp) says how fast frames go.
  void advance(double elapsedMs);
  void setRate(double rate) { rate_ = rate; }
  double rate() const { return rate_; }
  void setPlayback(const AnimationPlayback& playback);
  const AnimationPlayback& playback() const { return playback_; }
  // Shows a frame now and plays on from it.
  void gotoAndPlay(int frame);
  void gotoAndStop(int frame);
  void stop() { playing_ = false; }
  void play() { playing_ = true; }
  bool playing() const { return playing_; }
  // Mirrored left to right (on top of any mirroring the frame itself asks for).
  void setFlipX(bool flip);
  int currentFrame() const { return current_; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  // A play-once animation ran past its last frame.
  bool finished() const { return finished_; }

private:
  void show(int frame);

  std::vector<FrameTexture> frames_;
  AnimationPlayback playback_;
  double rate_ = 1;
  double elapsedMs_ = 0;
  int startFrame_ = 0;
  int current_ = -1;
  bool playing_ = true;
  bool finished_ = false;
  bool flipRequested_ = false;
};

} // namespace vrw::render
