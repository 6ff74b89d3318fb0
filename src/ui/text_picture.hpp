#pragma once

#include "image/image.hpp"

#include <cstdint>
#include <vector>

namespace vrw::ui {

class Font;

// Glyphs and flat boxes at whole-pixel places: what a piece of text looks like before it
// becomes pixels. Colours are 0xRRGGBB.
struct PlacedGlyph {
  char32_t cp = 0;
  int x = 0;
  int y = 0;
  std::uint32_t colour = 0xFFFFFF;
  int scaleX = 1;
  int scaleY = 1;
  int link = -1; // index of the link the glyph belongs to, if any
};

struct PlacedBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint32_t colour = 0;
};

struct TextPicture {
  int width = 0;
  int height = 0;
  std::vector<PlacedBox> boxes; // drawn first, under the glyphs
  std::vector<PlacedGlyph> glyphs;
};

// Hard-edged pixels: every pixel is either ink (opaque) or paper (transparent). With an
// outline, the picture grows by one pixel on each side and every paper pixel touching ink
// (including diagonally) turns opaque black.
image::Image rasterise(const Font& font, const TextPicture& picture, bool outline = false);

} // namespace vrw::ui
