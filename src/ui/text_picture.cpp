/*
 * Paints a TextPicture into an image: boxes first, then glyphs over them, and finally the outline
 * around whatever was inked. All writes go through put(), which clips to the image and sets full
 * alpha. That alpha is what addOutline() reads to tell ink from paper.
 */
#include "ui/text_picture.hpp"

#include "ui/font.hpp"

namespace vrw::ui {

namespace {

void put(image::Image& im, int x, int y, std::uint32_t colour) {
  if (x >= 0 && y >= 0 && x < im.width && y < im.height) {
    auto* p = im.pixel(x, y);
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
    p[3] = 0xFF;
  }
}

void addOutline(image::Image& im) {
  // Ink is tested on a copy, because outline pixels written into the image would count as ink for
  // their neighbours and the outline would spread.
  const std::vector<std::uint8_t> before = im.pixels;
  auto inked = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < im.width && y < im.height &&
           before[(static_cast<std::size_t>(y) * im.width + x) * 4 + 3] != 0;
  };
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      if (inked(x, y)) {
        continue;
      }
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy) {
        for (int dx = -1; dx <= 1 && !touches; ++dx) {
          touches = inked(x + dx, y + dy);
        }
      }
      if (touches) {
        put(im, x, y, 0x000000);
      }
    }
  }
}

} // namespace

image::Image rasterise(const Font& font, const TextPicture& picture, bool outline) {
  const int pad = outline ? 1 : 0;
  // At least one pixel each way, even for empty text, whose width is 0.
  image::Image im(std::max(1, picture.width + 2 * pad), std::max(1, picture.height + 2 * pad), 0);
  for (const auto& b : picture.boxes) {
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        put(im, b.x + x + pad, b.y + y + pad, b.colour);
      }
    }
  }
  for (const auto& g : picture.glyphs) {
    const Glyph& glyph = font.glyphOrBox(g.cp);
    for (int y = 0; y < 8; ++y) {
      const std::uint8_t row = glyph.rows[static_cast<std::size_t>(y)];
      if (row == 0) {
        continue;
      }
      for (int x = 0; x < 8; ++x) {
        // The highest bit is the leftmost pixel: row 0x81 inks x 0 and x 7.
        if ((row >> (7 - x) & 1) == 0) {
          continue;
        }
        // Each font pixel becomes a block of scaleX by scaleY; at scale 2, column 3 covers x 6 and
        // 7 from the glyph's left edge.
        for (int sy = 0; sy < g.scaleY; ++sy) {
          for (int sx = 0; sx < g.scaleX; ++sx) {
            put(im, g.x + pad + x * g.scaleX + sx, g.y + pad + y * g.scaleY + sy, g.colour);
          }
        }
      }
    }
  }
  if (outline) {
    addOutline(im);
  }
  return im;
}

} // namespace vrw::ui
