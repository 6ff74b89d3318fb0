#pragma once

// HUD text: a node that shows one text in the 8-pixel font, centred on its x with its bottom
// one pixel above its y. The font itself lives elsewhere; the HUD asks a factory for nodes, so
// the real font and the box stand-in below are interchangeable.
#include "gfx/scene.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::render {

struct HudTextStyle {
  bool doubleWidth = false;
  bool doubleHeight = false;
  bool outline = false; // one black pixel around the glyphs
  gfx::Colour colour = 0xFFFFFF;
  // Shown for 100 ms whenever the text changes.
  std::optional<gfx::Colour> flashColour;
};

inline constexpr double hudCellWidth = 8;
inline constexpr double hudLineHeight = 10;
inline constexpr double hudFlashMs = 100;

// Glyphs are drawn white and coloured by the node's tint. A subclass draws the glyphs; this
// class decides when they are re-made (only when the text changes) and keeps the colours.
class HudText : public gfx::Container {
public:
  explicit HudText(HudTextStyle style);

  // A change flashes unless `flash` is false (a text's first value).
  void setText(std::string_view text, bool flash = true);
  const std::string& text() const { return text_; }
  // The resting colour; a running flash keeps its colour until it ends.
  void setColour(gfx::Colour colour);
  gfx::Colour colour() const { return style_.colour; }
  void setFlashColour(std::optional<gfx::Colour> colour) { style_.flashColour = colour; }
  bool flashing() const { return flashLeftMs_ > 0; }
  void tick(double deltaMS);

  const HudTextStyle& style() const { return style_; }
  // In game pixels: 8 per character cell (16 double width), 10 per line (20 double height).
  double width() const;
  double height() const;
  // How often the glyphs were made.
  int remakes() const { return remakes_; }

protected:
  // Replaces the node's children with the glyphs of the text, the bottom of the last line at
  // y = -1 and the text centred on x = 0.
  virtual void drawGlyphs(const std::string& text, const HudTextStyle& style) = 0;

private:
  HudTextStyle style_;
  std::string text_;
  bool drawn_ = false;
  double flashLeftMs_ = 0;
  int remakes_ = 0;
};

class HudTextFactory {
public:
  virtual ~HudTextFactory() = default;
  // May fail (the real font: "Font not loaded for TC with text: <text as JSON>").
  virtual std::shared_ptr<HudText> make(std::string_view text, const HudTextStyle& style) = 0;
};

// Character cells of a text: one per code point of its longest line; and its line count.
int hudTextColumns(std::string_view text);
int hudTextLines(std::string_view text);

// Stands in for the font until it is bound: every character is a small filled box in its cell,
// so pictures show where text goes and how long it is.
class BoxTextFactory final : public HudTextFactory {
public:
  std::shared_ptr<HudText> make(std::string_view text, const HudTextStyle& style) override;
};

} // namespace vrw::render
