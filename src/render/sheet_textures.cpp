/*
 * Turns frame ids of the current sheet into textures and sprites, and plays animations from them.
 * setSheet must come before the look-ups, which throw without a sheet. AnimatedSprite resolves its
 * frames once when built; after that, time or a jump picks a frame number and show puts that
 * frame's texture, anchor and mirroring on the sprite.
 */
#include "render/sheet_textures.hpp"

#include "core/error.hpp"

namespace vrw::render {

void SheetTextures::setSheet(const Spritesheet& sheet) {
  sheet_ = &sheet;
  source_ = gfx::TextureSource::fromImage(sheet.image);
}

const Spritesheet& SheetTextures::sheet() const {
  if (!sheet_) {
    throw core::Error("no spritesheet has been set");
  }
  return *sheet_;
}

FrameTexture SheetTextures::frame(std::string_view id) const {
  const auto found = sheet().data.frames.find(id);
  if (found == sheet_->data.frames.end()) {
    throw core::Error("no frame with id \"" + std::string(id) + "\" in the current spritesheet");
  }
  const Frame& f = found->second;
  FrameTexture out;
  out.texture = gfx::Texture(source_, {static_cast<double>(f.x), static_cast<double>(f.y),
                                       static_cast<double>(f.w), static_cast<double>(f.h)});
  // The pivot in pixels becomes a fraction of the frame: (11, 24) in a 20 by 25 frame gives (0.55,
  // 0.96). Frames of zero size keep the default, which avoids dividing by zero.
  if (f.pivot && f.w > 0 && f.h > 0) {
    out.anchor = {static_cast<double>(f.pivot->x) / f.w, static_cast<double>(f.pivot->y) / f.h};
  }
  out.flipX = f.flipX;
  return out;
}

std::shared_ptr<gfx::Sprite> SheetTextures::sprite(std::string_view id) const {
  const FrameTexture f = frame(id);
  auto s = std::make_shared<gfx::Sprite>(f.texture);
  s->anchor = f.anchor;
  s->flipX = f.flipX;
  s->label = std::string(id);
  return s;
}

AnimatedSprite::AnimatedSprite(const SheetTextures& textures, const Animation& animation) {
  frames_.reserve(animation.frames.size());
  for (const auto& id : animation.frames) {
    frames_.push_back(textures.frame(id));
  }
  rate_ = animation.animationSpeed;
  show(0);
}

void AnimatedSprite::setPlayback(const AnimationPlayback& playback) {
  playback_ = playback;
  elapsedMs_ = 0;
  finished_ = false;
  startFrame_ = animationPositionAt(frameCount(), 0, 0, playback_).frame;
  show(startFrame_);
}

void AnimatedSprite::advance(double elapsedMs) {
  if (!playing_ || frames_.empty()) {
    return;
  }
  elapsedMs_ += elapsedMs;
  AnimationPlayback from = playback_;
  // Aims at the middle of the start frame, so frame 2 of 4 gives 2.5 / 4 = 0.625. The position is
  // worked out from the total time since that start.
  from.startFramePhase = frameCount() > 0 ? (startFrame_ + 0.5) / frameCount() : 0;
  const AnimationPosition at = animationPositionAt(frameCount(), rate_, elapsedMs_, from);
  finished_ = at.finished;
  show(at.frame);
  if (finished_) {
    playing_ = false;
  }
}

void AnimatedSprite::gotoAndPlay(int frame) {
  gotoAndStop(frame);
  // Has to follow gotoAndStop, which clears the flag.
  playing_ = true;
}

void AnimatedSprite::gotoAndStop(int frame) {
  if (frames_.empty()) {
    return;
  }
  // The second modulo brings negative numbers into range: with 4 frames, -1 becomes 3 and 5
  // becomes 1.
  startFrame_ = ((frame % frameCount()) + frameCount()) % frameCount();
  elapsedMs_ = 0;
  finished_ = false;
  playing_ = false;
  show(startFrame_);
}

void AnimatedSprite::show(int frame) {
  if (frame == current_ || frame < 0 || frame >= frameCount()) {
    return;
  }
  current_ = frame;
  const FrameTexture& f = frames_[static_cast<std::size_t>(frame)];
  texture = f.texture;
  anchor = f.anchor;
  // Two mirrorings cancel out, hence the inequality.
  flipX = flipRequested_ != f.flipX;
}

void AnimatedSprite::setFlipX(bool flip) {
  flipRequested_ = flip;
  if (current_ >= 0) {
    flipX = flip != frames_[static_cast<std::size_t>(current_)].flipX;
  }
}

} // namespace vrw::render
