#pragma once

// Game sprites for the dialogs, cut from the base sheet of the chosen sprite option.
#include "render/sheet_textures.hpp"
#include "render/spritesheets.hpp"
#include "ui/sprite_provider.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::app {

class SheetSprites final : public ui::SpriteProvider {
public:
  explicit SheetSprites(render::SheetFetcher fetch) : fetch_(std::move(fetch)) {}

  // Loads the option's base sheet the first time it is asked for.
  void setOption(const render::SpriteOption& option);
  // Moves the animations made so far on.
  void advance(double elapsedMs);

  std::optional<gfx::Vec2> size(const ui::SpriteDirective& sprite) override;
  std::shared_ptr<gfx::Container> make(const ui::SpriteDirective& sprite) override;

private:
  struct Loaded {
    render::Spritesheet sheet;
    render::SheetTextures textures;
  };
  // The frame a directive shows first, or nothing when the sheet lacks it.
  std::optional<std::string> firstFrame(const ui::SpriteDirective& sprite) const;
  static std::string animationName(const ui::SpriteDirective& sprite);

  render::SheetFetcher fetch_;
  std::map<std::string, std::unique_ptr<Loaded>> sheets_;
  Loaded* current_ = nullptr;
  std::vector<std::weak_ptr<render::AnimatedSprite>> animated_;
};

} // namespace vrw::app
