/*
 * Turns sprite directives into scene nodes, using sheets that are loaded once and kept.
 * setOption() picks the current sheet and must come before size() and make(), which otherwise find
 * nothing; both go through firstFrame() to check that the sheet has the sprite. make() also notes
 * each animated sprite in animated_, so that advance() can move it on for as long as someone else
 * holds it.
 */
#include "app/ui_sprites.hpp"

#include <algorithm>

namespace vrw::app {

void SheetSprites::setOption(const render::SpriteOption& option) {
  // The suffix keeps the two-tone and the coloured sheet of one option as separate entries.
  auto& slot = sheets_[option.name + (option.uncolourised ? "/two-tone" : "")];
  if (!slot) {
    // The slot is filled last: if fetching or preparing throws, it stays null and the next call
    // loads again.
    auto loaded = std::make_unique<Loaded>();
    loaded->sheet =
        render::prepareBaseSheet(option.name, fetch_(render::sheetResourcePath(option.name)));
    if (option.uncolourised) {
      // The two-tone theme draws its sprites two-tone too: the sheet as a plain white room
      // would show it.
      loaded->sheet = render::bakeRoomSheet(loaded->sheet, option, "moonbase", {"white", "basic"});
    }
    loaded->textures.setSheet(loaded->sheet);
    slot = std::move(loaded);
  }
  current_ = slot.get();
}

void SheetSprites::advance(double elapsedMs) {
  // Weak references are kept, so sprites whose nodes are gone drop out here.
  std::erase_if(animated_, [](const auto& w) { return w.expired(); });
  for (const auto& w : animated_) {
    if (auto s = w.lock()) {
      s->advance(elapsedMs);
    }
  }
}

// Cuts a leading "reversed-", so "reversed-walk" is looked up as "walk".
std::string SheetSprites::animationName(const ui::SpriteDirective& sprite) {
  std::string name = sprite.name();
  constexpr std::string_view reversed = "reversed-";
  if (name.starts_with(reversed)) {
    name.erase(0, reversed.size());
  }
  return name;
}

std::optional<std::string> SheetSprites::firstFrame(const ui::SpriteDirective& sprite) const {
  if (!current_) {
    return std::nullopt;
  }
  const render::Spritesheet& sheet = current_->sheet;
  if (sprite.animated()) {
    const std::string name = animationName(sprite);
    // An animation without frames counts as missing, since front() needs at least one.
    if (!sheet.hasAnimation(name) || sheet.animation(name).frames.empty()) {
      return std::nullopt;
    }
    return sheet.animation(name).frames.front();
  }
  const std::string name = sprite.name();
  if (!sheet.hasFrame(name)) {
    return std::nullopt;
  }
  return name;
}

std::optional<gfx::Vec2> SheetSprites::size(const ui::SpriteDirective& sprite) {
  const auto frame = firstFrame(sprite);
  if (!frame) {
    return std::nullopt;
  }
  const render::FrameTexture t = current_->textures.frame(*frame);
  return gfx::Vec2{t.texture.width(), t.texture.height()};
}

std::shared_ptr<gfx::Container> SheetSprites::make(const ui::SpriteDirective& sprite) {
  const auto frame = firstFrame(sprite);
  if (!frame) {
    return nullptr;
  }
  const render::FrameTexture t = current_->textures.frame(*frame);
  std::shared_ptr<gfx::Sprite> s;
  if (sprite.animated()) {
    auto a = std::make_shared<render::AnimatedSprite>(
        current_->textures, current_->sheet.animation(animationName(sprite)));
    animated_.push_back(a);
    s = a;
  } else {
    s = current_->textures.sprite(*frame);
  }
  // The provider's nodes start at their top-left corner, whatever the frame's pivot.
  s->position = {t.anchor.x * t.texture.width(), t.anchor.y * t.texture.height()};
  auto node = std::make_shared<gfx::Container>();
  node->addChild(s);
  if (sprite.tint == "white") {
    node->tint = 0xFFFFFF;
  }
  return node;
}

} // namespace vrw::app
