/*
 * Keeps one sprite in step with a text, its style, its theme and the time passed. Changes of shape
 * go through rebuild(), which lays the glyphs out on a grid, rasterises them into a new texture
 * and places the sprite for the anchor. Changes of colour go through applyColour(), which touches
 * just tint and visibility and also ends each rebuild. The flash and blink clocks advance in
 * tick() alone, so without it a flash stays on.
 */
#include "ui/text_node.hpp"

#include "core/error.hpp"
#include "ui/font.hpp"
#include "ui/text_picture.hpp"
#include "ui/theme.hpp"
#include "ui/utf8.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vrw::ui {

namespace {

constexpr double blinkPeriodMs = 800;

} // namespace

TextNode::TextNode(const Font* font, std::string_view text, const TextStyle& style,
                   TextAnchor anchor)
    : font_(font), text_(text), style_(style), anchor_(anchor) {
  // Checked before rebuild(), which dereferences the font.
  if (font_ == nullptr) {
    throw core::Error("Font not loaded for TC with text: " + nlohmann::json(text_).dump());
  }
  sprite_ = std::make_shared<gfx::Sprite>();
  addChild(sprite_);
  rebuild();
}

void TextNode::setText(std::string_view text) {
  if (text == text_) {
    return;
  }
  text_ = text;
  // Set before rebuild(), so that the new picture is tinted with the flash colour at once.
  if (flashColour_) {
    flashLeftMs_ = flashMs;
  }
  rebuild();
}

void TextNode::setStyle(const TextStyle& style) {
  // Doubling alters the box and the anchor offset, an outline alters the pixels, and rainbow
  // colours are baked into the glyphs. The remaining differences need no new texture.
  const bool reshape =
      style.doubleWidth != style_.doubleWidth || style.doubleHeight != style_.doubleHeight ||
      style.outline != style_.outline || style.rainbow.has_value() || style_.rainbow.has_value();
  style_ = style;
  if (reshape) {
    rebuild();
  } else {
    applyColour();
  }
}

void TextNode::setTheme(const Theme* theme) {
  theme_ = theme;
  applyColour();
}

void TextNode::setFlashColour(std::optional<std::uint32_t> colour) {
  flashColour_ = colour;
  if (!colour) {
    flashLeftMs_ = 0;
  }
  applyColour();
}

void TextNode::tick(double deltaMs) {
  if (flashLeftMs_ > 0) {
    flashLeftMs_ = std::max(0.0, flashLeftMs_ - deltaMs);
  }
  // Wrapped to one period; applyColour() shows a flashing style during the first 400 ms of it and
  // hides it for the rest.
  blinkMs_ = std::fmod(blinkMs_ + deltaMs, blinkPeriodMs);
  applyColour();
}

// Precedence is a running flash, then the style's own colour, then its tone in the theme.
std::uint32_t TextNode::currentColour() const {
  if (flashLeftMs_ > 0 && flashColour_) {
    return *flashColour_;
  }
  if (style_.colour) {
    return *style_.colour;
  }
  return (theme_ != nullptr ? *theme_ : Theme::plain()).tone(style_.tone);
}

void TextNode::applyColour() {
  // Rainbow colours are in the picture itself; the flash still tints over them.
  sprite_->tint =
      style_.rainbow && !(flashLeftMs_ > 0 && flashColour_) ? 0xFFFFFF : currentColour();
  sprite_->visible = !style_.flashing || blinkMs_ < blinkPeriodMs / 2;
}

void TextNode::rebuild() {
  TextPicture picture;
  int column = 0, line = 0, widest = 0;
  std::size_t colourIndex = 0;
  for (char32_t cp : decodeUtf8(text_)) {
    if (cp == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (zeroWidth(cp)) {
      continue;
    }
    PlacedGlyph g{cp, column * Font::cellSize, line * Font::lineHeight};
    if (style_.rainbow && !style_.rainbow->colours.empty()) {
      // The index runs on across line breaks and counts spaces, but not zero-width marks: with two
      // colours, "a\nb" gets the first on a and the second on b.
      g.colour = style_.rainbow->colours[colourIndex++ % style_.rainbow->colours.size()];
    }
    picture.glyphs.push_back(g);
    widest = std::max(widest, ++column);
  }
  picture.width = widest * Font::cellSize;
  // Lines are one more than the breaks, so "ab\nc" measures 16 by 20 and empty text is 0 wide but
  // still 10 high.
  picture.height = (line + 1) * Font::lineHeight;
  sprite_->texture = gfx::Texture::fromImage(rasterise(*font_, picture, style_.outline));

  const double sx = style_.doubleWidth ? 2 : 1, sy = style_.doubleHeight ? 2 : 1;
  width_ = picture.width * sx;
  height_ = picture.height * sy;
  sprite_->scale = {sx, sy};
  // The outline's extra pixel is shifted out past the origin, so that outlined and plain glyphs
  // land in the same place. It is scaled along with the sprite.
  const double pad = style_.outline ? 1 : 0;
  gfx::Vec2 at{-pad * sx, -pad * sy};
  if (anchor_ == TextAnchor::hudBottomCentre) {
    at = at + gfx::Vec2{-std::round(width_ / 2), -height_ - 1};
  } else if (anchor_ == TextAnchor::centre) {
    at = at + gfx::Vec2{-std::round(width_ / 2), -std::round(height_ / 2)};
  }
  sprite_->position = at;
  applyColour();
}

std::shared_ptr<TextNode> TextFactory::make(std::string_view text, const TextStyle& style,
                                            TextAnchor anchor) const {
  auto node = std::make_shared<TextNode>(font_, text, style, anchor);
  node->setTheme(theme_);
  return node;
}

} // namespace vrw::ui
