#pragma once

#include "gfx/scene.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::ui {

// The style words of a sprite directive, "![](texture-bag?float-left&clear-left)".
struct SpriteDirective {
  enum class Float : std::uint8_t { left, right };
  enum class Clear : std::uint8_t { none, left, right, both };

  std::string texture; // "texture-bag", "texture-animated-turtle_d4"
  Float floatSide = Float::left;
  Clear clear = Clear::none;
  bool stacked = false; // "bottom-bottomStackPullup": stands on the sprite before it
  bool onTop = false;   // "z-topSprite"
  bool blackBackground = false;
  std::optional<std::string> tint; // "white", "metallicBlue"
  bool playOnce = false;
  bool normalHeight = false;
  double marginLeft = 0;
  double marginRight = 0;
  bool twoTone = false; // drawn in the two-tone theme: the provider draws it two-tone

  bool animated() const { return texture.starts_with("texture-animated-"); }
  // The sprite or animation name with its points back: "turtle_d4" → "turtle.d4".
  std::string name() const;
};

// Splits the source at every "?" and "&"; unknown words are ignored.
SpriteDirective parseSpriteDirective(std::string_view source);

// Game sprites for the UI: the app implements it over the sprite sheets. A made node draws
// with its top-left corner at its origin, size() wide and high.
class SpriteProvider {
public:
  virtual ~SpriteProvider() = default;
  // Nothing when the sprite is unknown (the text then shows the source in brackets).
  virtual std::optional<gfx::Vec2> size(const SpriteDirective& sprite) = 0;
  virtual std::shared_ptr<gfx::Container> make(const SpriteDirective& sprite) = 0;
};

} // namespace vrw::ui
